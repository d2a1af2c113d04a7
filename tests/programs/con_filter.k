| A filter: the lines of standard input, read through the device CON, numbered and written
| back to standard output through CON (lines end in CR LF, as every File:Write line does). A
| last line without a line end is a line too.
con_filter:start
  New line, n
  n = 0
  line = File:Read("CON")
  While File:Ok("CON")
    n = n + 1
    File:Write("CON", n + ": " + line)
    line = File:Read("CON")
  File:Write("con:", "lines: " + n)
