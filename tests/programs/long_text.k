| A text of 60,000 lines, more than the record cache can hold at once: built through Text:Add,
| measured, saved, loaded back and saved again.
long_text:start
  New t, i, l, n, saved, again
  n = 60000
  t = Text:Add("  line 1", Null)
  For (i = 2 Thru n)
    Text:Add("  line " + i, t)
  Text:Chg("  changed " + n, Text:At(t, n))
  File:Create("result.txt")
  File:Write("result.txt", "built " + Text:Len(t, 0, 0) + " indented " + Text:Len(t, 1, 0) + " widest " + Text:Wid(t, 0, 0))
  saved = File:Save("long.txt", t)
  l = File:Load("long.txt")
  File:Write("result.txt", "saved " + saved + " loaded " + Text:Len(l, 0, 0))
  File:Write("result.txt", "first [" + Text:Top(l) + "] last [" + Text:Bot(l) + "]")
  again = File:Save("again.txt", l)
  File:Write("result.txt", "again " + again + " same length " + (File:Len("again.txt") == File:Len("long.txt")))
  File:Close("result.txt")
