| COUNT words (default 300,000) appended to a line of text; each time the line passes 240
| characters its words are counted and it starts again. Writes the word and character counts
| to result.txt.
strings_bench:start(count)
  New i, n, line, w, words, chars
  n = To:Num(count)
  If !n
    n = 300000
  line = ""
  words = 0
  chars = 0
  For (i = 1 Thru n)
    w = "w" + (i % 97 + 1)
    line = line + w + " "
    If Str:Len(line) > 240
      words = words + Word:Len(line)
      chars = chars + Str:Len(line)
      line = ""
  words = words + Word:Len(line)
  chars = chars + Str:Len(line)
  File:Create("result.txt")
  File:Write("result.txt", "words " + words + " chars " + chars)
  File:Close("result.txt")
  Kelp:Exit(0)
