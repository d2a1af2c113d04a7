/*
 * Runs a window's items as a loop: run_items draws them, step_key gets one key name from the
 * focused item, and handle_key moves the focus or calls press. A Loop record carries what the
 * steps share, such as the window's serial, the last key name and whether the run is over. Item
 * expressions, actions and window methods are program code that may close the window or replace
 * its items, so the window and the indexes are tested again after them. control_clicked comes from
 * the host window's side and only moves the focus and queues a key, which the loop then acts on.
 */
#include "ui/item_loop.h"

#include <algorithm>

#include "base/run_state.h"
#include "interp/text_eval.h"
#include "object/elements.h"
#include "object/value_access.h"
#include "ui/drawn_menu.h"
#include "ui/host_window.h"
#include "ui/input_field.h"
#include "ui/item_display.h"
#include "ui/key_names.h"
#include "ui/key_queue.h"
#include "ui/key_reading.h"
#include "ui/menus.h"
#include "ui/text_window.h"
#include "ui/window_output.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

constexpr size_t kActionKeyLimit = 24;
// What a step gives when a handler or the item itself took the key: nothing for the items.
constexpr const char* kTaken = "\x01";

bool takes_focus(char k) { return std::string("bcripalt").find(k) != std::string::npos && k != 0; }
bool is_field(char k) { return k == 'i' || k == 't'; }
bool is_list(char k) { return k == 'a' || k == 'l'; }
bool is_toggle(char k) { return k == 'c' || k == 'r'; }
bool uses_inpbefore(char k) { return k == 'i' || k == 't' || k == 'c' || k == 'r'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

struct Loop {
    TextWindow& w;
    // The window's serial when the run began; the window tests compare against it after program
    // code has run.
    uint32_t serial;
    // What run_items gives back: the last key name, or the text an action gave in its place.
    std::string last;
    // Set once and not cleared during a run; alive() is false from then on.
    bool done = false;
    bool field_after_ok = true;   // the after-methods the last edit ran
    int depth = 0;                // keys an action gave, handled in turn
};

int count(const TextWindow& w) { return static_cast<int>(w.items.items.size()); }
// The stored focus counts from 1 with 0 for none, so no focus comes out as -1 and callers must
// test the range before indexing.
int focused(const TextWindow& w) { return w.items.focused - 1; }

bool alive(const Loop& L) {
    const RunState& rs = run();
    return !L.done && window_still_current(&L.w, L.serial) && rs.running() && !rs.exit_requested();
}

void set_text_field(TextWindow& w, const char* name, const std::string& text) {
    if (is_null(&w.structure)) return;
    Value v{};
    stoklong_plain(text.c_str(), &v);
    set_element_value(&w.structure, name, &v);
}

// Asking has side effects: it runs the item's Before and Display and, for some kinds, the window's
// inpbefore method. The cheap test of the kind comes first so that lines and labels run nothing.
bool can_focus(TextWindow& w, int i) {
    uint32_t serial = w.serial;
    if (i < 0 || i >= count(w)) return false;
    const WindowItem& it = w.items.items[static_cast<size_t>(i)];
    char kind = it.kind;
    if (!takes_focus(kind)) return false;
    // Copied before the first evaluation, since an expression may replace the items and leave `it`
    // dangling.
    std::string before = it.texts[IT_BEFORE], display = it.texts[IT_DISPLAY];
    if (!item_expression_true(before, true) || !window_still_open(&w, serial)) return false;
    if (!item_expression_true(display, true) || !window_still_open(&w, serial)) return false;
    if (uses_inpbefore(kind) && !run_window_method(w, "inpbefore")) return false;
    return window_still_open(&w, serial) && i < count(w);
}

// The next item that can take the focus from `from` in direction dir, wrapping; -1 for none.
int find_focus(TextWindow& w, int from, int dir) {
    int n = count(w);
    for (int k = 1; k <= n; ++k) {
        // The second "+ n" keeps the index from going negative: with 3 items, from 0 going back
        // gives (-1 % 3 + 3) % 3 = 2. As k runs up to n, `from` itself is tried last.
        int i = ((from + dir * k) % n + n) % n;
        if (can_focus(w, i)) return i;
        // An expression changed the number of items, so the remaining indexes no longer mean what
        // they did; the search gives up.
        if (n != count(w)) return -1;
    }
    return -1;
}

// Moves the focus without asking either item: the old one's After is move_focus's part, the new
// one's Before and Display are find_focus's. Both items are marked so that each is redrawn in its
// new colours.
void set_focus(TextWindow& w, int i) {
    int old = focused(w);
    w.items.focused = i + 1;
    mark_item(w, old);
    mark_item(w, i);
    if (i < 0 || i >= count(w)) return;
    const WindowItem& it = w.items.items[static_cast<size_t>(i)];
    std::string field = it.texts[IT_FIELD], after = it.texts[IT_AFTER];
    set_text_field(w, "inpfield", field);
    set_text_field(w, "inpaft", after);
}

// The focused item's after-methods allow the focus to leave it.
bool may_leave(Loop& L) {
    int f = focused(L.w);
    if (f < 0 || f >= count(L.w)) return true;
    const WindowItem& it = L.w.items.items[static_cast<size_t>(f)];
    // Editing the field already ran its after-methods, so their remembered result is used instead
    // of running them again.
    if (is_field(it.kind)) return L.field_after_ok;
    std::string after = it.texts[IT_AFTER];
    return item_expression_true(after, true);
}

// Does nothing when the current item refuses to let go, so a caller that wants to press the target
// must compare focused() with it afterwards.
void move_focus(Loop& L, int target) {
    if (target < 0 || target == focused(L.w)) return;
    if (!may_leave(L) || !alive(L)) return;
    // Read again, because the After expression that may_leave ran can have changed the focus or
    // the items.
    int f = focused(L.w);
    if (f >= 0 && f < count(L.w) && is_field(L.w.items.items[static_cast<size_t>(f)].kind) && L.w.input)
        free_field(L.w);
    // The new item has not been edited yet; without this a refusal left from the old field would
    // hold the focus on it.
    L.field_after_ok = true;
    set_focus(L.w, target);
}

void step_focus(Loop& L, int dir) {
    int f = focused(L.w);
    // With no focus the start is chosen so that the first candidate is item 0 going forward (-1 +
    // 1) and the last item going back (0 - 1, wrapped).
    int target = find_focus(L.w, f < 0 ? (dir > 0 ? -1 : 0) : f, dir);
    if (target < 0) L.done = true;
    else move_focus(L, target);
}

// The first (or last) item that can take the focus.
void focus_end(Loop& L, bool first) {
    int n = count(L.w);
    // Uses the wrapping: forward from the last item tries item 0 first, back from item 0 tries the
    // last one first. Unlike step_focus, finding none does not end the run.
    int target = first ? find_focus(L.w, n - 1, 1) : find_focus(L.w, 0, -1);
    if (target >= 0) move_focus(L, target);
}

// Declared ahead because press and handle_key call each other.
bool handle_key(Loop& L, const std::string& name);

// Presses item i: its action runs; what that leads to is the run's.
void press(Loop& L, int i, bool double_click) {
    TextWindow& w = L.w;
    if (i < 0 || i >= count(w)) return;
    WindowItem& it = w.items.items[static_cast<size_t>(i)];
    char kind = it.kind;
    if (kind == 'b' && it.control && platform::has_host()) platform::host().set_control_state(it.control, false, true, true);
    // Whether it is checked now (its shown state may be waiting for a redraw).
    std::string action = it.texts[IT_ACTION], unaction = it.texts[IT_UNACTION], check = it.texts[IT_CHECK];
    // A missing Check counts as unchecked. A checked item without an Unaction runs nothing, as its
    // Action is replaced by the empty text.
    if (is_toggle(kind) && item_expression_true(check, false)) action = unaction;
    if (!window_still_current(&w, L.serial)) {
        L.done = true;
        return;
    }
    Value text{}, result{};
    // Without an action the result stays null, which for a button ends the run below.
    if (!action.empty()) {
        stoklong_plain(action.c_str(), &text);
        run_action_text(&text, &result);
    }
    // The action closed the window, made another one current or stopped the program: its text
    // becomes the last key, or esc_key when it gave none.
    if (!window_still_current(&w, L.serial) || !run().running()) {
        const char* t = text_of(&result);
        L.last = t && *t ? t : "esc_key";
        L.done = true;
        return;
    }
    // The button comes back to its released look (the item list may have changed meanwhile).
    if (kind == 'b' && i < count(w) && w.items.items[static_cast<size_t>(i)].control && platform::has_host())
        platform::host().set_control_state(w.items.items[static_cast<size_t>(i)].control, false, false, focused(w) == i);
    // Its answer is not used: the toggle has already happened.
    if (is_toggle(kind)) run_window_method(w, "inpaft");
    if (!window_still_current(&w, L.serial)) {
        L.done = true;
        return;
    }
    if (is_null(&result)) {
        if (kind == 'b' || (is_field(kind) && !double_click)) {
            L.done = true;
            return;
        }
    } else {
        std::string key = text_copy(&result);
        if (key.size() > kActionKeyLimit) key.resize(kActionKeyLimit);
        L.last = key;
        set_last_key_name(key);
        if (key == "esc_key") {
            L.done = true;
            return;
        }
        // Only one key given by an action is handled in turn. If an action gives enter_key, the
        // item is pressed a second time, but the key from that second press is only recorded, so
        // the two functions cannot call each other without end.
        if (L.depth < 1) {
            ++L.depth;
            handle_key(L, key);
            --L.depth;
        }
    }
    w.flags |= TW_ITEMS_REDRAW;
}

// The item under the window cell (1-based), or -1.
int item_at(const TextWindow& w, int row, int col) {
    for (int i = 0; i < count(w); ++i) {
        const WindowItem& it = w.items.items[static_cast<size_t>(i)];
        if (!takes_focus(it.kind)) continue;
        // An item with no size still takes one cell. The ranges leave out their end: row 5 with 2
        // rows covers rows 5 and 6.
        int rows = std::max(it.rows, 1), width = std::max(it.width, 1);
        if (row >= it.row && row < it.row + rows && col >= it.col && col < it.col + width) return i;
    }
    return -1;
}

int item_with_hotkey(const TextWindow& w, char letter) {
    for (int i = 0; i < count(w); ++i) {
        const WindowItem& it = w.items.items[static_cast<size_t>(i)];
        if (it.hotkey && lower(it.hotkey) == lower(letter) && takes_focus(it.kind)) return i;
    }
    return -1;
}

// The letter of alt_<letter>_key, or of <letter>_key when the focus is not in a field or list.
char hotkey_letter(const TextWindow& w, const std::string& name) {
    // "alt_x_key" has 9 characters with the letter at index 4; longer names such as "alt_f10_key"
    // are not hotkeys.
    if (name.size() == 9 && name.compare(0, 4, "alt_") == 0 && name.compare(5, 4, "_key") == 0) return name[4];
    if (is_character_key_name(name)) {
        int f = focused(w);
        char kind = f >= 0 && f < count(w) ? w.items.items[static_cast<size_t>(f)].kind : 0;
        // Fields and lists want plain characters for themselves, so there only the alt form
        // reaches a hotkey.
        if (!is_field(kind) && !is_list(kind)) return name[0];
    }
    return 0;
}

bool handle_key(Loop& L, const std::string& name) {
    TextWindow& w = L.w;
    int f = focused(w);
    char kind = f >= 0 && f < count(w) ? w.items.items[static_cast<size_t>(f)].kind : 0;
    int hot = -1;
    // Hotkeys are tried before the fixed keys, so an item with hotkey X gets alt_x_key before it
    // can close the dialog.
    if (char letter = hotkey_letter(w, name)) hot = item_with_hotkey(w, letter);
    if (hot >= 0) {
        int i = hot;
        move_focus(L, i);
        // The focused item's After kept the focus, so the hotkey's item must not be pressed.
        if (focused(w) != i) return true;
        char k = w.items.items[static_cast<size_t>(i)].kind;
        if (k == 'b' || k == 'p' || is_toggle(k)) press(L, i, false);
        return true;
    }
    // Alt-X that no hotkey took closes the dialog as its close box would.
    if (name == "alt_x_key") {
        L.done = true;
        return true;
    }
    if (name == "enter_key") {
        bool has_action = f >= 0 && f < count(w) && !w.items.items[static_cast<size_t>(f)].texts[IT_ACTION].empty();
        // A button is pressed even without an action; its null result then ends the run.
        if (has_action || kind == 'b') {
            press(L, f, false);
        } else if (w.items.default_button > 0) {
            int d = w.items.default_button - 1;
            // The focus moves to the default button first so that the current item's After is
            // asked; if it refuses, the button is not pressed.
            move_focus(L, d);
            if (focused(w) == d) press(L, d, false);
        } else {
            L.done = true;
        }
        return true;
    }
    if (name == "windows_command_key") {
        press(L, f, false);
        return true;
    }
    if (name == "space_bar" && is_toggle(kind)) {
        press(L, f, false);
        return true;
    }
    if (name == "left_mouse_dclick") {
        press(L, f, true);
        return true;
    }
    if (name == "left_mouse_button") {
        int i = item_at(w, w.mouse_row, w.mouse_col);
        if (i < 0) return false;
        move_focus(L, i);
        if (focused(w) != i) return true;
        WindowItem& it = w.items.items[static_cast<size_t>(i)];
        // Turns the clicked row into an entry, counting those scrolled off above: with the list at
        // row 5 and first_shown 3, a click on row 7 gives 7 - 5 + 3 = 5.
        if (is_list(it.kind) && it.list) set_choice(*it.list, w.mouse_row - it.row + it.list->first_shown, 1);
        // In a field the cursor goes to the cell clicked (the field's next editing starts there).
        if (is_field(it.kind) && !it.texts[IT_FIELD].empty()) {
            // The field's own rectangle is tested, as the item also covers its label; a click on
            // the label leaves the cursor alone.
            FieldRequest r = item_field_request(it);
            if (w.mouse_row >= r.row && w.mouse_row < r.row + r.rows && w.mouse_col >= r.col &&
                w.mouse_col < r.col + r.width) {
                // An open field is freed first, so that step_key opens it anew at the clicked
                // cell. Mouse cells count from 1, the cursor's from 0.
                if (w.input) free_field(w);
                move_window_cursor(w, w.mouse_row - 1, w.mouse_col - 1);
            }
        }
        if (it.kind == 'b' || it.kind == 'p' || is_toggle(it.kind)) press(L, i, false);
        w.flags |= TW_ITEMS_REDRAW;
        return true;
    }
    if (name == "down_arrow_key" || name == "ctrl_x_key" || name == "tab_key" || name == "right_arrow_key") {
        step_focus(L, 1);
        return true;
    }
    if (name == "up_arrow_key" || name == "ctrl_e_key" || name == "back_tab_key" || name == "left_arrow_key") {
        step_focus(L, -1);
        return true;
    }
    if (name == "home_key" || name == "page_up_key") {
        focus_end(L, true);
        return true;
    }
    if (name == "end_key" || name == "page_down_key") {
        focus_end(L, false);
        return true;
    }
    if (name == "esc_key") {
        L.done = true;
        return true;
    }
    return false;
}

// One step with the focused item: its field edited, its list run, or a key read.
std::string step_key(Loop& L) {
    // Gives a key name for handle_key, kTaken when there is nothing left to handle, or an empty
    // string to end the run. The caller has checked that the focus is in range.
    TextWindow& w = L.w;
    int f = focused(w);
    WindowItem& it = w.items.items[static_cast<size_t>(f)];
    if (is_field(it.kind) && !it.texts[IT_FIELD].empty()) {
        FieldRequest r = item_field_request(it);
        // The request only points to this value, so it must outlive the use of `r`.
        Value path{};
        stoklong_plain(it.texts[IT_FIELD].c_str(), &path);
        r.field = &path;
        if (!open_field(w, r, true)) return "";
        std::string key = edit_field(w);
        // Kept now because may_leave needs it after the field is freed; the window is tested
        // first, as editing may have closed it.
        if (window_still_open(&w, L.serial) && w.input) L.field_after_ok = w.input->after_ok;
        return key;
    }
    if (is_list(it.kind) && it.list && !it.list->entries.empty()) {
        // Holding a share keeps the menu alive while it runs, even if program code replaces the
        // items.
        std::shared_ptr<MenuRecord> list = it.list;
        std::string choice = it.record.text("choice");
        MenuRun r = run_menu_level(w, *list, true);
        switch (r.outcome) {
        case MenuOutcome::Chosen:
            if (!choice.empty()) {
                // The choice counts from 1: for a choice text of "n" and the third line (index 2)
                // this runs "n = 3". It comes before the press so that the Action sees the new
                // value.
                std::string assign = choice + " = " + std::to_string(r.index + 1);
                Value ignored{};
                eval_string_as_line(assign.c_str(), &ignored);
            }
            if (!window_still_current(&w, L.serial)) return "";
            press(L, f, false);
            return L.done ? L.last : std::string(kTaken);
        case MenuOutcome::Left: return "esc_key";
        case MenuOutcome::Key: return r.key;
        case MenuOutcome::Ended: return "";
        }
    }
    // Also reached by a field without a Field text and a list without entries, which have nothing
    // of their own to run.
    show_caret(false);
    std::string name;
    KeyRead how = read_key_as_name(&name);
    if (how == KeyRead::Handled) {
        w.flags |= TW_ITEMS_REDRAW;
        return kTaken;
    }
    return how == KeyRead::Name ? name : std::string();
}

}  // namespace

