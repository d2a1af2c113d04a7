// The menu built-in:
//   Arr:Pick(Array, Show, Title, Row, Col, Len, Choice)  shows the array's elements as a menu in
//       a pop-up "menubox" window titled Title at Row, Col (0: the default place) as wide as the
//       widest label, Len entries at a time (0: all that fit), the rest reached by scrolling,
//       Choice (1-based, held to 1 ... count) current at first; a label is the element's display
//       text, or the text of the expression Show with the element as the variable `element`.
//       The chosen element, or esc_key when the user left; 0 at once for an empty array; for
//       anything but an array, error 607 and esc_key.
#pragma once

#include <memory>
#include <string>

#include "object/builtins.h"

namespace kelp {

struct MenuRecord;

// Arr:Pick's pop-up: the entries of `menu` in a "menubox" window titled `title` at row, col,
// len entries at a time, entry `choice` (1-based) current at first. The chosen entry's index,
// or -1 when the user left it (or the window could not open).
int run_pick_menu(const std::shared_ptr<MenuRecord>& menu, const std::string& title, int row, int col, int len,
                  int choice);

extern const BuiltinEntry kMenuBuiltins[];

}  // namespace kelp
