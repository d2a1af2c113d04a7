// The window system's key and mouse events turned into key codes, and the polling of the
// keyboard that the waits and Kbd:Hit do.
//
// Keys. Shift, Ctrl, Caps Lock and Num Lock are held flags, kept from their key-down and key-up
// events (and taken from the modifiers an event carries). Keys that type nothing become 600 +
// their PC scan code (arrows, page keys, insert, delete, help, F1-F12) with the modifier bits:
// shift held sets bit 13 and the Caps Lock key held inverts it, alt sets bit 14, ctrl held bit
// 15. Characters become their code with the same bits; the character 0 (ctrl + at sign) is 603.
// Alt-F4 is a close request for the current window; ctrl-break sets the pending code 813 (it
// overtakes the queue), and the ctrl-C character of that same keystroke is swallowed (a later
// ctrl-C is a key of its own). Alt + a character that is a hotkey of the current window's menu
// bar is left to the window system, which opens the menu.
//
// Mouse (when the configuration enables it and a window is open). A press makes the held
// buttons that button alone (the centre button adds itself), forms a code and captures the
// mouse; a release clears the held buttons and the already-reported flag. Forming a code: left
// 800, else right 801, else centre 802; when the flag is clear and less than 40 cs passed since
// the last reported press, 3 more (a double click) and that time stays, else the time becomes
// now; the flag is then set. The window system's own double click queues 803, 804 or 805. Each
// code is queued with the cell and the time of its event.
//
// Auto-repeat: a poll while a button is held dispatches the events waiting first; when the
// button is still held over the window it was pressed in, a new code (of the pointer's cell,
// now) becomes the pending code, so a held button delivers its code again on every poll.
#pragma once

#include <cstdint>

#include "ui/key_queue.h"
#include "ui/platform/platform.h"

namespace kelp {

// Turns a key or mouse event of the window system into codes in the queue; false when the key
// is not one it takes (the window system's default handling then sees it).
bool translate_input(const platform::Event& ev);

// Polling: nothing while the queue's guard is set or the run is ending; otherwise the held
// mouse button repeated, and the pending code or the first of the queue, not taken. 0 when
// there is none.
uint16_t poll_key();
// Takes the code poll_key() gave. An alt-letter code (616-650) whose letter is a hotkey of the
// current window's menu bar opens that menu instead and gives 0.
uint16_t take_polled_key();

// Dispatches the events the window system holds now (none of a key script's: a program that
// only polls is not waiting).
void pump_pending_events();

// Kbd:Bye: the queue emptied, the pending code and the held mouse buttons forgotten.
void forget_keys();

// The held flags and the mouse state, as they are (tests).
struct InputState {
    bool shift = false, ctrl = false, caps_lock = false, num_lock = false;
    uint8_t buttons = 0;           // 1 left, 2 right, 4 centre
    bool reported = false;
};
InputState input_state();
void reset_input_state();

}  // namespace kelp
