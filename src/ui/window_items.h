// The items and menus of a window, as its definition makes them.
//
// Dispatch of a parsed definition: menu and mline records are the window's menus (kept as
// records with their submenus, for the menu builder); button, chbox, radio, group, hline,
// vline, marker, input, prompt, array, list, string and text records become items; the
// window settings are stored in the window's structure under their own names (magic, attr,
// flrco and msg set the window as their built-ins do, type names the window type); any other
// keyword is error 730, and the line is left out.
//
// Creating an item: its label formatted like printed output (at most 50 characters), the
// character after '&' its hotkey; it takes the window's next item number; its place and size
// by default follow the items before it (below), and the item list's largest row and column
// grow to cover it (Win:Add sizes a window to them). Drawing, focus and keys are the items'
// own business; what the definition fixes is all here.
//
//   place: a column of 0 is 1 for an hline, else the list's next column; a row of 0 is 1 for a
//          vline, else the list's next row. The next row becomes row + rows (a group's row + 1,
//          so that what follows goes inside it); after a group the next column is its column
//          + 1.
//   width: hline 0 (the window's width); input 30; button the label + 4; vline 1; an array
//          its widest line + 2 (its rows: its length, at most 10); others the
//          label; text, list and array right after a group take its inner width (at least
//          10); an input with a prompt adds the prompt + 1; a group is 2 wider.
//   rows:  1; button 3; marker 0; text, list and array right after a group take its inner
//          height; a group is 2 taller.
//   The first button, or the one marked Default, is the default button.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/window_definition.h"

namespace kelp {

struct TextWindow;
struct MenuRecord;

// The texts of an item, by their numbers in the item record.
enum ItemText : int {
    IT_LABEL_BEFORE = 1,   // the label before '&'
    IT_LABEL_AFTER,        // the label after the hotkey character
    IT_ACTION, IT_CHECK, IT_BEFORE, IT_AFTER, IT_FIELD, IT_UNACTION, IT_FORMAT, IT_MASK, IT_DISPLAY, IT_FLAGS,
    IT_COUNT
};

struct WindowItem {
    char kind = 0;               // the keyword's first letter: b c r g h v m i p a l s t
    char hotkey = 0;             // the character after '&', 0 for none
    std::string texts[IT_COUNT];
    int row = 0, col = 0;        // 1-based in the window
    int rows = 0, width = 0;
    int label_length = 0;        // both parts of the label and the hotkey
    int shown = 0;               // 0: to be drawn; else 1 + the truth of Check
    char field_type = 0;         // the first letter of Type: ('d' date, 'n' number)
    int id = 0;                  // the window's item number
    bool embedded = false;       // defined in magic text
    uint32_t control = 0;        // the platform control of a button, check box or radio button
    std::shared_ptr<MenuRecord> list;   // an array item's list menu
    ParseRecord record;          // every element its lines gave (Choice, Show, Next, Prev, ...)
};

struct ItemList {
    std::vector<WindowItem> items;
    int next_row = 1, next_col = 1;
    int max_row = 0, max_col = 0;
    int focused = 0;             // 1-based, 0 none
    int default_button = 0;      // 1-based, 0 none
    int inner_width = 0, inner_height = 0;   // of the group just made
    int embedded = 0;            // items made by magic text
};

// The items embedded in a window's magic text are at most this many; one more is error 731.
constexpr int kMaxEmbeddedItems = 255;

// Dispatches the records of a window's definition.
void apply_definition(TextWindow& w, const std::vector<ParseRecord>& records);

// Creates an item from its record; none when it could not be made. An embedded item (magic
// text) takes its place from the cursor unless its record gives Row: or Col: (an hline: the
// cursor row, column 1 and the window's width), and counts against kMaxEmbeddedItems.
WindowItem* create_item(TextWindow& w, const ParseRecord& r, bool embedded);

// What an embedded item shows where it is written: "[ ]" or "( )" and the label for check
// boxes and radio buttons, the label for strings and prompts, as many spaces as an input is
// wide, a line across the window for an hline (of `window_width`), nothing for the others.
std::string embedded_item_display(const ParseRecord& r, int window_width);

// The label as an item shows it (formatted like printed output, at most 50 characters),
// parted at its '&': the text before it, the hotkey character, the text after.
void split_label(const std::string& label, std::string* before, char* hotkey, std::string* after);

// Win:Chg: the items after the marker item labelled `marker`, up to the next marker, are
// replaced by the items of `records`, placed from row and col (0: the marker's own). False when
// the window has no such marker. The replaced items' controls go with them (`forget`).
bool replace_marked_items(TextWindow& w, const std::string& marker, int row, int col,
                          const std::vector<ParseRecord>& records, void (*forget)(TextWindow&, size_t, size_t));

// Offers a key name to the window's menus: an entry (of any depth) whose Hotkey: is that name
// has its action run, and the key is taken (true).
bool offer_key_to_menus(TextWindow& w, const std::string& name);

}  // namespace kelp
