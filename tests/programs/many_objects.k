| 100,000 structures and 100,000 texts held at once, each made by a method and kept in a large
| array of its kind, then read back whole.
class:pair x y
many_objects:start
  New s, t, i, n, p, l, right
  n = 100000
  For (i = 1 Thru n)
    s[i] = Many_objects:Pair(i)
    t[i] = Many_objects:Lines(i)
  right = 0
  For (i = 1 Thru n)
    p = s[i]
    If p->x == i && p->y == i * 2
      right = right + 1
  File:Create("result.txt")
  File:Write("result.txt", "structures right " + right + " of " + n)
  right = 0
  For (i = 1 Thru n)
    l = t[i]
    If Text:Top(l) == "first " + i && Text:Bot(l) == "second " + i && Text:Len(l, 0, 0) == 2
      right = right + 1
  File:Write("result.txt", "texts right " + right + " of " + n)
  File:Close("result.txt")

many_objects:pair(i)
  New pair:p
  p->x = i
  p->y = i * 2
  Return p

many_objects:lines(i)
  New t
  t = Text:Add("first " + i, Null)
  Text:Add("second " + i, t)
  Return t
