| Objects that a running method names while other objects name them too: after a flush the
| method still reaches each of them, and what was changed in them. A text that a local and a
| structure held only in memory both name is written with the method's frame: the structure
| still reaches it after the flush, and takes it along into the class file.
class:point x y
class:note text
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
  flush_links:Notes
  File:Close("result.txt")

flush_links:notes
  New note:n, t, rule:r, found
  t = Text:Add("first line of a note", Null)
  Text:Add("second line of a note", t)
  n->text = t
  Kelp:Flush(0)
  flush_links:Log("note " + Text:Len(n->text, 0, 0) + " " + Text:At(n->text, 2))
  r->type = 9
  r->obj = "note"
  r->ptr = n
  Rule:Add(r)
  Kelp:Flush(0)
  r->ptr = Null
  r->klen = 1
  Rule:Find(r)
  found = r->ptr
  flush_links:Log("stored note " + Text:Len(found->text, 0, 0) + " " + Text:At(found->text, 1))

flush_links:sum(a, n)
  New i, t
  t = 0
  For (i = 3 Thru n)
    t = t + a[i]
  Return t

flush_links:log(text)
  File:Write("result.txt", text)
