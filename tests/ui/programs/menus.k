| The menu bar: a top entry "&Open           F4" shows Open and Alt+O opens its drop-down,
| whose "&Close          F4" entry shows F4 right-aligned; a command runs its action; a
| Hotkey: entry runs without the menu opening. Then a menu drawn in the window: the arrows wrap
| around past its separators (up from the first entry reaches the last one that is no
| separator, down from it the first), a submenu opens in a pop-up menubox window, and a press
| outside the pop-up closes it.
menus:start
  New k
  Win:Add("Bar", 1, 2, 6, 50)
    Menu:"&Open           F4"
      Menu:"&Close          F4", Action:"Menus:Said('close')"
      Hline:""
      Menu:"E&xit", Action:"Menus:Said('exit')"
    Menu:"&Tools"
      Menu:"&Save", Hotkey:"Alt_S_Key", Action:"Menus:Said('saved')"
  k = Kbd:Get("b")
  Str:PutLine("read " + k)
  k = Kbd:Get("b")
  Str:PutLine("read " + k)
  Win:Add("Drawn", 8, 10, 14, 30)
    Mline:"&Alpha", Action:"Menus:Said('alpha')"
    Mline:""
    Mline:"&Beta"
      Menu:"&One", Action:"Menus:Said('one')"
      Menu:"&Two", Action:"Menus:Said('two')"
    Mline:""
  Move:To(6, 1)
  While k <> "esc_key"
    k = Kbd:Get("b")
    Str:PutLine("read " + k)

menus:said(what)
  Str:PutLine("said " + what)
