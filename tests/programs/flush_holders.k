| Structures, arrays and long strings that two places name before they were ever written, across
| flushes: a structure given back by a method while a large array names it too; a structure
| named by a member of a new structure and by a large array; a new array named by a local and
| a member; a long string named by a local and a member when a rule's key stores it; the
| elements Arr:Sort takes out while its command flushes. Each reads whole afterwards.
class:point x y name list
flush_holders:start
  New a, b, c, i, n, p, s, right, point:q, rule:r
  File:Create("result.txt")
  | Given back while a large array names it: the flushes come as the method returns.
  n = 20000
  b[n] = 0
  For (i = 1 Thru n)
    a[i] = Flush_holders:Make(b, i)
  right = 0
  For (i = 1 Thru n)
    p = a[i]
    If p->x == i && p->name == "p" + i && b[i]->x == i
      right = right + 1
  flush_holders:Log("returned: " + right + " of " + n)
  | A member of a new structure and an element of a large array.
  c = Null
  For (i = 1 Thru 40)
    c[i] = i
  s = Flush_holders:Point(4)
  q->y = s
  c[20] = s
  s = Null
  Kelp:Flush(0)
  flush_holders:Log("member and element: [" + q->y->x + "] [" + c[20]->x + "]")
  q->y->x = 44
  Kelp:Flush(0)
  flush_holders:Log("changed through the member: [" + q->y->x + "] [" + c[20]->x + "]")
  | A new array named by a local and a member; made stored through the local.
  b = Null
  b[1] = "one"
  q->list = b
  b[30] = "thirty"
  Kelp:Flush(0)
  flush_holders:Log("array: [" + q->list[1] + "] [" + q->list[30] + "] " + Arr:Len(q->list))
  | A long string named by a local and a member, stored in the file as a rule's key.
  s = "a long lower case key string"
  q->name = s
  r->type = 5
  r->obj = "a long lower case key string"
  r->att = "color"
  r->val = "red"
  Rule:Add(r)
  Kelp:Flush(0)
  flush_holders:Log("long string: [" + q->name + "] [" + s + "]")
  | Arr:Sort's command flushes while the elements are texts no record holds yet.
  b = Arr:Sort(Flush_holders:Fruits(), "Flush_holders:Key(element)", "")
  flush_holders:Log("sorted: [" + Text:Top(b[1]) + "] [" + Text:Top(b[2]) + "] [" + Text:Top(b[3]) + "]")
  File:Close("result.txt")

flush_holders:make(b, i)
  New point:p
  p->x = i
  p->name = "p" + i
  b[i] = p
  Return p

flush_holders:point(x)
  New point:p
  p->x = x
  Return p

flush_holders:fruits
  New b
  b = Null
  b[1] = Text:Add("pear", Null)
  b[2] = Text:Add("apple", Null)
  b[3] = Text:Add("fig", Null)
  Return b

flush_holders:key(t)
  New k
  k = Text:Top(t)
  Kelp:Flush(0)
  Return k

flush_holders:log(text)
  File:Write("result.txt", text)
