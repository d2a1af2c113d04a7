| texts.k: texts (values of several lines): built with Text:Add, walked with Text:Top and
| Text:Next, a line changed with Text:Chg, words of a line taken with Word:Len and Word:At,
| and a text saved to a file and loaded back.
|
| Run:     kelp examples/texts.k
| Writes:  texts.txt, a short paragraph wrapped to 24 columns with its line numbers; it
|          leaves wrapped.txt, the same lines right-aligned.
|
| Things to notice: punctuation is a word of its own; a variable must hold a text (or null)
| before Text:Add can add to it, so the first line goes through Text:Add(line, Null).
texts:start
  New t, line, out, n, i, word, row
  File:Create("texts.txt")
  t = Text:Add("Memory holds only the objects in use;", Null)
  Text:Add("everything else waits in the swap file", t)
  Text:Add("until a method needs it again.", t)
  Texts:Log("the text has " + Text:Len(t, 0, 0) + " lines; line 2 is: " + Text:At(t, 2))
  out = Null
  row = Null
  line = Text:Top(t)
  While line
    n = Word:Len(line)
    For (i = 1 Thru n)
      word = Word:At(line, i)
      If Str:In(".,;:!?", word)
        row = row + word
        Continue
      If Str:Len(row) + 1 + Str:Len(word) > 24
        out = Texts:Append(row, out)
        row = Null
      If row
        row = row + " "
      row = row + word
    line = Text:Next(line)
  If row
    out = Texts:Append(row, out)
  Texts:Log("wrapped to 24 columns:")
  line = Text:Top(out)
  While line
    Texts:Log(To:Str(Text:Pos(line), "##") + " |" + line + "|")
    Text:Chg(Str:RPad(line, 24), line)
    line = Text:Next(line)
  File:Save("wrapped.txt", out)
  Texts:Log("wrapped.txt, right-aligned, starts with: " + Text:Top(File:Load("wrapped.txt")))
  File:Close("texts.txt")

texts:log(s)
  File:Write("texts.txt", s)

texts:append(s, t)
  If t
    Text:Add(s, t)
    Return t
  Return Text:Add(s, Null)
