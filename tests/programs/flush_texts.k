| Texts that two Values name before the text was ever written, across flushes: a text built
| through a method that appends a line and gives the text back, assigned back to a local; a text
| named by a local and by a member of a new structure, or an element of a new array. Each must
| read whole after the flushes, and a structure written afterwards stores its member's text.
class:note title notes
flush_texts:start
  New i, n, t, u, right, b, note:p, a
  File:Create("result.txt")
  | Built through the appending method: the flushes come as the text grows.
  t = Null
  For (i = 1 Thru 20000)
    t = Flush_texts:Append("line " + i, t)
  flush_texts:Log("appended: lines=" + Text:Len(t, 0, 0) + " top=[" + Text:Top(t) + "] bot=[" + Text:Bot(t) + "]")
  flush_texts:Log("appended: line 12345 [" + Text:At(t, 12345) + "] read back " + Flush_texts:Count(t, 20000))
  | The same, the text coming back through two frames.
  t = Null
  For (i = 1 Thru 5000)
    t = Flush_texts:Through("line " + i, t)
  flush_texts:Log("through two frames: lines=" + Text:Len(t, 0, 0) + " read back " + Flush_texts:Count(t, 5000))
  | A local and a member name one new text; an explicit flush.
  t = Text:Add("first line", Null)
  p->notes = t
  flush_texts:Log("before flush: [" + Text:Top(p->notes) + "]")
  Kelp:Flush(0)
  flush_texts:Log("after flush:  [" + Text:Top(p->notes) + "]  t is [" + Text:Top(t) + "]")
  | Written afterwards, the member's text is stored with it and read back from the record.
  Kelp:Write(p)
  Kelp:Flush(0)
  flush_texts:Log("written: [" + Text:Top(p->notes) + "]")
  | An element of a new array and a local.
  u = Text:Add("in an array", Null)
  b = Null
  b[3] = u
  Kelp:Flush(0)
  flush_texts:Log("array element: [" + Text:Top(b[3]) + "] local [" + Text:Top(u) + "]")
  | Many structures, each given a new text that a local names too, kept in a large array: the
  | flushes the memory check asks for come between.
  For (i = 1 Thru 3000)
    t = Text:Add("note " + i, Null)
    a[i] = Flush_texts:Note(i, t)
  right = 0
  For (i = 1 Thru 3000)
    If Text:Top(a[i]->notes) == "note " + i && a[i]->title == "title " + i
      right = right + 1
  flush_texts:Log("notes right: " + right + " of 3000")
  File:Close("result.txt")

flush_texts:append(s, t)
  If t
    Text:Add(s, t)
    Return t
  Return Text:Add(s, Null)

flush_texts:through(s, t)
  Return Flush_texts:Append(s, t)

flush_texts:note(i, t)
  New note:p
  p->title = "title " + i
  p->notes = t
  Return p

| The number of lines from the top that read "line 1", "line 2" and so on, up to n.
flush_texts:count(t, n)
  New i, k, right
  right = 0
  k = Text:Top(t)
  For (i = 1 Thru n)
    If k == "line " + i
      right = right + 1
    k = Text:Next(k)
  Return right

flush_texts:log(text)
  File:Write("result.txt", text)
