// The dialog loop: a window's items run until the user is done (Win:Add of a window with
// items, Kbd:Get, Msg:Add).
//
// Focus: moving forward or back wraps at both ends and skips an item whose Before or Display
// is false, or (inputs, texts, check boxes, radio buttons) for which the window's "inpbefore"
// method is false; groups, strings, lines and markers never take it. The focused item's Field
// goes to the structure's "inpfield", its After to "inpaft". Before the focus leaves an item
// its After expression runs; false keeps the focus where it is. When no item can take the
// focus the items are done.
//
// Keys (after the menus and the event stack saw them):
//   alt_<letter>_key, and <letter>_key outside inputs, texts and lists: the first item with that
//       hotkey is focused; a button or prompt is then pressed, a check box or radio toggled
//   enter_key        presses the focused item; one without an action gives way to the default
//                    button, and without one the items are done
//   windows_command_key  a button control was clicked (it has the focus): pressed
//   space_bar        toggles a check box or radio button
//   left_mouse_dclick  presses the focused item; left_mouse_button focuses the item under the
//                    pointer (a button is pressed, a check box or radio toggled, a prompt run)
//   down_arrow_key, ctrl_x_key, tab_key, right_arrow_key    next item
//   up_arrow_key, ctrl_e_key, back_tab_key, left_arrow_key  previous item
//   home_key, page_up_key first item; end_key, page_down_key last item
//   esc_key          the items are done
// Pressing: the Action (a checked check box's or radio's Unaction) runs; its text (at most 24
// characters) is the last key. A check box's or radio's "inpaft" method runs after it. An
// action that gives nothing ends the run for a button, and for an input or text unless the
// press was a double click; otherwise the items are drawn again. A key name the action gives
// is handled as a key (esc_key ends the run).
#pragma once

#include <cstdint>
#include <string>

namespace kelp {

struct TextWindow;

// Runs the window's items (its drawn menu, when it has one); the last key name is the result,
// "" when the window went or the run is ending without a key.
std::string run_items(TextWindow& w);

// Whether the window has an item that can take the focus.
bool has_focusable_items(TextWindow& w);

// A control of the current window was clicked (the window procedure): its item takes the
// focus, and windows_command_key goes to the front of the key queue (pressing it: a button is
// pressed, a check box or radio button toggled).
void control_clicked(uint32_t window, uint32_t id);

}  // namespace kelp
