| A batch run (headless, no key script) never stops on a message: Msg:Add writes its title
| and text to standard error and the default button answers at once (No for the kind "no");
| an unhandled error's box goes to standard error too, and the caller goes on.
batch_messages:start
  New a
  Win:Add("Main", 1, 2, 10, 40)
  a = Msg:Add("Question", "no", "Delete it?")
  Str:PutLine("no [" + a + "]")
  a = Msg:Add("Sure?", "okcancel", "Go?")
  Str:PutLine("okcancel [" + a + "]")
  Batch_messages:Failing
  Str:PutLine("the caller goes on")

batch_messages:failing
  undeclared = 1
