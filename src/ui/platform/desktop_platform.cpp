/*
 * Sets the desktop's clock from the backend before events are posted or windows change, tells the
 * backend when the first window opens and the last one goes, and hands out queued events one at a
 * time.
 */
#include "ui/platform/desktop_platform.h"

namespace kelp::platform {

void DesktopPlatform::post(const Event& ev) {
    desktop_.set_clock(now_cs());
    desktop_.post(ev);
}

WindowId DesktopPlatform::create_window(const WindowDesc& desc) {
    if (desktop_.window_count() == 0) first_window_opening();
    desktop_.set_clock(now_cs());
    WindowId w = desktop_.create_window(desc);
    // If the first window could not be made, this undoes first_window_opening.
    if (!w && desktop_.window_count() == 0) last_window_closed();
    return w;
}

bool DesktopPlatform::destroy_window(WindowId w) {
    desktop_.set_clock(now_cs());
    if (desktop_.exists(w)) window_closing();
    bool done = desktop_.destroy_window(w);
    if (done && desktop_.window_count() == 0) last_window_closed();
    return done;
}

void DesktopPlatform::activate_window(WindowId w) {
    desktop_.set_clock(now_cs());
    desktop_.activate_window(w);
}

void DesktopPlatform::invalidate(WindowId w) {
    if (!desktop_.exists(w)) return;
    Event ev;
    ev.kind = EventKind::Paint;
    ev.window = w;
    // An area of 16384 by 16384 cells stands for the whole window, without looking up its size.
    ev.rows = 1 << 14;
    ev.cols = 1 << 14;
    post(ev);
}

bool DesktopPlatform::dispatch_one() {
    Event ev;
    if (!desktop_.take(&ev)) return false;
    // Without a window procedure, events get the desktop's default handling.
    if (proc_) proc_(ev);
    else default_handling(ev);
    return true;
}

}  // namespace kelp::platform
