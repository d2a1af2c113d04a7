#include "ui/window_builtins.h"

#include <algorithm>
#include <string>

#include "interp/operators.h"
#include "object/value_access.h"
#include "ui/input_field.h"
#include "ui/item_display.h"
#include "ui/item_loop.h"
#include "ui/window_definition.h"
#include "ui/key_reading.h"
#include "ui/waits.h"
#include "ui/window_open.h"
#include "ui/window_output.h"
#include "ui/window_settings.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

// Pauses that show the pause marker on the message line: waiting for a key, or longer than a
// second.
constexpr int kLongestUnmarkedPause = 100;

Value* done(TextWindow& w, Value* result) {
    sync_live_fields(w);
    return result;
}

Value* structure_of(TextWindow* w) {
    if (!w || is_null(&w->structure)) return nullptr;
    Value* r = builtin_result();
    copy_value(r, &w->structure);
    return r;
}

// ---- Win: ------------------------------------------------------------------------------------

// Win:Add takes its arguments by position and, as its last one, the block of lines indented
// under the call when nothing else is left for it.
constexpr int kWinAddArgs = 10;

Value* win_add(Value* const* args) {
    OpenRequest q = open_request_from_arguments(args, kWinAddArgs - 1, args[kWinAddArgs - 1]);
    TextWindow* w = open_text_window(q);
    // A window with items runs them until the user is done: the last key is the result.
    if (!w || !has_focusable_items(*w)) return structure_of(w);
    uint32_t serial = w->serial;
    std::string key = run_items(*w);
    if (window_still_open(w, serial)) sync_live_fields(*w);
    return key.empty() ? nullptr : result_text(key.c_str());
}

// Win:Chg(Marker, Row, Col, Len, Wid, Text): the items after the marker are replaced by those
// of the definition Text, placed from Row and Col; Len rows and Wid columns from there are
// cleared first (the room the old items took). With neither Marker nor Text, the items are only
// drawn again.
Value* win_chg(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    uint32_t serial = w->serial;
    if (!is_null(args[0]) || !is_null(args[5])) {
        std::vector<std::string> lines;
        if (!is_null(args[5])) {
            Value t{};
            deref_value(args[5], &t);
            lines = text_lines(t, 0, 4096);
            if (lines.empty()) {
                std::string s = text_copy(&t), line;
                for (char c : s) {
                    if (c == '\n') lines.push_back(std::move(line)), line.clear();
                    else if (c != '\r') line += c;
                }
                lines.push_back(line);
            }
        }
        Definition d = parse_definition(lines);
        int row = std::clamp(int_of(args[1]), 0, w->host.rows), col = std::clamp(int_of(args[2]), 0, w->host.width);
        int len = std::clamp(int_of(args[3]), 0, w->host.rows), wid = std::clamp(int_of(args[4]), 0, w->host.width);
        if (row > 0 && col > 0 && len > 0 && wid > 0)
            for (int r = 0; r < len; ++r)
                put_window_cells(*w, row - 1 + r, col - 1, std::string(static_cast<size_t>(wid), ' '), normal_attribute(*w));
        std::string marker = is_null(args[0]) ? std::string() : text_copy(args[0]);
        if (!replace_marked_items(*w, marker, row, col, d.records, forget_item_controls)) return nullptr;
        if (!window_still_open(w, serial)) return nullptr;
    }
    w->flags |= TW_ITEMS_REDRAW;
    draw_items(*w, true);
    if (!window_still_open(w, serial)) return nullptr;
    return done(*w, result_true());
}

Value* win_del(Value* const*) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    close_window(*w);
    if (TextWindow* now = current_window()) sync_live_fields(*now);
    return result_true();
}

Value* win_ptr(Value* const*) { return structure_of(current_window()); }

Value* win_attr(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    select_attribute(*w, args[0]);
    return done(*w, result_true());
}

Value* win_magic(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    set_magic(*w, !is_null(args[0]));
    return done(*w, result_true());
}

Value* win_flrco(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    select_justification(*w, args[0]);
    return done(*w, result_true());
}

Value* win_msg(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    std::string before = set_window_message(*w, args[0], true);
    return done(*w, result_text(before.c_str()));
}

