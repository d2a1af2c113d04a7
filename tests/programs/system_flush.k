| The record files are flushed before Kelp:System runs its command: a second interpreter that
| the command starts on this program's class file finds a person as the program last changed it
| (and not as it was written first). It runs in a directory of its own, with its own swap file.
class:person name index:name city

system_flush:start(phase)
  New person:a, p
  If phase == "child"
    p = Struct:Find("person", "name", "smith")
    File:Create("seen.txt")
    File:Write("seen.txt", "the child sees " + p->city)
    File:Close("seen.txt")
    Kelp:Exit(0)
  a->name = "smith"
  a->city = "york"
  Kelp:Write(a)
  a->city = "leeds"
  File:Create("result.txt")
  File:Write("result.txt", "the child gives [" + Kelp:System("mkdir -p child && cd child && /proc/$PPID/exe --headless ../system_flush.klp child", "", "") + "]")
  File:Write("result.txt", File:Read("child/seen.txt"))
  File:Write("result.txt", "the parent sees " + a->city)
  File:Close("result.txt")
