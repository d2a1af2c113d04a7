// The Text built-ins.
#include "lib/text_builtins.h"

#include <cstring>
#include <string>

#include "object/text.h"
#include "object/value_access.h"
#include "base/ui_port.h"

namespace kelp {

namespace {

// The line a text argument names, or none.
Image* line_arg(const Value* v) { return is_null(v) ? nullptr : text_object_of(v); }

// A line's Value is the head inside its Image, so the result is the line itself and not a copy of
// its text.
Value* line_result(Image* line) { return line ? &line->head : nullptr; }

// A null argument reads as 0, which the handlers below take as no level, no limit or the plain
// mode.
int32_t int_arg(const Value* v) { return v ? int_of(v) : 0; }

int width_of(Image* line, int mode) { return ui().line_width(text_line_of(line), mode); }

// Below mode 2 a line counts as one row; from 2 up the user interface decides how many rows it
// takes.
int rows_of(Image* line, int mode) { return mode >= 2 ? ui().line_rows(text_line_of(line), mode) : 1; }

Value* text_top(Value* const* a) { return line_result(text_first_line(line_arg(a[0]))); }

Value* text_bot(Value* const* a) {
    Image* line = line_arg(a[0]);
    if (!line) return nullptr;
    drop_trailing_empty_lines(line);
    // Dropping may have released the line the argument named: find the text again.
    return line_result(text_last_line(line_arg(a[0])));
}

// Trailing empty lines go first, so they are not returned as a next line. The argument is then
// resolved again, since its own line may have been dropped.
Value* text_next(Value* const* a) {
    Image* line = line_arg(a[0]);
    if (!line) return nullptr;
    drop_trailing_empty_lines(line);
    return line_result(text_next_line(line_arg(a[0])));
}

Value* text_prev(Value* const* a) { return line_result(text_previous_line(line_arg(a[0]))); }

// Positions start at 1 and the lookup at 0: position 3 asks for index 2.
Value* text_at(Value* const* a) {
    Image* line = line_arg(a[0]);
    int32_t position = int_arg(a[1]);
    if (!line || position < 1) return nullptr;
    return line_result(text_line_extending(line, static_cast<int64_t>(position) - 1));
}

Value* text_pos(Value* const* a) {
    Image* line = line_arg(a[0]);
    return line ? result_int(static_cast<int32_t>(line_number(line)) + 1) : nullptr;
}

Value* text_ptr(Value* const* a) { return a[0] ? memory_value(a[0]) : nullptr; }

// A null second argument passes no text to add_line, but one that is given and names no text gives
// null and adds nothing. A null first argument adds an empty line.
Value* text_add(Value* const* a) {
    std::string s = a[0] ? text_copy(a[0]) : std::string();
    Image* text = nullptr;
    if (!is_null(a[1])) {
        text = line_arg(a[1]);
        if (!text) return nullptr;
    }
    return line_result(add_line(s.c_str(), text));
}

// The line is changed in place and returned, so the result names the same line as the argument.
Value* text_chg(Value* const* a) {
    Image* line = line_arg(a[1]);
    if (!line) return nullptr;
    std::string s = a[0] ? text_copy(a[0]) : std::string();
    change_line(line, s.c_str());
    return line_result(line);
}

Value* text_len(Value* const* a) {
    Image* line = line_arg(a[0]);
    if (!line) return nullptr;
    int32_t level = int_arg(a[1]);
    int32_t mode = int_arg(a[2]);
    // With neither level nor mode the count comes from the last index, without a walk.
    if (level == 0 && mode == 0) return result_int(static_cast<int32_t>(text_last_index(line)) + 1);
    int32_t count = 0;
    auto visit = [&](Image* l) {
        // The first line indented less than level ends the count: indentations 2, 3, 1, 2 with
        // level 2 and mode 0 give 2.
        if (l->indentation < level) return false;
        count += rows_of(l, mode);
        return true;
    };
    walk_text_lines(line, visit);
    return result_int(count);
}

Value* text_wid(Value* const* a) {
    Image* line = line_arg(a[0]);
    if (!line) return nullptr;
    int32_t count = int_arg(a[1]);
    int32_t mode = int_arg(a[2]);
    // The starting line sets the depth: deeper lines are measured too, and the first shallower one
    // ends the walk.
    uint16_t depth = line->indentation;
    int widest = 0;
    int32_t seen = 0;
    auto visit = [&](Image* l) {
        // A count of 0 or less sets no limit. seen is tested before it is raised, so a count of 2
        // measures exactly two lines.
        if (l->indentation < depth || (count > 0 && seen >= count)) return false;
        ++seen;
        int w = width_of(l, mode);
        if (w > widest) widest = w;
        return true;
    };
    walk_text_lines(line, visit);
    return result_int(widest);
}

}  // namespace

// The number in each row matches how many arguments its handler reads, so the two must change
// together.
const BuiltinEntry kTextBuiltins[] = {
    {"text", "top", text_top, 1},   {"text", "bot", text_bot, 1}, {"text", "next", text_next, 1},
    {"text", "prev", text_prev, 1}, {"text", "at", text_at, 2},   {"text", "pos", text_pos, 1},
    {"text", "ptr", text_ptr, 1},   {"text", "add", text_add, 2}, {"text", "chg", text_chg, 2},
    {"text", "len", text_len, 3},   {"text", "wid", text_wid, 3}, {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
