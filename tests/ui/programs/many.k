| At most 512 windows are open: the 513th Win:Add fails with error 808 and opens nothing.
many:start
  New i, w
  Event:Add("lenient", "error")
  For (i = 1 Thru 512)
    w = Win:Add("Window " + i, 0, 0, 4, 44)
  w = Win:Add("One more")
  Str:PutLine("Win:Add gave [" + w + "]; the top is " + Win:Ptr->title)
  Win:Pause(0)

lenient:else(code)
  Str:PutLine("error " + code + ": " + Mem:Ptr->errmsg)
  Return True