// Looks only at the kinds and runs no expressions, so run_items may still find no item to focus.
bool has_focusable_items(TextWindow& w) {
    for (const WindowItem& it : w.items.items)
        if (takes_focus(it.kind)) return true;
    return false;
}

std::string run_items(TextWindow& w) {
    if (w.drawn_menu) return run_window_menu(w);
    Loop L{w, w.serial, std::string()};
    draw_items(w, true);
    if (!alive(L)) return "";
    // Starting from the last item, the wrapping search tries item 0 first.
    int first = find_focus(w, count(w) - 1, 1);
    if (first < 0) return "";
    set_focus(w, first);
    while (alive(L)) {
        bool all = (w.flags & TW_ITEMS_REDRAW) != 0;
        // Before all items are drawn again the window's display method runs; false closes it.
        if (all && !run_window_method(w, "display")) {
            if (window_still_open(&w, L.serial)) close_window(w);
            break;
        }
        if (!alive(L)) break;
        draw_items(w, all);
        // Drawing runs Display and Check expressions, so the window and the focus are tested again
        // before the item is indexed.
        if (!alive(L) || focused(w) < 0 || focused(w) >= count(w)) break;
        // A control clicked while a field was edited took the focus from it.
        if (w.input && !is_field(w.items.items[static_cast<size_t>(focused(w))].kind)) free_field(w);
        std::string key = step_key(L);
        if (!alive(L)) break;
        if (key.empty()) break;
        if (key == kTaken) continue;
        // Set before handling, since press may replace it with the action's text.
        L.last = key;
        handle_key(L, key);
    }
    if (window_still_open(&w, L.serial) && w.input) free_field(w);
    if (window_still_open(&w, L.serial)) {
        int f = focused(w);
        // Cleared before the last drawing so that the item is shown without its focus colours.
        w.items.focused = 0;
        mark_item(w, f);
        draw_items(w, false);
    }
    return L.last;
}

void control_clicked(uint32_t window, uint32_t id) {
    TextWindow* w = current_window();
    if (!w || w->host.handle != window) return;
    for (int i = 0; i < count(*w); ++i) {
        const WindowItem& it = w->items.items[static_cast<size_t>(i)];
        if (static_cast<uint32_t>(it.id) != id || !it.control) continue;
        // The old item's After is not asked here; a field still open is freed by run_items on its
        // next turn.
        if (focused(*w) != i) set_focus(*w, i);
        // windows_command_key presses the item that has the focus now: a button is pressed, a
        // check box or radio button toggled. (space_bar would be typed by a field still being
        // edited when the click came.)
        queue_key_front(kControlUsedCode);
        return;
    }
}

}  // namespace kelp
