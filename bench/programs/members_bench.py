# Twin of members_bench.k: COUNT passes over the members of one object: a member counted up,
# members read in arithmetic, a text made of members, a condition on members; writes the sum and
# a length to result.txt.
import sys


class Item:
    def __init__(self):
        self.name = None
        self.qty = None
        self.price = None


def main(n):
    it = Item()
    it.name = "widget"
    it.qty = 0
    it.price = 3
    total = 0
    marks = ""
    for i in range(1, n + 1):
        it.qty = it.qty + 1
        total = (total + it.qty * it.price) % 1000003
        s = it.name + "-" + str(it.qty)
        if len(s) > 8 and it.qty % 500 == 0:
            marks = marks + "x"
    with open("result.txt", "w") as f:
        f.write("sum %d length %d\n" % (total, len(marks)))


main(int(sys.argv[1]) if len(sys.argv) > 1 else 1000000)
