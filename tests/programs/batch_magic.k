| Magic text in a batch run: standard output is given what the window shows, the parts in
| braces expanded (a text of several lines on lines of its own), not the braces; with magic off
| braces are text.
batch_magic:start
  New name, t
  name = "World"
  t = Text:Top(Text:Add("two", Text:Add("one", Null)))
  Win:Add("M", 2, 2, 5, 40)
  Win:Magic(1)
  Str:PutLine('Hello {name}: {6 * 7}, {"{"} <{t}>')
  Win:Magic(0)
  Str:PutLine("off {name}")
