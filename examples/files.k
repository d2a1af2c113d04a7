| files.k: plain text files read line by line, a file of fixed-size records, and the file
| built-ins that copy, back up, rename, delete and list files.
|
| Run:     kelp examples/files.k
| Writes:  files.txt, what the program found, one line each; it leaves parts.txt (a text
|          file of "name,quantity" lines), parts.bak (its backup) and parts.dat (12-byte
|          records) in the current directory.
|
| Things to notice: File:Read without a size reads the next line and File:Ok turns false at
| the end; a number read from a file is a string until To:Num makes it a number (a string
| added to null is joined, not summed); record numbers count from 0, and record 0 is reached
| with File:MoveTo(file, "b") because a record number of 0 means "where the file is now".
files:start
  New line, at, name, qty, total, n, names, i, t
  File:Create("files.txt")
  File:Create("parts.txt")
  File:Write("parts.txt", "washer,500")
  File:Write("parts.txt", "bolt,120")
  File:Write("parts.txt", "nut,80")
  File:Close("parts.txt")
  File:Create("parts.dat")
  total = 0
  n = 0
  line = File:Read("parts.txt")
  While File:Ok("parts.txt")
    at = Str:In(line, ",")
    name = Str:AtCut(line, at)
    qty = To:Num(Str:At(line, at + 1, 0))
    total = total + qty
    File:Write("parts.dat", Str:Pad(name, 8) + To:Str(qty, "0000"), 12)
    ++n
    line = File:Read("parts.txt")
  File:Close("parts.txt")
  Files:Log(n + " lines read, " + total + " parts in all")
  Files:Log("parts.dat holds " + File:Len("parts.dat") + " bytes")
  Files:Log("record 1 is [" + File:Read("parts.dat", 12, 1) + "]")
  File:MoveTo("parts.dat", "b")
  Files:Log("the first record is [" + File:Read("parts.dat", 12) + "]")
  File:Close("parts.dat")
  t = File:Load("parts.txt")
  Files:Log("parts.txt has " + Text:Len(t, 0, 0) + " lines, the last is " + Text:Bot(t))
  Text:Add("screw,250", t)
  File:Backup("parts.txt")
  File:Save("parts.txt", t)
  Files:Log("saved again: " + File:Len("parts.txt") + " bytes, the backup has " + File:Len("parts.bak"))
  File:Copy("parts.dat", "parts.tmp")
  File:Rename("parts.tmp", "parts.old")
  File:Del("parts.old")
  names = Arr:Dir("parts.*", "", 14)
  For (i = 1 Thru Arr:Len(names))
    Files:Log("on disk: " + Word:At(names[i], 1))
  File:Close("files.txt")

files:log(text)
  File:Write("files.txt", text)
