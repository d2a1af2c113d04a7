| hello.k: writes a greeting into hello.txt.
|   kelp examples/hello.k          writes "Hello, world!"
|   kelp examples/hello.k Ann      writes "Hello, Ann!"
hello:start(name)
  If !name
    name = "world"
  File:Create("hello.txt")
  File:Write("hello.txt", "Hello, " + name + "!")
  File:Close("hello.txt")
  Kelp:Exit(0)
