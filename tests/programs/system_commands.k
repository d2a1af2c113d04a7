| Kelp:System runs shell commands through a script of its own and waits for them: exit codes
| come back, a command that cannot be found or that a signal ends gives -1, the program's message
| is only text, a second call while one waits (here from the window's idle method) is refused,
| a command past 185 characters is refused whole, and 'w' starts a program detached.
system_commands:start
  File:Create("result.txt")
  System_commands:Codes
  System_commands:Missing
  System_commands:Message
  System_commands:Busy
  System_commands:TooLong
  System_commands:Detached
  File:Close("result.txt")
  Kelp:Exit(0)

system_commands:log(text)
  File:Write("result.txt", text)

| The error event: the code and message are logged and the method goes on.
error:else(code)
  System_commands:Log("error " + code + ": " + Kelp:Global->errmsg)
  Return True

system_commands:codes
  System_commands:Log("true gives [" + Kelp:System("true", "", "") + "]")
  System_commands:Log("exit 3 gives " + Kelp:System("exit 3", "", ""))
  System_commands:Log("exit 255 gives " + Kelp:System("sh -c 'exit 255'", "", ""))
  System_commands:Log("killed gives " + Kelp:System("kill -KILL $$", "", ""))
  System_commands:Log("echo gives [" + Kelp:System("echo the output of a command", "", "") + "]")

system_commands:missing
  System_commands:Log("missing gives " + Kelp:System("no_such_program_here --help 2>/dev/null", "", ""))

| Nothing of the message runs: no file appears.
system_commands:message
  New r
  r = Kelp:System("true", "", "look $(touch made1) `touch made2`; touch made3")
  System_commands:Log("the message ran nothing: [" + Kelp:System("test ! -e made1 && test ! -e made2 && test ! -e made3", "", "") + "]")

system_commands:busy
  New s
  s->title = "Waiting"
  s->idle = "System_commands:Again"
  Win:Add(s, 2, 2, 5, 40)
  System_commands:Log("the first call gives [" + Kelp:System("sleep 1", "", "") + "]")

system_commands:again
  System_commands:Log("the idle method's call gives " + Kelp:System("true", "", ""))

system_commands:toolong
  New c
  c = "echo "
  While Str:Len(c) < 186
    c = c + "x"
  System_commands:Log("186 characters give " + Kelp:System(c, "", ""))
  c = "true " + Str:AtCut(c, 181)
  System_commands:Log("the next is " + Str:Len(c) + " characters")
  System_commands:Log("185 characters give [" + Kelp:System(c, "", "") + "]")

| The detached program runs on its own: the program waits until its file is there.
system_commands:detached
  New pid, n
  pid = Kelp:System("touch " + "detached.txt", "w", "")
  System_commands:Log("detached: at least 32 " + (pid >= 32))
  While n < 100 && Kelp:System("test -e detached.txt", "", "")
    Kelp:System("sleep 0.05", "", "")
    n = n + 1
  System_commands:Log("detached file there " + (n < 100))
  System_commands:Log("w of a missing program gives " + Kelp:System("no_such_program_here", "w", ""))
