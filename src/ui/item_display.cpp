/*
 * Turns a window's items into character cells and host controls. draw_items is the usual way in:
 * it evaluates the items' display and check expressions, reduces them to a state kept in shown,
 * and passes items whose state changed to draw_item, which chooses the drawing by kind. Buttons,
 * check boxes and radio buttons get a host control that is created once and then only updated,
 * lists are rebuilt as a drawn menu, and fields are opened briefly as input fields and freed
 * again. Since the expressions run program code that may close the window or change its items, the
 * window's serial and the item index are tested again before an item is drawn.
 */
#include "ui/item_display.h"

#include <algorithm>
#include <memory>

#include "base/config.h"
#include "interp/text_eval.h"
#include "object/array.h"
#include "object/image.h"
#include "object/value_access.h"
#include "ui/drawn_menu.h"
#include "ui/host_window.h"
#include "ui/input_field.h"
#include "ui/menus.h"
#include "ui/text_window.h"
#include "ui/window_output.h"
#include "ui/window_settings.h"

namespace kelp {

namespace {

constexpr size_t kEntryLabelLimit = 80;
constexpr int kMostListRows = 10;
// Bounds the loop over a "next" expression, which would otherwise run on for as long as the
// expression gives a value.
constexpr size_t kMostMethodLines = 4095;
// Single-line box characters: top-left, top, top-right, side, bottom-left, bottom-right.
constexpr char kTopLeft = static_cast<char>(218), kLine = static_cast<char>(196), kTopRight = static_cast<char>(191),
               kSide = static_cast<char>(179), kBottomLeft = static_cast<char>(192),
               kBottomRight = static_cast<char>(217);

platform::Platform& host() { return platform::host(); }


// The stored focus is 1-based; 0 becomes -1, which equals no item index, so nothing is drawn as
// focused.
int focused_index(const TextWindow& w) { return w.items.focused - 1; }

// Writes a label at (row, col) 0-based: before, hotkey, after, then spaces to `width`.
void draw_label(TextWindow& w, const WindowItem& it, int row, int col, int width, bool focused) {
    int type = w.host.type;
    uint8_t label = type_colour(type, focused ? CLR_BOLD : CLR_NORMAL);
    uint8_t hot = type_colour(type, focused ? CLR_HIGH : CLR_LOW);
    const std::string& before = it.texts[IT_LABEL_BEFORE];
    const std::string& after = it.texts[IT_LABEL_AFTER];
    put_window_cells(w, row, col, before, label);
    int c = col + static_cast<int>(before.size());
    if (it.hotkey) put_window_cells(w, row, c++, std::string(1, it.hotkey), hot);
    put_window_cells(w, row, c, after, label);
    c += static_cast<int>(after.size());
    // Pads only a label shorter than the width: with width 12 and 3 + 1 + 4 characters written, 4
    // spaces follow. A longer label is not cut, and width 0 adds nothing.
    if (width > c - col) put_window_cells(w, row, c, std::string(static_cast<size_t>(width - (c - col)), ' '), label);
}

void draw_frame(TextWindow& w, const WindowItem& it) {
    uint8_t attr = type_colour(w.host.type, CLR_MEDIUM);
    // At least 2 by 2, so that the corners fit and width - 2 cannot go negative before it is
    // converted to size_t.
    int top = it.row - 1, left = it.col - 1, width = std::max(it.width, 2), rows = std::max(it.rows, 2);
    std::string inner(static_cast<size_t>(width - 2), kLine);
    put_window_cells(w, top, left, kTopLeft + inner + kTopRight, attr);
    for (int r = 1; r < rows - 1; ++r) {
        put_window_cells(w, top + r, left, std::string(1, kSide), attr);
        put_window_cells(w, top + r, left + width - 1, std::string(1, kSide), attr);
    }
    put_window_cells(w, top + rows - 1, left, kBottomLeft + inner + kBottomRight, attr);
}

// Joins the three label parts into one text with "&" in front of the hotkey: "Sa", 'v' and "e"
// give "Sa&ve".
std::string control_label(const WindowItem& it) {
    std::string s = it.texts[IT_LABEL_BEFORE];
    if (it.hotkey) s += std::string("&") + it.hotkey;
    return s + it.texts[IT_LABEL_AFTER];
}

void draw_control(TextWindow& w, WindowItem& it, int index, bool checked, bool focused) {
    if (!platform::has_host() || !w.host.handle) return;
    // The control is made at the first draw and kept. A later change of label, position or default
    // button does not reach it until forget_item_controls has dropped it.
    if (!it.control) {
        platform::ControlDesc d;
        d.id = static_cast<uint32_t>(it.id);
        d.attr = type_colour(w.host.type, CLR_NORMAL);
        if (it.kind == 'b') {
            // default_button is 1-based, the index 0-based.
            d.kind = index + 1 == w.items.default_button ? platform::ControlKind::DefaultPushButton
                                                         : platform::ControlKind::PushButton;
            d.label = control_label(it);
            bool tall = it.rows >= 3;
            // A button of three or more rows puts its control on the middle one: row 5 with 3 rows
            // gives 4 + 1 = 5, 0-based.
            d.row = it.row - 1 + (tall ? it.rows / 2 : 0);
            d.col = it.col - 1;
            d.width = std::max(it.width, 1);
        } else {
            d.kind = it.kind == 'c' ? platform::ControlKind::CheckBox : platform::ControlKind::RadioButton;
            d.row = it.row - 1;
            d.col = it.col - 1;
            // These three cells are the ones draw_item leaves free before the label.
            d.width = 3;
        }
        d.checked = checked;
        it.control = host().create_control(w.host.handle, d);
    }
    if (it.control) host().set_control_state(it.control, checked, false, focused);
}

}  // namespace

// The "show" expression sees the value as "element", and its result is the label; without one the
// value itself is printed. Both are held to the same limit.
std::string item_list_label(const WindowItem& it, const Value& v) {
    std::string show = it.record.text("show");
    if (show.empty()) return printed_text(&v, kEntryLabelLimit);
    Value shown{};
    eval_string_with_variable(show.c_str(), "element", &v, &shown);
    return printed_text(&shown, kEntryLabelLimit);
}

std::vector<Value> item_list_values(const WindowItem& it) {
    std::vector<Value> values;
    if (it.kind == 'l') {
        std::string next = it.record.text("next");
        if (next.empty()) return values;
        Value previous{};
        while (values.size() < kMostMethodLines) {
            Value v{};
            eval_string_with_variable(next.c_str(), "element", &previous, &v);
            if (is_null(&v)) break;
            values.push_back(v);
            // The value just got becomes "element" for the next call, so the expression steps from
            // one to the next; the first call gets an empty value.
            copy_value(&previous, &v);
        }
        return values;
    }
    Value array{};
    if (!it.texts[IT_FIELD].empty()) eval_string_as_line(it.texts[IT_FIELD].c_str(), &array);
    // Looks the array up afresh at each call, giving null when the value no longer leads to an
    // array image, which ends the loop below.
    auto image = [&]() -> Image* {
        Value* r = resolve(&array);
        if (!r || r->type() != T_ARRAY || !(r->tf() & F_HEAD) || r->datum() == 0) return nullptr;
        Image* im = image_of(r);
        return is_array_image(im) ? im : nullptr;
    };
    int32_t length = image() ? array_length(image()) : 0;
    for (int32_t i = 1; i <= length; ++i) {
        Image* now = image();
        if (!now) break;
        Value v{};
        // An absent element still adds an empty value, so that entry positions stay equal to array
        // indexes.
        if (Element* el = array_element_if_present(now, i)) copy_value(&v, &el->value);
        values.push_back(v);
    }
    return values;
}

namespace {

// The list menu of an array or list item made again from its values.
void refresh_list(TextWindow& w, WindowItem& it) {
    // The "choice" expression is read only when the record is first made; later redraws keep the
    // choice the record holds.
    if (!it.list) {
        it.list = std::make_shared<MenuRecord>();
        it.list->array_list = true;
        Value choice{};
        if (it.record.has("choice")) eval_string_as_line(it.record.text("choice").c_str(), &choice);
        // The program counts choices from 1, the record from 0; a result of 0 also selects the
        // first entry.
        it.list->choice = std::max(int_of(&choice) - 1, 0);
    }
    MenuRecord& m = *it.list;
    m.entries.clear();
    for (const Value& value : item_list_values(it)) {
        MenuEntry e;
        copy_value(&e.value, &value);
        std::string label = item_list_label(it, e.value);
        // An empty label becomes one space, so each entry is at least one cell long.
        e.before = label.empty() ? std::string(" ") : label;
        e.label_length = static_cast<int>(e.before.size());
        m.entries.push_back(std::move(e));
    }
    lay_out_drawn_menu(m);
    m.top = it.row - 1;
    m.left = it.col - 1;
    m.width = std::max(it.width, 1);
    m.rows = std::min(std::max(it.rows, 1), std::max(kMostListRows, it.rows));
    // A list that shrank pulls the choice back to its last entry: choice 5 with 3 entries becomes
    // 2, and with none 0.
    if (m.choice >= static_cast<int>(m.entries.size())) m.choice = std::max(static_cast<int>(m.entries.size()) - 1, 0);
    // The rows the menu does not fill are cleared.
    uint8_t normal = normal_attribute(w);
    for (int r = static_cast<int>(m.entries.size()); r < it.rows; ++r)
        put_window_cells(w, m.top + r, m.left, std::string(static_cast<size_t>(m.width), ' '), normal);
    if (!m.entries.empty()) {
        set_choice(m, m.choice, 1);
        draw_menu(w, m);
    }
}

// An item's field as Line:Out shows it; one without a Field is blank (it edits nothing).
void show_field(TextWindow& w, const WindowItem& it) {
    FieldRequest r = item_field_request(it);
    if (it.texts[IT_FIELD].empty()) {
        put_window_cells(w, r.row - 1, r.col - 1, std::string(static_cast<size_t>(r.width), ' '),
                         type_colour(w.host.type, CLR_HIGH));
        return;
    }
    Value path{};
    stoklong_plain(it.texts[IT_FIELD].c_str(), &path);
    r.field = &path;
    uint32_t serial = w.serial;
    // open_field would keep a field that has the same rectangle, so the present one is committed
    // and freed first and the item's is opened anew.
    if (w.input) free_field(w);
    // Showing a field moves the cursor into it: the cursor stays where it was.
    int row = w.host.cursor_row, col = w.host.cursor_col;
    if (!open_field(w, r, false)) return;
    if (!window_still_open(&w, serial)) return;
    // The field was needed only for drawing; its cells stay on the window after it is freed.
    if (w.input) free_field(w);
    w.host.cursor_row = row;
    w.host.cursor_col = col;
}

void draw_item(TextWindow& w, int index, int state) {
    WindowItem& it = w.items.items[static_cast<size_t>(index)];
    bool focused = index == focused_index(w);
    int row = it.row - 1, col = it.col - 1;
    switch (it.kind) {
    case 'b': draw_control(w, it, index, false, focused); break;
    case 'c':
    case 'r':
        draw_control(w, it, index, state == 2, focused);
        // The label starts after the control's three cells and is padded over the rest of the
        // item's width.
        draw_label(w, it, row, col + 3, std::max(it.width - 3, 0), focused);
        break;
    case 'i':
        // One cell more than the label, which blanks the gap item_field_request leaves before the
        // field.
        if (it.label_length > 0) draw_label(w, it, row, col, it.label_length + 1, focused);
        show_field(w, it);
        break;
    case 't': show_field(w, it); break;
    case 'a':
    case 'l': refresh_list(w, it); break;
    case 's':
    case 'p': draw_label(w, it, row, col, it.width, focused); break;
    case 'g':
        draw_frame(w, it);
        // Drawn after the frame, so the label overwrites part of its top line; width 0 keeps
        // padding from erasing the rest.
        draw_label(w, it, row, col + 2, 0, false);
        break;
    case 'h':
        // The line runs to the window's right edge whatever the item's width; a column beyond the
        // edge gives no cells.
        put_window_cells(w, row, col, std::string(static_cast<size_t>(std::max(w.host.width - col, 0)), kLine),
                         type_colour(w.host.type, CLR_MEDIUM));
        if (it.label_length > 0) draw_label(w, it, row, col + 2, 0, false);
        break;
    case 'v':
        for (int r = 0; r < std::max(it.rows, 1); ++r)
            put_window_cells(w, row + r, col, std::string(1, kSide), type_colour(w.host.type, CLR_MEDIUM));
        break;
    default: break;
    }
}

}  // namespace

// Only a null result counts as false. The absent argument answers for a missing expression: an
// item without a display text is shown, one without a check text is unchecked.
bool item_expression_true(const std::string& text, bool absent) {
    if (text.empty()) return absent;
    Value v{};
    eval_string_as_line(text.c_str(), &v);
    return !is_null(&v);
}

FieldRequest item_field_request(const WindowItem& it) {
    FieldRequest r;
    r.row = it.row;
    // Held to 1 because 0 rows in a request would mean down to the window's edge; the widths below
    // are held likewise.
    r.rows = std::max(it.rows, 1);
    if (it.kind == 'i' && it.label_length > 0) {
        // Label, one blank cell, then the field in what is left: column 5, width 20 and a label of
        // 6 give column 12 and width 13, both ending at column 24.
        r.col = it.col + it.label_length + 1;
        r.width = std::max(it.width - it.label_length - 1, 1);
    } else {
        r.col = it.col;
        r.width = std::max(it.width, 1);
    }
    r.mask = it.texts[IT_MASK];
    r.format = it.texts[IT_FORMAT];
    r.flags = it.texts[IT_FLAGS].substr(0, 4);
    r.type = it.field_type;
    return r;
}

// Zero matches neither drawn state, so the next draw_items draws the item even when all is false.
// An index outside the list is ignored.
void mark_item(TextWindow& w, int i) {
    if (i >= 0 && i < static_cast<int>(w.items.items.size())) w.items.items[static_cast<size_t>(i)].shown = 0;
}

void draw_items(TextWindow& w, bool all) {
    if (w.is_moved_out() && !bring_in(w)) return;
    uint32_t serial = w.serial;
    // Items appended while expressions run wait for a later call, and the second test in the loop
    // stops at a list that became shorter.
    size_t count = w.items.items.size();
    // Lists last: they may run the program's Show expressions over many elements.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < count && i < w.items.items.size(); ++i) {
            if (!window_still_open(&w, serial)) return;
            WindowItem& it = w.items.items[i];
            bool list = it.kind == 'a' || it.kind == 'l';
            if (list != (pass == 1)) continue;
            // Copied before evaluation, since the first expression may change the item that holds
            // the second one's text.
            std::string display = it.texts[IT_DISPLAY], check = it.texts[IT_CHECK];
            if (!item_expression_true(display, true)) {
                if (it.control && platform::has_host()) host().destroy_control(it.control);
                it.control = 0;
                it.shown = 0;
                continue;
            }
            if (!window_still_open(&w, serial) || i >= w.items.items.size()) return;
            // 1 is shown, 2 shown and checked. A list stays at 1 when its values change, so it
            // needs mark_item or all to be drawn again.
            int state = 1 + (item_expression_true(check, false) ? 1 : 0);
            if (!window_still_open(&w, serial) || i >= w.items.items.size()) return;
            if (!all && w.items.items[i].shown == state) continue;
            w.items.items[i].shown = state;
            draw_item(w, static_cast<int>(i), state);
        }
    if (window_still_open(&w, serial)) {
        // Reached only when the loop ran to its end; an early return leaves the redraw flag as it
        // was.
        w.flags &= static_cast<uint16_t>(~TW_ITEMS_REDRAW);
        draw_written(w);
    }
}

// Drops the controls of items from up to but not including to, stopping at the list's end. With
// the handle at 0, the next draw_control creates a new one from the item's current data; shown is
// untouched, so this alone causes no redraw.
void forget_item_controls(TextWindow& w, size_t from, size_t to) {
    for (size_t i = from; i < to && i < w.items.items.size(); ++i) {
        WindowItem& it = w.items.items[i];
        if (it.control && platform::has_host()) host().destroy_control(it.control);
        it.control = 0;
    }
}

}  // namespace kelp
