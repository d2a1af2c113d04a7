| Clicks on items: a click in an input field moves the focus there with the cursor on the cell
| clicked, so that typing puts its character there (inserted: the editor keys' mode is Insert);
| a click on a button presses it.
clicks:start
  New p, k
  New rec:p
  p->name = "Ann"
  p->city = "York"
  k = Win:Add("C", 1, 2, 10, 40)
    Input:"&Name:", Wid:12, Field:"p->name"
    Input:"&City:", Wid:12, Field:"p->city"
    Button:"&Quit", Row:8, Col:2, Wid:12, Action:"Return ('esc_key')"
  Move:To(6, 1)
  Str:PutLine("k [" + k + "] name [" + p->name + "] city [" + p->city + "]")
  Win:Pause(0)
