| COUNT lines (default 100,000) added to a text file with File:Append and read back. Writes the
| lines read, their characters and where the last line began (what its File:Append gave) to
| result.txt.
append_bench:start(count)
  New i, n, line, lines, chars, last
  n = To:Num(count)
  If !n
    n = 100000
  File:Del("lines.txt")
  For (i = 1 Thru n)
    last = File:Append("lines.txt", "line " + i + " holds " + ((i * 7) % 1000 + 1))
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
  File:Write("result.txt", "lines " + lines + " chars " + chars + " last " + last)
  File:Close("result.txt")
  Kelp:Exit(0)
