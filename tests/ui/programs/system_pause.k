| Kelp:System with 'p' pauses after the command: the window shows the program's message on its
| message line and then the pause marker until a key comes; the exit code follows, and the
| message line has its message back.
system_pause:start
  Win:Add("Commands", 2, 2, 6, 50)
  Str:PutLine("before the command")
  Win:Msg("the old message")
  Str:PutLine("it gave " + Kelp:System("exit 7", "p", "Running exit 7"))
  Kbd:Get("o")
