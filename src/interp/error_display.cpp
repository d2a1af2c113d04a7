// Showing the pending error at a line boundary: the error globals set, event "error" offered to
// the program's handlers, otherwise the error box; the method then stops.
#include "interp/error_display.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/run_state.h"
#include "base/ui_port.h"
#include "interp/events.h"
#include "interp/globals.h"
#include "interp/run_diagnostics.h"
#include "interp/startup.h"

namespace kelp {

namespace {
bool g_places = false;
}  // namespace

void set_error_places(bool on) { g_places = on; }

void show_pending_error() {
    RunState& rs = run();
    ErrorState& e = error_state();
    if (!(rs.flags & RF_ERROR_PENDING)) return;
    if (rs.flags & RF_EXIT) {
        free_error_texts();
        return;
    }
    if (e.in_display) return;
    e.in_display = true;
    clear_error_pending();
    set_error_globals(false);

    int handled = raise_error_event(e.code);
    if (handled != 1) {
        if (handled == 0) {
            rs.unhandled_error = 1;
            char title[32];
            std::snprintf(title, sizeof title, "KELP Error %d", e.code);
            std::string text = e.message;
            if (!e.line.empty()) text += "\n\nExecuting: " + e.line;
            if (!e.position.empty()) text += "\n\nMethod " + e.position;
            if (e.os_errno != 0) text += std::string("\n\nDOS error: ") + std::strerror(e.os_errno);
            if (g_places) text += error_place_text();
            uint8_t stop = rs.stop, quit = rs.quit;
            rs.stop = 0;
            rs.quit = 0;
            bool alt_x = ui().error_box(title, text.c_str());
            rs.stop = stop;
            rs.quit = quit;
            if (alt_x) request_exit(0, nullptr, nullptr);
        }
        if (e.code < 20000) rs.stop = 1;
    }
    set_error_globals(true);
    // An error reported while the handler or the box ran is pending now: it is kept for the
    // next line boundary.
    if (!(rs.flags & RF_ERROR_PENDING)) {
        e.code = 0;
        e.message.clear();
        free_error_texts();
    }
    e.in_display = false;
}

}  // namespace kelp
