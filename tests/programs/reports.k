| Rep:Add writes kreport.lst; each report's listing is kept under a name of its own:
| pages.lst   top line 3, left margin 2, page length 4: the header on every page from line 3,
|             the footer when the page is full, then a form-feed line; the last page, filled
|             by the last line, gets no second footer
| plain.lst   no page length: no header, footer or form feed; rows not used; an item cut by
|             Wid and one cut at the width (5 gives 80); an item whose Before is null skipped
| text.lst    a Text item: a line of 170 characters in pieces of 80
| empty.lst   a Next that is null at once without pages: nothing at all
| emptypaged.lst  the same with a page length: what the footer adds (its page's header too)
reports:start
  New n
  n = 0
  Rep:Add("Paged", 3, 2, 4, 30, 0)
    Header:"'Page head'" Col:0
    Next:"Reports:Step(n, 5)"
    Item:"'Row ' + n" Col:4 NewRow:1
    Footer:"'-- foot --'" Col:1
  File:Copy("kreport.lst", "pages.lst")
  n = 0
  Rep:Add("Plain", 0, 0, 0, 5, 0)
    Next:"Reports:Step(n, 2)"
    Item:"'abcdefghij'" Col:0 Wid:4 NewRow:1 Row:9
    Item:"'never'" Col:10 Before:"Null"
    Item:"'0123456789012345678901234567890'" Col:75
  File:Copy("kreport.lst", "plain.lst")
  n = 0
  Rep:Add("Text", 0, 0, 0, 0, 0)
    Next:"Reports:Step(n, 1)"
    Text:"Reports:Long" Col:0
  File:Copy("kreport.lst", "text.lst")
  Rep:Add("Empty", 0, 0, 0, 0, 0)
    Next:"Null"
    Item:"'never'" Col:0
  File:Copy("kreport.lst", "empty.lst")
  Rep:Add("Empty paged", 1, 0, 3, 0, 0)
    Next:"Null"
    Header:"'H'" Col:0
    Footer:"'F'" Col:0
  File:Copy("kreport.lst", "emptypaged.lst")

reports:step(*n, limit)
  n = n + 1
  If n > limit
    Return Null
  Return n

reports:long
  Return Str:Pad("", 0) + "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbcccccccccc"
