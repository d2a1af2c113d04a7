// Progress of long work (check, dump, rebuild of a large file) on standard error, shown only
// when standard error is a terminal: "kelp-store: checking  42%", redrawn at most once per
// hundredth, cleared at the end. Standard output never carries it.
#pragma once

#include <cstdint>

namespace kelp::store_tool {

class ToolProgress {
public:
    // Shown when `enabled` and standard error is a terminal.
    ToolProgress(const char* title, uint64_t total, bool enabled);
    ~ToolProgress();
    ToolProgress(const ToolProgress&) = delete;
    ToolProgress& operator=(const ToolProgress&) = delete;
    // n of the total done.
    void step(uint64_t n) {
        if (shown_ && n >= next_) draw(n);
    }

private:
    void draw(uint64_t n);
    const char* title_;
    uint64_t total_;
    uint64_t next_ = 0;
    bool shown_;
};

}  // namespace kelp::store_tool
