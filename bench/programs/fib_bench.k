| fib(COUNT) (default 30) by recursive method calls, about 1.6 million calls for 30. Writes
| the result to result.txt.
fib_bench:start(count)
  New n, r
  n = To:Num(count)
  If !n
    n = 30
  r = Fib_bench:Fib(n)
  File:Create("result.txt")
  File:Write("result.txt", "fib " + n + " = " + r)
  File:Close("result.txt")
  Kelp:Exit(0)

fib_bench:fib(n)
  If n < 2
    Return n
  Return Fib_bench:Fib(n - 1) + Fib_bench:Fib(n - 2)
