# Twin of structs_bench.k: COUNT objects made, their members set, kept in a list, then walked
# and read back; writes the number of objects whose members all read back right to result.txt.
import sys


class Point:
    pass


def make(i):
    p = Point()
    p.x = i
    p.y = i * 2
    p.name = "p" + str(i)
    return p


def main(n):
    a = [None] * (n + 1)
    for i in range(1, n + 1):
        a[i] = make(i)
    right = 0
    for i in range(1, n + 1):
        p = a[i]
        if p.x == i and p.y == i * 2 and p.name == "p" + str(i):
            right = right + 1
    with open("result.txt", "w") as f:
        f.write("right %d of %d\n" % (right, n))


main(int(sys.argv[1]) if len(sys.argv) > 1 else 100000)
