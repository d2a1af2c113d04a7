# Twin of nested_bench.k: COUNT outer passes of an inner loop of 1,000 passes; writes the sum
# and a count to result.txt.
import sys


def main(n):
    total = 0
    hits = 0
    for i in range(1, n + 1):
        for j in range(1, 1001):
            total = (total + i * j) % 1000003
            if (i + j) % 7 == 0:
                hits = hits + 1
    with open("result.txt", "w") as f:
        f.write("sum %d hits %d\n" % (total, hits))


main(int(sys.argv[1]) if len(sys.argv) > 1 else 3000)
