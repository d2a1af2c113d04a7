// The user interface as the layers below see it (base/ui_port.h), as far as host windows go:
// start-up computes the grid, the pending key is the key queue's, the error box is the window
// system's message box. The text windows extend it (window_ui.h).
#pragma once

#include "base/ui_port.h"

namespace kelp {

class HostUi : public UiPort {
public:
    void create_host_window() override;
    int pending_input() override;
};

// Installs the window manager's user interface (window_ui.h) and the window procedure on the
// window system.
void connect_user_interface();

}  // namespace kelp
