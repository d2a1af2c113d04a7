| Class files seen from a program: its methods listed, one found, one stored, and the source
| written back.
class_files:start
  New names, i, t, line
  File:Create("result.txt")
  names = Method:Arr("class_files")
  For (i = 1 Thru Arr:Len(names))
    Class_files:Log(names[i])
  t = Method:Find("class_files", "helper")
  Class_files:Log("found " + Text:Top(t))
  t = Text:Add("class_files:added", Null)
  Text:Add("  Return(42)", t)
  Method:Add(t)
  Class_files:Log("added gives " + Class_files:Added)
  Class:Write
  line = File:Read("class_files.k")
  While File:Ok("class_files.k")
    Class_files:Log("> " + line)
    line = File:Read("class_files.k")
  File:Close("result.txt")
  Kelp:Exit(0)

class_files:log(text)
  File:Write("result.txt", text)

class_files:helper
  Return("help")
