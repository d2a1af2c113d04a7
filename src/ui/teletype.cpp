/*
 * Prints text in lines of width_ columns, column_ carrying the position from call to call.
 */
#include "ui/teletype.h"

#include <cstring>

#include "host/console.h"

namespace kelp {

void Teletype::write(const char* text) {
    if (!text) return;
    size_t n = std::strlen(text);
    while (n > 0) {
        // The break waits for more text: 80 characters and then line_end give one line end, not
        // two.
        if (column_ >= width_) line_end();
        size_t take = static_cast<size_t>(width_ - column_);
        if (take > n) take = n;
        host::console_write(text, take, host::ConsoleText::Screen);
        column_ += static_cast<int>(take);
        text += take;
        n -= take;
    }
}

void Teletype::line_end() {
    host::console_line_end();
    column_ = 0;
}

}  // namespace kelp
