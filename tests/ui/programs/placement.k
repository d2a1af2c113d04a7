| Where Win:Add puts a window: a title alone opens 8 rows by 30 columns in the middle of the
| screen and the next one 3 rows below and 9 columns right of it; a width below the title's
| length + 4 is widened; a negative place counts from the bottom and right edges.
placement:start
  Win:Add("Centred")
  Str:PutLine("8 x 30, centred")
  Win:Add("Next")
  Str:PutLine("3 below, 9 right")
  Win:Add("A title wider than ten", 2, 2, 3, 10)
  Str:Put("widened to 26")
  Win:Add("Edge", -1, -1, 3, 16)
  Str:Put("bottom right")
  Win:Pause(0)
