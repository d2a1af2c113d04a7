| Windows opened from definitions. The first: its settings (the message, magic on), a menu
| whose entry runs its action when its hotkey is read while the window runs its items, a
| button, and magic text: a variable in braces shows its value, a brace in quotes is text,
| check boxes, radio buttons, an input field's room and a line across the window made where
| they are written; a key no item takes is passed over, Escape ends the run with its name. The
| second: a line whose keyword is none of the item keywords is error 730 (handled here), and
| the rest of its definition still opens it.
definitions:start
  New name, k
  name = "World"
  k = Win:Add("Definitions", 2, 4, 0, 0)
    Msg:"Alt+S saves"
    Magic:1
    Menu:"&File"
      | a comment between the entries
      Menu:"&Save", Hotkey:"Alt_S_Key", Action:"Definitions:Saved"
    Button:"&Ok", Row:8, Col:40 Default
    Hello {name}, a brace in quotes: {"{"}, an expression: {6 * 7}
    {chbox:"&Bold"}  {radio:"&Italic"}  Name: {input:"", Wid:10}|
    {hline:""}
    Kelp:Do gives {Kelp:Do(0, "Str:Len('{name}')")} letters
  Str:PutLine()
  Str:PutLine("read " + k)
  Win:Add("Second", 14, 10, 4, 40)
    String:"before"
    Bogus:"is no item"
    String:"after"
    the text after the definition
  Win:Pause(0)

definitions:saved
  Str:PutLine()
  Str:Put("saved by the menu's hotkey")

error:else(e)
  Str:PutLine()
  Str:PutLine("error " + e + " was handled")
  Return True
