| tour.k: a first look at Kelp's text windows: windows placed on the screen grid, text that
| wraps and is justified, the colours of a window type and colour pairs, box-drawing
| characters, program text in colour, and the message line. A key ends it.
|
| Run:     kelp examples/tour.k
| Shows:   its windows until a key is pressed (in a terminal; `make run` starts it)
|
| Things to notice: Win:Add opens a window and makes it current, and Str:Put, Str:PutLine
| and Kelp:Say write into the current window at its cursor; the windows a method opens close
| when it returns, so start opens them all and Tour:... only fills the current one.
tour:start
  Win:Add("Welcome to Kelp", 2, 3, 7, 44)
  Tour:Welcome
  Win:Add("Colours", 2, 50, 9, 28)
  Tour:Colours
  Win:Add("Lines and shades", 15, 50, 6, 28)
  Tour:Boxes
  Win:Add("Justified", 13, 3, 8, 44)
  Tour:Justified
  Win:Pause(0)

tour:welcome
  Str:Put("Kelp runs programs that talk to their users through text windows ")
  Str:Put("on a screen grid of 25 rows by 80 columns. Each window has a frame, ")
  Str:Put("a caption and a message line, and the text written into it wraps ")
  Str:Put("at the last space that fits, as this paragraph does.")
  Win:Msg("the message line of this window")

tour:colours
  Tour:Colour("n", "normal")
  Tour:Colour("2", "low")
  Tour:Colour("3", "medium")
  Tour:Colour("4", "high")
  Tour:Colour("h", "bold")
  Tour:Colour("Yellow/Blue", "yellow on blue")
  Tour:Colour("Light Green/Black", "light green on black")
  Tour:Colour("Bright White/Red", "bright white on red")
  Win:Attr("n")
  Win:Msg("Win:Attr chooses them")

tour:colour(choice, name)
  Win:Attr(choice)
  Str:PutLine(" " + Str:Pad(name, 24) + " ")

tour:boxes
  Str:PutLine(" " + To:Char(218) + Tour:Row(196, 8) + To:Char(194) + Tour:Row(196, 8) + To:Char(191) + "  " + To:Char(176) + To:Char(176))
  Str:PutLine(" " + To:Char(179) + "  Kelp  " + To:Char(179) + "  grid  " + To:Char(179) + "  " + To:Char(177) + To:Char(177))
  Str:PutLine(" " + To:Char(192) + Tour:Row(196, 8) + To:Char(193) + Tour:Row(196, 8) + To:Char(217) + "  " + To:Char(178) + To:Char(178))
  Str:PutLine(" " + To:Char(201) + Tour:Row(205, 17) + To:Char(187) + "  " + To:Char(219) + To:Char(219))
  Str:Put(" " + To:Char(200) + Tour:Row(205, 17) + To:Char(188))

tour:row(code, n)
  New line, i
  line = ""
  For (i = 1 Thru n)
    line = line + To:Char(code)
  Return line

tour:justified
  Win:Flrco("l")
  Str:PutLine("Win:Flrco('l'): left, as it was written")
  Win:Flrco("c")
  Str:PutLine("'c': centred when the next line starts")
  Win:Flrco("r")
  Str:PutLine("'r': moved to the right")
  Win:Flrco("f")
  Str:PutLine("'f': spaces added at the gaps till full")
  Win:Flrco("Program")
  Str:PutLine("If Win:Add('Hi', 2, 2)   | a method line")
  Str:PutLine("  Str:PutLine(To:Str(n * 12, '###'))")
  Win:Flrco("c")
  Win:Attr("h")
  Str:PutLine("Press a key to end the tour")
