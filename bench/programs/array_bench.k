| An array of COUNT numbers (default 20,000) filled, sorted by their text with Arr:Sort and
| summed with weights. Writes the sum and the first element to result.txt.
array_bench:start(count)
  New a, i, n, sum
  n = To:Num(count)
  If !n
    n = 20000
  For (i = 1 Thru n)
    a[i] = (i * 7919) % 100003
  Arr:Sort(a)
  sum = 0
  For (i = 1 Thru n)
    sum = (sum + a[i] * (i % 10 + 1)) % 1000003
  File:Create("result.txt")
  File:Write("result.txt", "sum " + sum + " first " + a[1])
  File:Close("result.txt")
  Kelp:Exit(0)
