| Window items run by Win:Add. Three Inputs without Row land on rows 1 to 3; a Group followed
| by an Array puts the array inside the frame. Typing goes into the focused input; Tab moves on
| and wraps from the last item to the first, skipping an item whose Before is false; Alt+letter
| presses a button, the letter alone only while the focus is outside an input; space toggles a
| check box and a radio button (their Action or, when checked, Unaction runs); a button whose
| action returns nothing ends the run, one that returns 'esc_key' ends it with esc_key; Enter
| in an input without an action presses the default button; a click on a check box toggles it,
| one on a button presses it.
items:start
  New p, k, fruit, pick
  New rec:p
  p->size = 1
  p->count = 0
  fruit[1] = "apple"
  fruit[2] = "banana"
  fruit[3] = "cherry"
  pick = 2
  k = Win:Add("Items", 1, 2, 20, 56)
    Input:"&Name:", Wid:12, Field:"p->name"
    Input:"&City:", Wid:12, Field:"p->city"
    Input:"Hidden:", Wid:8, Field:"p->hidden", Before:"0"
    Group:"Fruit", Row:5, Col:2, Wid:14, Len:3
    Array:"", Field:"fruit", Choice:"pick"
    Chbox:"&Bold", Row:5, Col:20, Check:"p->bold", Action:"p->bold = 1", Unaction:"p->bold = 0"
    Radio:"S&mall", Row:6, Col:20, Check:"p->size == 1", Action:"p->size = 1"
    Radio:"&Large", Row:7, Col:20, Check:"p->size == 2", Action:"p->size = 2"
    Button:"C&ount", Row:11, Col:2, Wid:12, Action:"Items:Counted(p)"
    Button:"&Save", Row:11, Col:20, Wid:12, Default
    Button:"&Quit", Row:11, Col:38, Wid:12, Action:"Return ('esc_key')"
  Move:To(14, 1)
  Str:PutLine("first run [" + k + "] name [" + p->name + "] city [" + p->city + "]")
  Str:PutLine("bold [" + p->bold + "] size [" + p->size + "] count [" + p->count + "]")
  k = Kbd:Get()
  Move:To(16, 1)
  Str:PutLine("second run [" + k + "] name [" + p->name + "] pick [" + pick + "] count [" + p->count + "]")
  k = Kbd:Get()
  Move:To(17, 1)
  Str:PutLine("third run [" + k + "]")
  Win:Pause(0)

items:counted(p)
  p->count = p->count + 1
  Return ('tab_key')
