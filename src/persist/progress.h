// The progress display of long file operations (packing, rebuilding, packing a table): a title,
// then the percentage reached, redrawn at most once per hundredth of the total, then "DONE".
//
//   start(title, total)   the title at the cursor of the current window, "%" at column 37
//   step(n)               n beyond the progress reached: n * 100 / total (at most 99) with "%3ld"
//                         at column 34, and the progress reached grows by total / 100
//   end()                 "DONE" at column 34
//
// The display goes to the message window the operation shows. Until text windows exist the
// hooks are empty and nothing is shown; the percentages are computed all the same.
#pragma once

#include <cstdint>

namespace kelp {

// Whether a long operation (packing, rebuilding) stops between its steps: an error is pending,
// a fatal error ended the run, or a signal ends it.
bool long_operation_stopped();

class Progress {
public:
    void start(const char* title, uint32_t total);
    void step(uint32_t n);
    void end();

    // The last percentage shown (-1 before the first), for tests.
    int shown() const { return shown_; }

private:
    uint32_t total_ = 0;
    uint32_t step_ = 0;
    uint32_t reached_ = 0;
    int shown_ = -1;
};

}  // namespace kelp
