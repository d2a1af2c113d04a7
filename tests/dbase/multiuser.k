| Two interpreters in multi-user mode append to one table at once (multiuser_test.sh).
|   multiuser create           makes shared.dbf with an index on its tag
|   multiuser append TAG N     appends N records TAG-1 .. TAG-N, each record at once
|   multiuser check            writes the count and every tag in index order into result.txt
multiuser:start(mode, tag, count)
  New map, s, i, r
  map = Text:Add("tag len:12", Null)
  Text:Add("who len:4", map)
  Text:Add("ntx:shared exp:tag", map)
  Db:Map("shared.dbf", 0, "kelp", map)
  Switch mode
    Case "create"
      Db:Create("shared.dbf")
    Case "append"
      For (i = 1 Thru To:Num(count))
        s = multiuser:Record(tag + "-" + To:Str(i, "00000"), tag)
        If !Db:Append("shared.dbf", s)
          File:Write(tag + ".err", "append " + i + " failed")
    Case "check"
      File:Create("result.txt")
      i = Db:Info("shared.dbf")
      File:Write("result.txt", "records " + i->lastrec)
      Db:Ntxord("shared.dbf", 1)
      r = Db:Go("shared.dbf", "top")
      While r
        s = Db:Read("shared.dbf", r)
        File:Write("result.txt", s->tag)
        r = Db:Skip("shared.dbf", r, 1)

multiuser:record(tag, who)
  New s
  s->tag = tag
  s->who = who
  Return s
