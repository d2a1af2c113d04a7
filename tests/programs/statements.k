| Blocks and statements; every observation is one line of result.txt.
statements:start
  File:Create("result.txt")
  Statements:Loops
  Statements:Choices
  Statements:Log("nested return " + Statements:Nested)
  File:Close("result.txt")
  Kelp:Exit(0)

statements:log(text)
  File:Write("result.txt", text)

statements:loops
  New i, n, s
  s = "n"
  For (i = 1 Thru 3)
    s = s + i
  Statements:Log("for 1 thru 3: " + s)
  s = "n"
  For (i = 3 Thru 1 Step -1)
    s = s + i
  Statements:Log("for 3 thru 1 step -1: " + s)
  s = "none"
  For (i = 3 Thru 1)
    s = "ran"
  Statements:Log("for 3 thru 1: " + s)
  s = "never"
  While 0
    s = "ran"
  Statements:Log("while false: " + s)
  n = 0
  While 1
    ++n
    If n == 4
      Break
  Statements:Log("break at " + n)

statements:choices
  New x
  If 0
    Statements:Log("if 0: then")
  Else
    Statements:Log("if 0: else")
  x = 3
  If x = 3
    Statements:Log("single = compares")
  Switch "Apple"
    Case "pear"
      Statements:Log("switch: pear")
    Case "APPLE"
      Statements:Log("switch: apple")
  x = 7
  Switch
    Case x < 5
      Statements:Log("no selector: small")
    Case x < 10
      Statements:Log("no selector: medium")

statements:nested
  New i
  For (i = 1 Thru 5)
    While 1
      If i == 2
        Return i
      Break
  Return 0
