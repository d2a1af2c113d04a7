| COUNT passes (default 1,000,000) over the members of one structure: a member counted up,
| members read in arithmetic, a text made of members, a condition on members. Writes the sum
| and a length to result.txt.
class:item name qty price
members_bench:start(count)
  New i, n, total, s, marks
  New item:it
  n = To:Num(count)
  If !n
    n = 1000000
  it->name = "widget"
  it->qty = 0
  it->price = 3
  total = 0
  marks = ""
  For (i = 1 Thru n)
    it->qty = it->qty + 1
    total = (total + it->qty * it->price) % 1000003
    s = it->name + "-" + it->qty
    If Str:Len(s) > 8 && it->qty % 500 == 0
      marks = marks + "x"
  File:Create("result.txt")
  File:Write("result.txt", "sum " + total + " length " + Str:Len(marks))
  File:Close("result.txt")
  Kelp:Exit(0)
