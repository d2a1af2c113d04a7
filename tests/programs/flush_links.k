| Objects that a running method names while other objects name them too: after a flush the
| method still reaches each of them, and what was changed in them.
class:point x y
flush_links:start
  New a, i, r, point:p, point:q, point:holder
  File:Create("result.txt")
  | A large array (its pages go to the swap file) names p; so does the local.
  For (i = 1 Thru 3000)
    a[i] = i
  p->x = 5
  a[1] = p
  | A structure that gets its record names q.
  q->x = 7
  holder->y = q
  a[2] = holder
  Kelp:Flush(0)
  flush_links:Log("p " + p->x + " " + a[1]->x)
  flush_links:Log("q " + q->x + " " + a[2]->y->x)
  | Changed after the flush, flushed again, read both ways.
  p->x = 6
  q->x = 8
  Kelp:Flush(0)
  flush_links:Log("p " + p->x + " " + a[1]->x)
  flush_links:Log("q " + q->x + " " + holder->y->x)
  flush_links:Log("sum " + flush_links:Sum(a, 3000))
  File:Close("result.txt")

flush_links:sum(a, n)
  New i, t
  t = 0
  For (i = 3 Thru n)
    t = t + a[i]
  Return t

flush_links:log(text)
  File:Write("result.txt", text)
