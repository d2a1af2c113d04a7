-- Twin of files_bench.k: COUNT lines written to a text file (ending in CR LF) and read back.
local function main(n)
  local f = assert(io.open("lines.txt", "wb"))
  for i = 1, n do
    f:write(string.format("line %d holds %d\r\n", i, (i * 7) % 1000 + 1))
  end
  f:close()
  local lines, chars = 0, 0
  for line in io.lines("lines.txt") do
    line = line:gsub("\r$", "")
    lines = lines + 1
    chars = chars + #line
  end
  local out = assert(io.open("result.txt", "w"))
  out:write(string.format("lines %d chars %d\n", lines, chars))
  out:close()
end

main(tonumber(arg[1]) or 100000)
