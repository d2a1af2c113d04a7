| The window methods around a dialog's items: after the idle method (a wait of 16 cs without
| a key) the items are drawn again, so a check box shows what the method changed; before all
| items are drawn again (here after a button's action) the display method runs, and its false
| closes the window, which ends the run.
itemmethods:start
  New p, k
  New rec:p
  p->open = 1
  k = Win:Add("Methods", 2, 4, 8, 40)
    Idle:"p->ticks = 1"
    Display:"p->open"
    Chbox:"&Ticked", Row:1, Col:2, Check:"p->ticks"
    Button:"&Close", Row:3, Col:2, Wid:12, Action:"Itemmethods:Shut(p)"
  Win:Add("After", 12, 4, 4, 40)
  Str:PutLine("run [" + k + "] open [" + p->open + "]")
  Win:Pause(0)

itemmethods:shut(p)
  p->open = 0
  Return ('tab_key')
