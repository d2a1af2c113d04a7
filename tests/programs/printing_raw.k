| With "Raw Printing=Yes" the print system gets the program's own bytes (a box character stays
| one byte); PRN mapped to a printer of the print system by "Device=PRN:lp:NAME".
printing_raw:start
  Str:Print("prn", "box " + To:Char(196) + To:Char(12))
