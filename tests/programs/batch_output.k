| What a program writes on the screen reaches standard output in a batch run, as a teletype
| would print it: in the order written, with CON writes in between, a line end where the
| program ends a line or where a line reaches the 80 columns of the screen; the program's bytes
| as they are when standard output is no terminal.
batch_output:start
  Str:PutLine("Hello, world!")
  Str:Put("no line end, ")
  Kelp:Say("said, ")
  Kelp:Show("shown", 42)
  Kelp:Show(Null, "  alone")
  Str:PutLine("")
  Str:PutLine(Str:AtSet("", 1, "-", 100))
  Str:PutLine(Str:AtSet("", 1, "=", 80))
  Str:PutLine("caf" + To:Char(130))
  Str:Put("a")
  File:Write("CON", "b")
  Str:PutLine("c")
