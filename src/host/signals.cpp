/*
 * Turns the first exit signal into a stored number and a raised attention bit, which ordinary code
 * then polls. One counter serves all three signals, so a SIGINT followed by a SIGTERM counts as
 * two. reset_exit_signals clears the state but leaves the handlers installed.
 */
#include "host/signals.h"

#include <signal.h>

#include <atomic>

#include "host/attention.h"

namespace kelp::host {

namespace {

std::atomic<int> g_signal{0};
std::atomic<int> g_count{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may use it");

void on_exit_signal(int sig) {
    int n = g_count.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n == 1) {
        g_signal.store(sig, std::memory_order_relaxed);
        raise_attention(ATTN_SIGNAL);
        return;
    }
    if (n >= 3) {
        // Asked three times: the process ends now, as the signal would have ended it.
        signal(sig, SIG_DFL);
        // The signal is blocked while its own handler runs, so this one stays pending and takes
        // its default action when the handler returns.
        raise(sig);
    }
}

}  // namespace

void install_exit_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = on_exit_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(sig, &sa, nullptr);
    }
}

int exit_signal() { return g_signal.load(std::memory_order_relaxed); }

void reset_exit_signals() {
    g_signal.store(0, std::memory_order_relaxed);
    g_count.store(0, std::memory_order_relaxed);
    clear_attention(ATTN_SIGNAL);
}

}  // namespace kelp::host
