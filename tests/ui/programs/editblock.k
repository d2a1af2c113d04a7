| Blocks and bookmarks in a Text field: Ctrl-K B and Ctrl-K K mark (the second key in either
| case), Ctrl-K C copies the block to the cursor, Ctrl-K Y deletes it, Ctrl-K V moves it,
| Ctrl-K 3 sets a bookmark and Ctrl-Q 3 goes back to it, Ctrl-Q B to the block's begin.
editblock:start
  New t, k, i
  Win:Add("Blocks", 1, 2, 16, 50)
  t = Text:Add("one", Null)
  Text:Add("two", t)
  Text:Add("three", t)
  Text:Add("four", t)
  k = Line:Inp(t, 1, 1, 6, 30)
  Line:Rel()
  Move:To(8, 1)
  For (i = 1 Thru Text:Len(t, 0, 0))
    Str:PutLine(i + ": [" + Text:At(t, i) + "]")
  Win:Pause(0)
