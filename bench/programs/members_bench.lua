-- Twin of members_bench.k: COUNT passes over the members of one table: a member counted up,
-- members read in arithmetic, a text made of members, a condition on members; writes the sum
-- and a length to result.txt.
local function main(n)
  local it = {name = "widget", qty = 0, price = 3}
  local total = 0
  local marks = ""
  for i = 1, n do
    it.qty = it.qty + 1
    total = (total + it.qty * it.price) % 1000003
    local s = it.name .. "-" .. it.qty
    if #s > 8 and it.qty % 500 == 0 then
      marks = marks .. "x"
    end
  end
  local f = assert(io.open("result.txt", "w"))
  f:write(string.format("sum %d length %d\n", total, #marks))
  f:close()
end

main(tonumber(arg[1]) or 1000000)
