| Writes a table for other programs to read: peers.dbf with its memo file and two indexes,
| pname.ntx (character keys) and pnum.ntx (numeric keys, negatives among them). Record i holds
| the values check_peers.py and check_xbase.pl compute for it:
|   name  "Name" and i                  C 10
|   num   (i * 37) % 201 - 100          N 6
|   price num + 0.25                    N 9 2
|   day   01/01/2024 + i                D
|   flag  i % 3 == 0                    L
|   note  i = 1, 2, 3: 511, 512, 513 bytes of "a" to "c"; else two lines "first i" and
|         "second line"; i % 5 == 0 then rewritten to "re i", i % 7 == 0 to 700 "x"
peers:start(count)
  New map, s, i, r
  If !count
    count = 300
  map = Text:Add("name len:10", Null)
  Text:Add("num dbtype:N len:6", map)
  Text:Add("price dbtype:N len:9 dec:2", map)
  Text:Add("day dbtype:D", map)
  Text:Add("flag dbtype:L", map)
  Text:Add("note dbtype:M", map)
  Text:Add("ntx:pname exp:name", map)
  Text:Add("ntx:pnum exp:num", map)
  Db:Map("peers.dbf", 0, "kelp", map)
  Db:Create("peers.dbf")
  For (i = 1 Thru count)
    s = peers:Record(i)
    Db:Append("peers.dbf", s)
  For (i = 1 Thru count)
    If i % 5 == 0 or i % 7 == 0
      r = Db:Read("peers.dbf", i)
      If i % 7 == 0
        r->note = Str:AtSet("", 1, "x", 700)
      Else
        r->note = "re " + i
      Db:Write("peers.dbf", r)
  Db:Close("peers.dbf")
  File:Create("result.txt")
  File:Write("result.txt", "written " + count)

peers:record(i)
  New s, t
  s->name = "Name" + i
  s->num = (i * 37) % 201 - 100
  s->price = s->num + 0.25
  s->day = To:Date("01/01/2024") + i
  s->flag = (i % 3) == 0
  Switch i
    Case 1
      s->note = Str:AtSet("", 1, "a", 511)
    Case 2
      s->note = Str:AtSet("", 1, "b", 512)
    Case 3
      s->note = Str:AtSet("", 1, "c", 513)
    Else
      t = Text:Add("first " + i, Null)
      Text:Add("second line", t)
      s->note = t
  Return s
