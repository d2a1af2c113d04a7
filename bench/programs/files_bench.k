| COUNT lines (default 100,000) written to a text file and read back. Writes the lines read and
| their characters to result.txt.
files_bench:start(count)
  New i, n, line, lines, chars
  n = To:Num(count)
  If !n
    n = 100000
  File:Create("lines.txt")
  For (i = 1 Thru n)
    File:Write("lines.txt", "line " + i + " holds " + ((i * 7) % 1000 + 1))
  File:Close("lines.txt")
  lines = 0
  chars = 0
  line = File:Read("lines.txt")
  While line
    lines = lines + 1
    chars = chars + Str:Len(line)
    line = File:Read("lines.txt")
  File:Close("lines.txt")
  File:Create("result.txt")
  File:Write("result.txt", "lines " + lines + " chars " + chars)
  File:Close("result.txt")
  Kelp:Exit(0)
