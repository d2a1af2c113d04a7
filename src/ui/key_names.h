// Key names: what a key code is called in window definitions, menus, the event stack and the
// results of the key built-ins ("esc_key", "alt_x_key", "ctrl_page_up_key", "A_key",
// "space_bar", "left_mouse_dclick"), and the code a name stands for (Kbd:Put).
//
// The key name table gives the names of the keys that are not characters, each row with its
// plain, alt, ctrl and shift codes (0: none); rows are looked up from the first down. A name
// is never cut: every name this makes is at most 30 characters, and a name cut short would be
// one that nothing compares equal to.
#pragma once

#include <cstdint>
#include <string>

namespace kelp {

// The name of a key code: "alt_", "ctrl_" and "shift_" (as its bits and its range say) before
// the key's own name, and "_key" after it unless the name is a mouse button's or the space
// bar's. A printable character is named by itself, without "shift_"; F1-F10 and their shifted,
// ctrl and alt codes by "f1" ... "f10"; 720-729 are alt + the digits 1-9 and 0; 9 with shift is
// back tab; 1-26 (but enter, backspace, line feed and tab) are ctrl + a letter; 616-650 alt + the
// letter of that scan code; 603 ctrl + at sign; then the table, then the character itself.
std::string key_name(uint16_t code);

// The code of a key name (Kbd:Put), 0 when no rule gives one:
//   "a_key", "A_key": that character;
//   otherwise lower-cased, and "ctrl_", "alt_" and "shift_" removed wherever they stand, each
//   setting its modifier; one character left before "_key": with ctrl a letter is its control
//   code and the at sign 603; with alt a digit is 720-729, a letter 600 + its scan code, the
//   punctuation its alt code; with shift a letter is its capital; any other character takes
//   the table's code for that modifier where its row has one, else keeps its own code with
//   the modifiers as bits (so that it names back the same);
//   "f1_key" ... "f10_key": 659-668, with shift 684-693, ctrl 694-703, alt 704-713;
//   otherwise the table row of that name (without "_key") whose code for the modifier given
//   (ctrl, else alt, else shift, else plain) is not 0.
// Modifiers a rule does not use are added as bits.
uint16_t key_code_of_name(const std::string& name);

// Whether a name is a one-character key name ("A_key"), which keeps its letter case.
bool is_character_key_name(const std::string& name);

// The name of the key taken last (Kbd:Got), set by taking a key as a name.
const std::string& last_key_name();
void set_last_key_name(const std::string& name);

}  // namespace kelp
