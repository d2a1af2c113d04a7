| The debugger's stops as a program sees them, with a debugger of its own standing in for the
| built-in one: with tracing on each line stops in it (it switches tracing on again twice, as
| Do Line does, and then lets the program go), ctrl-break in a key wait stops there without
| giving the key to the program, and after each stop the program goes on with its variables as
| they were. (The key wait that ctrl-break stopped gives no key.)
stops:start
  New w, k, n, i, total
  w = Win:Add("Stops", 1, 3, 18, 60)
  Mem:Ptr->seen = 0
  Trace:On
  n = 1
  n = n + 1
  n = n * 10
  Str:PutLine("traced lines stopped " + Mem:Ptr->seen + ", n " + n)
  total = 0
  For (i = 1 Thru 4)
    k = Kbd:Get("b")
    total = total + n
    Str:PutLine(k + ": total " + total + ", stops " + Mem:Ptr->seen + ", last at level " + Mem:Ptr->level)
  Win:Pause(0)

debugger:screen
  Mem:Ptr->seen = Mem:Ptr->seen + 1
  Mem:Ptr->level = Kelp:StackLevel()
  If Mem:Ptr->seen < 3
    Trace:On
