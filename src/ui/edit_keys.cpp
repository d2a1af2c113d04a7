/*
 * Applies one editing key to a window's input field by moving its cursor or changing its text.
 * Line and column are read once at the start, so each branch reckons from the position before the
 * key.
 */
#include "ui/edit_keys.h"

#include <algorithm>

#include "ui/input_field.h"
#include "ui/text_window.h"

namespace kelp {

namespace {

int line_length(const std::string& s) {
    size_t n = s.find_last_not_of(' ');
    return n == std::string::npos ? 0 : static_cast<int>(n) + 1;
}

}  // namespace

EditKeyResult basic_edit_key(TextWindow& w, const std::string& name, std::string* end_with) {
    InputField* f = w.input.get();
    if (!f) return EditKeyResult::NotHandled;
    int line = field_line(w), pos = field_pos(w);
    bool multi = f->multi();
    if (name == "left_arrow_key") {
        if (pos > 0) set_field_cursor(w, line, pos - 1);
    } else if (name == "right_arrow_key") {
        set_field_cursor(w, line, pos + 1);
    } else if (name == "home_key") {
        set_field_cursor(w, line, 0);
    } else if (name == "end_key") {
        set_field_cursor(w, line, line_length(f->buffer));
    } else if (name == "backspace_key") {
        if (pos > 0) {
            set_field_cursor(w, line, pos - 1);
            // A count of -1 takes out the character now at the cursor, hence the step left first.
            field_insert_chars(w, -1);
        } else if (multi && line > 0) {
            // The cursor goes past the end of the line above, where deleting one character joins
            // the lines.
            set_field_cursor(w, line - 1, line_length(field_line_text(w, line - 1)));
            field_delete_chars(w, 1);
        }
    } else if (name == "del_key") {
        field_delete_chars(w, 1);
    } else if (name == "up_arrow_key" || name == "down_arrow_key") {
        if (!multi) {
            *end_with = name;
            return EditKeyResult::EndWith;
        }
        set_field_cursor(w, std::max(line + (name[0] == 'u' ? -1 : 1), 0), pos);
    } else if (multi && (name == "page_up_key" || name == "page_down_key")) {
        int by = std::max(f->rows - 1, 1);
        // Index 5 is 'u' in "page_up_key" and 'd' in "page_down_key". Ten rows move by 9; only the
        // lower bound is held here.
        set_field_cursor(w, std::max(line + (name[5] == 'u' ? -by : by), 0), pos);
    } else if (multi && name == "enter_key") {
        field_insert_lines(w, 1);
        set_field_cursor(w, line + 1, 0);
    } else {
        return EditKeyResult::NotHandled;
    }
    return EditKeyResult::Handled;
}

}  // namespace kelp
