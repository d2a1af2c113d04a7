| File:Print to "screen": a 20-line print window that waits for a key after every 20 lines and
| at the end (a file of 45 lines: after lines 20 and 40, and after 45); then File:Print to
| "file" asks for the file's name in the "Print File" dialog and copies the file there.
printscreen:start
  New i
  For (i = 1 Thru 45)
    File:Write("doc.txt", "printed line " + i)
  File:Close("doc.txt")
  Win:Add("Printing", 1, 2, 6, 50)
  Str:PutLine("screen " + File:Print("doc.txt", "screen", 0))
  Str:PutLine("file " + File:Print("doc.txt", "File        FILE", 0))
  Str:PutLine("copied " + File:Len("copy.txt"))
  Win:Pause(0)
