/*
 * Checks the status screen and the clearing of its counters. The tests set the runtime's shared
 * memory counters directly and intern one string twice to work the string cache, then read the
 * result back. Screen lines are found by row and column, so a moved line fails as surely as a
 * changed text.
 */
#include "lib/status_report.h"

#include <gtest/gtest.h>

#include "support/runtime.h"

namespace kelp {
namespace {

class StatusTest : public testing::RuntimeTest {};

const StatusLine* at(const std::vector<StatusLine>& lines, int line, int col) {
    for (const StatusLine& l : lines)
        if (l.line == line && l.col == col) return &l;
    return nullptr;
}

TEST_F(StatusTest, ScreenPlacesEachReport) {
    memory_stats().file_reads = 7;
    stok("one");
    stok("one");
    std::vector<StatusLine> lines = status_screen();
    ASSERT_NE(nullptr, at(lines, 1, 5));
    EXPECT_EQ("RECORD CACHE", at(lines, 1, 5)->text);
    EXPECT_EQ("STRING CACHE", at(lines, 13, 5)->text);
    EXPECT_EQ(" Max Buffers: 2048", at(lines, 14, 1)->text);
    EXPECT_EQ("MALLOC STATS", at(lines, 1, 30)->text);
    // Only the start of the line is compared, because the number after the label depends on what
    // the runtime has allocated.
    EXPECT_EQ(0u, at(lines, 2, 26)->text.find("Far Malloc Buffers"));
    EXPECT_EQ("MISC STATS", at(lines, 19, 30)->text);
    EXPECT_EQ("File Reads            7", at(lines, 20, 26)->text);
    EXPECT_EQ("NDEL Count            0", at(lines, 23, 26)->text);
}

TEST_F(StatusTest, ClearZeroesCountersAndKeepsMemoryFigures) {
    memory_stats().file_writes = 3;
    memory_stats().flushes = 2;
    // The second request for the same text is there to score a cache hit, so that the zero
    // expected below means something.
    stok("again");
    stok("again");
    uint32_t far = memory_stats().far_count;
    Value* args[10] = {};
    EXPECT_NE(nullptr, kelp_status_clear(args));
    EXPECT_EQ(0u, memory_stats().file_writes);
    EXPECT_EQ(0u, memory_stats().flushes);
    EXPECT_EQ(0u, string_cache().hits);
    EXPECT_EQ(far, memory_stats().far_count);
}

}  // namespace
}  // namespace kelp
