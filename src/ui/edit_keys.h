// The editing keys of input fields: what the editor keys give a field that no key handler took.
// Until those are the program of their own, the basic cursor and deletion keys are here, in this
// one place:
//
//   left_arrow_key, right_arrow_key   one column left, right
//   home_key, end_key                 the start, just past the end of the line
//   backspace_key                     the character left of the cursor deleted (at the start of
//                                     a line of a field of several rows: joined to the line
//                                     above)
//   del_key                           the character at the cursor deleted (at the end of a line
//                                     of a field of several rows: the next line joined)
//   up_arrow_key, down_arrow_key      in a field of several rows one line up, down; a single-row
//                                     field ends its editing with them (the window's items go on)
//   page_up_key, page_down_key        in a field of several rows its height less one up, down
//   enter_key                         in a field of several rows the line split at the cursor and
//                                     the cursor at the start of the next line
//
// Any other key is not handled here: one-character keys type, the rest end the editing.
#pragma once

#include <cstdint>
#include <string>

namespace kelp {

struct TextWindow;

enum class EditKeyResult : uint8_t {
    NotHandled,
    Handled,
    EndWith,   // the editing ends with the key name given back
};

EditKeyResult basic_edit_key(TextWindow& w, const std::string& name, std::string* end_with);

}  // namespace kelp
