// Reading a key as a name: the step every key-driven built-in takes (Kbd:Get, Win:Pause).
//
//   1. Wait for a code (waits.h).
//   2. Ctrl-break (813) while the program runs with its own windows starts the debugger, when
//      there is one, and no key is read; without one it is read as ctrl_break_key.
//   3. The code is named (the cell a mouse key happened on goes to the current window's
//      mouserow and mousecol; a mouse key just above the first row near the left corner reads
//      as esc_key), and the name is the last key name (Kbd:Got).
//   4. The current window's menus are offered the name (entries with that Hotkey: run their
//      action): a menu that took it ends the reading as handled.
//   5. The event "key" is raised with the name: a handler's true ends the reading as handled;
//      any other value's text replaces the name (lower-cased, unless it is a one-character key
//      name such as "A_key").
//   6. The name is the window items' (their hotkeys) and the reader's.
#pragma once

#include <string>

#include "ui/key_queue.h"

namespace kelp {

enum class KeyRead : uint8_t {
    Name,      // a key was read: its name
    Handled,   // a menu or a key handler took it
    None,      // no key: the run is ending, or ctrl-break started the debugger
};

KeyRead read_key_as_name(std::string* name);

// The name of a queued key as it would be read (Kbd:Hit): the mouse rule of step 3 included,
// nothing changed.
std::string queued_key_name(const QueuedKey& key);
// Step 3 for a key just taken: its name, the mouse cell given to the current window, the last
// key name set.
std::string name_taken_key(const QueuedKey& key);

}  // namespace kelp
