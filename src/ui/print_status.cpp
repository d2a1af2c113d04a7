/*
 * Shows the progress of printing in a small window that lives as long as the object: the
 * constructor opens it and writes the labels, page() and line() overwrite the numbers, and the
 * destructor closes it. If the window could not be opened or is gone, the calls do nothing.
 */
#include "ui/print_status.h"

#include <cstdio>

#include "ui/text_window.h"
#include "ui/window_open.h"
#include "ui/window_output.h"

namespace kelp {

namespace {

std::string number(int n, int digits) {
    char buf[16];
    // The precision is zero, so 0 prints as blanks: with 3 digits, 7 gives two blanks and a 7, and
    // 0 gives three blanks.
    std::snprintf(buf, sizeof buf, "%*.d", digits, n);
    return buf;
}

}  // namespace

PrintStatus::PrintStatus(const std::string& title, const std::string& text) {
    OpenRequest q;
    q.type_name = "message";
    q.title = title;
    q.rows = 5;
    q.width = 28;
    window_ = open_text_window(q);
    if (!window_) return;
    serial_ = window_->serial;
    put(2, 4, text);
    put(4, 4, "Page:");
    put(4, 16, "Line:");
}

PrintStatus::~PrintStatus() {
    if (window_ && window_still_open(window_, serial_)) close_window(*window_);
}

void PrintStatus::page(int n) { put(4, 9, number(n, 3)); }
void PrintStatus::line(int n, int digits) { put(4, 21, number(n, digits)); }

// Text at a 1-based line and column, the cursor left after it.
void PrintStatus::put(int row, int col, const std::string& text) {
    if (!window_ || !window_still_open(window_, serial_)) return;
    move_window_cursor(*window_, row - 1, col - 1);
    write_window_text(*window_, text.data(), text.size());
    draw_written(*window_);
}

}  // namespace kelp
