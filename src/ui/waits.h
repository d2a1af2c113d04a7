// The waits of the interpreter, where it spends all idle time: for a key, and for a time. Both
// sleep inside the window system's pump (a program waiting for a key uses no processor time)
// and time themselves on the monotonic clock (host::System::clock_cs; the headless backend's is
// virtual), so a wait that spans midnight lasts as long as any other.
#pragma once

#include <cstdint>

#include "host/system.h"

namespace kelp {

// Waits for a key code: a code already there is returned at once; otherwise the arrow cursor
// shows and, while no key comes: after 16 cs the current window's idle step runs (once a wait,
// and never inside a wait that an idle step itself started); after 850 cs background windows
// are moved out (while that moves something, the time starts again), then the idle flush runs
// and one node of the node cache is written back. Returns 0 when the run is ending (an exit
// request, a stop, a signal in the attention word, or a backend that gave the run up, which
// ends it with exit code 124).
uint16_t wait_for_key();

// Waits t centiseconds: 1 returns at once, 0 waits until a key comes; otherwise the wait ends
// t - 1 cs after it began. A key ends it early only when t is 0 or at least 51 (it stays
// queued). One node of the node cache is written back when t is 0 or at least 11 and a program
// runs. True when a key ended the wait.
bool wait_timed(uint32_t t);

// A poll for input (Kbd:Hit): the hourglass when the program has been busy since it last took
// a key, the events waiting dispatched; with no key there, the window
// system is given one turn as a wait (no sleep; a scripted backend's clock moves and its input
// may come), and a backend that gave the run up ends it.
void poll_for_input();

// Waits for a child started with host::System::launch (not detached) to end. Meanwhile the
// window system's events are dispatched, so that windows stay painted, and the current window's
// idle step runs once after 16 cs, as in a wait for a key; a headless run's script gives no
// input (the program waits for the child, not for the user) and its clock moves as the real
// time passes. The child's state; Running when the run is ending (asked to quit while
// waiting), the child then left running.
host::System::ChildState wait_for_child(uint32_t child, int* exit_code);

// Whether the run is ending, so that waits return.
bool run_ending();

}  // namespace kelp
