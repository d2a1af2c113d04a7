| Method calls through the real binary: parameters by value and by reference, a missing
| argument, parents before grandparents, poly, an error handler that lets the method go on.
class:child parent:p1 parent:p2
class:p1 parent:grand
class:p2
class:grand
class:dog

calls:start
  New a, b, d
  File:Create("result.txt")
  a = 1
  b = 1
  Calls:Change(a, b)
  Calls:Log("by value " + a + ", by reference " + b)
  Calls:Log("missing argument " + Calls:Pair(5))
  Calls:Log("inherited " + Child:Both + " " + Child:Deep)
  d = Calls:NewDog
  Calls:Log("poly " + Poly:Speak(d) + " " + Poly:Speak(7))
  Calls:Log("do " + Kelp:Do(0, "a * 10 + b"))
  nosuchvariable
  Calls:Log("went on, errnum now [" + Mem:Ptr->errnum + "]")
  File:Close("result.txt")

calls:log(text)
  File:Write("result.txt", text)

calls:change(x, *y)
  x = 5
  y = 7

calls:pair(a, b)
  If b == Null
    Return "b is null"
  Return "b is " + b

calls:newdog
  New dog:it
  Return it

p1:both
  Return "p1"
p2:both
  Return "p2"
grand:deep
  Return "grand"
p2:deep
  Return "p2 deep"
dog:speak(me)
  Return "woof"
speak(me)
  Return "..."

error:else(code)
  Calls:Log("handled " + code + ", errnum " + Mem:Ptr->errnum)
  Return True
