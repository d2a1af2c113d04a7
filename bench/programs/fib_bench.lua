-- Twin of fib_bench.k: fib(COUNT) by recursive calls; writes the result to result.txt.
local function fib(n)
  if n < 2 then
    return n
  end
  return fib(n - 1) + fib(n - 2)
end

local n = tonumber(arg[1]) or 30
local f = assert(io.open("result.txt", "w"))
f:write(string.format("fib %d = %d\n", n, fib(n)))
f:close()