// Win:Pause(n): n centiseconds, or until a key when n is 0; a key ends a pause of 0, or of 51
// cs and more, and is read as a name: that is the result (true when a key handler took it).
Value* win_pause(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    int n = std::max(int_of(args[0]), 0);
    draw_written(*w);
    bool marker = n == 0 || n > kLongestUnmarkedPause;
    if (marker) {
        w->host.paused = true;
        draw_message_line(w->host, true);
    }
    bool key = wait_timed(static_cast<uint32_t>(n));
    std::string name;
    KeyRead read = key ? read_key_as_name(&name) : KeyRead::None;
    // The window may have gone while the program waited (a flush moves windows out, an idle
    // method may close them).
    TextWindow* now = current_window();
    if (now == w && marker) {
        w->host.paused = false;
        draw_message_line(w->host, true);
        update_caret(w->host);
    }
    Value* result = read == KeyRead::Handled ? result_true()
                    : read == KeyRead::Name    ? result_text(name.c_str())
                                               : nullptr;
    if (now) sync_live_fields(*now);
    return result;
}

Value* win_dsp(Value* const*) {
    std::vector<TextWindow*>& stack = job_windows(active_job());
    if (stack.empty()) return nullptr;
    for (size_t i = 0; i < stack.size(); ++i) {
        TextWindow* w = stack[i];
        if (w->is_moved_out()) bring_in(*w);
        w->flags |= TW_ITEMS_REDRAW;
    }
    // The text a field edits may have been changed under it (Kelp:Move of a backup over it):
    // the line under the cursor is read again.
    if (TextWindow* w = current_window(); w && w->input) reload_field(*w);
    return result_true();
}

// ---- Move: -------------------------------------------------------------------------------------

// Rows and columns far outside a window all do what the first one outside does (scroll it
// whole, or stop at its edge): they are bounded before any arithmetic on them.
constexpr int kFarOutside = 1 << 20;
int bounded(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -kFarOutside, kFarOutside)); }

// A 1-based position as Move:To takes it: 0 keeps the present one, a negative one counts from
// the end (-1 the last).
int position(int given, int present, int extent) {
    if (given > 0) return bounded(static_cast<int64_t>(given) - 1);
    if (given == 0) return present;
    return bounded(static_cast<int64_t>(extent) + given);
}

Value* move_to(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    int row = position(int_of(args[0]), w->host.cursor_row, w->host.rows);
    int col = position(int_of(args[1]), w->host.cursor_col, w->host.width);
    if (w->input && w->input->editing) move_field_cursor(*w, row, col);
    else move_window_cursor(*w, row, col);
    return done(*w, result_true());
}

Value* move_by(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    int row = bounded(static_cast<int64_t>(w->host.cursor_row) + int_of(args[0]));
    int col = bounded(static_cast<int64_t>(w->host.cursor_col) + int_of(args[1]));
    if (w->input && w->input->editing) move_field_cursor(*w, row, col);
    else move_window_cursor(*w, row, col);
    return done(*w, result_true());
}

// ---- Char: -------------------------------------------------------------------------------------

Value* char_get(Value* const*) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    return done(*w, result_int(window_char_at_cursor(*w)));
}

Value* char_put(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    std::string t = text_copy(args[0]);
    char c = t.empty() ? ' ' : t[0];
    if (cursor_in_field(*w)) type_character(*w, c);
    else write_window_text(*w, &c, 1);
    return done(*w, result_true());
}

Value* char_ins(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    if (cursor_in_field(*w)) field_insert_chars(*w, bounded(int_of(args[0])));
    else insert_window_chars(*w, bounded(int_of(args[0])));
    return done(*w, result_true());
}

Value* char_del(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    if (cursor_in_field(*w)) field_delete_chars(*w, bounded(int_of(args[0])));
    else delete_window_chars(*w, bounded(int_of(args[0])));
    return done(*w, result_true());
}

Value* kelp_cls(Value* const*) { return current_window() ? result_true() : nullptr; }

}  // namespace

const BuiltinEntry kWindowBuiltins[] = {
    {"bold", "print", win_attr, 1},
    {"bold", "say", win_attr, 1},
    {"char", "del", char_del, 1},
    {"char", "get", char_get, 0},
    {"char", "ins", char_ins, 1},
    {"char", "put", char_put, 1},
    {"flrco", "print", win_flrco, 1},
    {"flrco", "say", win_flrco, 1},
    {"kelp", "cls", kelp_cls, 0},
    {"magic", "print", win_magic, 1},
    {"magic", "say", win_magic, 1},
    {"move", "by", move_by, 2},
    {"move", "to", move_to, 2},
    {"win", "add", win_add, kWinAddArgs},
    {"win", "attr", win_attr, 1},
    {"win", "chg", win_chg, 6},
    {"win", "del", win_del, 0},
    {"win", "dsp", win_dsp, 0},
    {"win", "flrco", win_flrco, 1},
    {"win", "magic", win_magic, 1},
    {"win", "msg", win_msg, 1},
    {"win", "pause", win_pause, 1},
    {"win", "ptr", win_ptr, 0},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
