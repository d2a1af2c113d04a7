| The example program: its greeting reaches the file.
hello:start(name)
  If !name
    name = "world"
  File:Create("hello.txt")
  File:Write("hello.txt", "Hello, " + name + "!")
  File:Close("hello.txt")
  File:Create("result.txt")
  File:Write("result.txt", File:Read("hello.txt"))
  File:Close("result.txt")
