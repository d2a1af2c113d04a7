| Win:Srch and Win:Repl in a Text field, called by a key handler of the program's own (F2 runs
| what the case names). Each case shows the text after the field ended, and where the cursor
| was then.
search:start
  Win:Add("Search and replace", 1, 2, 20, 60)
  Event:Add("keys", "key")
  Search:Case("Repl", "aa", "b", "gn")
  Search:Case("Repl", "aa", "X", "2")
  Search:Case("Srch", "zzz", "", "")
  Search:Case("Repl", "aa", "aaa", "b9n")
  Search:Case("Srch", "AA", "", "u2")
  Search:Case("Srch", "aa", "", "w")
  Win:Pause(0)

search:case(what, find, with, flags)
  New t, k, row, col
  Mem:Ptr->what = what
  Mem:Ptr->find = find
  Mem:Ptr->with = with
  Mem:Ptr->flags = flags
  t = Text:Add("one aa two AA", Null)
  Text:Add("aa three aaa", t)
  Text:Add("four", t)
  Move:To(1, 1)
  k = Line:Inp(t, 1, 1, 3, 40)
  row = Win:Ptr->CurRow
  col = Win:Ptr->CurCol
  Line:Rel()
  Move:To(Win:Ptr->Level, 1)
  Move:To(5 + Mem:Ptr->n, 1)
  Str:PutLine(what + " " + find + "/" + with + "/" + flags + ": " + Text:At(t, 1) + "|" + Text:At(t, 2) + "|" + Text:At(t, 3) + " at " + row + "," + col)
  Mem:Ptr->n = Mem:Ptr->n + 1

keys:f2_key
  If Mem:Ptr->what = "Repl"
    Win:Repl(Mem:Ptr->find, Mem:Ptr->with, Mem:Ptr->flags)
  Else
    Win:Srch(Mem:Ptr->find, Mem:Ptr->flags)
  Return True
