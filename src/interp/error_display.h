// Showing the error the error routine holds back (base/errors.h).
#pragma once

namespace kelp {

// Shows the pending error (line boundaries, Kelp:Do, shutdown): the error globals are set, event
// "error" is offered to the program's handlers, and when none took it the error box is shown;
// the method then stops unless a handler returned the true value.
void show_pending_error();

// Batch runs: the error box also tells where the error happened in the source files, and the
// chain of methods that called it (run_diagnostics.h). Off by default.
void set_error_places(bool on);

}  // namespace kelp
