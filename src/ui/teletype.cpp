#include "ui/teletype.h"

#include <cstring>

#include "host/console.h"

namespace kelp {

void TeletypeUi::write_text(const char* text) {
    if (!text) return;
    size_t n = std::strlen(text);
    while (n > 0) {
        if (column_ >= width_) new_line();
        size_t take = static_cast<size_t>(width_ - column_);
        if (take > n) take = n;
        host::console_write(text, take, host::ConsoleText::Screen);
        column_ += static_cast<int>(take);
        text += take;
        n -= take;
    }
}

void TeletypeUi::new_line() {
    host::console_line_end();
    column_ = 0;
}

}  // namespace kelp
