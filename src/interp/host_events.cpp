/*
 * Pumps pending host events and turns a recorded signal into an exit request, lowering the
 * matching attention flag.
 */
#include "interp/host_events.h"

#include "host/attention.h"
#include "host/signals.h"
#include "base/run_state.h"
#include "interp/startup.h"
#include "ui/platform/platform.h"

namespace kelp {

void run_waiting_host_events() {
    if (!platform::has_host()) {
        host::clear_attention(host::ATTN_EVENTS);
        return;
    }
    platform::Platform& p = platform::host();
    for (int i = 0; i < 64 && p.event_pending(); ++i) p.pump(0, false);
}

void end_run_for_signal() {
    host::clear_attention(host::ATTN_SIGNAL);
    int sig = host::exit_signal();
    if (sig == 0 || run().exit_requested()) {
        // An exit already requested keeps its code; only quit is set.
        if (sig) run().quit = 1;
        return;
    }
    // Signal 15, for example, gives 143.
    request_exit(128 + sig, nullptr, nullptr);
    run().quit = 1;
}

}  // namespace kelp
