| Blocks in files from a Text field: Ctrl-K W writes the marked block to a file (asking before
| it overwrites one), Ctrl-K R reads a file in at the cursor (a file that does not exist is
| said so), and the name given is the next default.
editfile:start
  New t, k, i
  Win:Add("Block files", 1, 2, 18, 60)
  t = Text:Add("one", Null)
  Text:Add("two", t)
  Text:Add("three", t)
  k = Line:Inp(t, 1, 1, 6, 30)
  Line:Rel()
  Move:To(8, 1)
  For (i = 1 Thru Text:Len(t, 0, 0))
    Str:PutLine(i + ": [" + Text:At(t, i) + "]")
  Str:PutLine("file: " + File:Read("block.txt"))
  Str:PutLine("file: " + File:Read("block.txt"))
  Str:PutLine("default " + Mem:Ptr->BlockFile)
  Win:Pause(0)
