| Input fields: a member of a structure and a field path are bound and receive what was typed;
| typing past the right edge of a one-row field scrolls it; in a Text field a long word moves
| to the next line, Enter splits a line and the arrows move between lines; a number edited in a
| field of two rows becomes a text; Line:Out shows a value without editing; Backspace and Del
| delete.
fields:start
  New person:p, k, t, n
  p->name = "Ann"
  Win:Add("Fields", 1, 2, 16, 44)
  k = Line:Inp(p->name, 1, 1, 1, 12)
  k = Line:Inp("p->city", 2, 1, 1, 12)
  Line:Out("p->city", 4, 20, 1, 10)
  t = Text:Add("one", Null)
  k = Line:Inp(t, 5, 1, 3, 14)
  Line:Rel()
  n = 42
  k = Line:Inp(n, 9, 1, 2, 10)
  Line:Rel()
  Move:To(12, 1)
  Str:PutLine("name [" + p->name + "] city [" + p->city + "]")
  Str:PutLine("text [" + Text:At(t, 1) + "|" + Text:At(t, 2) + "|" + Text:At(t, 3) + "|" + Text:At(t, 4) + "]")
  Str:PutLine("number [" + Text:At(n, 1) + "] " + k)
  Win:Pause(0)
