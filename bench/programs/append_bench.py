# Twin of append_bench.k: COUNT lines added to a text file (ending in CR LF), each at its end,
# and read back; the result also says where the last line began.
import os
import sys


def main(n):
    if os.path.exists("lines.txt"):
        os.remove("lines.txt")
    last = 0
    with open("lines.txt", "ab") as f:
        for i in range(1, n + 1):
            last = f.tell()
            f.write(b"line %d holds %d\r\n" % (i, (i * 7) % 1000 + 1))
    lines = 0
    chars = 0
    with open("lines.txt", newline="") as f:
        for line in f:
            line = line.rstrip("\r\n")
            lines = lines + 1
            chars = chars + len(line)
    with open("result.txt", "w") as f:
        f.write("lines %d chars %d last %d\n" % (lines, chars, last))


main(int(sys.argv[1]) if len(sys.argv) > 1 else 100000)
