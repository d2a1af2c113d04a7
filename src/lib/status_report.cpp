/*
 * Builds the status screen as a list of placed texts and hands it to the user interface. The cache
 * and memory reports deliver their lines through the add_line callback, while headings and
 * counters are appended directly, all to the same vector.
 */
#include "lib/status_report.h"

#include <cstdio>

#include "object/builtins.h"
#include "object/caches.h"
#include "base/memory.h"
#include "base/ui_port.h"

namespace kelp {

namespace {

// ctx must point to the vector being filled. Trailing newlines go, since row and column already
// place each text.
void add_line(void* ctx, int line, int col, const char* text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    static_cast<std::vector<StatusLine>*>(ctx)->push_back({line, col, t});
}
}  // namespace

std::vector<StatusLine> status_screen() {
    std::vector<StatusLine> lines;
    cache_report(record_cache(), 1, 1, "RECORD CACHE", add_line, &lines);
    cache_report(string_cache(), 13, 1, "STRING CACHE", add_line, &lines);
    lines.push_back({1, 30, "MALLOC STATS"});
    memory_lines(2, 26, add_line, &lines);
    lines.push_back({19, 30, "MISC STATS"});
    const MemoryStats& s = memory_stats();
    const struct {
        const char* fmt;
        uint32_t v;
    } misc[] = {{"File Reads            %ld", s.file_reads},
                {"File Writes           %ld", s.file_writes},
                {"Kelp Flushes          %ld", s.flushes},
                {"NDEL Count            %ld", s.ndel_count}};
    int line = 20;
    for (const auto& m : misc) {
        char buf[80];
        // The cast makes the argument match %ld, which a uint32_t need not do.
        std::snprintf(buf, sizeof buf, m.fmt, static_cast<long>(m.v));
        lines.push_back({line++, 26, buf});
    }
    return lines;
}

Value* kelp_status(Value* const*) {
    std::vector<StatusLine> lines = status_screen();
    ui().show_status(lines);
    return result_true();
}

// Besides the cache statistics, only the four counters shown under MISC STATS are zeroed.
Value* kelp_status_clear(Value* const*) {
    cache_stats_clear();
    MemoryStats& s = memory_stats();
    s.file_reads = s.file_writes = s.flushes = s.ndel_count = 0;
    return result_true();
}

}  // namespace kelp
