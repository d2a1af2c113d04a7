| Asked to end while a command runs (here by the window's idle method), Kelp:System stops
| waiting at once (its result is -4; the command is left to run on) and the run ends with the
| code it was asked for; a wait that went on would meet the time limit of the test first.
system_quit:start
  New s
  s->title = "Waiting"
  s->idle = "System_quit:Quit"
  Win:Add(s, 2, 2, 5, 40)
  Kelp:System("sleep 90", "", "")

system_quit:quit
  Kelp:Exit(6)
