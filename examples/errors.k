| errors.k: what happens when a line fails: a handler bound with Event:Add that lets the
| method go on, one that stops it, and the program-wide Error:Else.
|
| Run:     kelp examples/errors.k
| Writes:  errors.txt, what each handler saw and what each method returned; the third error
|          is also shown on standard error, as a message box would show it.
|
| Things to notice: a handler that returns True lets the method go on with its next line;
| any other result ends the method (its caller goes on) and a Null result also shows the
| error; a handler bound with Event:Add lasts only while the method that bound it runs.
| An error that no handler took makes the exit status 1; the Kelp:Exit(0) at the end of
| start chooses 0 instead.
errors:start
  File:Create("errors.txt")
  Errors:Log("quiet returned [" + Errors:Quiet + "]")
  Errors:Log("stops returned [" + Errors:Stops + "]")
  Errors:Log("noisy returned [" + Errors:Noisy + "]")
  Errors:Log("start goes on; errnum is cleared: [" + Mem:Ptr->errnum + "]")
  File:Close("errors.txt")
  Kelp:Exit(0)

errors:log(t)
  File:Write("errors.txt", t)

errors:quiet
  New x
  Event:Add("lenient", "error")
  x = Num:Sqrt(-4)
  Return "quiet goes on, x is [" + x + "]"

errors:stops
  New x
  Event:Add("strict", "error")
  x = File:Read("missing.txt")
  Return "not reached"

errors:noisy
  New x
  x = Errors:Undefined
  Return "not reached either"

lenient:else(code)
  Errors:Log("lenient: error " + code + ": " + Mem:Ptr->errmsg)
  Return True

strict:else(code)
  Errors:Log("strict: error " + code + " in [" + Mem:Ptr->errline + "] at " + Mem:Ptr->errtop)
  Return "stop"

error:else(code)
  Errors:Log("general handler: " + Mem:Ptr->errmsg)
  Return Null
