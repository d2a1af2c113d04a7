| Facts per second: COUNT facts added with Rule:Add to this program's class file, then each
| found again with Rule:Find. Writes its figures to rules_bench.txt.
rules_bench:start(count)
  New rule:r, i, n, t0, t1, found
  n = To:Num(count)
  If !n
    n = 100000
  r->type = 9
  r->obj = "fact"
  t0 = Time:Ticks
  For (i = 1 Thru n)
    r->att = i
    r->ptr = i
    Rule:Add(r)
  t1 = Time:Ticks
  File:Create("rules_bench.txt")
  Rules_bench:Rate("Rule:Add", n, t0, t1)
  | The members after the klen parts position the search: ptr starts below every entry's.
  r->klen = 2
  r->ptr = 0
  found = 0
  t0 = Time:Ticks
  For (i = 1 Thru n)
    r->att = i
    Rule:Find(r)
    If r->fnd
      found = found + 1
  t1 = Time:Ticks
  Rules_bench:Rate("Rule:Find", n, t0, t1)
  File:Write("rules_bench.txt", "found " + found + " of " + n)
  File:Close("rules_bench.txt")
  Kelp:Exit(0)

rules_bench:rate(what, n, t0, t1)
  New cs
  cs = t1 - t0
  If cs < 0
    cs = cs + 8640000
  If cs < 1
    cs = 1
  File:Write("rules_bench.txt", what + ": " + n + " facts in " + cs + " cs, " + (n * 100 / cs) + " facts per second")
