| Arr:Pick: an empty array (its one element deleted) gives 0 at once (no window opens); something other than an array is
| error 607 and esc_key; a choice past the count starts on the last element; 200 elements shown
| 10 at a time scroll with the page keys and give the element chosen; Escape gives esc_key; a
| Show expression makes the labels.
arrpick:start
  New a, e, k, i, n
  Win:Add("Picks", 1, 2, 20, 40)
  e[1] = "gone"
  e = Arr:Del(e, 1, 1)
  k = Arr:Pick(e, Null, "Empty", 0, 0, 0, 1)
  Str:PutLine("empty [" + k + "]")
  k = Arr:Pick("not one", Null, "No array", 0, 0, 0, 1)
  Str:PutLine("no array [" + k + "]")
  a[1] = "apple"
  a[2] = "banana"
  a[3] = "cherry"
  k = Arr:Pick(a, Null, "Fruit", 3, 30, 0, 99)
  Str:PutLine("last [" + k + "]")
  For (i = 1 Thru 200)
    n[i] = "item " + i
  k = Arr:Pick(n, Null, "Many", 2, 50, 10, 1)
  Str:PutLine("many [" + k + "]")
  k = Arr:Pick(n, Null, "Many", 2, 50, 10, 195)
  Str:PutLine("left [" + k + "]")
  k = Arr:Pick(a, "To:Ucs(element)", "Shown", 3, 30, 0, 1)
  Str:PutLine("shown [" + k + "]")
  Win:Pause(0)

error:else(e)
  Str:PutLine("error " + e)
  Return True
