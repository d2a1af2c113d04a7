| facts.k: facts (rules), keys and an indexed class, stored in the program's class file
| (examples/facts.klp), so a second run finds what the first one stored.
|
| Run:     kelp examples/facts.k
| Run:     kelp examples/facts.k
| Writes:  facts.txt: "stored" on the first run and "already stored" on later ones, then
|          the children of ann, the phone numbers of the names beginning with b, and the
|          people in name order.
|
| Things to notice: a rule is a structure of class rule that the rule built-ins read and fill
| in; klen says how many leading parts must match (1: obj, 2: obj and att); a key walk that
| wants a prefix finds with klen 2 and then steps with klen 1 while the prefix still holds.
| Delete examples/facts.klp to start afresh.
class:person name index:name born

facts:start
  New rule:r, rule:k, p, s
  File:Create("facts.txt")
  r->type = 1
  r->obj = "ann"
  r->att = "parent of"
  r->klen = 2
  Rule:Find(r)
  If r->fnd
    Facts:Log("already stored")
  Else
    Facts:Store
  r->obj = "ann"
  r->att = "parent of"
  r->val = ""
  r->klen = 2
  Rule:Find(r)
  s = "children of ann:"
  While r->fnd
    s = s + " " + r->val
    Rule:Next(r)
  Facts:Log(s)
  k->type = 2
  k->obj = "phone"
  k->str = "b"
  k->klen = 2
  Key:Find(k)
  k->klen = 1
  While k->fnd and Str:At(k->str, 1, 1) == "b"
    Facts:Log("phone " + k->str + " " + k->ptr)
    Key:Next(k)
  p = Struct:Next("person", "name")
  While p
    Facts:Log("person " + p->name + " born " + p->born)
    p = Struct:Next("person", "name", p)
  File:Close("facts.txt")

facts:log(t)
  File:Write("facts.txt", t)

facts:store
  New rule:r, rule:k
  r->type = 1
  Facts:Rule(r, "ann", "parent of", "bob")
  Facts:Rule(r, "ann", "parent of", "carol")
  Facts:Rule(r, "bob", "parent of", "dave")
  k->type = 2
  k->obj = "phone"
  Facts:Key(k, "Bob", "555-0101")
  Facts:Key(k, "Bea", "555-0199")
  Facts:Key(k, "Carol", "555-0102")
  Facts:Person("carol", 1962)
  Facts:Person("ann", 1931)
  Facts:Person("bob", 1958)
  Facts:Log("stored")

facts:rule(r, obj, att, val)
  r->obj = obj
  r->att = att
  r->val = val
  Rule:Add(r)

facts:key(k, name, number)
  k->str = name
  k->ptr = number
  Key:Add(k)

facts:person(name, born)
  New person:p
  p->name = name
  p->born = born
  Kelp:Write(p)
