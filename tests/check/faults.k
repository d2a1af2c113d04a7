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
| A parent that names no class of the file (rule is a built-in class, faults has methods):
class:thing parent:nothing parent:faults
class:other parent:rule
class:thing
