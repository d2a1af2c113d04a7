/*
 * Redraws a percentage on one terminal line; each draw sets next_, the count at which step draws
 * again.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace kelp::store_tool {

ToolProgress::ToolProgress(const char* title, uint64_t total, bool enabled)
    : title_(title), total_(total ? total : 1), shown_(enabled && isatty(STDERR_FILENO)) {}

ToolProgress::~ToolProgress() {
    if (shown_ && next_ > 0) std::fputs("\r\033[K", stderr);
}

void ToolProgress::draw(uint64_t n) {
    uint64_t percent = n * 100 / total_;
    if (percent > 99) percent = 99;
    std::fprintf(stderr, "\rkelp-store: %s %3u%%", title_, static_cast<unsigned>(percent));
    std::fflush(stderr);
    next_ = (percent + 1) * total_ / 100;
    // With total_ 10 and n 1 the division gives 1 again, so next_ becomes 2.
    if (next_ <= n) next_ = n + 1;
}

}  // namespace kelp::store_tool
