// Key scripts (--keys FILE): the input of a headless run, one entry a line; blank lines and
// lines starting with '#' are skipped.
//
//   a key name (enter_key, alt_x_key, A_key, shift_f3_key, ...)   that keystroke
//   type:TEXT                          each character of TEXT as one keystroke
//   click:ROW,COL  dclick:ROW,COL  rclick:ROW,COL
//                                      a left click, double click or right click over that
//                                      1-based cell of the current window's text area
//   button:LABEL                       a click on the current window's push button LABEL
//   menu:MENU/ENTRY                    the mouse choice of ENTRY in drop-down MENU of the
//                                      current window's menu bar
//   wait:N                             N virtual centiseconds pass before the next event
//   @check NAME                        a snapshot of the screen under a line "[NAME]"
#pragma once

#include <string>
#include <vector>

#include "ui/platform/keystroke.h"

namespace kelp::platform {

struct ScriptEntry {
    enum Kind : uint8_t { Key, Type, Click, DoubleClick, RightClick, Button, Menu, Wait, Check } kind = Key;
    int line = 0;          // in the file, for messages
    Keystroke key;         // Key
    std::string text;      // Type: the characters; Button: the label; Menu: the menu; Check: the name
    std::string entry;     // Menu: the entry
    int row = 0, col = 0;  // the clicks
    int cs = 0;            // Wait
};

// Parses a script; false with a message naming the line when a line is none of the above.
bool parse_key_script(const std::string& text, std::vector<ScriptEntry>* out, std::string* error);

}  // namespace kelp::platform
