| Saving and quitting a Text field. The window's Save expression (Editsave:Saved) runs when the
| text is saved; Esc on a changed text asks "Save editing changes?": Yes saves, No puts the
| backup back, Esc goes on editing. Once saved, Esc asks nothing.
editsave:start
  Win:Add("Saving", 1, 2, 16, 70)
  Win:Ptr->Save = "Editsave:Saved"
  Editsave:Case("ctrl-k s")
  Editsave:Case("ctrl-k d")
  Editsave:Case("ctrl-k ctrl-x")
  Editsave:Case("esc, yes")
  Editsave:Case("esc, no")
  Editsave:Case("esc, esc")
  Editsave:Case("unchanged")
  Win:Pause(0)

editsave:case(name)
  New t, k
  Win:Ptr->Copied = Null
  t = Text:Add("first", Null)
  Text:Add("second", t)
  Move:To(1, 1)
  k = Line:Inp(t, 1, 1, 2, 30)
  Line:Rel()
  Move:To(5 + Mem:Ptr->n, 1)
  Str:PutLine(name + ": [" + Text:At(t, 1) + "|" + Text:At(t, 2) + "] " + k + " copied [" + Win:Ptr->Copied + "] saves " + Mem:Ptr->saves)
  Mem:Ptr->n = Mem:Ptr->n + 1

editsave:saved
  Mem:Ptr->saves = Mem:Ptr->saves + 1
  Return True
