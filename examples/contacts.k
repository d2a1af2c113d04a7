| contacts.k: a small data-entry program. A dialog of input fields, a check box, radio buttons
| and buttons takes one contact after another; each one saved is stored in the program's class
| file (examples/contacts.klp), and when you are done the stored contacts are listed in name
| order, so the next run shows those of earlier runs too.
|
| Run:     kelp examples/contacts.k
| Shows:   the dialog "New contact"; Tab moves between the items, Space ticks the check box,
|          Alt+P and Alt+B choose the kind, Enter in an input or Alt+S saves, Escape or
|          Alt+D ends the entering and shows the list until a key is pressed.
|
| Things to notice: the lines indented under Win:Add are the window's definition, and a
| window with items runs them until a button ends the run: Save has no action, so pressing it
| ends the run and Win:Add gives the last key; Done's action returns 'esc_key'. An input's
| Field names where its text goes (here a member of the structure being entered); a check
| box's or radio button's Check says whether it shows checked, and its Action (or, when it is
| checked, its Unaction) runs when it is pressed. Msg:Add shows a message box and tells
| whether it was confirmed. Kelp:Write stores a structure, and the class's index on the name
| lets Struct:Next walk the stored contacts in name order. Delete examples/contacts.klp to
| start afresh.
class:contact name index:name city phone news kind

contacts:start
  New more
  more = True
  While more
    more = Contacts:Enter
  Contacts:List

| Shows the dialog for one contact and stores it; false when the user is done.
contacts:enter
  New contact:c, k
  c->kind = 1
  k = Win:Add("New contact", 3, 10, 12, 52)
    Input:"&Name:  ", Wid:24, Field:"c->name"
    Input:"&City:  ", Wid:24, Field:"c->city"
    Input:"P&hone: ", Wid:16, Field:"c->phone"
    Chbox:"Ne&wsletter", Row:5, Col:2, Check:"c->news", Action:"c->news = 1", Unaction:"c->news = 0"
    Group:"Kind", Row:5, Col:24, Wid:16, Len:2
    Radio:"&Private", Row:6, Col:26, Check:"c->kind == 1", Action:"c->kind = 1"
    Radio:"&Business", Row:7, Col:26, Check:"c->kind == 2", Action:"c->kind = 2"
    Button:"&Save", Row:10, Col:6, Wid:14, Default
    Button:"&Done", Row:10, Col:30, Wid:14, Action:"Return ('esc_key')"
  If k == "esc_key"
    Return Null
  If c->name == ""
    Msg:Add("New contact", "ok!", "A contact needs a name.")
    Return True
  Kelp:Write(c)
  Return True

| Lists the stored contacts in name order.
contacts:list
  New c, line
  Win:Add("Stored contacts", 3, 6, 14, 62)
  c = Struct:Next("contact", "name")
  If !c
    Str:PutLine("No contacts stored yet.")
  While c
    line = c->name + ", " + c->city + ", " + c->phone
    If c->kind == 2
      line = line + " (business)"
    If c->news
      line = line + ", newsletter"
    Str:PutLine(line)
    c = Struct:Next("contact", "name", c)
  Win:Msg("Press a key")
  Win:Pause(0)
