# Twin of array_bench.k: COUNT numbers filled, sorted by their text and summed with weights.
import sys


def main(n):
    a = [(i * 7919) % 100003 for i in range(1, n + 1)]
    a.sort(key=str)
    total = 0
    for i in range(1, n + 1):
        total = (total + a[i - 1] * (i % 10 + 1)) % 1000003
    with open("result.txt", "w") as f:
        f.write("sum %d first %d\n" % (total, a[0]))


main(int(sys.argv[1]) if len(sys.argv) > 1 else 20000)
