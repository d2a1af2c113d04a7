-- Twin of array_bench.k: COUNT numbers filled, sorted by their text and summed with weights.
local function main(n)
  local a = {}
  for i = 1, n do
    a[i] = (i * 7919) % 100003
  end
  table.sort(a, function(x, y) return tostring(x) < tostring(y) end)
  local total = 0
  for i = 1, n do
    total = (total + a[i] * (i % 10 + 1)) % 1000003
  end
  local f = assert(io.open("result.txt", "w"))
  f:write(string.format("sum %d first %d\n", total, a[1]))
  f:close()
end

main(tonumber(arg[1]) or 20000)
