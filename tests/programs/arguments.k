| The words after the program name are the parameters of start; Kelp:Exit gives the exit code.
arguments:start(first, second, third)
  File:Create("result.txt")
  File:Write("result.txt", first + "," + second)
  If third == Null
    File:Write("result.txt", "no third word")
  File:Close("result.txt")
  Kelp:Exit(first * 1 + second)
