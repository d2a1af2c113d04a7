| editkey: the editing commands of every input field.
|
| While a field is edited, the event stack offers each key that no binding of "key" took to this
| class: the method named like the key runs, or Editkey:Else with the key's name. A method gives
| True when it handled the key, Null when it did not (the field then types a one-character key
| or ends its editing with the key), or the name of a key the field is to end with (a one-line
| field hands Up and Down on to the window's items that way).
|
| The commands work through the built-ins and the fields of the window's structure (Win:Ptr):
| the cursor (currow, curcol, 1-based in the window), the scroll position of the field (rowoff,
| coloff), the field (inprow, inpcol, inplen rows, inpwid columns, inpflags) and curline, the
| line under the cursor. An edit keeps its state there too:
|
|   prefix    "^K" or "^Q" after Ctrl-K or Ctrl-Q, until the next command ends (FinishKey)
|   insmode   "Insert" (also when empty), "OverStrike" or "View" (the commands change nothing)
|   copied    set once the backup of the text was taken, before the first change (Copy)
|   copy      the backup: a duplicate of the whole text (of a one-line field: its text)
|   save, restore   expressions run in place of writing the text or putting the backup back
|
| The column in the line, for the word and tab commands, is curcol - inpcol + coloff (0 at the
| start of the line). Ctrl-K and Ctrl-Q start two-key commands: the second key is a control key
| (handled by its own method, which looks at the prefix) or a letter or digit (Editkey:Else);
| letters are taken in either case.

| ---- Common steps ------------------------------------------------------------------------------

editkey:finishkey
  Win:Ptr->Prefix = Null
  Return True

| Before a change: Null when the field may not be changed; else the backup is taken once.
editkey:copy
  New w
  w = Win:Ptr
  If w->InpLen < 1 or w->InsMode = "View"
    Return Null
  If !w->Copied
    w->Copied = True
    If w->InpLen > 1
      w->Copy = Kelp:Dup(Text:Top(w->CurLine))
    Else
      w->Copy = w->CurLine
  Return True

| Column 1 of the field, the field scrolled back to the start of the line.
editkey:col1
  Move:To(0, 1)
  While Win:Ptr->ColOff > 0
    Move:By(0, -1)
  Return True

| Just past the last character of the line.
editkey:toeol
  New w, n
  w = Win:Ptr
  n = Str:Len(w->CurLine) - w->ColOff
  If n < 0
    Editkey:Col1
    n = Str:Len(w->CurLine)
  Move:To(0, w->InpCol + n)
  Return True

| ---- Cursor keys -------------------------------------------------------------------------------

editkey:left_arrow_key
  If !Win:Ptr->Prefix
    Move:By(0, -1)
  Return Editkey:FinishKey

editkey:right_arrow_key
  If !Win:Ptr->Prefix
    Move:By(0, 1)
  Return Editkey:FinishKey

editkey:ctrl_s_key
  New p
  p = Win:Ptr->Prefix
  If p = "^Q"
    Editkey:Col1
  Else
    If p = "^K"
      Return Editkey:Save
    Else
      Move:By(0, -1)
  Return Editkey:FinishKey

editkey:ctrl_d_key
  New p
  p = Win:Ptr->Prefix
  If p = "^Q"
    Editkey:ToEol
  Else
    If p = "^K"
      Return Editkey:Save
    Else
      Move:By(0, 1)
  Return Editkey:FinishKey

editkey:up_arrow_key
  If Win:Ptr->InpLen <= 1
    Editkey:FinishKey
    Return "Up_Arrow_Key"
  If !Win:Ptr->Prefix
    Move:By(-1, 0)
  Return Editkey:FinishKey

editkey:down_arrow_key
  If Win:Ptr->InpLen <= 1
    Editkey:FinishKey
    Return "Down_Arrow_Key"
  If !Win:Ptr->Prefix
    Move:By(1, 0)
  Return Editkey:FinishKey

editkey:ctrl_e_key
  New p
  If Win:Ptr->InpLen <= 1
    Editkey:FinishKey
    Return "Up_Arrow_Key"
  p = Win:Ptr->Prefix
  If p = "^Q"
    Move:To(1, 0)
  Else
    If !p
      Move:By(-1, 0)
  Return Editkey:FinishKey

editkey:ctrl_x_key
  New p
  If Win:Ptr->InpLen <= 1
    Editkey:FinishKey
    Return "Down_Arrow_Key"
  p = Win:Ptr->Prefix
  If p = "^Q"
    Move:To(Win:Ptr->Len, 0)
  Else
    If p = "^K"
      Return Editkey:Save
    Else
      Move:By(1, 0)
  Return Editkey:FinishKey

editkey:home_key
  Editkey:Col1
  Return Editkey:FinishKey

editkey:end_key
  Editkey:ToEol
  Return Editkey:FinishKey

| ---- Words -------------------------------------------------------------------------------------

editkey:ctrl_a_key
  New w, col, line
  w = Win:Ptr
  If w->Prefix = "^Q"
    Editkey:FinishKey
    Return Editkey:Replace
  Editkey:FinishKey
  col = w->CurCol - w->InpCol + w->ColOff
  If col < 1
    If w->InpLen > 1 and w->CurRow - w->InpRow + w->RowOff > 0
      Move:By(-1, 0)
      Editkey:ToEol
    Return True
  line = w->CurLine
  | Back over the spaces (and a colon, so that a word just after one is not where it stops),
  | then over the word to the space or colon before it.
  While col > 0 and (Str:At(line, col, 1) = " " or Str:At(line, col, 1) = ":")
    Move:By(0, -1)
    col = col - 1
  While col > 0 and Str:At(line, col, 1) != " " and Str:At(line, col, 1) != ":"
    Move:By(0, -1)
    col = col - 1
  Return True

editkey:ctrl_left_arrow_key
  Return Editkey:Ctrl_A_Key

editkey:ctrl_f_key
  New w, col, line, max
  w = Win:Ptr
  If w->Prefix = "^Q"
    Editkey:FinishKey
    Return Editkey:Search
  Editkey:FinishKey
  col = w->CurCol - w->InpCol + w->ColOff
  line = w->CurLine
  max = Str:Len(line)
  If col >= max
    If w->InpLen > 1
      Move:By(1, 0)
      Editkey:Col1
    Return True
  | Over the word up to a space or colon, past it, then over the spaces after it.
  While col < max and Str:At(line, col + 1, 1) != " " and Str:At(line, col + 1, 1) != ":"
    Move:By(0, 1)
    col = col + 1
  If col < max
    Move:By(0, 1)
    col = col + 1
  While col < max and Str:At(line, col + 1, 1) = " "
    Move:By(0, 1)
    col = col + 1
  Return True

editkey:ctrl_right_arrow_key
  Return Editkey:Ctrl_F_Key

| Ctrl-T: the word right of the cursor and the spaces after it; at the end of the line, as Del.
editkey:ctrl_t_key
  New w, col, line, max, n
  w = Win:Ptr
  Editkey:FinishKey
  If !Editkey:Copy
    Return True
  col = w->CurCol - w->InpCol + w->ColOff
  line = w->CurLine
  max = Str:Len(line) - col
  If max < 1
    Char:Del(1)
    Return True
  n = 0
  If Str:At(line, col + 1, 1) = " "
    While n < max and Str:At(line, col + n + 1, 1) = " "
      n = n + 1
  Else
    While n < max and Str:At(line, col + n + 1, 1) != " "
      n = n + 1
    While n < max and (Str:At(line, col + n + 1, 1) = " " or Str:At(line, col + n + 1, 1) = ":")
      n = n + 1
  Char:Del(n)
  Return True

editkey:ctrl_backspace_key
  If Win:Ptr->Prefix = "^K"
    Editkey:FinishKey
    Win:Block("Hide")
    Return True
  Return Editkey:Ctrl_T_Key

| ---- Pages and the whole text ------------------------------------------------------------------

| The line of the text under the cursor, 1 for the first.
editkey:ctrl_page_up_key
  New w
  w = Win:Ptr
  Editkey:FinishKey
  If w->InpLen > 1
    Move:By(w->InpRow - w->CurRow - w->RowOff, -w->ColOff)
  Editkey:Col1
  Return True

editkey:ctrl_home_key
  Return Editkey:Ctrl_Page_Up_Key

editkey:ctrl_page_down_key
  New w, last
  w = Win:Ptr
  Editkey:FinishKey
  If w->InpLen > 1
    last = Text:Len(Text:Top(w->CurLine), 0, 0)
    Move:By(last - (w->CurRow - w->InpRow + w->RowOff + 1), -w->ColOff)
  Editkey:Col1
  Return True

editkey:ctrl_end_key
  Return Editkey:Ctrl_Page_Down_Key

editkey:page_up_key
  New w
  w = Win:Ptr
  Editkey:FinishKey
  If w->InpLen <= 1
    Return Null
  If w->CurRow - w->InpRow + w->RowOff + 1 > 1
    Move:By(-Num:Max(w->InpLen - 1, 1), 0)
  Return True

editkey:page_down_key
  New w
  w = Win:Ptr
  Editkey:FinishKey
  If w->InpLen <= 1
    Return Null
  If w->CurRow - w->InpRow + w->RowOff + 1 <= Text:Len(Text:Top(w->CurLine), 0, 0)
    Move:By(Num:Max(w->InpLen - 1, 1), 0)
  Return True

editkey:ctrl_r_key
  New p
  p = Win:Ptr->Prefix
  If p = "^Q"
    Return Editkey:Ctrl_Page_Up_Key
  If p = "^K"
    Editkey:FinishKey
    If Editkey:Copy
      Editkey:ReadFile
    Return True
  Return Editkey:Page_Up_Key

editkey:ctrl_c_key
  New p
  p = Win:Ptr->Prefix
  If p = "^Q"
    Return Editkey:Ctrl_Page_Down_Key
  If p = "^K"
    Editkey:FinishKey
    If Editkey:Copy
      Win:Block("Copy")
    Return True
  Return Editkey:Page_Down_Key

| ---- Prefixes and blocks -----------------------------------------------------------------------

editkey:ctrl_k_key
  New p
  p = Win:Ptr->Prefix
  If p = "^K"
    Win:Block("Mark", "End")
  Else
    If p = "^Q"
      Win:Block("Goto", "End")
    Else
      Win:Ptr->Prefix = "^K"
      Return True
  Return Editkey:FinishKey

editkey:ctrl_q_key
  If Win:Ptr->Prefix = "^K"
    Editkey:FinishKey
    Return Editkey:Quit
  Win:Ptr->Prefix = "^Q"
  Return True

editkey:ctrl_b_key
  New p
  p = Win:Ptr->Prefix
  If p = "^K"
    Win:Block("Mark", "Begin")
  Else
    If p = "^Q"
      Win:Block("Goto", "Begin")
  Return Editkey:FinishKey

editkey:ctrl_w_key
  If Win:Ptr->Prefix = "^K"
    Editkey:FinishKey
    Editkey:WriteFile
    Return True
  Return Editkey:FinishKey

editkey:ctrl_v_key
  New w
  w = Win:Ptr
  If w->Prefix = "^K"
    Editkey:FinishKey
    If Editkey:Copy
      Win:Block("Move")
    Return True
  Editkey:FinishKey
  If w->InsMode != "View"
    If w->InsMode = "OverStrike"
      w->InsMode = "Insert"
    Else
      w->InsMode = "OverStrike"
  Return True

editkey:ins_key
  Return Editkey:Ctrl_V_Key

| ---- Deleting ----------------------------------------------------------------------------------

editkey:del_key
  Editkey:FinishKey
  If Editkey:Copy
    Char:Del(1)
  Return True

editkey:ctrl_g_key
  New p
  p = Win:Ptr->Prefix
  Editkey:FinishKey
  If p = "^Q"
    Editkey:Goto
  Else
    If !p and Editkey:Copy
      Char:Del(1)
  Return True

editkey:backspace_key
  New w, c, col
  w = Win:Ptr
  If w->Prefix = "^K"
    Editkey:FinishKey
    Win:Block("Hide")
    Return True
  Editkey:FinishKey
  If !Editkey:Copy
    Return True
  c = w->CurCol - w->InpCol
  col = c + w->ColOff
  If c < 1 and col < 1
    | At the start of a line of a text: the line joins the one above.
    If w->InpLen > 1 and w->CurRow - w->InpRow + w->RowOff > 0
      Move:By(-1, 0)
      Editkey:ToEol
      Char:Del(1)
    Return True
  Move:By(0, -1)
  If w->InsMode = "OverStrike"
    Str:Put(" ")
    Move:By(0, -1)
  Else
    If col <= Str:Len(w->CurLine)
      Char:Ins(-1)
  Return True

editkey:ctrl_y_key
  New w, p
  w = Win:Ptr
  p = w->Prefix
  Editkey:FinishKey
  If p = "^Q"
    Return Editkey:Ctrl_QY_Key
  If !Editkey:Copy
    Return True
  If p = "^K"
    Win:Block("Delete")
    Return True
  Editkey:Col1
  If w->InpLen > 1
    Line:Del(1)
  Else
    | A one-line field loses its whole text, however long.
    Char:Del(Num:Max(Str:Len(w->CurLine), 1))
  Return True

| The rest of the line (up to 9999 characters); at its end nothing is joined.
editkey:ctrl_qy_key
  New w
  w = Win:Ptr
  Editkey:FinishKey
  If !Editkey:Copy
    Return True
  If w->CurCol - w->InpCol + w->ColOff < Str:Len(w->CurLine)
    Char:Del(9999)
  Return True

| ---- Inserting and typing ----------------------------------------------------------------------

editkey:ctrl_n_key
  Editkey:FinishKey
  If Editkey:Copy
    Line:Ins(1)
  Return True

editkey:enter_key
  New w
  w = Win:Ptr
  Editkey:FinishKey
  If w->InpLen <= 1
    Return Null
  If !Editkey:Copy
    Return True
  If w->InsMode != "OverStrike"
    Line:Ins(1)
  Move:By(1, 0)
  Editkey:Col1
  Return True

editkey:ctrl_tab_key
  New w, n
  w = Win:Ptr
  Editkey:FinishKey
  If w->InpLen <= 1
    Return Null
  If !Editkey:Copy
    Return True
  n = 8 - ((w->CurCol - w->InpCol + w->ColOff) % 8)
  Char:Ins(n)
  Move:By(0, n)
  Return True

editkey:space_bar
  Editkey:FinishKey
  If !Editkey:Copy
    Return True
  If Win:Ptr->InsMode != "OverStrike"
    Char:Ins(1)
  Str:Put(" ")
  Return True

| Typing a one-character key, or the second key of a two-key command.
editkey:else(k)
  New w, p, c, ch, at
  w = Win:Ptr
  p = w->Prefix
  If Str:Len(k) != 5 or Str:At(k, 2, 4) != "_key"
    Editkey:FinishKey
    Return Null
  If p
    Editkey:FinishKey
    c = Str:At(k, 1, 1)
    If p = "^Q"
      c = Editkey:QuickKey(c)
    Else
      c = Editkey:BlockKey(c)
    | A key that is no command of the prefix is typed.
    If c
      Return c
  If !Editkey:Copy
    Return True
  ch = Str:At(k, 1, 1)
  If Str:In(w->InpFlags, "u") or Str:In(w->InpFlags, "U")
    ch = To:Ucs(ch)
  If w->InsMode = "OverStrike"
    Str:Put(ch)
    Return True
  | A place for the character; when the field refuses it (by its type, or at its right edge)
  | the cursor does not move, and the place goes again.
  at = w->CurCol + w->ColOff
  Char:Ins(1)
  Str:Put(ch)
  If w->CurCol + w->ColOff = at
    Char:Ins(-1)
  Return True

| The second key after Ctrl-Q (its character, either case).
editkey:quickkey(c)
  If Str:In("0123456789", c)
    Win:Block("Goto", c)
    Return True
  Switch c
    Case "b"
      Win:Block("Goto", "Begin")
    Case "k"
      Win:Block("Goto", "End")
    Case "d"
      Editkey:ToEol
    Case "s"
      Editkey:Col1
    Case "e"
      Move:To(1, 0)
    Case "x"
      Move:To(Win:Ptr->Len, 0)
    Case "y"
      Editkey:Ctrl_QY_Key
    Case "r"
      Editkey:Ctrl_Page_Up_Key
    Case "c"
      Editkey:Ctrl_Page_Down_Key
    Case "f"
      Editkey:Search
    Case "a"
      Editkey:Replace
    Case "g"
      Editkey:Goto
    Else
      Return Null
  Return True

| The second key after Ctrl-K (its character, either case).
editkey:blockkey(c)
  If Str:In("0123456789", c)
    Win:Block("Mark", c)
    Return True
  Switch c
    Case "b"
      Win:Block("Mark", "Begin")
    Case "k"
      Win:Block("Mark", "End")
    Case "c"
      If Editkey:Copy
        Win:Block("Copy")
    Case "h"
      Win:Block("Hide")
    Case "y"
      If Editkey:Copy
        Win:Block("Delete")
    Case "v"
      If Editkey:Copy
        Win:Block("Move")
    Case "r"
      If Editkey:Copy
        Editkey:ReadFile
    Case "w"
      Editkey:WriteFile
    Case "d"
    Case "x"
    Case "s"
      Return Editkey:Save
    Case "q"
      Return Editkey:Quit
    Else
      Return Null
  Return True

| ---- Saving and quitting -----------------------------------------------------------------------

| Ctrl-K D, X, S (and with Ctrl held): the text is saved and the editing goes on.
editkey:save
  Editkey:FinishKey
  Editkey:FinishEdit("Save")
  Return True

| Ctrl-K Q: as Esc, the field then ends as with Esc.
editkey:quit
  New r
  r = Editkey:Esc_Key
  If r
    Return r
  Return "Esc_Key"

editkey:esc_key
  New r
  Editkey:FinishKey
  r = Editkey:FinishEdit("Quit")
  Return r

| Ends an edit that changed the text ("Save" or "Quit"). A text asks, on quitting, whether to
| save: Yes saves, No puts the backup back, and Esc (only Esc) gives True: the editing goes on.
| A one-line field that quits gets its old text back. Null otherwise.
editkey:finishedit(flag)
  New w, yes
  w = Win:Ptr
  If !w->Copied
    Return Null
  If w->InpLen > 1 and Text:Top(w->CurLine)
    yes = flag == "Save"
    If !yes
      | No key handler sees the keys of the question, but a real Esc is noted (the No button
      | leaves the box as Esc does).
      Mem:Ptr->EditkeyEsc = Null
      Event:Add("", "key", 0)
      Event:Add("editkeyask", "key", 0)
      yes = Msg:Add("", "Yes")
        Save editing changes?
      Event:Del("key")
      Event:Del("key")
      If !yes and Mem:Ptr->EditkeyEsc
        Return True
    If yes
      If w->Save
        Kelp:Do(0, w->Save)
      Else
        Kelp:Write(w->CurLine)
    Else
      If w->Restore
        Kelp:Do(0, w->Restore)
      Else
        | (Win:Dsp also marks the window's items to be drawn again.)
        Kelp:Move(w->Copy, Text:Top(w->CurLine))
        Win:Dsp
    Kelp:Del(w->Copy)
  Else
    If flag = "Quit"
      Editkey:Col1
      Char:Del(9999)
      Str:Put(w->Copy)
  w->Copied = Null
  w->Copy = Null
  Return Null

| ---- Search, replace, go to a line -------------------------------------------------------------

editkey:ctrl_l_key
  Editkey:FinishKey
  If Mem:Ptr->SearchString
    Move:By(0, 1)
    Win:Srch(Mem:Ptr->SearchString, Mem:Ptr->SearchFlags)
  Return True

editkey:search
  New go
  Editkey:FinishKey
  Win:Add("Search . . .", 0, 0, 4, 44)
    Input:"Find  ", Wid:30 Field:"Mem:Ptr->SearchString"
    Input:"Flags ", Wid:10 Field:"Mem:Ptr->SearchFlags"
    Button:"&Search" Row:3 Col:5  Wid:10 Action:"Return (Null)"
    Button:"&Cancel"  Row:3 Col:25 Wid:10 Action:"Return ('Esc_Key')"
  go = Kbd:Got != "Esc_Key"
  Win:Del
  If go and Mem:Ptr->SearchString
    Win:Srch(Mem:Ptr->SearchString, Mem:Ptr->SearchFlags)
  Return True

editkey:replace
  New go
  Editkey:FinishKey
  If !Editkey:Copy
    Return True
  Win:Add("Replace . . .", 0, 0, 5, 44)
    Input:"Find         ", Wid:30 Field:"Mem:Ptr->SearchString"
    Input:"Replace with ", Wid:30 Field:"Mem:Ptr->ReplaceString"
    Input:"Flags        ", Wid:10 Field:"Mem:Ptr->SearchFlags"
    Button:"&Replace"  Row:4 Col:5  Wid:14 Action:"Return (Null)"
    Button:"&Cancel "  Row:4 Col:26 Wid:14 Action:"Return ('Esc_Key')"
  go = Kbd:Got != "Esc_Key"
  Win:Del
  If go and Mem:Ptr->SearchString
    Win:Repl(Mem:Ptr->SearchString, Mem:Ptr->ReplaceString, Mem:Ptr->SearchFlags)
  Return True

editkey:goto
  New line, now, go
  Editkey:FinishKey
  now = Text:Pos(Win:Ptr->CurLine)
  line = now
  Win:Add("Go to Line", 0, 0, 3, 30)
    Input:"Line Number", Field:"Line", Wid:5
  go = Kbd:Got != "Esc_Key"
  Win:Del
  | A line past the end of the text is its last.
  If go and Win:Ptr->InpLen > 1
    line = Num:Btw(To:Int(To:Num(line)), 1, Text:Len(Text:Top(Win:Ptr->CurLine), 0, 0))
    Move:By(line - now, 0)
  Return True

| ---- Blocks in files ---------------------------------------------------------------------------

editkey:readfile
  New filename, go
  filename = Mem:Ptr->BlockFile
  Win:Add("Read block from file", 0, 0, 3, 50)
    Input:"Read from ", Field:"FileName"
  go = Kbd:Got != "Esc_Key"
  If !go or !filename
    Return True
  If !File:Exist(filename, 0)
    Msg:Add("", "Ok", filename + " does not Exist!")
    Return True
  Win:Del
  Win:Block("read", filename)
  Mem:Ptr->BlockFile = filename
  Return True

editkey:writefile
  New filename, go
  filename = Mem:Ptr->BlockFile
  Win:Add("Write block from file", 0, 0, 3, 50)
    Input:"Write to ", Field:"FileName"
  go = Kbd:Got != "Esc_Key"
  If !go or !filename
    Return True
  If File:Exist(filename, 0)
    If !Msg:Add("", "No", Text:Add("Overwrite?", Text:Add(filename + " Already Exists!", Null)))
      Return True
  Win:Del
  Win:Block("write", filename)
  Mem:Ptr->BlockFile = filename
  Return True

| ---- The mouse ---------------------------------------------------------------------------------

| A click in a text field puts the cursor there; dragging with the button held marks a block.
editkey:left_mouse_button
  New w, row, col
  w = Win:Ptr
  row = w->MouseRow
  col = w->MouseCol
  If w->InpLen <= 1 or row < w->InpRow or row > w->InpRow + w->InpLen or col < w->InpCol or col > w->InpCol + w->InpWid
    Return Null
  Editkey:FinishKey
  Event:Add("", "key", 0)
  Move:To(row, col)
  If Kbd:Hit = "Left_Mouse_Button"
    Win:Block("Mark", "Begin")
    While Kbd:Hit = "Left_Mouse_Button"
      Kbd:Get
      If w->MouseRow != row or w->MouseCol != col
        row = w->MouseRow
        col = w->MouseCol
        Move:To(row, col)
        Win:Block("Mark", "End")
  Event:Del("key")
  Return True

editkey:middle_mouse_button
  If Win:Ptr->InpWid > 1
    Return Editkey:Left_Mouse_Button
  Return Null

| The name the middle button has here.
editkey:center_mouse_button
  Return Editkey:Middle_Mouse_Button

| ---- Help and the status line ------------------------------------------------------------------

editkey:ctrl_f1_key
  Editkey:FinishKey
  Win:Add("Basic Editor Keys", 0, 0, 20, 72)
    Type:"Message"
    Button:"&Ok" Row:20 Col:31 Wid:10 Action:"Return (Null)"
    Cursor                  Page                    Word
    Left   Left, Ctrl-S     Up      PgUp, Ctrl-R    Left    Ctrl-Left, ^A
    Right  Right, Ctrl-D    Down    PgDn, Ctrl-C    Right   Ctrl-Right, ^F
    Up     Up, Ctrl-E       Top     Ctrl-Home       Delete  Ctrl-T
    Down   Down, Ctrl-X     End     Ctrl-End
    Start  Home, Ctrl-Q S   First   Ctrl-Q E
    End    End, Ctrl-Q D    Last    Ctrl-Q X

    Insert and Delete       Function Keys           Line
    Insert Ins, Ctrl-V      Help    Ctrl-F1, Ctrl-J Delete  Ctrl-Y
    Char   Del, Ctrl-G      Search  Ctrl-Q F        To end  Ctrl-Q Y
    Left   Backspace        Replace Ctrl-Q A        Insert  Ctrl-N
    Tab    Ctrl-Tab         Again   Ctrl-L          Go to   Ctrl-Q G
    Block  Ctrl-K B, K      Copy    Ctrl-K C        Move    Ctrl-K V
    Delete Ctrl-K Y         Hide    Ctrl-K H        Marks   Ctrl-K 0-9
    Read   Ctrl-K R         Write   Ctrl-K W

    Save   F3 or Ctrl-K S           Quit    Escape or Ctrl-K Q
  Win:Del
  Return True

editkey:ctrl_j_key
  Return Editkey:Ctrl_F1_Key

| The same key by the name Ctrl-J has here (it is the line feed, Ctrl-Enter).
editkey:ctrl_enter_key
  Return Editkey:Ctrl_F1_Key

| The status line of a text field (a window's Idle method).
editkey:message
  New w
  w = Win:Ptr
  If !w->InsMode
    w->InsMode = "Insert"
  Win:Msg("Row:" + w->CurRow + "  Col:" + w->CurCol + "  " + w->Prefix + "  " + w->InsMode + "  F1=Help  F3=Save  Esc=Quit")
  Return True

| ---- The save question -------------------------------------------------------------------------

| Bound to the key event while "Save editing changes?" is asked: notes a real Esc, and hands
| every key on (to the binding without a class below it, which ends the walk).
editkeyask:esc_key
  Mem:Ptr->EditkeyEsc = True
  Return Null

editkeyask:else(k)
  Return Null
