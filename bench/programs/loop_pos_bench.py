# Twin of loop_pos_bench.k: COUNT passes of integer arithmetic, one call each, a string appended
# every 1,000th pass; writes the sum and the string's length to result.txt.
import sys


def step(total, i):
    return (total + i * 3 - 1) % 1000003


def main(n):
    total = 0
    s = ""
    for i in range(1, n + 1):
        total = 0 + step(total, i)
        if i % 1000 == 0:
            s = s + "x"
    with open("result.txt", "w") as f:
        f.write("sum %d length %d\n" % (total, len(s)))


main(int(sys.argv[1]) if len(sys.argv) > 1 else 3000000)
