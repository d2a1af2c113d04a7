| Tracing through the real binary, with the program's own debugger:screen standing in for the
| debugger: a level breakpoint stops at its level and below, whatever the method, and not in
| the methods called deeper; the debugger job sees where the program stopped (its level and its
| variables) and its own lines never stop; breakpoints that are covered already give the true
| value; a line breakpoint stops each time its line runs; Trace:On stops before the next line.
| (tracing:log, called at the breakpoint's level, stops there too.)
tracing:start
  New i, total
  File:Create("result.txt")
  Mem:Ptr->where = "start"
  Tracing:Log("start at level " + Kelp:StackLevel())
  Trace:Add(Kelp:StackLevel() + 1)
  Tracing:Log("level again [" + Trace:Add(Kelp:StackLevel()) + "]")
  Tracing:Sub(5)
  Trace:Del(1)
  Tracing:Log("levels gone")
  Trace:Add(Text:At(Method:Find("tracing", "sub"), 3))
  Tracing:Log("line again [" + Trace:Add(Text:At(Method:Find("tracing", "sub"), 3)) + "]")
  For (i = 1 Thru 2)
    total = total + Tracing:Sub(i)
  Trace:Del(Method:Find("tracing", "sub"))
  Trace:On
  total = total * 10
  Tracing:Log("total " + total)
  File:Close("result.txt")

tracing:sub(n)
  New x
  x = n * 2
  Tracing:Deeper
  Return x

tracing:deeper
  Tracing:Log("deeper")

tracing:log(t)
  File:Write("result.txt", t)

debugger:screen
  New v
  v = Kelp:StackVars()
  Tracing:Log("stop at level " + Kelp:StackLevel() + ", n " + v->n + ", x " + v->x + ", total " + v->total)
  Event:Do("do", "trace")
