| Keys as a program reads them from the keyboard and the mouse: Shift+Tab is back tab,
| Ctrl+Tab ctrl tab, Shift+F5, Shift+A a capital A (no "shift_"), Shift+Space the shifted space
| bar; ctrl-break stops for the debugger (the program's own, below: the key wait gives no
| key) and a ctrl-C after it is one of its own;
| two clicks 0.3 s apart are a double click, 0.5 s apart two clicks, each with the cell it was
| made on in mouserow and mousecol; Kbd:Put queues a name's code (alt_x_key, f10_key).
keys:start
  New w, k
  w = Win:Add("Keys", 1, 3, 18, 60)
  Kbd:Put("alt_x_key")
  k = Kbd:Get("b")
  Str:PutLine("put alt_x_key, got " + k)
  Kbd:Put("f10_key")
  k = Kbd:Get("b")
  Str:PutLine("put f10_key, got " + k)
  Keys:Show(w, 11)
  Win:Pause(0)

keys:show(w, n)
  New k, i
  For (i = 1 Thru n)
    k = Kbd:Get("b")
    If Str:In(k, "mouse")
      Str:PutLine(k + " at " + w->mouserow + "," + w->mousecol)
    Else
      Str:PutLine(k)

debugger:screen
  Return
