// Key names: what a key code is called in window definitions, menus, the event stack and the
// results of the key built-ins ("esc_key", "alt_x_key", "ctrl_page_up_key", "A_key",
// "space_bar", "left_mouse_dclick").
#pragma once

#include <cstdint>
#include <string>

namespace kelp {

// The name of a key code: "alt_", "ctrl_" and "shift_" (as its bits say) before the key's own
// name, and "_key" after it unless the name is a mouse button's or the space bar's. A printable
// character is named by itself, without "shift_".
std::string key_name(uint16_t code);

// The name of the key taken last (Kbd:Got), set by taking a key as a name.
const std::string& last_key_name();
void set_last_key_name(const std::string& name);

}  // namespace kelp
