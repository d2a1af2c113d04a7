// Menus: the records built from a window definition's menu and mline lines (and from Arr:Pick),
// the menu bar that the window system shows for them, and its commands.
//
// Building: the window's menu lines make its menu bar, its mline lines the menu drawn in the
// window. Each entry's label is formatted like printed output (at most 80 characters, braces
// expanded); the character after '&' is its hotkey, and the label is kept as the parts before
// and after it. Its Action, Check, Before and Hotkey texts are kept with it, and it takes the
// window's next item number as its command id. A Menu: line with an empty label, and an Hline:
// line among the entries, is a separator. A drawn menu places entry i on its row i with the
// label from column 1, and is as wide as its widest label and a column each side.
//
// The menu bar: each entry is an item of the window system's menu bar (an entry with sub-entries
// a drop-down of them, to any depth), its '&' marking the mnemonic; within a label the last run
// of two or more spaces before trailing text parts the label from the shortcut text, which is
// shown right-aligned ("&Open           F4": Open, and F4 at the right). Alt with a hotkey of the
// bar opens that drop-down (the window system does). A command chosen from the bar runs the
// entry's action at the next wait; an action that gives esc_key makes esc_key the pending key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/value.h"
#include "ui/platform/platform.h"
#include "ui/window_definition.h"

namespace kelp {

struct TextWindow;
struct MenuRecord;

struct MenuEntry {
    char hotkey = 0;                 // the character after '&', 0 for none
    std::string before, after;       // the label before '&' and after the hotkey character
    std::string shortcut;            // the bar's right-aligned text
    std::string action, check, hotkey_name, before_action;
    uint32_t command = 0;
    int row = 0, col = 0;            // inside a drawn menu
    int width = 0, label_length = 0;
    std::shared_ptr<MenuRecord> submenu;
    Value value{};                   // Arr:Pick: the element it stands for

    bool separator() const { return label_length == 0; }
    std::string label() const { return hotkey ? before + hotkey + after : before + after; }
};

struct MenuRecord {
    std::vector<MenuEntry> entries;
    int choice = 0;                  // the current entry (0-based)
    int top = 0, left = 0;           // in the window (0-based)
    int width = 0, rows = 0;         // a drawn menu's size
    int first_shown = 0;             // the first entry shown (scroll)
    bool bar = false;                // the window system's menu bar
    bool owned = false;              // a copy a pop-up window owns
    bool array_list = false;         // entries are the elements of an array
    platform::MenuId handle = 0;
};

// The menus of the window's definition records (w.menus): its menu bar and its drawn menu.
void build_window_menus(TextWindow& w);
// A menu of the entries given (sub-entries included), laid out as a drawn menu.
std::shared_ptr<MenuRecord> build_menu(TextWindow& w, const std::vector<const ParseRecord*>& entries);
// Lays a drawn menu out again from its entries (rows, width).
void lay_out_drawn_menu(MenuRecord& m);
// The label parted from the shortcut text at its last run of two or more spaces before trailing
// text; false when it has none.
bool split_shortcut(const std::string& label, std::string* text, std::string* shortcut);

// The host window's menu bar made for the window's bar record (before its host window is made).
void make_menu_bar(TextWindow& w);

// A command chosen from a menu bar (the window procedure), run at the next wait: the entry of
// the current window's bar with that command id has its action run. True when one was pending.
void post_menu_command(platform::WindowId window, uint32_t command);
bool run_pending_menu_command();

// The entry with that command id in the menu tree, or none.
const MenuEntry* find_menu_command(const MenuRecord& m, uint32_t command);

}  // namespace kelp
