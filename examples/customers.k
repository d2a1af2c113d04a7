| customers.k: a customer table (a dBASE III table, customers.dbf, with its memo file and an
| index on the name in capitals, custname.ntx) that other programs can read too.
|
| Run:     kelp examples/customers.k
| Run:     kelp examples/customers.k add Hopper Arlington 120.50
| Run:     kelp examples/customers.k find ho
| Writes:  customers.txt: the first run creates the table and adds four customers; each run
|          lists the customers in name order; "add" adds one more, "find" shows the customers
|          whose name begins with the text given.
|
| Things to notice: the map names the fields (dbtype C, N, D, L, M; len and dec) and the
| index (ntx, its key expression exp and width wid); Db:Create makes the files from it and
| later runs read the fields from the table itself. Db:Append gives the structure its record
| number in kdbrec. Db:Ntxord(file, 1) walks the table in name order; Db:Seek finds the first
| name at or after its key, and Db:Info tells whether it was found. Delete customers.* and
| custname.ntx to start afresh.
customers:start(command, name, city, balance)
  New map, s, found
  map = Text:Add("name len:20", Null)
  Text:Add("city len:15", map)
  Text:Add("since dbtype:D", map)
  Text:Add("balance dbtype:N len:9 dec:2", map)
  Text:Add("vip dbtype:L", map)
  Text:Add("notes dbtype:M", map)
  Text:Add("ntx:custname exp:'To:Ucs(name)' wid:20", map)
  Db:Map("customers.dbf", 0, "kelp", map)
  File:Create("customers.txt")
  If !File:Exist("customers.dbf", 0)
    Db:Create("customers.dbf")
    customers:Add("Lovelace", "London", 1500, "06/01/1998", True, "Pays by cheque")
    customers:Add("Babbage", "London", -20.75, "03/15/1999", False, "")
    customers:Add("Turing", "Wilmslow", 310, "11/30/2001", True, "Prefers mail")
    customers:Add("Hamilton", "Boston", 0, "07/04/2010", False, "")
  Switch command
    Case "add"
      customers:Add(name, city, To:Num(balance), "01/02/2024", False, "Added from the command line")
      File:Write("customers.txt", "added " + name)
    Case "find"
      Db:Ntxord("customers.dbf", 1)
      Db:Seek("customers.dbf", To:Ucs(name))
      found = Db:Info("customers.dbf")
      If found->found
        File:Write("customers.txt", "find " + name + ": found")
      Else
        File:Write("customers.txt", "find " + name + ": not found")
      While found->found
        s = Db:Read("customers.dbf")
        If To:Ucs(Str:At(s->name, 1, Str:Len(name))) != To:Ucs(name)
          Break
        customers:Show(s)
        If !Db:Skip("customers.dbf")
          Break
  customers:List

customers:add(name, city, balance, since, vip, notes)
  New s
  s->name = name
  s->city = city
  s->balance = balance
  s->since = To:Date(since)
  s->vip = vip
  s->notes = notes
  Db:Append("customers.dbf", s)
  Return s->kdbrec

customers:list
  New r, s
  File:Write("customers.txt", "customers by name:")
  Db:Ntxord("customers.dbf", 1)
  r = Db:Go("customers.dbf", "top")
  While r
    s = Db:Read("customers.dbf", r)
    customers:Show(s)
    r = Db:Skip("customers.dbf", r, 1)

customers:show(s)
  New line
  line = "  " + Str:Pad(s->name, 10) + Str:Pad(s->city, 10) + Date:Str(s->since, "yyyy-mm-dd")
  line = line + To:Str(s->balance, "#######.##-")
  If s->vip
    line = line + " vip"
  If s->notes
    line = line + " (" + Text:At(s->notes, 1) + ")"
  File:Write("customers.txt", line + " #" + s->kdbrec)
