| COUNT outer passes (default 3,000) of an inner loop of 1,000 passes: integer arithmetic and a
| condition in the inner loop. Writes the sum and a count to result.txt.
nested_bench:start(count)
  New i, j, n, sum, hits
  n = To:Num(count)
  If !n
    n = 3000
  sum = 0
  hits = 0
  For (i = 1 Thru n)
    For (j = 1 Thru 1000)
      sum = (sum + i * j) % 1000003
      If (i + j) % 7 == 0
        hits = hits + 1
  File:Create("result.txt")
  File:Write("result.txt", "sum " + sum + " hits " + hits)
  File:Close("result.txt")
  Kelp:Exit(0)
