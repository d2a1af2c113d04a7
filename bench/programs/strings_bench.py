# Twin of strings_bench.k: COUNT words appended to a line; each time the line passes 240
# characters its words are counted and it starts again. Writes both counts to result.txt.
import sys


def main(n):
    line = ""
    words = 0
    chars = 0
    for i in range(1, n + 1):
        w = "w" + str(i % 97 + 1)
        line = line + w + " "
        if len(line) > 240:
            words = words + len(line.split())
            chars = chars + len(line)
            line = ""
    words = words + len(line.split())
    chars = chars + len(line)
    with open("result.txt", "w") as f:
        f.write("words %d chars %d\n" % (words, chars))


main(int(sys.argv[1]) if len(sys.argv) > 1 else 300000)
