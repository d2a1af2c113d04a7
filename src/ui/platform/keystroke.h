// A keystroke as a PC keyboard makes it: the key-down event of its virtual key and, for keys
// that type something, the character event that follows. The headless key scripts and the
// terminal's input both build their key events here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/platform/platform.h"

namespace kelp::platform {

struct Keystroke {
    uint16_t vkey = 0;
    uint8_t mods = 0;
    int ch = -1;           // the code page 437 character typed, -1 for none
};

// The key-down and character events of a keystroke (window 0).
std::vector<Event> keystroke_events(const Keystroke& k);
// The keystroke that types code page 437 character c (capitals and shifted symbols with Shift;
// other modifiers added): the key it lies on, and the character as the modifiers make it.
Keystroke keystroke_for_char(uint8_t c, uint8_t mods = 0);
// The keystroke a user makes to produce a key name ("enter_key", "alt_x_key", "A_key",
// "shift_f3_key", "ctrl_break_key", "space_bar", ...); false when no keystroke gives it.
bool keystroke_for_name(const std::string& name, Keystroke* out);

}  // namespace kelp::platform
