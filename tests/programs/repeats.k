| The same error many times in a row: standard error shows it three times, then how many
| more times it came.
repeats:start
  New i
  For (i = 1 Thru 10)
    Repeats:Bad
  Str:PutLine("done")

repeats:bad
  undefinedword
