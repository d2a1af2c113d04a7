| COUNT elements (default 20,000) inserted one at a time at the front of an array of one element
| with Arr:Ins(a, 1, 1), each then set; writes the array's length, its first and last elements
| and a weighted sum to result.txt.
inserts_bench:start(count)
  New a, i, n, sum
  n = To:Num(count)
  If !n
    n = 20000
  a[1] = 0
  For (i = 1 Thru n)
    Arr:Ins(a, 1, 1)
    a[1] = i
  sum = 0
  For (i = 1 Thru n + 1)
    sum = (sum + a[i] * (i % 10 + 1)) % 1000003
  File:Create("result.txt")
  File:Write("result.txt", "len " + Arr:Len(a) + " first " + a[1] + " last " + a[n] + " sum " + sum)
  File:Close("result.txt")
  Kelp:Exit(0)
