// The user interface as the layers below see it (base/ui_port.h), as far as host windows go:
// start-up computes the grid, the pending key is the key queue's, the error box is the window
// system's message box; what is written at the cursor goes to the teletype where it is asked
// for. The text windows extend it.
#pragma once

#include "base/ui_port.h"
#include "ui/teletype.h"

namespace kelp {

class HostUi : public UiPort {
public:
    void create_host_window() override;
    int pending_input() override;
    void write_text(const char* text) override;
    void new_line() override;

    // The teletype of a batch run (none: the text goes to the windows).
    void use_teletype(Teletype* teletype) { teletype_ = teletype; }

private:
    Teletype* teletype_ = nullptr;
};

// Installs the host windows' user interface and the window procedure on the window system; with
// `teletype`, what is written at the cursor goes to standard output (a batch run, or the
// terminal's normal screen while no window shows it).
void connect_user_interface(bool teletype);

}  // namespace kelp
