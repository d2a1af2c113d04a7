| Keyword lines read the rest of their line. Each line of result.txt is a keyword line, the
| values it ran with, and what three calls of it gave (the first call walks the line; the
| later ones run it as a line met before).
keyword_lines:start
  New i, r, s
  File:Create("result.txt")
  Keyword_lines:Show("Return (x * 2) + 1, x 3", Keyword_lines:R1(3), Keyword_lines:R1(3), Keyword_lines:R1(3))
  Keyword_lines:Show("Return ((x * 2) + 1), x 3", Keyword_lines:R2(3), Keyword_lines:R2(3), Keyword_lines:R2(3))
  Keyword_lines:Show("Return (x) * (x) - 1, x 3", Keyword_lines:R3(3), Keyword_lines:R3(3), Keyword_lines:R3(3))
  Keyword_lines:Show("Return (x + 1) * 2 > 7, x 3", Keyword_lines:R4(3), Keyword_lines:R4(3), Keyword_lines:R4(3))
  Keyword_lines:Show('Return (s) + "!", s ab', Keyword_lines:R5("ab"), Keyword_lines:R5("ab"), Keyword_lines:R5("ab"))
  Keyword_lines:Show("Return Num:Abs(x) + 1, x -4", Keyword_lines:R6(-4), Keyword_lines:R6(-4), Keyword_lines:R6(-4))
  Keyword_lines:Show("Return (Str:Len(s)) * 2 + Num:Abs(x), s abc, x -4", Keyword_lines:R7("abc", -4), Keyword_lines:R7("abc", -4), Keyword_lines:R7("abc", -4))
  Keyword_lines:Show("Return (x) + Keyword_lines:R1(x), x 3", Keyword_lines:R8(3), Keyword_lines:R8(3), Keyword_lines:R8(3))
  Keyword_lines:Show("If (i + j) % 7 == 1, i 3, j 4", Keyword_lines:I1(3, 4), Keyword_lines:I1(3, 4), Keyword_lines:I1(3, 4))
  Keyword_lines:Show("If (i + j) % 7 == 0, i 3, j 4", Keyword_lines:I2(3, 4), Keyword_lines:I2(3, 4), Keyword_lines:I2(3, 4))
  Keyword_lines:Show("If (i) > 5, i 3", Keyword_lines:I3(3), Keyword_lines:I3(3), Keyword_lines:I3(3))
  Keyword_lines:Show("If (i) = 4, i 3", Keyword_lines:I9(3), Keyword_lines:I9(3), Keyword_lines:I9(3))
  Keyword_lines:Show("If (0) ?? i, i 3", Keyword_lines:I4(3), Keyword_lines:I4(3), Keyword_lines:I4(3))
  Keyword_lines:Show("If (i < 0) and (j > 0), i 3, j 4", Keyword_lines:I5(3, 4), Keyword_lines:I5(3, 4), Keyword_lines:I5(3, 4))
  Keyword_lines:Show("If Str:Len(s) > 3, s abcd", Keyword_lines:I6("abcd"), Keyword_lines:I6("abcd"), Keyword_lines:I6("abcd"))
  Keyword_lines:Show("If Str:Len(s) > 3, s ab", Keyword_lines:I6("ab"), Keyword_lines:I6("ab"), Keyword_lines:I6("ab"))
  Keyword_lines:Show("If (Str:Len(s)) + 1 = 5, s abcd", Keyword_lines:I7("abcd"), Keyword_lines:I7("abcd"), Keyword_lines:I7("abcd"))
  Keyword_lines:Show("If (Str:Len(s)) + 1 = 5, s abc", Keyword_lines:I7("abc"), Keyword_lines:I7("abc"), Keyword_lines:I7("abc"))
  Keyword_lines:Show("If Num:Abs(i) - 1 = 2 && Str:Len(s) == 2, i -3, s ab", Keyword_lines:I8(-3, "ab"), Keyword_lines:I8(-3, "ab"), Keyword_lines:I8(-3, "ab"))
  Keyword_lines:Show("While (b + 1) < 3, b 0", Keyword_lines:W1(0), Keyword_lines:W1(0), Keyword_lines:W1(0))
  Keyword_lines:Show("While (b) * 2 < 9, b 0", Keyword_lines:W2(0), Keyword_lines:W2(0), Keyword_lines:W2(0))
  Keyword_lines:Show("While Str:Len(s) < 5, s ab", Keyword_lines:W3("ab"), Keyword_lines:W3("ab"), Keyword_lines:W3("ab"))
  Keyword_lines:Show("Switch (a) + 1, a 3", Keyword_lines:S1(3), Keyword_lines:S1(3), Keyword_lines:S1(3))
  Keyword_lines:Show('Switch (s) + "X", s ab', Keyword_lines:S2("ab"), Keyword_lines:S2("ab"), Keyword_lines:S2("ab"))
  Keyword_lines:Show("Case (a) + 1 under Switch 4, a 3", Keyword_lines:C1(3), Keyword_lines:C1(3), Keyword_lines:C1(3))
  Keyword_lines:Show('Case (s) + "X" under Switch "abx", s AB', Keyword_lines:C2("AB"), Keyword_lines:C2("AB"), Keyword_lines:C2("AB"))
  Keyword_lines:Show("Case x > 3 under Switch, x 5", Keyword_lines:C3(5), Keyword_lines:C3(5), Keyword_lines:C3(5))
  Keyword_lines:Show("Case x > 3 under Switch, x 2", Keyword_lines:C3(2), Keyword_lines:C3(2), Keyword_lines:C3(2))
  Keyword_lines:Show("Case (x) * 2 > 7 under Switch, x 4", Keyword_lines:C4(4), Keyword_lines:C4(4), Keyword_lines:C4(4))
  Keyword_lines:Show("Case x > 3 under Switch 1, x 5", Keyword_lines:C5(5), Keyword_lines:C5(5), Keyword_lines:C5(5))
  Keyword_lines:Show("Case -x + 10 under Switch 7, x 3", Keyword_lines:C6(3), Keyword_lines:C6(3), Keyword_lines:C6(3))
  s = ""
  For (i = 1 Thru 3)
    r = Keyword_lines:R1(i)
    s = s + " " + r
  File:Write("result.txt", "r = Keyword_lines:R1(i), i 1 to 3:" + s)
  File:Close("result.txt")
  Kelp:Exit(0)

