| The editor keys in a Text field of four rows over a text of six lines: lines split and
| joined, whole lines deleted and inserted, the page and text keys, search again (Ctrl-L), a click, and the
| status line of the field (Editkey:Message, as a window's idle method shows it).
edittext:start
  New t, k, i
  Win:Add("Text keys", 1, 2, 16, 50)
  Win:Ptr->Idle = "Editkey:Message"
  t = Text:Add("line one", Null)
  For (i = 2 Thru 6)
    Text:Add("line " + i, t)
  Mem:Ptr->SearchString = "line"
  k = Line:Inp(t, 1, 1, 4, 30)
  Line:Rel()
  Move:To(8, 1)
  For (i = 1 Thru Text:Len(t, 0, 0))
    Str:PutLine(i + ": [" + Text:At(t, i) + "]")
  Str:PutLine("ended by " + k)
  Win:Pause(0)
