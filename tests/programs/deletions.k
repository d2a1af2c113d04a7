| Kelp:Del beside many stored structures kept in an array. A structure that comes to name the
| deleted object after it was written (in its record, in its changed image, or through a
| structure it names) loses that member, so that it does not come to name the structure that
| takes the freed record next; every other structure keeps its members. Every observation is
| one line of result.txt.
class:point x y link inner

deletions:start
  New a, i, n, p, q, x, sum, right
  File:Create("result.txt")
  n = 600
  For (i = 1 Thru n)
    a[i] = Deletions:Make(i)
  Kelp:Flush(0)
  x = Deletions:Make(0)
  Kelp:Del(x)
  Deletions:Log("beside them: [" + x->x + "]")
  | Written with the reference, then dropped by a flush.
  x = Deletions:Make(-1)
  p = a[123]
  p->link = x
  Kelp:Flush(0)
  p = 0
  Deletions:Log("written: " + a[123]->link->x)
  Kelp:Del(x)
  Deletions:Reuse()
  Deletions:Log("written, after: [" + a[123]->link->x + "] " + a[123]->x)
  | Held by a changed image only (x itself written: one never written stays while named).
  x = Deletions:Make(-2)
  Kelp:Write(x)
  p = a[200]
  p->link = x
  p = 0
  Deletions:Log("changed: " + a[200]->link->x)
  Kelp:Del(x)
  Deletions:Reuse()
  Deletions:Log("changed, after: [" + a[200]->link->x + "] " + a[200]->x)
  | Through a stored structure that a stored one names.
  x = Deletions:Make(-3)
  q = Deletions:Make(-4)
  q->link = x
  p = a[300]
  p->inner = q
  Kelp:Flush(0)
  p = 0
  q = 0
  Deletions:Log("inner: " + a[300]->inner->link->x)
  Kelp:Del(x)
  Deletions:Reuse()
  Deletions:Log("inner, after: [" + a[300]->inner->link->x + "] " + a[300]->inner->x)
  | An element of the array itself.
  Kelp:Del(a[7])
  Deletions:Log("element: [" + a[7]->x + "] " + a[8]->x)
  sum = 0
  right = 0
  For (i = 1 Thru n)
    p = a[i]
    sum = sum + p->x
    If p->y == "the string of structure " + i + ", long enough for its record"
      right = right + 1
  Deletions:Log("kept: " + sum + " " + right)
  File:Close("result.txt")

deletions:make(i)
  New point:p
  p->x = i
  p->y = "the string of structure " + i + ", long enough for its record"
  Return p

| A new structure written at once: it may take the record a deletion freed.
deletions:reuse
  New p
  p = Deletions:Make(-9)
  Kelp:Write(p)

deletions:log(text)
  File:Write("result.txt", text)
