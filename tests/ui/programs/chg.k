| Win:Chg replaces the items between a marker and the next one with those of a definition
| text, placed from the row and column given, on a dialog whose window was moved out to the
| swap file meanwhile (its items are read back with it, not lost); Kbd:Get then runs the new
| items. With neither marker nor text, Win:Chg only draws the items again.
chg:start
  New k, p, t
  New rec:p
  p->r = 1
  k = Win:Add("Dialog", 2, 2, 10, 50)
    String:"Options:", Row:1, Col:2
    Marker:"opts", Row:2, Col:2
    Chbox:"&Alpha", Row:2, Col:4, Check:"p->a", Action:"p->a = 1", Unaction:"p->a = 0"
    Marker:"end", Row:6, Col:2
    Button:"&Done", Row:7, Col:2, Wid:10
  Win:Add("Front", 14, 20, 4, 40)
  Str:PutLine("waiting 9 seconds for a key")
  Win:Pause(0)
  Win:Del
  t = Text:Add('Radio:"&One", Check:"p->r == 1", Action:"p->r = 1"', Null)
  Text:Add('Radio:"&Two", Check:"p->r == 2", Action:"p->r = 2"', t)
  k = Win:Chg("opts", 2, 4, 2, 30, t)
  Move:To(9, 1)
  Str:Put("changed [" + k + "] ")
  k = Kbd:Get()
  Str:PutLine("run [" + k + "] r [" + p->r + "] a [" + p->a + "]")
  p->r = 1
  Win:Chg(Null, 0, 0, 0, 0, Null)
  Win:Pause(0)
