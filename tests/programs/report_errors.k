| Rep:Add's errors: an unknown item reports 920 with its label and nothing is generated (the
| items after it were still read); a listing that cannot be created (here a directory holds its
| name) reports 921. Rep:Add gives true either way; the error then stops the calling method
| and, unhandled, makes the exit status 1.
report_errors:start
  File:Write("result.txt", "unknown " + Report_errors:Unknown)
  File:Write("result.txt", "cannot open " + Report_errors:Listing)

report_errors:unknown
  File:Write("result.txt", "rep " + Rep:Add("Bad", 0, 0, 0, 0, 0))
    Next:"Null"
    Bogus:"1" Col:3
      More:"2"
    Item:"'x'"
  File:Write("result.txt", "not reached")

report_errors:listing
  File:Write("result.txt", "rep " + Rep:Add("Dir", 0, 0, 0, 0, 0))
    Next:"Null"
  File:Write("result.txt", "not reached")
