| Packing and rebuilding a class file from a program. lib.klp, compiled from lib.k, is given
| structures of a class with an index, numbers, a float, long strings, an array with pages and
| texts, rules and keys. Kelp:Pack writes its pack file; Kelp:Rebuild gives its records new
| numbers and deletes the pack file. Afterwards its methods run, everything it held is found
| again through its index with the same contents (a number stays a number), the running
| method's own references into it are cleared, and the file is smaller by what had been freed.
| The running program's own class file is not rebuilt (error 284). Between this run and the next
| one the command line rebuilds lib.klp again (-r); the next run finds it all once more.
| Every observation is one line of result.txt.
rebuild:start(phase)
  New before, after, p
  File:Create("result.txt")
  If phase == "again"
    Kelp:File("lib")
    Rebuild:Show("again")
    before = To:Num(File:Read("size.txt"))
    Rebuild:Log("smaller after -r: " + (File:Len("lib.klp") < before))
    File:Close("result.txt")
    Kelp:Exit(0)
  Rebuild:Own
  Rebuild:Log("after the refusal the caller goes on")
  Kelp:File("lib")
  p = Rebuild:Fill
  Rebuild:Show("before")
  Kelp:Flush(0)
  before = File:Len("lib.klp")
  Rebuild:Log("pack: " + Kelp:Pack)
  Rebuild:Log("pack file: " + File:Exist("lib.kpk"))
  Rebuild:Log("rebuild: " + Kelp:Rebuild)
  Rebuild:Log("pack file: " + File:Exist("lib.kpk"))
  after = File:Len("lib.klp")
  Rebuild:Log("smaller: " + (after < before))
  Rebuild:Log("reference held across it: [" + p + "]")
  Rebuild:Show("after")
  Rebuild:Garbage
  Kelp:Flush(0)
  File:Create("size.txt")
  File:Write("size.txt", File:Len("lib.klp"))
  File:Close("size.txt")
  File:Close("result.txt")
  Kelp:Exit(0)

rebuild:log(text)
  File:Write("result.txt", text)

rebuild:own
  Kelp:Rebuild
  Rebuild:Log("not reached")

rebuild:fill
  New person:ada, person:charles, a, t, rule:r, rule:k
  ada->name = "Ada Lovelace"
  ada->city = "London"
  ada->n = 12
  ada->f = 1.5
  ada->motto = "a string that is well over seven characters"
  a[1] = "one"
  a[2] = "two"
  a[40] = "forty"
  a[100] = "a hundred"
  a[-3] = "minus three"
  ada->list = a
  t = Text:Add("first line of the notes", Null)
  Text:Add("  second line", t)
  Text:Add("third line", t)
  ada->notes = t
  charles->name = "Charles Babbage"
  charles->city = "London"
  ada->friend = charles
  Kelp:Write(ada, "lib")
  Kelp:Write(charles, "lib")
  Rebuild:Garbage
  r->type = 7
  r->obj = "engine"
  r->att = "inventor"
  r->val = 1837
  r->prob = 80
  r->ptr = charles
  Rule:Add(r)
  r->obj = "an object name longer than seven"
  Rule:Add(r)
  k->type = 8
  k->obj = "people"
  k->str = "Ada"
  k->ptr = ada
  Key:Add(k)
  Return ada

| A text written into lib.klp and deleted again: its blocks are left free.
rebuild:garbage
  New t, i
  t = Text:Add("a text written and deleted again", Null)
  For (i = 1 Thru 100)
    Text:Add("line " + i + " of what is freed before the rebuild", t)
  Kelp:Write(t, "lib")
  Kelp:Del(t)

rebuild:show(when)
  New rule:r, rule:k, p, a, t, s
  r->type = 7
  Rule:Find(r)
  While r->fnd
    Rebuild:Log(when + " rule: " + r->obj + "/" + r->att + "/" + r->val + "/" + r->prob + "/" + r->ptr->name)
    Rule:Next(r)
  k->type = 8
  k->obj = "people"
  k->klen = 1
  Key:Find(k)
  p = k->ptr
  Rebuild:Log(when + " key: " + k->str + " " + p->name + " of " + p->city + ", " + p->n + " " + (p->n + 1) + " " + p->f + " " + p->motto)
  a = p->list
  Rebuild:Log(when + " array: " + Arr:Len(a) + " " + a[1] + " " + a[2] + " " + a[40] + " " + a[100] + " " + a[-3])
  t = Text:Top(p->notes)
  s = ""
  While t
    s = s + Text:Pos(t) + ":" + t + " "
    t = Text:Next(t)
  Rebuild:Log(when + " text: " + s)
  Rebuild:Log(when + " friend: " + p->friend->name)
  p = Struct:Find("person", "name", "")
  While p
    Rebuild:Log(when + " index: " + p->name)
    p = Struct:Next("person", "name", p)
  Rebuild:Log(when + " methods: " + Lib:Hello("world") + " " + Lib:Count)
