| Facts and keys in the program's class file: added, found by prefix, walked forward and
| backward in key order, deleted. Run again on its class file (argument "again"), a new process
| finds what the first run left. Every observation is one line of result.txt.
rules:start(phase)
  New rule:r
  File:Create("result.txt")
  If phase == "again"
    Rules:Left
    File:Close("result.txt")
    Kelp:Exit(0)
  r->type = 5
  Rules:Fact(r, "apple", "color", "red", 40, 1)
  Rules:Fact(r, "apple", "color", "green", 80, 2)
  Rules:Fact(r, "apricot", "color", "orange", 0, 3)
  Rules:Fact(r, "banana", "color", "yellow", 0, 4)
  Rules:Fact(r, "apple", "color", "green", 80, 2)
  Rules:Walks
  Rules:Keys
  File:Close("result.txt")
  Kelp:Exit(0)

rules:log(text)
  File:Write("result.txt", text)

rules:fact(r, obj, att, val, prob, ptr)
  r->obj = obj
  r->att = att
  r->val = val
  r->prob = prob
  r->ptr = ptr
  Rule:Add(r)

rules:show(what, r)
  Rules:Log(what + " " + r->obj + "/" + r->att + "/" + r->val + "/" + r->prob + "/" + r->ptr)

rules:walks
  New rule:w
  w->type = 5
  w->obj = "apr"
  w->klen = 1
  Rule:Find(w)
  Rules:Show("prefix apr:", w)
  w->obj = "apple"
  Rule:Find(w)
  While w->fnd
    Rules:Show("next:", w)
    Rule:Next(w)
  Rules:Show("after the last:", w)
  w->klen = 0
  w->obj = "banana"
  w->att = ""
  w->val = ""
  w->prob = 0
  w->ptr = 0
  Rule:Find(w)
  While w->fnd
    Rules:Show("prev:", w)
    Rule:Prev(w)
  w->obj = "apple"
  w->att = ""
  w->val = ""
  w->prob = 0
  Rule:Del(w)
  Rules:Log("deleted:" + w->fnd)
  Rule:Del(w)
  Rule:Del(w)
  Rules:Log("deleted again:" + w->fnd)
  w->klen = 1
  Rule:Find(w)
  Rules:Log("apple left:" + w->fnd)

rules:key(k, str, ptr)
  k->str = str
  k->ptr = ptr
  Key:Add(k)

rules:keys
  New rule:k
  k->type = 6
  k->obj = "w"
  Rules:Key(k, "Hello World", 1)
  Rules:Key(k, "help", 2)
  Rules:Key(k, "Nineteen characters and more", 3)
  Rules:Key(k, "apple", 4)
  k->str = "HEL"
  k->ptr = 0
  k->klen = 2
  Key:Find(k)
  Rules:Log("key find: " + k->str + "/" + k->ptr)
  k->klen = 1
  Key:Next(k)
  While k->fnd
    Rules:Log("key next: " + k->str + "/" + k->ptr)
    Key:Next(k)
  k->str = "NINETEEN CHARACTERS differ here"
  k->ptr = 0
  k->klen = 3
  Key:Find(k)
  Rules:Log("19 characters: " + k->str + "/" + k->ptr)
  k->klen = 1
  Key:Prev(k)
  Rules:Log("key prev: " + k->str + "/" + k->ptr)
  Key:Del(k)
  Rules:Log("key deleted:" + k->fnd)
  k->str = "he"
  k->klen = 2
  Key:Find(k)
  k->klen = 1
  Key:Next(k)
  Rules:Log("after delete: " + k->str + "/" + k->ptr)

rules:left
  New rule:r, rule:k
  r->type = 5
  Rule:Find(r)
  While r->fnd
    Rules:Show("fact left:", r)
    Rule:Next(r)
  k->type = 6
  Key:Find(k)
  While k->fnd
    Rules:Log("key left: " + k->str + "/" + k->ptr)
    Key:Next(k)
