-- Twin of loop_pos_bench.k: COUNT passes of integer arithmetic, one call each, a string appended
-- every 1,000th pass; writes the sum and the string's length to result.txt.
local function step(total, i)
  return (total + i * 3 - 1) % 1000003
end

local function main(n)
  local total = 0
  local s = ""
  for i = 1, n do
    total = 0 + step(total, i)
    if i % 1000 == 0 then
      s = s .. "x"
    end
  end
  local f = assert(io.open("result.txt", "w"))
  f:write(string.format("sum %d length %d\n", total, #s))
  f:close()
end

main(tonumber(arg[1]) or 3000000)
