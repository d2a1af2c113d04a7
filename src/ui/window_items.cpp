/*
 * Turns the records of a parsed definition into a window's menus, items and settings, and works
 * out each item's place and size. apply_definition sends a record on by its keyword; create_item
 * lays an item out from state the items share in the window's ItemList (next row and column, inner
 * size of a group just made), so records must come in text order. Evaluating a label or an array
 * can close the window, which is why the serial is saved beforehand and tested with
 * window_still_open. replace_marked_items feeds new records through create_item again, and
 * offer_key_to_menus searches the menu records kept here.
 */
#include "ui/window_items.h"

#include <algorithm>
#include <cstdlib>

#include "base/errors.h"
#include "base/run_state.h"
#include "interp/text_eval.h"
#include "object/elements.h"
#include "object/value_access.h"
#include "ui/item_display.h"
#include "ui/magic_text.h"
#include "ui/text_window.h"
#include "ui/window_settings.h"

namespace kelp {

namespace {

// Applied to the formatted label before it is split, so the '&' counts towards it.
constexpr size_t kLabelLimit = 50;
constexpr size_t kTypeNameLimit = 20;
constexpr int kInputWidth = 30;
// Least width of a text, list or array that takes its width from a group; a Wid: of its own may be
// smaller.
constexpr int kLeastListWidth = 10;
// Caps only the height worked out from the array's length; a larger Len: stands.
constexpr int kMostArrayRows = 10;
constexpr uint8_t kHorizontalLine = 196;

// The item texts that come from elements of these names.
struct TextName {
    ItemText text;
    const char* name;
};
// create_item walks this table to fill WindowItem::texts; an element that was not given leaves "".
// The two label parts are not here because they come from split_label.
constexpr TextName kTextNames[] = {
    {IT_ACTION, "action"}, {IT_CHECK, "check"},   {IT_BEFORE, "before"},  {IT_AFTER, "after"},
    {IT_FIELD, "field"},   {IT_UNACTION, "unaction"}, {IT_FORMAT, "format"}, {IT_MASK, "mask"},
    {IT_DISPLAY, "display"}, {IT_FLAGS, "flags"},
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Folds only A-Z; all other bytes must match exactly.
bool equal_nocase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The label length of a record's value as an item shows it.
int shown_label_length(const ParseRecord& r) {
    std::string before, after;
    char hotkey = 0;
    split_label(print_text(std::string_view(r.value), kLabelLimit), &before, &hotkey, &after);
    return static_cast<int>(before.size() + after.size()) + (hotkey ? 1 : 0);
}

std::string shown_label(const ParseRecord& r) {
    std::string before, after;
    char hotkey = 0;
    split_label(print_text(std::string_view(r.value), kLabelLimit), &before, &hotkey, &after);
    return hotkey ? before + hotkey + after : before + after;
}

// An input's width: its field (Wid:, or 30) after its prompt and a space.
int input_width(const ParseRecord& r, int label_length) {
    // Wid: covers the field alone. With Wid:24 and the prompt "File&name:  " (11 characters
    // without the '&') the item is 24 + 11 + 1 = 36 wide.
    int field = r.number("wid") > 0 ? r.number("wid") : kInputWidth;
    return label_length > 0 ? field + label_length + 1 : field;
}

// Only an empty text or a number equal to zero is false. A word such as no, or a quoted "0", is
// true.
bool truth(const ParseRecord& r) {
    if (r.kind == DefValueKind::Flag) return true;
    if (r.value.empty()) return false;
    if (r.kind == DefValueKind::Number) return std::atof(r.value.c_str()) != 0;
    return true;
}

Value setting_value(const ParseRecord& r) {
    Value v{};
    // A number without a point is held to the range of definition_number, so 40000 is stored as
    // 32767; one with a point goes on as it was written.
    if (r.kind == DefValueKind::Number && r.value.find('.') == std::string::npos) itok(&v, definition_number(r.value));
    else stoklong_plain(r.value.c_str(), &v);
    return v;
}

// A window setting: stored in the structure under its name; those with built-ins set the window.
void apply_setting(TextWindow& w, const ParseRecord& r) {
    Value v = setting_value(r);
    const std::string& k = r.keyword;
    if (k == "magic") {
        set_magic(w, truth(r));
    } else if (k == "attr") {
        select_attribute(w, &v);
    } else if (k == "flrco") {
        select_justification(w, &v);
    } else if (k == "msg") {
        set_window_message(w, &v, true);
    } else if (k == "type") {
        w.type_name = r.value.substr(0, kTypeNameLimit);
        if (w.type_name.empty()) w.type_name = "text";
    }
    // The live fields (magic, attr, flrco, msg) are given to the structure with the window's
    // other fields; the rest are the structure's own.
    if (is_null(&w.structure) || k == "magic" || k == "attr" || k == "flrco" || k == "msg") return;
    set_element_value(&w.structure, k.c_str(), &v);
}

// Goes through every depth and raises the error for each wrong keyword; it changes nothing in the
// records.
void check_submenu(const std::vector<ParseRecord>& entries) {
    for (const ParseRecord& e : entries) {
        if (!is_menu_keyword(e.keyword) && e.keyword != "hline") raise_error(730, e.keyword.c_str());
        check_submenu(e.submenu);
    }
}

// Searches depth first: an entry, then its submenu, then the next entry, and the first match wins.
// The result points into the given records and is good only while they stay in place.
const ParseRecord* menu_entry_with_hotkey(const std::vector<ParseRecord>& entries, const std::string& name) {
    for (const ParseRecord& e : entries) {
        if (e.has("hotkey") && equal_nocase(e.text("hotkey"), name)) return &e;
        if (const ParseRecord* sub = menu_entry_with_hotkey(e.submenu, name)) return sub;
    }
    return nullptr;
}

}  // namespace

void split_label(const std::string& label, std::string* before, char* hotkey, std::string* after) {
    size_t amp = label.find('&');
    // Only the first '&' counts. "&Ok" gives "", 'O' and "k"; "Save&" has nothing after the '&',
    // so it gives "Save" and no hotkey.
    if (amp == std::string::npos || amp + 1 >= label.size()) {
        *before = amp == std::string::npos ? label : label.substr(0, amp);
        *hotkey = 0;
        after->clear();
        return;
    }
    *before = label.substr(0, amp);
    *hotkey = label[amp + 1];
    *after = label.substr(amp + 2);
}

void apply_definition(TextWindow& w, const std::vector<ParseRecord>& records) {
    // Read before the loop, since a record's expressions may close the window and w could not be
    // asked for it afterwards.
    uint32_t serial = w.serial;
    for (const ParseRecord& r : records) {
        if (!window_still_open(&w, serial)) return;
        if (is_menu_keyword(r.keyword)) {
            check_submenu(r.submenu);
            w.menus.push_back(r);
        } else if (is_item_keyword(r.keyword)) {
            create_item(w, r, false);
        } else if (is_setting_keyword(r.keyword)) {
            apply_setting(w, r);
        } else {
            raise_error(730, r.keyword.c_str());
        }
    }
}

// The pointer returned goes into list.items, so the next item added may leave it dangling.
WindowItem* create_item(TextWindow& w, const ParseRecord& r, bool embedded) {
    ItemList& list = w.items;
    // Tested before the label is evaluated or a number is taken, so a refused item leaves the list
    // as it was.
    if (embedded && list.embedded >= kMaxEmbeddedItems) {
        raise_error(731, r.keyword.c_str());
        return nullptr;
    }
    uint32_t serial = w.serial;
    WindowItem it;
    it.kind = r.keyword.empty() ? 0 : r.keyword[0];
    it.embedded = embedded;
    // The item needs its own copy: open_text_window's parsed definition is gone once the window is
    // open.
    it.record = r;
    split_label(print_text(std::string_view(r.value), kLabelLimit), &it.texts[IT_LABEL_BEFORE], &it.hotkey,
                &it.texts[IT_LABEL_AFTER]);
    // (The label's expressions may have closed the window.)
    if (!window_still_open(&w, serial)) return nullptr;
    it.label_length = static_cast<int>(it.texts[IT_LABEL_BEFORE].size() + it.texts[IT_LABEL_AFTER].size()) +
                      (it.hotkey ? 1 : 0);
    for (const TextName& t : kTextNames) it.texts[t.text] = r.text(t.name);
    std::string type = r.text("type");
    it.field_type = type.empty() ? 0 : lower(type[0]);
    it.id = ++w.next_item_id;

    int row = r.number("row"), col = r.number("col");
    // The host cursor counts from 0 and items from 1, hence the + 1. An hline takes column 1 even
    // when Col: is given. A written Row:0 counts as given, so it falls through to the defaults
    // below.
    if (embedded) {
        if (it.kind == 'h') {
            if (!r.has("row")) row = w.host.cursor_row + 1;
            col = 1;
        } else {
            if (!r.has("row")) row = w.host.cursor_row + 1;
            if (!r.has("col")) col = w.host.cursor_col + 1;
        }
    }
    if (col <= 0) col = it.kind == 'h' ? 1 : std::max(list.next_col, 1);
    if (row <= 0) row = it.kind == 'v' ? 1 : std::max(list.next_row, 1);
    // The inner size is set by a group and cleared by the next item that is not one, so only the
    // item directly after a group can fill it.
    bool fills_group = (list.inner_width > 0 || list.inner_height > 0) &&
                       (it.kind == 't' || it.kind == 'l' || it.kind == 'a');
    // An array by itself is as wide as its widest line and as tall as its length (at most 10).
    int list_width = 0, list_rows = 0;
    // The values are fetched only when a size is missing, as that may run expressions. Labels up
    // to 12 wide in 14 values give width 14 and 10 rows.
    if (it.kind == 'a' && !fills_group && (r.number("wid") <= 0 || r.number("len") <= 0)) {
        std::vector<Value> values = item_list_values(it);
        if (!window_still_open(&w, serial)) return nullptr;
        for (const Value& v : values) list_width = std::max(list_width, static_cast<int>(item_list_label(it, v).size()));
        if (!window_still_open(&w, serial)) return nullptr;
        list_width += 2;
        list_rows = std::min(static_cast<int>(values.size()), kMostArrayRows);
    }

    int width = r.number("wid");
    if (it.kind == 'i') {
        width = input_width(r, it.label_length);
    } else if (it.kind == 'v') {
        width = 1;
    } else if (width <= 0) {
        switch (it.kind) {
        // Width 0 stands for the window's width; it counts as 1 in max_col, so an hline does not
        // widen the window.
        case 'h': width = embedded ? w.host.width : 0; break;
        case 'b': width = it.label_length + 4; break;
        case 'a': width = list_width; break;
        default: width = it.label_length; break;
        }
        if (fills_group) width = std::max(list.inner_width, kLeastListWidth);
    }
    // Added to a given Wid: as well as to the default, so Wid: is the inner width; Len: is treated
    // alike below.
    if (it.kind == 'g') width += 2;

    int rows = r.number("len");
    if (rows <= 0) {
        switch (it.kind) {
        case 'b': rows = 3; break;
        case 'm': rows = 0; break;
        case 'a': rows = std::max(list_rows, 1); break;
        default: rows = 1; break;
        }
        if (fills_group) rows = std::max(list.inner_height, 1);
    }
    if (it.kind == 'g') rows += 2;

    it.row = row;
    it.col = col;
    it.rows = rows;
    it.width = width;
    // A group with Wid:20 and Len:5 at row 3, column 4 becomes 22 by 7. A list after it starts at
    // row 4, column 5 and takes 20 by 5.
    if (it.kind == 'g') {
        list.next_row = row + 1;
        list.next_col = col + 1;
        list.inner_width = width - 2;
        list.inner_height = rows - 2;
    } else {
        // A marker has 0 rows, so the next item lands on the marker's own row.
        list.next_row = row + rows;
        list.inner_width = 0;
        list.inner_height = 0;
    }
    list.max_row = std::max(list.max_row, row + std::max(rows, 1) - 1);
    list.max_col = std::max(list.max_col, col + std::max(width, 1) - 1);
    if (embedded) ++list.embedded;
    list.items.push_back(std::move(it));
    // Taken after the push, so it is the item's 1-based number and 0 can mean no default button.
    int index = static_cast<int>(list.items.size());
    if (list.items.back().kind == 'b' && (list.default_button == 0 || r.has("default"))) list.default_button = index;
    return &list.items.back();
}

std::string embedded_item_display(const ParseRecord& r, int window_width) {
    char kind = r.keyword.empty() ? 0 : r.keyword[0];
    switch (kind) {
    case 'c': return "[ ]" + shown_label(r);
    case 'r': return "( )" + shown_label(r);
    case 's':
    case 'p': return shown_label(r);
    // Uses the same width rule as create_item, so the blanks written in the text cover exactly the
    // item laid over them.
    case 'i': return std::string(static_cast<size_t>(input_width(r, shown_label_length(r))), ' ');
    // A negative width would turn into a huge count when cast to size_t.
    case 'h': return std::string(static_cast<size_t>(std::max(window_width, 0)), static_cast<char>(kHorizontalLine));
    default: return std::string();
    }
}

bool replace_marked_items(TextWindow& w, const std::string& marker, int row, int col,
                          const std::vector<ParseRecord>& records, void (*forget)(TextWindow&, size_t, size_t)) {
    ItemList& list = w.items;
    size_t m = 0;
    for (; m < list.items.size(); ++m) {
        const WindowItem& it = list.items[m];
        // The marker's label is put together without its '&', so `marker` must be given without
        // one; case does not matter.
        if (it.kind == 'm' && equal_nocase(it.texts[IT_LABEL_BEFORE] + (it.hotkey ? std::string(1, it.hotkey) : "") +
                                               it.texts[IT_LABEL_AFTER],
                                           marker))
            break;
    }
    if (m == list.items.size()) return false;
    size_t end = m + 1;
    while (end < list.items.size() && list.items[end].kind != 'm') ++end;
    // Must run before the list is changed: the range m + 1 up to, not including, end still names
    // the items to be replaced.
    if (forget) forget(w, m + 1, end);
    // The items from the next marker on are set aside because create_item can only append; they
    // return afterwards with their old rows and columns.
    std::vector<WindowItem> tail(std::make_move_iterator(list.items.begin() + static_cast<long>(end)),
                                 std::make_move_iterator(list.items.end()));
    list.items.erase(list.items.begin() + static_cast<long>(m + 1), list.items.end());
    // The focus is an index into the list, and the indexes are about to shift.
    list.focused = 0;
    list.next_row = row > 0 ? row : list.items[m].row;
    list.next_col = col > 0 ? col : list.items[m].col;
    // Keeps a leading text, list or array from filling a group that was made before the
    // replacement.
    list.inner_width = list.inner_height = 0;
    uint32_t serial = w.serial;
    for (const ParseRecord& r : records) {
        if (!window_still_open(&w, serial)) return true;
        if (is_item_keyword(r.keyword)) create_item(w, r, false);
        else raise_error(730, r.keyword.c_str());
    }
    for (WindowItem& it : tail) list.items.push_back(std::move(it));
    // The default button: the one marked Default, else the first.
    list.default_button = 0;
    // Chosen afresh over the whole list, since the old index may name another item now and
    // create_item ran without the items set aside.
    for (size_t i = 0; i < list.items.size(); ++i) {
        const WindowItem& it = list.items[i];
        if (it.kind != 'b') continue;
        if (list.default_button == 0 || it.record.has("default")) list.default_button = static_cast<int>(i + 1);
        if (it.record.has("default")) break;
    }
    for (WindowItem& it : list.items) it.shown = 0;
    return true;
}

bool offer_key_to_menus(TextWindow& w, const std::string& name) {
    const ParseRecord* entry = menu_entry_with_hotkey(w.menus, name);
    // An entry without an action still takes the key, and what an action returns is not looked at.
    if (!entry) return false;
    // The records may go with the window while the action runs.
    std::string action = entry->text("action");
    Value text{}, result{};
    if (!action.empty()) {
        stoklong_plain(action.c_str(), &text);
        run_action_text(&text, &result);
    }
    return true;
}

}  // namespace kelp
