#include "ui/host_ui.h"

#include "ui/host_window.h"
#include "ui/key_queue.h"
#include "ui/window_procedure.h"

namespace kelp {

// Start-up's host window step: the grid metrics from the window system and the window
// procedure installed. No window is shown until a text window opens (a terminal keeps its
// normal screen until then).
void HostUi::create_host_window() {
    compute_grid_metrics();
    if (platform::has_host()) platform::host().set_window_proc(window_procedure);
}

int HostUi::pending_input() { return peek_key(); }

}  // namespace kelp
