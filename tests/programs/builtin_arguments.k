| Built-ins see what a variable holds: through by-reference parameters, dates and times in
| variables, and variables or members that hold null.
builtin_arguments:start
  New s, d, t, o, a, holder
  File:Create("result.txt")
  s = "42"
  Builtin_arguments:ByRef(s)
  Builtin_arguments:Log("caller now " + s)
  d = To:Date("01/01/1990")
  t = To:Time("01:00")
  Builtin_arguments:Log("date " + Num:Int(d) + " time " + Num:Int(t) + " abs " + Num:Abs(d))
  o = Null
  o = Text:Add("abc", o)
  Builtin_arguments:Log("new text [" + Text:At(o, 1) + "]")
  a = Null
  a = Arr:Ins(a, 1, 2)
  Builtin_arguments:Log("new array length " + Arr:Len(a))
  holder->member = Null
  o = Text:Add("from member", holder->member)
  Builtin_arguments:Log("member null [" + Text:At(o, 1) + "]")
  File:Close("result.txt")
  Kelp:Exit(0)

builtin_arguments:byref(*n)
  Builtin_arguments:Log("[" + Str:Len(n) + "][" + Num:Int(n) + "][" + Str:At(n, 1, 2) + "][" + To:Ucs(n) + "]")
  n = Num:Int(n) + 1

builtin_arguments:log(text)
  File:Write("result.txt", text)
