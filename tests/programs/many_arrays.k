| More small arrays held at once than the record cache has slots (8,192 on any machine): each
| one made by a method, kept in one large array, read back whole.
many_arrays:start
  New a, i, n, b, right
  n = 9000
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
