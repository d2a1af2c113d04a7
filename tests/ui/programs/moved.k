| Background windows go to the swap file when the program has waited 8.5 seconds for a key (the
| memory trim) and come back with the same cells: each row of the window below is drawn again
| from its cells when it is current again, and Char:Get reads them.
moved:start
  New c
  Win:Add("Background", 2, 2, 6, 44)
  Win:Attr("h")
  Str:PutLine("these cells went to the swap file")
  Win:Attr("n")
  Str:PutLine("and came back")
  Win:Msg("its message")
  Win:Add("Front", 12, 20, 4, 40)
  Str:PutLine("waiting 9 seconds for a key")
  Kelp:Status
  Moved:Redraw(1)
  Win:Del
  Moved:Redraw(2)
  Move:To(1, 1)
  c = To:Char(Char:Get)
  Move:To(4, 1)
  Str:PutLine("row 1 starts with [" + c + "]")
  Str:PutLine("the message is [" + Win:Ptr->msg + "]")
  Win:Pause(0)

| Each row drawn again from the window's cells (a character inserted and deleted at column 1).
moved:redraw(rows)
  New r
  For (r = 1 Thru rows)
    Move:To(r, 1)
    Char:Ins(1)
    Char:Del(1)
