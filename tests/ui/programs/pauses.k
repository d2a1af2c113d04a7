| Win:Pause(30) is not cut short by a key and Win:Pause(100) is: the first key comes while the
| pause of 30 runs, which waits its time out and leaves the key; the pause of 100 that follows
| takes that key at once; the next pause of 100 is ended by the second key when it comes.
pauses:start
  New k
  Win:Add("Pauses", 3, 10, 5, 50)
  k = Win:Pause(30)
  Str:PutLine("Pause(30) gave [" + k + "]")
  k = Win:Pause(100)
  Str:PutLine("Pause(100) gave [" + k + "]")
  k = Win:Pause(100)
  Str:PutLine("Pause(100) gave [" + k + "]")
  Win:Pause(0)
