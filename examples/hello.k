| hello.k: the smallest program; the words after its name are the parameters of start.
|
| Run:     kelp examples/hello.k
| Run:     kelp examples/hello.k Ann
| Writes:  hello.txt, in the current directory: "Hello, world!" (or "Hello, Ann!").
hello:start(name)
  If !name
    name = "world"
  File:Create("hello.txt")
  File:Write("hello.txt", "Hello, " + name + "!")
  File:Close("hello.txt")
  Kelp:Exit(0)
