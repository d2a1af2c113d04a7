| hello.k: the smallest program; the words after its name are the parameters of start.
|
| Run:     kelp examples/hello.k
| Run:     kelp examples/hello.k Ann
| Writes:  standard output: "Hello, world!" (or "Hello, Ann!").
hello:start(name)
  If !name
    name = "world"
  Str:PutLine("Hello, " + name + "!")
