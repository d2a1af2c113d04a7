| The debugger's commands that move the program, as Kelp code can give them (the program's own
| debugger:screen stands in for the debugger and plays a list of commands, one per stop): Do
| Line (tracing on), Next Line (a level breakpoint at the stopped level), Rewind (the stopped
| frame moved back to the previous line of the same indentation, which then runs without
| stopping again), Finish Method (a level breakpoint one level up) and Go (nothing armed).
stepping:start
  New r
  File:Create("result.txt")
  Trace:On
  r = Stepping:Sub(1)
  Stepping:Log("r " + r)
  File:Close("result.txt")

stepping:sub(n)
  New x
  x = n + 1
  x = x * 10
  Stepping:Deeper
  Return x

stepping:deeper
  Stepping:Log("deeper")

stepping:log(t)
  File:Write("result.txt", t)

debugger:screen
  New f, l, c, level
  f = Kelp:StackTop()
  l = Word:At(f, 1)
  level = Kelp:StackLevel()
  Trace:Del(1)
  Mem:Ptr->stops = Mem:Ptr->stops + 1
  c = Word:At("do next rewind next finish go", Mem:Ptr->stops)
  Stepping:Log("stop " + Mem:Ptr->stops + " at level " + level + ", line " + Text:Pos(l) + ", x " + Kelp:StackVars()->x + ": " + c)
  If c == "do"
    Trace:On
  If c == "next"
    Trace:Add(level)
  If c == "rewind"
    Word:AtPut(f, 1, Text:Prev(l))
    Trace:On
  If c == "finish"
    Trace:Add(level - 1)
