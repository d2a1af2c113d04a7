#include "ui/key_reading.h"

#include "base/run_state.h"
#include "interp/events.h"
#include "interp/tracing.h"
#include "object/value_access.h"
#include "ui/key_names.h"
#include "ui/text_window.h"
#include "ui/waits.h"
#include "ui/window_items.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

// A handler's name for a key is cut only past any length a key name has.
constexpr size_t kReplacementLimit = 80;

struct MouseCell {
    bool known = false;
    int row = 0, col = 0;      // as the pointer was (1-based, outside counted on)
};

MouseCell cell_of(const QueuedKey& key) {
    MouseCell c;
    if (key.has_cell) {
        c.known = true;
        c.row = key.row;
        c.col = key.col;
        return c;
    }
    // A mouse code queued without its cell (Kbd:Put): where the pointer is now.
    TextWindow* w = current_window();
    if (!w || !w->host.handle || !platform::has_host()) return c;
    constexpr int kUnknown = -32768;
    int row = kUnknown, col = kUnknown;
    platform::host().pointer_cell(w->host.handle, &row, &col);
    if (row != kUnknown && col != kUnknown) {
        c.known = true;
        c.row = row;
        c.col = col;
    }
    return c;
}

// Above the first row near the left corner (where the caption starts): the press reads as esc.
bool above_left_corner(const MouseCell& c) { return c.known && c.row == 0 && c.col >= 0 && c.col <= 3; }

std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

bool is_true(const Value& v) {
    const char* t = text_of(&v);
    return t && t[0] == '1' && t[1] == 0;
}

}  // namespace

std::string queued_key_name(const QueuedKey& key) {
    if (is_mouse_code(key.code) && above_left_corner(cell_of(key))) return "esc_key";
    return key_name(key.code);
}

std::string name_taken_key(const QueuedKey& key) {
    std::string name = key_name(key.code);
    if (is_mouse_code(key.code)) {
        MouseCell c = cell_of(key);
        if (TextWindow* w = current_window()) {
            int rows = w->host.menu_rows + w->host.rows, width = w->host.width;
            bool inside = c.known && c.row >= 1 && c.row <= rows && c.col >= 1 && c.col <= width;
            set_mouse_cell(*w, inside ? c.row : 0, inside ? c.col : 0);
        }
        if (above_left_corner(c)) name = "esc_key";
    }
    set_last_key_name(name);
    return name;
}

KeyRead read_key_as_name(std::string* name) {
    name->clear();
    uint16_t code = wait_for_key();
    if (!code) return KeyRead::None;
    RunState& rs = run();
    if (code == kCtrlBreakCode && active_job() == 0 && rs.running() && trace_hooks().start_debugger) {
        trace_hooks().start_debugger();
        return KeyRead::None;
    }
    *name = name_taken_key(last_taken_key());
    if (TextWindow* w = current_window(); w && !w->menus.empty() && offer_key_to_menus(*w, *name)) return KeyRead::Handled;
    Value offered{}, result{};
    stoklong_plain(name->c_str(), &offered);
    raise_event(&offered, "key", &result);
    if (!is_null(&result)) {
        if (is_true(result)) return KeyRead::Handled;
        std::string replaced = text_copy(&result);
        if (replaced.size() > kReplacementLimit) replaced.resize(kReplacementLimit);
        *name = is_character_key_name(replaced) ? replaced : lowered(replaced);
    }
    // The window items' hotkeys see the name here, once the items run.
    return KeyRead::Name;
}

}  // namespace kelp
