-- Twin of nested_bench.k: COUNT outer passes of an inner loop of 1,000 passes; writes the sum
-- and a count to result.txt.
local function main(n)
  local total, hits = 0, 0
  for i = 1, n do
    for j = 1, 1000 do
      total = (total + i * j) % 1000003
      if (i + j) % 7 == 0 then
        hits = hits + 1
      end
    end
  end
  local f = assert(io.open("result.txt", "w"))
  f:write(string.format("sum %d hits %d\n", total, hits))
  f:close()
end

main(tonumber(arg[1]) or 3000)
