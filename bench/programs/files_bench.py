# Twin of files_bench.k: COUNT lines written to a text file (ending in CR LF) and read back.
import sys


def main(n):
    with open("lines.txt", "w", newline="") as f:
        for i in range(1, n + 1):
            f.write("line %d holds %d\r\n" % (i, (i * 7) % 1000 + 1))
    lines = 0
    chars = 0
    with open("lines.txt", newline="") as f:
        for line in f:
            line = line.rstrip("\r\n")
            lines = lines + 1
            chars = chars + len(line)
    with open("result.txt", "w") as f:
        f.write("lines %d chars %d\n" % (lines, chars))


main(int(sys.argv[1]) if len(sys.argv) > 1 else 100000)
