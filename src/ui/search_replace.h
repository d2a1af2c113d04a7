// Win:Srch and Win:Repl: searching, and replacing in, the text of the input field the current
// window is editing. Nothing happens while the window has no field.
//
// Flags, one letter each, in either case: "b" backwards, "g" global (a replace goes through the
// whole text from its first line and column, asking or not at every match; a search stops at
// the first match), "n" replace without asking, "u" matches that differ in letter case count,
// "w" whole words only (no letter or digit just before or after the match). A number of 1 or
// more is the count of occurrences to find (1 when none is given).
//
// A search goes on from the cursor, line by line ("Searching Line n" on the message line; a
// waiting Esc ends it): forwards from the cursor's column, backwards before it. A match moves
// the cursor to it. A replace asks "Replace?" on the message line (unless "n") and reads y, n or
// Esc; y puts the replacement in place of the match and commits the line, and the search goes
// on after the replacement (backwards: before the match). When occurrences remain to be found at
// the end, "Cannot find "text"" shows for four seconds. The cursor stays where it was when
// nothing was found.
#pragma once

#include "object/builtins.h"

namespace kelp {

extern const BuiltinEntry kSearchBuiltins[];

}  // namespace kelp
