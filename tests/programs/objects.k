| Whole objects through the real binary: a copy is a second object, a move copies members, the
| lock bit of a record taken and released, an unlock dropping what was not written, a deleted
| object's references read null, and flushes (asked for, and those the memory check makes
| while thousands of structures are built) keep everything the running methods hold: locals,
| never-written structures with their long strings, and the frames of a deep recursion. Every
| observation is one line of result.txt.
class:point x y
class:box item label
class:node x text next

objects:start
  New point:p, point:c, box:b, q, i, n, s
  File:Create("result.txt")
  p->x = 3
  p->y = "a string long enough to live in a block"
  q = Kelp:Dup(p)
  q->x = 4
  Objects:Log("dup: " + p->x + " " + q->x + " " + q->y)
  b->item = q
  b->label = "the box's label, long enough for a block"
  Kelp:Flush(0)
  Objects:Log("after a flush: " + b->item->x + " " + b->label + " " + p->y)
  Kelp:Move(p, c)
  p->x = 9
  Objects:Log("move: " + c->x + " " + c->y + " " + p->x)
  Objects:Log("lock: [" + Kelp:Lock(c) + "]")
  Objects:Log("lock again: [" + Kelp:Lock(c) + "]")
  Objects:Log("write: [" + Kelp:Write(c) + "]")
  Objects:Log("write again: [" + Kelp:Write(c) + "]")
  Kelp:Lock(c)
  c->x = 8
  Objects:Log("unlock: [" + Kelp:Unlock(c) + "] " + c->x)
  Objects:Log("after unlock: " + c->x)
  Kelp:Del(q)
  Objects:Log("deleted: [" + b->item + "] [" + q + "]")
  n = 0
  For (i = 1 Thru 500)
    s = "line number " + i + " of a loop with a flush in it"
    n = n + 1
    If i == 250
      Kelp:Flush(0)
  Objects:Log("loop: " + n + " " + s + " " + p->y)
  Objects:Chain(3000)
  Objects:Log("deep: " + Objects:Deep(300, "a string carried down every level"))
  File:Close("result.txt")
  Kelp:Exit(0)

objects:log(text)
  File:Write("result.txt", text)

objects:chain(count)
  New i, last, node, sum, text
  last = 0
  For (i = 1 Thru count)
    last = Objects:Node(i, last)
  sum = 0
  node = last
  While node
    sum = sum + node->x
    text = node->text
    node = node->next
  Objects:Log("chain: " + sum + " " + text)

objects:node(i, next)
  New node:t
  t->x = i
  t->text = "node number " + i + " of the chain"
  t->next = next
  Return t

objects:deep(level, text)
  New point:spot
  spot->y = text
  If level == 0
    Kelp:Flush(0)
    Return spot->y
  Return Objects:Deep(level - 1, text) + ""
