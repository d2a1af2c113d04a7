| With tracing on, a program stops before each of its own lines but never inside the built-in
| editor keys, whose Kelp lines run in the program's job while it edits a field (End, Home and
| Up here are editor key commands).
modstop:start
  New w, k, s
  w = Win:Add("Module", 1, 3, 10, 50)
  Mem:Ptr->stops = 0
  s = "abc"
  Trace:On
  k = Line:Inp(s, 1, 1, 1, 20)
  Move:To(3, 1)
  Str:PutLine("got " + s + " with " + k + ", stops " + Mem:Ptr->stops)
  Win:Pause(0)

debugger:screen
  Mem:Ptr->stops = Mem:Ptr->stops + 1
  Trace:On
