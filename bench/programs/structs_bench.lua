-- Twin of structs_bench.k: COUNT tables made, their members set, kept in an array, then walked
-- and read back; writes the number of tables whose members all read back right to result.txt.
local function make(i)
  local p = {}
  p.x = i
  p.y = i * 2
  p.name = "p" .. i
  return p
end

local function main(n)
  local a = {}
  for i = 1, n do
    a[i] = make(i)
  end
  local right = 0
  for i = 1, n do
    local p = a[i]
    if p.x == i and p.y == i * 2 and p.name == "p" .. i then
      right = right + 1
    end
  end
  local f = assert(io.open("result.txt", "w"))
  f:write(string.format("right %d of %d\n", right, n))
  f:close()
end

main(tonumber(arg[1]) or 100000)
