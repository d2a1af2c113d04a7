| The DOS devices: NUL swallows what is written and reads nothing; CON is there, also with a
| directory and an extension; a device cannot be locked, a position in it not sought; the
| printer is refused (printing is not there yet) and no file named PRN is made.
devices:start
  File:Write("NUL", "gone")
  Str:PutLine("NUL reads [" + File:Read("NUL") + "]")
  Str:PutLine("CON exists " + File:Exist("CON", 0) + ", PRN exists [" + File:Exist("PRN", 0) + "]")
  File:Write("c:\dir\con.txt", "CON with a directory and an extension")
  Str:PutLine("CON locked [" + File:Lock("CON") + "]")
  Devices:Seek
  Devices:Print
  Str:PutLine("PRN as a file [" + File:Len("prn") + "]")

devices:seek
  File:Read("CON", 4, 3)

devices:print
  File:Write("PRN", "never a file named PRN")
