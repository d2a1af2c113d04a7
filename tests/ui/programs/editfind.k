| The dialogs of the editor keys over a Text field: Ctrl-Q F (search), Ctrl-Q A (replace),
| Ctrl-Q G (go to a line), Ctrl-F1 (the help window).
editfind:start
  New t, k, i
  Win:Add("Find", 1, 2, 18, 60)
  t = Text:Add("alpha beta", Null)
  For (i = 2 Thru 8)
    Text:Add("line " + i + " beta", t)
  k = Line:Inp(t, 1, 1, 5, 30)
  Line:Rel()
  Move:To(8, 1)
  For (i = 1 Thru Text:Len(t, 0, 0))
    Str:PutLine(i + ": [" + Text:At(t, i) + "]")
  Win:Pause(0)
