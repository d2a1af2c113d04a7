| Msg:Add. Kind "no" makes No the default button, so Enter answers No (false); "ok" and an empty
| kind show Ok alone, a one-line text in a box of 30 columns and 5 rows; "okcancel" shows Ok and
| Cancel (not Ok alone), here with the indented block as its text, and a click on Cancel
| answers false; "yes" answers true with Alt+Y; a text wider than the screen gets a box as wide
| as the screen allows, its buttons placed by that width. Inside a method A = Msg:Add(...) assigns and the
| method goes on (the buttons' Return ends only their action). An unknown kind is error 801;
| the unhandled error 741 shows its box "KELP Error 741" with the message and the Executing
| line; Enter dismisses it and the caller goes on.
msgbox:start
  New a
  Win:Add("Main", 1, 2, 14, 60)
  a = Msg:Add("Question", "no", "Delete it?")
  Str:PutLine("no [" + a + "]")
  a = Msg:Add("Saved", "", "Done.")
  Str:PutLine("empty kind [" + a + "]")
  a = Msg:Add("Sure?", "OkCancel")
    Two lines
    of text, the second the longest
  Str:PutLine("okcancel [" + a + "]")
  Msgbox:Inner
  Str:PutLine("the caller goes on")
  a = Msg:Add("Wide", "yesno", "wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide")
  Str:PutLine("wide [" + a + "]")
  Msgbox:Unknown
  Msgbox:Failing
  Str:PutLine("after the error")
  Win:Pause(0)

msgbox:inner
  New r
  r = Msg:Add("Inner", "yes", "Go on?")
  Str:PutLine("inner [" + r + "]")

msgbox:unknown
  New r
  r = Msg:Add("T", "weird", "x")
  Str:PutLine("handled, the method goes on [" + r + "]")

msgbox:failing
  undeclared = 1
  Str:PutLine("not reached")

error:else(e)
  If (e == 801)
    Str:PutLine("error 801 handled")
    Return True
