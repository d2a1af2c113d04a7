/*
 * Draws a long operation's progress as message text through ui() and tells such operations when to
 * stop.
 */
#include "persist/progress.h"

#include <cstdio>

#include "base/run_state.h"
#include "base/ui_port.h"
#include "host/signals.h"

namespace kelp {

namespace {

constexpr int kPercentColumn = 34;
constexpr int kSignColumn = 37;

void write(int column, const char* text) { ui().write_message(column, text); }

}  // namespace

bool long_operation_stopped() { return run_flag(RF_ERROR_PENDING) || run().fatal || host::exit_signal() != 0; }

void Progress::start(const char* title, uint32_t total) {
    total_ = total;
    step_ = total / 100;
    reached_ = 0;
    shown_ = -1;
    write(0, title ? title : "");
    write(kSignColumn, "%");
}

void Progress::step(uint32_t n) {
    if (n <= reached_) return;
    // Widened first: n * 100 would overflow 32 bits above 42,949,672.
    uint64_t percent = total_ ? static_cast<uint64_t>(n) * 100 / total_ : 99;
    if (percent > 99) percent = 99;
    char text[16];
    std::snprintf(text, sizeof text, "%3ld", static_cast<long>(percent));
    write(kPercentColumn, text);
    shown_ = static_cast<int>(percent);
    // Grows by a hundredth, not to n: for total 250, n = 1 draws and n = 2 is skipped. Totals
    // below 100 add 0, so every nonzero n redraws.
    reached_ += step_;
}

// Four characters from column 34 also overwrite the percent sign at 37.
void Progress::end() { write(kPercentColumn, "DONE"); }

}  // namespace kelp
