// Menus drawn in a window's cells: the mline menu of a window, the pop-up "menubox" windows of
// submenus, and Arr:Pick.
//
// Drawing: each entry shown on its row, a separator as a line across the menu, an entry as its
// label (the hotkey character in its own colour) padded to the menu's width; the current entry
// highlighted (label in colour 5, hotkey in 4; others 1 and 2). When the choice leaves the rows
// shown, the menu scrolls until it shows.
//
// Moving the choice by one skips separators and wraps around at both ends. Keys:
//   alt_<letter>_key               chooses the entry with that hotkey
//   <letter>_key                   chooses the first entry without a hotkey whose label starts
//                                  with that letter
//   down_arrow_key, ctrl_x_key     next entry;      up_arrow_key, ctrl_e_key  previous entry
//   page_down_key, ctrl_c_key      rows - 1 down;   page_up_key, ctrl_r_key   rows - 1 up
//   home_key, ctrl_page_up_key     first entry;     end_key, ctrl_page_down_key  last entry
//   enter_key, space_bar, left_mouse_dclick   chooses the current entry
//   esc_key                        leaves the menu
// A left button press on an entry makes it current, on the current entry chooses it. A press
// outside the menu is ignored, but in a "menubox" window it leaves the menu (the pop-up holds
// the mouse while its menu runs, so that a press anywhere reaches it).
//
// Choosing an entry with a submenu opens a pop-up "menubox" window 2 rows below and 4 columns
// right of the entry, with a copy of the submenu, and runs it; a choice there closes the
// pop-ups, then the entry's action runs. The action's key name (if any) becomes the last key.
#pragma once

#include <cstdint>
#include <string>

#include "ui/menus.h"

namespace kelp {

struct TextWindow;

enum class MenuOutcome : uint8_t {
    Chosen,   // an entry without a submenu was chosen (index, and its action not yet run)
    Left,     // esc_key, or a press outside a pop-up
    Key,      // a key the menu does not take, for the window's items
    Ended,    // the run is ending, or the window went
};

struct MenuRun {
    MenuOutcome outcome = MenuOutcome::Ended;
    int index = -1;
    std::string action;
    std::string key;
};

void draw_menu(TextWindow& w, MenuRecord& m);

// Moves the choice by one entry (dir +1 or -1), skipping separators, wrapping around; false
// when no entry can be current.
bool move_choice(MenuRecord& m, int dir);
// Makes entry i current (held to the entries; a separator gives way to the next entry in the
// direction given, else the one before) and scrolls it into view.
void set_choice(MenuRecord& m, int i, int dir);

// Runs the menu in window w until an entry is chosen, it is left, or (with other_keys_end) a key
// it does not take comes; submenus open in pop-ups. The chosen entry's action is not run.
MenuRun run_menu_level(TextWindow& w, MenuRecord& m, bool other_keys_end);

// The window's drawn menu run as the window's items run it (Kbd:Get): the chosen entry's action
// runs once every pop-up is closed. The last key name is the result: the action's, or the key
// that ended the menu.
std::string run_window_menu(TextWindow& w);

}  // namespace kelp
