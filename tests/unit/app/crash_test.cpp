// The crash test: a write-heavy program (tests/crash/crash.k: rules, structures with long strings,
// texts and arrays, deletions and changes, a flush every so many items) killed with SIGKILL at
// many points, one run after another on the same class file. After every kill the file, as the
// next interpreter to open it finds it (a hot journal rolled back), passes the record-file checks
// and kelp-store check,
// and a fresh run finds every item written before the last completed flush, intact.
//
// The size is bounded for CI; by hand, set KELP_CRASH_KILLS, KELP_CRASH_ITEMS (items a run adds)
// and KELP_CRASH_EVERY (items between flushes), or KELP_CRASH_FULL=1 for 100 kills of runs of
// 20,000 items flushed every 1,000.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>

#include "support/crash_program.h"

namespace kelp {
namespace {

using testing::test_setting;

class CrashTest : public testing::CrashProgramTest {};

// Kills at seeded random points over a run's length, one run after another on one file; after
// each the file is sound and nothing flushed is lost. Gives a line of figures.
void kill_runs(testing::CrashProgramTest& t, const char* what, int kills, int items, int every, uint32_t seed) {
    uint64_t run_ms = t.prepare(items, every);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> when(0, static_cast<int>(run_ms * 12 / 10) + 1);
    int sound = 0, intact = 0, hot = 0, ended_before = 0;
    for (int k = 0; k < kills; ++k) {
        int run = k + 2;
        SCOPED_TRACE("run " + std::to_string(run));
        testing::KelpRunOptions o;
        o.send_after_ms = when(random);
        o.signal = SIGKILL;
        testing::KelpRun r = t.write_run(run, items, every, o);
        ASSERT_FALSE(r.hung);
        if (r.signal != SIGKILL) ++ended_before;
        if (t.journal_hot()) ++hot;
        std::string problem = testing::RecordFileCheck(t.as_next_opener_sees()).run();
        EXPECT_EQ(problem, "");
        std::string tool = t.store_tool_check();
        EXPECT_EQ(tool, "") << "kelp-store check";
        if (problem.empty() && tool.empty()) ++sound;
        std::string lost = t.check(run);
        EXPECT_EQ(lost, "");
        if (lost.empty()) ++intact;
    }
    // Every run, whole, once more at the end.
    EXPECT_EQ(t.check(0), "");
    std::cout << "crash test" << what << ": " << kills << " kills (" << ended_before << " runs ended before their kill, "
              << hot << " left a hot journal), " << sound << " sound files, " << intact
              << " checks with nothing lost; runs of " << items << " items flushed every " << every
              << "; finally " << t.last_check() << std::endl;
}

TEST_F(CrashTest, KilledAtAnyPointTheFileIsSoundAndNothingFlushedIsLost) {
    bool full = test_setting("KELP_CRASH_FULL", 0) != 0;
    kill_runs(*this, "", test_setting("KELP_CRASH_KILLS", 100), test_setting("KELP_CRASH_ITEMS", full ? 20000 : 200),
              test_setting("KELP_CRASH_EVERY", full ? 1000 : 15), 27);
}

// In multi-user mode (the lock kept between operations, commits of one page without a journal
// when Sync is off) the same holds.
TEST_F(CrashTest, InMultiUserModeToo) {
    configure("Multiuser=Yes\r\nSync=No\r\n");
    kill_runs(*this, " (multi-user)", test_setting("KELP_CRASH_KILLS", 100) / 3, 200, 15, 29);
}

}  // namespace
}  // namespace kelp
