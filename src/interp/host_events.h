// Host events (window messages, keys, mouse) run only where the interpreter lets them: at line
// boundaries and inside its own waits, never inside a record read, a flush or a frame being
// popped. The layers below only raise the attention word (host/attention.h).
#pragma once

namespace kelp {

// Runs the host events waiting, at most 64 (this is not a wait for input).
void run_waiting_host_events();
// A signal asked the run to end (host/signals.h): it ends as Kelp:Exit with 128 + the signal's
// number ends it, also from inside the debugger's job, with the shutdown flush.
void end_run_for_signal();

}  // namespace kelp
