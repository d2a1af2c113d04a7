-- Twin of strings_bench.k: COUNT words appended to a line; each time the line passes 240
-- characters its words are counted and it starts again. Writes both counts to result.txt.
local function count_words(s)
  local n = 0
  for _ in s:gmatch("%S+") do
    n = n + 1
  end
  return n
end

local function main(n)
  local line, words, chars = "", 0, 0
  for i = 1, n do
    local w = "w" .. (i % 97 + 1)
    line = line .. w .. " "
    if #line > 240 then
      words = words + count_words(line)
      chars = chars + #line
      line = ""
    end
  end
  words = words + count_words(line)
  chars = chars + #line
  local f = assert(io.open("result.txt", "w"))
  f:write(string.format("words %d chars %d\n", words, chars))
  f:close()
end

main(tonumber(arg[1]) or 300000)
