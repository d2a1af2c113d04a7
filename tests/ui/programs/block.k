| Win:Block in a text field of several rows (the field stays active after Line:Inp ends with a
| key it does not take). Deleting while no block is marked changes nothing; going to bookmark 5
| before it was set leaves the cursor where it is; marks set end first are put in order; copy
| puts the block's lines before the cursor line; a move with the cursor inside the block is
| refused, one outside moves the lines and the marks; a bookmark follows the lines inserted
| above it; the block written to a file and read back; an unknown command is error 119.
block:start
  New t, k, r
  t = Text:Add("one", Null)
  Text:Add("two", t)
  Text:Add("three", t)
  Text:Add("four", t)
  Win:Add("Block", 1, 2, 20, 76)
  k = Line:Inp(t, 1, 1, 9, 30)
  While (k && k != "esc_key")
    r = Block:Command(k)
    Win:Msg(k + " gave [" + r + "] " + Block:Lines(t))
    k = Line:Inp(t, 1, 1, 9, 30)
  Line:Rel()
  Move:To(12, 1)
  Str:PutLine("at the end " + Block:Lines(t))
  Win:Pause(0)

block:lines(t)
  New i, s
  s = ""
  For (i = 1 Thru 10)
    s = s + Text:At(t, i) + "|"
  Return (s)

block:command(k)
  If (k == "f2_key")
    Return (Win:Block("mark", "b"))
  If (k == "f3_key")
    Return (Win:Block("MArk", "e"))
  If (k == "f4_key")
    Return (Win:Block("copy", Null))
  If (k == "f5_key")
    Return (Win:Block("move", Null))
  If (k == "f6_key")
    Return (Win:Block("delete", Null))
  If (k == "f7_key")
    Return (Win:Block("mark", "1"))
  If (k == "f8_key")
    Return (Win:Block("go", "1"))
  If (k == "f9_key")
    Return (Win:Block("go", "5"))
  If (k == "alt_w_key")
    Return (Win:Block("write", "block.txt"))
  If (k == "alt_r_key")
    Return (Win:Block("read", "block.txt"))
  Return (Win:Block("zap", Null))

error:else(e)
  Move:To(10, 1)
  Str:PutLine("error " + e + " handled")
  Return True
