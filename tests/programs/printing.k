| Printing to the print system (bin/lp stands in for lp and records each job) and to device
| files mapped by the configuration (printing.ini):
| - File:Print to "lp:NAME" is one job for that printer titled "Kelp Printing", the name one
|   argument however many blanks and semicolons it holds (no shell ever runs it); the text in
|   UTF-8, pages ended at form feeds and after the 11 lines a page bin/lpoptions gives;
| - the same file to LPT2 (a file standing in for a device): the raw bytes, CR LF line ends, every
|   page ended by a form feed; Str:Print and Char:Print add their bytes as they are;
| - Str:Print to an unmapped PRN goes to the default printer: a job at each page end and the rest
|   when the run ends;
| - File:Print to a name that is no device copies the file there;
| - destinations that fail report their error and give null.
printing:start
  Printing:Document
  Printing:Log("lp " + File:Print("doc.txt", "Printer     lp:Office; touch pwned", 0))
  Printing:Log("lpt2 " + File:Print("doc.txt", "LPT2:", 0))
  Printing:Log("str " + Str:Print("lpt2", "raw " + To:Char(196) + To:Char(26) + To:Char(12)))
  Printing:Log("char " + Char:Print("LPT2:", 65))
  Printing:Log("copy " + File:Print("doc.txt", "copy.txt", 0))
  Printing:Log("prn " + Str:Print("prn", "page one" + To:Char(12) + "rest"))
  Printing:Log("no shell ran [" + File:Exist("pwned", 0) + "]")
  Printing:Log("lpt3 [" + Printing:ToLpt3 + "]")
  Printing:Log("broken [" + Printing:ToBroken + "]")
  Printing:Log("com2 [" + Printing:ToCom2 + "]")
  Printing:Log("lpt0 [" + Printing:ToLpt0 + "]")
  Printing:Log("nowhere [" + Printing:ToNowhere + "]")
  Printing:Log("missing [" + Printing:Missing + "]")

printing:document
  New i
  For (i = 1 Thru 13)
    File:Write("doc.txt", "line " + i)
  File:Write("doc.txt", "mid" + To:Char(12) + "after ff")
  File:Write("doc.txt", "box " + To:Char(196) + To:Char(201))
  File:Write("doc.txt", "ends page" + To:Char(12))
  File:Write("doc.txt", "last")
  File:Close("doc.txt")

printing:log(text)
  File:Write("result.txt", text)

printing:tolpt3
  Return File:Print("doc.txt", "lpt3", 0)

printing:tobroken
  Return Str:Print("lp:Broken", "x" + To:Char(12))

printing:tocom2
  Return Str:Print("com2:", "x")

printing:tolpt0
  Return Str:Print("lpt0", "x")

printing:tonowhere
  Return Str:Print("nowhere", "x")

printing:missing
  Return File:Print("missing.txt", "prn", 0)
