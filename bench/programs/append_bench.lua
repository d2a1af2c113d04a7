-- Twin of append_bench.k: COUNT lines added to a text file (ending in CR LF), each at its end,
-- and read back; the result also says where the last line began.
local function main(n)
  os.remove("lines.txt")
  local last, size = 0, 0
  local f = assert(io.open("lines.txt", "ab"))
  for i = 1, n do
    local s = string.format("line %d holds %d\r\n", i, (i * 7) % 1000 + 1)
    last = size
    size = size + #s
    f:write(s)
  end
  f:close()
  local lines, chars = 0, 0
  for line in io.lines("lines.txt") do
    line = line:gsub("\r$", "")
    lines = lines + 1
    chars = chars + #line
  end
  f = assert(io.open("result.txt", "w"))
  f:write(string.format("lines %d chars %d last %d\n", lines, chars, last))
  f:close()
end

main(tonumber(arg[1]) or 100000)
