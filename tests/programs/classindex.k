| A class with an indexed member: its structures written, changed, deleted and found with
| Struct:Find, Next and Prev. Run again on its class file (argument "again"), a new process
| finds what the first run left.
class:person name index:name city

classindex:start(phase)
  File:Create("result.txt")
  If phase == "again"
    Classindex:Walks("after a new start")
  Else
    Classindex:Build
  File:Close("result.txt")
  Kelp:Exit(0)

classindex:log(text)
  File:Write("result.txt", text)

classindex:build
  New person:a, person:b, person:c, p
  a->name = "smith"
  a->city = "york"
  Kelp:Write(a)
  b->name = "jones"
  Kelp:Write(b)
  c->name = "brown"
  Kelp:Write(c)
  Classindex:Walks("written")
  b->name = "adams"
  Kelp:Write(b)
  Classindex:Walks("changed")
  p = Struct:Find("person", "name", "jones")
  Classindex:Log("find jones: " + p->name)
  Kelp:Del(c)
  Classindex:Walks("deleted")
  p = Struct:Find("person", "name", "b")
  Classindex:Log("find b: " + p->name)

classindex:walks(what)
  New p, s
  s = what + ":"
  p = Struct:Next("person", "name")
  While p
    s = s + " " + p->name
    p = Struct:Next("person", "name", p)
  Classindex:Log(s)
  s = what + " backward:"
  p = Struct:Prev("person", "name")
  While p
    s = s + " " + p->name
    p = Struct:Prev("person", "name", p)
  Classindex:Log(s)
