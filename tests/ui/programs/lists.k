| Array and list items. An array by itself is as wide as its widest line + 2 and as tall as its
| length, at most 10; a list's lines come from its Next expression (the line before is
| `element`, null for the first) until it gives null, each shown through Show. Choosing a line
| stores its position in the Choice variable and presses the item: an action that gives
| nothing ends the run for neither, its text is the last key.
lists:start
  New colours, c, n, k
  colours[1] = "red"
  colours[2] = "green"
  colours[3] = "ultramarine"
  c = 1
  n = 0
  k = Win:Add("Lists", 2, 4, 14, 50)
    String:"Colour", Row:1, Col:2
    Array:"", Row:2, Col:2, Field:"colours", Choice:"c"
    String:"Square", Row:1, Col:20
    List:"", Row:2, Col:20, Wid:12, Len:4, Choice:"n", Next:"Lists:Next(element)", Show:"'n = ' + element"
      Action:"Return ('esc_key')"
  Move:To(8, 1)
  Str:PutLine("run [" + k + "] colour [" + c + "] square [" + n + "]")
  Win:Pause(0)

lists:next(e)
  If e >= 6
    Return Null
  Return (e + 1)
