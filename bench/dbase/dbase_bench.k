| A dBASE table of COUNT records with an index on its code, read and searched.
|   dbase_bench make COUNT    makes bench.dbf and bench.ntx (not timed)
|   dbase_bench read COUNT    reads every record with Db:Skip and Db:Read, summing qty; then
|                             seeks every code through the index; writes dbase_bench.txt
dbase_bench:start(mode, count)
  New map, n
  n = To:Num(count)
  If !n
    n = 100000
  map = Text:Add("code len:10", Null)
  Text:Add("name len:20", map)
  Text:Add("qty dbtype:N len:8", map)
  Text:Add("price dbtype:N len:10 dec:2", map)
  Text:Add("day dbtype:D", map)
  Text:Add("ntx:bench exp:code", map)
  Db:Map("bench.dbf", 0, "kelp", map)
  If mode == "make"
    dbase_bench:Make(n)
  Else
    dbase_bench:Read(n)

dbase_bench:make(n)
  New s, i
  Db:Create("bench.dbf")
  s->day = To:Date("01/01/2024")
  For (i = 1 Thru n)
    s->code = "K" + To:Str((i * 7919) % n, "000000000")
    s->name = "Customer " + i
    s->qty = i % 1000
    s->price = (i % 500) + 0.5
    Db:Append("bench.dbf", s)

dbase_bench:read(n)
  New s, r, t0, t1, t2, sum, found, i
  t0 = Time:Ticks
  r = Db:Go("bench.dbf", "top")
  While r
    s = Db:Read("bench.dbf", r)
    sum = sum + s->qty
    r = Db:Skip("bench.dbf", r, 1)
  t1 = Time:Ticks
  Db:Ntxord("bench.dbf", 1)
  For (i = 1 Thru n)
    Db:Seek("bench.dbf", "K" + To:Str((i * 7919) % n, "000000000"))
    s = Db:Info("bench.dbf", s)
    If s->found
      found = found + 1
  t2 = Time:Ticks
  File:Create("dbase_bench.txt")
  File:Write("dbase_bench.txt", "read " + (t1 - t0) + " seek " + (t2 - t1) + " sum " + sum + " found " + found)
