| A line that neither calls nor computes: the error is shown with the line, the method ends and
| its caller goes on.
mistake:start
  File:Create("result.txt")
  Mistake:Broken
  File:Write("result.txt", "caller goes on")
  File:Close("result.txt")

mistake:broken
  File:Write("result.txt", "before")
  undefinedword
  File:Write("result.txt", "not reached")
