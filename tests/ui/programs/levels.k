| Windows opened in a method close when it returns; one opened with level -1 stays. (Closing
| goes from the top window down while their levels are at least the method's: the window that
| stays was opened first.)
levels:start
  Win:Add("Start", 2, 2, 6, 44)
  Str:PutLine("opened in start")
  Levels:Inner
  Str:PutLine("inner returned: Inner went")
  Win:Pause(0)

levels:inner
  Win:Add("Stays", 15, 24, 3, 36, -1)
  Str:PutLine("level -1: stays")
  Win:Add("Inner", 8, 24, 3, 30)
  Str:Put("opened in inner")
  Win:Pause(0)
