#include "ui/waits.h"

#include <algorithm>

#include "base/run_state.h"
#include "base/ui_port.h"
#include "host/attention.h"
#include "host/system.h"
#include "interp/startup.h"
#include "persist/flush.h"
#include "store/node_cache.h"
#include "store/record_file.h"
#include "ui/host_window.h"
#include "ui/key_input.h"
#include "ui/menus.h"
#include "ui/platform/platform.h"
#include "ui/window_procedure.h"

namespace kelp {

namespace {

constexpr uint32_t kIdleStepCs = 16;
constexpr uint32_t kTrimCs = 850;
constexpr uint32_t kShortestBreakable = 51;
constexpr uint32_t kShortestWithWriteBack = 11;
// Sleeps are cut into pieces no longer than this, so that the run's end is seen soon.
constexpr uint32_t kLongestSleepCs = 100;

bool g_idle_running = false;

uint32_t now() { return host::system().clock_cs(); }

// A backend that gave the run up ends it as Kelp:Exit(124) would.
bool abandoned() {
    if (!platform::has_host() || !platform::host().abandoned()) return false;
    if (!run().exit_requested()) request_exit(124, nullptr, nullptr);
    return true;
}

// The idle step of the current window, guarded so that an idle method that waits does not
// start another.
void run_idle_step() {
    HostWindow* w = current_host_window();
    if (!w || !w->idle || g_idle_running) return;
    g_idle_running = true;
    w->idle(*w);
    g_idle_running = false;
}

void pump(uint32_t sleep_cs, bool waiting) {
    // A record file's lock kept between operations goes while the program waits, as at a line
    // boundary, so that other interpreters are not held up by a wait.
    if ((host::attention() & host::ATTN_LOCKS) && !release_kept_locks(false)) host::clear_attention(host::ATTN_LOCKS);
    if (!platform::has_host()) return;
    platform::host().pump(std::clamp<uint32_t>(sleep_cs, 1, kLongestSleepCs), waiting);
}

}  // namespace

bool run_ending() {
    const RunState& r = run();
    // A kept record-file lock is no reason to end.
    return r.quit || r.stop || r.exit_requested() ||
           (host::attention() & ~(host::ATTN_EVENTS | host::ATTN_LOCKS)) != 0;
}

uint16_t wait_for_key() {
    // A code already there (a held mouse button counts) is taken at once.
    if (poll_key()) {
        if (uint16_t code = take_polled_key()) {
            note_key_taken();
            return code;
        }
    }
    set_mouse_cursor(false);
    uint32_t start = now();
    // Inside an idle step's own wait the idle step counts as done.
    bool idle_done = g_idle_running;
    bool trimmed = false;
    while (!run_ending()) {
        if (run_pending_menu_command()) continue;
        show_caret(true);
        if (poll_key()) {
            uint16_t code = take_polled_key();
            if (!code) continue;   // it opened a menu of the menu bar
            note_key_taken();
            return code;
        }
        uint32_t elapsed = now() - start;
        if (!idle_done && elapsed >= kIdleStepCs) {
            idle_done = true;
            run_idle_step();
            start = now();
            continue;
        }
        if (idle_done && !trimmed && elapsed > kTrimCs) {
            bool moved = take_compact_request();
            // Every background window goes (each call moves one).
            for (int guard = 0; guard < 2 * 512 && ui().write_out_window(); ++guard) moved = true;
            if (moved) {
                start = now();
            } else {
                trimmed = true;
                flush('i');
                node_cache_write_back_one();
            }
            continue;
        }
        uint32_t until = !idle_done ? kIdleStepCs - elapsed
                         : !trimmed ? kTrimCs + 1 - std::min(elapsed, kTrimCs)
                                    : kLongestSleepCs;
        pump(until, true);
        if (abandoned()) return 0;
    }
    return 0;
}

bool wait_timed(uint32_t t) {
    if (t == 1) return false;
    bool breakable = t == 0 || t >= kShortestBreakable;
    bool write_back = (t == 0 || t >= kShortestWithWriteBack) && run().running();
    uint32_t start = now();
    while (!run_ending()) {
        if (run_pending_menu_command()) continue;
        bool key = poll_key() != 0;
        if (breakable && key) return true;
        if (write_back) {
            node_cache_write_back_one();
            write_back = false;
        }
        uint32_t elapsed = now() - start;
        if (t != 0 && elapsed >= t - 1) return false;
        pump(t == 0 ? kLongestSleepCs : t - 1 - elapsed, !key);
        if (abandoned()) return false;
    }
    return false;
}

host::System::ChildState wait_for_child(uint32_t child, int* exit_code) {
    // Each turn looks at the child for a moment, then gives the window system as long.
    constexpr uint32_t kTurnCs = 2;
    uint32_t start = now();
    bool idle_done = g_idle_running;
    for (;;) {
        host::System::ChildState state = host::system().wait_child(child, kTurnCs, exit_code);
        if (state != host::System::ChildState::Running) return state;
        if (run_ending()) return state;
        pump_pending_events();
        pump(kTurnCs, false);
        if (!idle_done && now() - start >= kIdleStepCs) {
            idle_done = true;
            run_idle_step();
        }
    }
}

void poll_for_input() {
    busy_poll();
    pump_pending_events();
    // A program that polls lets a scripted backend's time pass, so that its input comes.
    if (!poll_key() && platform::has_host()) {
        platform::host().pump(0, true);
        abandoned();
    }
}

}  // namespace kelp
