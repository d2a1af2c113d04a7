| COUNT structures (default 100,000) of class point made, their members set, kept in an array,
| then walked and their members read back. Writes the number of structures whose members all
| read back right to result.txt.
class:point x y name
structs_bench:start(count)
  New a, i, n, p, right
  n = To:Num(count)
  If !n
    n = 100000
  For (i = 1 Thru n)
    a[i] = Structs_bench:Make(i)
  right = 0
  For (i = 1 Thru n)
    p = a[i]
    If p->x == i && p->y == i * 2 && p->name == "p" + i
      right = right + 1
  File:Create("result.txt")
  File:Write("result.txt", "right " + right + " of " + n)
  File:Close("result.txt")
  Kelp:Exit(0)

structs_bench:make(i)
  New point:p
  p->x = i
  p->y = i * 2
  p->name = "p" + i
  Return p
