| Kelp:Printer lists the configuration's "Printer" lines (printer.ini) in its dialog and gives
| the line chosen, or null when the dialog is left.
printer:start
  New p
  Win:Add("Printing", 1, 2, 10, 50)
  p = Kelp:Printer
  Str:PutLine("chose [" + p + "]")
  p = Kelp:Printer
  Str:PutLine("left [" + p + "]")
  Win:Pause(0)
