| Each fault kelp --check finds, one after another (faults.expected lists what it says).
| A keyword as a parameter:
faults:start(if, x)
| A quote, a parenthesis, a bracket that do not pair up:
  Str:PutLine("unclosed)
  x = (1 + 2
  y = 1)
  a[1) = 2
| Statements in column 1 start methods of their own:
x = 1
File:Write("a", 1)
Return 5
| Tabs and spaces mixed so that the block depends on the width of a tab:
faults:tabs
    If x
	y = 2
| A method defined twice, methods that take the place of built-ins:
faults:start
file:write(a, b)
kelp:say(t)
| A parent that names no declared class (rule is a built-in class; faults has methods but no
| declaration, which the method lookup does not take for a class):
class:thing parent:nothing parent:faults
class:other parent:rule
class:thing
| Calls of built-ins that do not exist (Str:Say is Kelp:Say: every class has the root class's
| methods), a call with too many arguments; a block after a call is data, not code:
faults:calls
  n = Str:Lenn("abc") + Str:Say(2) + { Num:Maxx(1, 2) }
  If Kelp:Sayy(1)
    faults:calls(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, Str:Len(x))
  Win:Add
    Text:Hello Str:nothing
