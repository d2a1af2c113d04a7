#include "interp/host_events.h"

#include "host/attention.h"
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

}  // namespace kelp
