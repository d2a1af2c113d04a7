| More small arrays held at once than a table of 65,536 slots could name: the arrays of the swap
| file stay in the record cache, which grows with them. Each one is made by a method, kept in one
| large array and read back whole.
many_arrays:start
  New a, i, n, b, right
  n = 100000
  For (i = 1 Thru n)
    a[i] = Many_arrays:Pair(i)
  right = 0
  For (i = 1 Thru n)
    b = a[i]
    If b[1] == i && b[2] == i * 2
      right = right + 1
  File:Create("result.txt")
  File:Write("result.txt", "right " + right + " of " + n)
  File:Close("result.txt")

many_arrays:pair(i)
  New b
  b[1] = i
  b[2] = i * 2
  Return b
