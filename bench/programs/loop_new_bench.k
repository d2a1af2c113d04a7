| The loop benchmark with one line added: the called method makes a local with New.
| COUNT passes (default 3,000,000) of integer arithmetic with one method call each and a
| string appended every 1,000th pass. Writes the sum and the string's length to result.txt.
loop_new_bench:start(count)
  New i, n, sum, s
  n = To:Num(count)
  If !n
    n = 3000000
  sum = 0
  s = ""
  For (i = 1 Thru n)
    sum = Loop_new_bench:Step(sum, i)
    If i % 1000 == 0
      s = s + "x"
  File:Create("result.txt")
  File:Write("result.txt", "sum " + sum + " length " + Str:Len(s))
  File:Close("result.txt")
  Kelp:Exit(0)

loop_new_bench:step(sum, i)
  New t
  Return ((sum + i * 3 - 1) % 1000003)
