# Twin of fib_bench.k: fib(COUNT) by recursive calls; writes the result to result.txt.
import sys


def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


n = int(sys.argv[1]) if len(sys.argv) > 1 else 30
with open("result.txt", "w") as f:
    f.write("fib %d = %d\n" % (n, fib(n)))
