| inventory.k: classes with members and a parent class, structures made by New, an array of
| structures, methods chosen by the class of their argument (Poly:), and Arr:Sort with a
| sort command.
|
| Run:     kelp examples/inventory.k
| Writes:  inventory.txt, the parts sorted by name, then the part with the largest stock.
|
| Things to notice: a tool is a part with one member more, so Part:Line serves it too; the
| sort command sees each element as the variable `element`; sort keys are text, so numbers
| are sorted through a picture that pads them with zeros.
class:part name qty price
class:tool parent:part voltage

inventory:start
  New parts, i, p
  parts[1] = Inventory:Part("washer", 500, 0.02)
  parts[2] = Inventory:Part("Bolt", 120, 0.15)
  parts[3] = Inventory:Part("nut", 80, 0.05)
  p = Inventory:Tool("drill", 3, 49.9, 230)
  parts[Arr:Len(parts) + 1] = p
  File:Create("inventory.txt")
  Arr:Sort(parts, "element->name")
  For (i = 1 Thru Arr:Len(parts))
    File:Write("inventory.txt", Poly:Line(parts[i]))
  Arr:Sort(parts, "To:Str(element->qty, '000000')", "d")
  File:Write("inventory.txt", "most in stock: " + parts[1]->name)
  File:Close("inventory.txt")

inventory:part(name, qty, price)
  New part:p
  p->name = name
  p->qty = qty
  p->price = price
  Return p

inventory:tool(name, qty, price, voltage)
  New tool:t
  t->name = name
  t->qty = qty
  t->price = price
  t->voltage = voltage
  Return t

part:line(p)
  Return Str:Pad(p->name, 8) + To:Str(p->qty, "####") + To:Str(p->price, "###.##")

tool:line(t)
  Return Part:Line(t) + " " + t->voltage + " V"