keyword_lines:show(what, a, b, c)
  File:Write("result.txt", what + ": " + a + " " + b + " " + c)

keyword_lines:r1(x)
  Return (x * 2) + 1

keyword_lines:r2(x)
  Return ((x * 2) + 1)

keyword_lines:r3(x)
  Return (x) * (x) - 1

keyword_lines:r4(x)
  Return (x + 1) * 2 > 7

keyword_lines:r5(s)
  Return (s) + "!"

keyword_lines:r6(x)
  Return Num:Abs(x) + 1

keyword_lines:r7(s, x)
  Return (Str:Len(s)) * 2 + Num:Abs(x)

keyword_lines:r8(x)
  Return (x) + Keyword_lines:R1(x)

keyword_lines:i1(i, j)
  If (i + j) % 7 == 1
    Return "then"
  Return "else"

keyword_lines:i2(i, j)
  If (i + j) % 7 == 0
    Return "then"
  Return "else"

keyword_lines:i3(i)
  If (i) > 5
    Return "then"
  Return "else"

keyword_lines:i9(i)
  If (i) = 4
    Return "then"
  Return "else"

keyword_lines:i4(i)
  If (0) ?? i
    Return "then"
  Return "else"

keyword_lines:i5(i, j)
  If (i < 0) and (j > 0)
    Return "then"
  Return "else"

keyword_lines:i6(s)
  If Str:Len(s) > 3
    Return "then"
  Return "else"

keyword_lines:i7(s)
  If (Str:Len(s)) + 1 = 5
    Return "then"
  Return "else"

keyword_lines:i8(i, s)
  If Num:Abs(i) - 1 = 2 && Str:Len(s) == 2
    Return "then"
  Return "else"

keyword_lines:w1(b)
  While (b + 1) < 3
    b = b + 1
  Return b

keyword_lines:w2(b)
  While (b) * 2 < 9
    b = b + 1
  Return b

keyword_lines:w3(s)
  While Str:Len(s) < 5
    s = s + "x"
  Return s

keyword_lines:s1(a)
  Switch (a) + 1
    Case 3
      Return "three"
    Case 4
      Return "four"
  Return "none"

keyword_lines:s2(s)
  Switch (s) + "X"
    Case "ab"
      Return "ab"
    Case "ABX"
      Return "abx"
  Return "none"

keyword_lines:c1(a)
  Switch 4
    Case (a)
      Return "a"
    Case (a) + 1
      Return "a + 1"
  Return "none"

keyword_lines:c2(s)
  Switch "abx"
    Case (s)
      Return "s"
    Case (s) + "X"
      Return "s + X"
  Return "none"

keyword_lines:c3(x)
  Switch
    Case x > 3
      Return "big"
    Else
      Return "small"

keyword_lines:c4(x)
  Switch
    Case (x) * 2 > 7
      Return "big"
    Else
      Return "small"

keyword_lines:c5(x)
  Switch 1
    Case x > 3
      Return "matched"
  Return "none"

keyword_lines:c6(x)
  Switch 7
    Case -x + 10
      Return "seven"
  Return "none"
