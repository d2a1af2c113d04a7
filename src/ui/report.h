// The report generator:
//   Rep:Add(Title, Top, Margin, PageLength, Width, ignored, Definition)  turns a definition, a
//       text of item lines, into a paged listing in "kreport.lst"; true.
//
// Definition lines (the tokens of window definitions: a keyword with its value, then name:value
// elements):
//   Next:"expression"     moves to the next record; null ends the report
//   Item:"expression"     its value placed at Row (0: the current line) and Col
//   Text:"expression"     the lines of a text, in pieces of at most 80 characters, from Col
//   Header:"expression", Footer:"expression"   placed at the top and bottom of every page
// with the elements Row, Col (after the left margin), Wid (most characters; 0 all), NewRow (lines
// ended first) and Before (an expression; null skips the item); Len, After and Action are read
// and kept. Lines indented under an item line form its nested list (kept, not run); under an
// unknown keyword their elements join it, and the keyword reports error 920.
//
// The rounds run the Next, Item and Text items in order until a Next item gives null. Pages
// (with a page length): the header items run when a page starts at the top line; when the
// current line reaches top line + page length the footer items run and a line holding a form
// feed follows. Trailing blanks are never written. Between rounds a waiting key asks "Continue
// generating report?" (y goes on). Only one report runs at a time; a Rep:Add inside one returns
// true at once.
#pragma once

#include "object/builtins.h"

namespace kelp {

extern const BuiltinEntry kReportBuiltins[];

}  // namespace kelp
