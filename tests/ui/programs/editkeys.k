| The editor keys in input fields: each case opens a field on a text of its own, the key script
| edits it, and the text, the key that ended the field and the backup the first change took
| are written below. (Esc would ask whether to save a changed text: Tab ends those fields.)
editkeys:start
  Win:Add("Editor keys", 1, 2, 22, 70)
  Editkeys:Case("view", "View", 3, Editkeys:Lines("one two", "three"))
  Editkeys:Case("unknown", "", 1, "abc")
  Editkeys:Case("ctrltab", "", 3, "abcdef")
  Editkeys:Case("updown", "", 1, "abc")
  Editkeys:Case("updown", "", 1, "abc")
  Editkeys:Case("ctrlqy", "", 3, Editkeys:Lines("hello world", "second line"))
  Editkeys:Case("insert", "", 3, "ab")
  Editkeys:Case("overstrike", "OverStrike", 3, "abc")
  Editkeys:Case("quit", "", 1, "abcdefghijkl")
  Editkeys:Case("ctrly", "", 1, "abcdefghijkl")
  Editkeys:Case("words", "", 3, "alpha beta:gamma  delta")
  Editkeys:Case("own", "", 3, "xy")
  Editkeys:Case("backup", "", 3, Editkeys:Lines("old", "text"))
  Win:Pause(0)

| A field of `rows` rows (a text) or one row (a string) at the top of the window, in mode `mode`.
editkeys:case(name, mode, rows, lines)
  New t, k, i, shown
  Win:Ptr->InsMode = mode
  Win:Ptr->Copied = Null
  Win:Ptr->Copy = Null
  t = lines
  If rows > 1 and !Text:Len(t, 0, 0)
    t = Text:Add(lines, Null)
  Move:To(1, 1)
  k = Line:Inp(t, 1, 1, rows, 20)
  Line:Rel()
  If rows > 1
    shown = Text:At(t, 1)
    For (i = 2 Thru Text:Len(t, 0, 0))
      shown = shown + "|" + Text:At(t, i)
  Else
    shown = t
  Move:To(5 + Mem:Ptr->n, 1)
  Str:Put(name + ": [" + shown + "] " + k)
  If Win:Ptr->Copied and rows > 1
    Str:Put(" backup [" + Text:At(Win:Ptr->Copy, 1) + "|" + Text:At(Win:Ptr->Copy, 2) + "]")
  If Win:Ptr->Copied and rows = 1
    Str:Put(" backup [" + Win:Ptr->Copy + "]")
  Str:PutLine()
  Mem:Ptr->n = Mem:Ptr->n + 1
  Move:To(1, 1)
  Kelp:Say("                    ")
  Kelp:Say("                    ")
  Kelp:Say("                    ")

editkeys:lines(a, b)
  New t
  t = Text:Add(a, Null)
  If b
    Text:Add(b, t)
  Return t

| The program's own Ctrl-N replaces the module's (which inserts a line).
editkey:ctrl_n_key
  Str:Put("[own]")
  Return True
