| An edit field showing a method's text marks the lines that carry a breakpoint with "B>", and
| lines inserted above a breakpoint's line take it down with its line.
breakfield:start
  New w, t, k
  w = Win:Add("Breakpoints", 1, 3, 12, 50)
  t = Method:Find("breakfield", "sample")
  Trace:Add(Text:At(t, 3))
  Event:Add("breakkeys")
  k = Line:Inp(t, 1, 1, 6, 40)
  Event:Del("key")
  Move:To(8, 1)
  Str:PutLine("left with " + k + ", line 5 covered [" + Trace:Add(Text:At(t, 5)) + "]")
  Trace:Del(t)
  Win:Pause(0)

breakfield:sample
  New a
  a = 1
  a = 2

breakkeys:f5_key
  Line:Ins(2)
  Return 1

debugger:screen
  Return
