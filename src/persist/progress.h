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

struct ProgressHooks {
    // Opens a message window showing the text (the operation's "Packing File ..." line).
    void (*open_message)(const char* text) = nullptr;
    // Closes it again.
    void (*close_message)() = nullptr;
    // Writes text in the current window: at the cursor for column 0, else at that column
    // (1-based) of the cursor line.
    void (*write)(int column, const char* text) = nullptr;
    // Redraws every window after the operation.
    void (*redraw_windows)() = nullptr;
};
ProgressHooks& progress_hooks();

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
