| String, number, conversion, date and time built-ins through the interpreter; one line each.
libraries:start
  File:Create("result.txt")
  Libraries:Log("pic1 " + To:Str(1234.5, "#,###.##"))
  Libraries:Log("pic2 [" + To:Str(255, "##", 16) + "]")
  Libraries:Log("pic3 [" + To:Str(255, "#", 16) + "]")
  Libraries:Log("pic4 [" + To:Str(1234, "#,###") + "] [" + To:Str(12, "#,###") + "]")
  Libraries:Log("pic5 [" + To:Str("abc", "", 0, 8) + "]")
  Libraries:Log("num1 " + To:Num("ff", 16))
  Libraries:Log("num2 [" + To:Num("abc", 10) + "]")
  Libraries:Log("caps " + To:Caps("o'neil mc-donald 3rd"))
  Libraries:Log("in " + Str:In("hello world", "world") + " " + Str:In("Hello", "hello"))
  Libraries:Log("len " + Str:Len("abc" + "de"))
  Libraries:Log("date " + Date:Str(726834))
  Libraries:Log("leap [" + To:Date("02/29/1999") + "]")
  Libraries:Log("year2040 " + Date:Str(To:Date("12/31/40"), "yyyy"))
  Libraries:Log("addmonth " + Date:Str(Date:Add(To:Date("01/31/1990"), 0, 1, 0)))
  Libraries:Log("time " + Time:Str(To:Time("13:05:09"), "h:MM a"))
  Libraries:Log("max " + Num:Max(3, 7) + " abs " + Num:Abs(-4) + " int " + Num:Int(7.9))
  Libraries:Domain
  Libraries:Log("caller goes on after the error")
  File:Close("result.txt")
  Kelp:Exit(0)

libraries:log(text)
  File:Write("result.txt", text)

libraries:domain
  New x
  x = Num:Sqrt(-1)
  Libraries:Log("never reached")
