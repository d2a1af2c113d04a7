// The crash test: a write-heavy program (tests/crash/crash.k: rules, structures with long strings,
// texts and arrays, deletions and changes, a flush every so many items) killed with SIGKILL at
// many points, one run after another on the same class file. After every kill the file, as the
// next interpreter to open it finds it (a hot journal rolled back), passes the record-file checks,
// and a fresh run finds every item written before the last completed flush, intact.
//
// The size is bounded for CI; by hand, set KELP_CRASH_KILLS, KELP_CRASH_ITEMS (items a run adds)
// and KELP_CRASH_EVERY (items between flushes), or KELP_CRASH_FULL=1 for 100 kills of runs of
// 20,000 items flushed every 1,000.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "support/kelp_process.h"
#include "support/record_file_check.h"
#include "support/record_files.h"

namespace kelp {
namespace {

int setting(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

class CrashTest : public testing::RecordFileTest {
protected:
    // The record file as the next interpreter to open it finds it: the file and its journal
    // copied beside and opened (which rolls a hot journal back).
    std::string as_next_opener_sees(const std::string& name) {
        std::string view = "view.klp";
        dir.write(view, dir.read(name));
        if (dir.exists(name + "-journal")) dir.write(view + "-journal", dir.read(name + "-journal"));
        else if (dir.exists(view + "-journal")) std::remove(dir.host(view + "-journal").c_str());
        use_file(view.c_str());
        count_units();
        release_file_list(true);
        reset_file_list();
        return dir.read(view);
    }
};

TEST_F(CrashTest, KilledAtAnyPointTheFileIsSoundAndNothingFlushedIsLost) {
    bool full = setting("KELP_CRASH_FULL", 0) != 0;
    const int kills = setting("KELP_CRASH_KILLS", 100);
    const int items = setting("KELP_CRASH_ITEMS", full ? 20000 : 200);
    const int every = setting("KELP_CRASH_EVERY", full ? 1000 : 15);
    std::ifstream program(KELP_CRASH_PROGRAM);
    ASSERT_TRUE(program) << KELP_CRASH_PROGRAM;
    std::string source((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
    dir.write("crash.k", source);
    // Run 1 goes to its end: it compiles the program and tells how long a run takes.
    uint64_t start = testing::now_ms();
    testing::KelpRun first = testing::run_kelp(dir.path(), {"crash.k", "1", std::to_string(items), std::to_string(every)});
    uint64_t run_ms = testing::now_ms() - start;
    ASSERT_EQ(first.exit_code, 0) << first.err;

    std::mt19937 random(27);
    std::uniform_int_distribution<int> when(0, static_cast<int>(run_ms * 12 / 10) + 1);
    int sound = 0, intact = 0, hot = 0, ended_before = 0;
    std::string last_check;
    for (int k = 0; k < kills; ++k) {
        int run = k + 2;
        SCOPED_TRACE("run " + std::to_string(run));
        testing::KelpRunOptions o;
        o.send_after_ms = when(random);
        o.signal = SIGKILL;
        testing::KelpRun r =
            testing::run_kelp(dir.path(), {"crash.klp", std::to_string(run), std::to_string(items), std::to_string(every)}, o);
        ASSERT_FALSE(r.hung);
        if (r.signal != SIGKILL) ++ended_before;
        if (dir.exists("crash.klp-journal") && dir.read("crash.klp-journal").size() >= 12 &&
            dir.read("crash.klp-journal")[8] == 1)
            ++hot;
        std::string problem = testing::RecordFileCheck(as_next_opener_sees("crash.klp")).run();
        EXPECT_EQ(problem, "");
        if (problem.empty()) ++sound;
        testing::KelpRun check = testing::run_kelp(dir.path(), {"crash.klp", "check", std::to_string(run)});
        EXPECT_EQ(check.exit_code, 0) << check.err;
        last_check = dir.exists("check.txt") ? dir.read("check.txt") : "";
        bool all_intact = last_check.find("all intact") != std::string::npos ||
                          last_check.find("nothing flushed") != std::string::npos;
        EXPECT_TRUE(all_intact) << last_check;
        if (all_intact) ++intact;
    }
    // Every run, whole, once more at the end.
    testing::KelpRun check = testing::run_kelp(dir.path(), {"crash.klp", "check"});
    EXPECT_EQ(check.exit_code, 0);
    last_check = dir.read("check.txt");
    EXPECT_NE(last_check.find("all intact"), std::string::npos) << last_check;
    std::cout << "crash test: " << kills << " kills (" << ended_before << " runs ended before their kill, "
              << hot << " left a hot journal), " << sound << " sound files, " << intact
              << " checks with nothing lost; runs of " << items << " items flushed every " << every
              << "; finally " << last_check << std::endl;
}

}  // namespace
}  // namespace kelp
