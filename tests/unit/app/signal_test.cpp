// Signals that end a run: SIGINT, SIGTERM and SIGHUP sent to the write-heavy program of the crash
// test at 30 points end it at its next line boundary or the next step of a long built-in, with the
// shutdown flush and exit status 128 + the signal's number; the file is sound and nothing flushed
// is lost. A second signal while the run ends is ignored; a third ends the process at once, and
// the journal still protects the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>

#include "support/crash_program.h"

namespace kelp {
namespace {

using testing::test_setting;

class SignalTest : public testing::CrashProgramTest {};

TEST_F(SignalTest, EachSignalEndsTheRunWithItsStatusAndTheShutdownFlush) {
    const int points = test_setting("KELP_SIGNAL_POINTS", 30);
    const int items = 3000, every = 100;
    prepare(items, every);
    // How long a run takes once the program is compiled: the shorter of two (runs 1000 and 1001
    // go to their end too), so that on a loaded machine the points still fall within most runs.
    uint64_t run_ms = UINT64_MAX;
    for (int run : {1000, 1001}) {
        uint64_t start = testing::now_ms();
        ASSERT_EQ(write_run(run, items, every, {}).exit_code, 0);
        run_ms = std::min(run_ms, testing::now_ms() - start);
    }
    std::mt19937 random(28);
    // A signal that comes before the interpreter has set its handlers (the first milliseconds of
    // the process, more in a sanitizer build on a loaded machine, where the whole run is slower
    // too) ends it at once, the journal protecting the file: the points lie after that.
    int earliest = std::max(25, static_cast<int>(run_ms / 10));
    std::uniform_int_distribution<int> when(earliest, static_cast<int>(run_ms * 7 / 10) + 26);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int ended = 0, sound = 0, intact = 0;
    for (int k = 0; k < points; ++k) {
        int run = k + 2, sig = signals[k % 3];
        SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(sig));
        testing::KelpRunOptions o;
        o.send_after_ms = when(random);
        o.signal = sig;
        testing::KelpRun r = write_run(run, items, every, o);
        ASSERT_FALSE(r.hung);
        EXPECT_EQ(r.signal, 0) << "the run ends itself";
        // A run may finish before the signal comes.
        if (r.exit_code != 0) {
            EXPECT_EQ(r.exit_code, 128 + sig);
            ++ended;
        }
        EXPECT_FALSE(journal_hot()) << "the shutdown flush finished its commit";
        std::string problem = testing::RecordFileCheck(as_next_opener_sees()).run();
        EXPECT_EQ(problem, "");
        if (problem.empty()) ++sound;
        std::string lost = check(run);
        EXPECT_EQ(lost, "");
        if (lost.empty()) ++intact;
    }
    EXPECT_GE(ended, points / 2) << "most signals come while the program runs";
    std::cout << "signal test: " << points << " signals, " << ended << " ended the run with 128 + the signal, "
              << sound << " sound files, " << intact << " checks with nothing lost" << std::endl;
}

TEST_F(SignalTest, ASecondSignalIsIgnoredAndAThirdEndsTheProcess) {
    const int items = 3000, every = 100;
    uint64_t run_ms = prepare(items, every);
    struct Case {
        int apart_ms;   // between the signals
        int count;      // signals sent
    } cases[] = {{0, 2}, {0, 3}, {1, 3}};
    int run = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " signals " + std::to_string(c.apart_ms) + " ms apart");
        testing::KelpRunOptions o;
        o.send_after_ms = static_cast<int>(run_ms / 4) + 25;
        o.signal = SIGINT;
        o.again_after_ms = c.count > 1 ? c.apart_ms : -1;
        o.again_count = c.count - 1;
        testing::KelpRun r = write_run(run, items, every, o);
        ASSERT_FALSE(r.hung);
        if (c.count == 2) EXPECT_EQ(r.exit_code, 130) << "the second is ignored";
        // Three: the process ends by the signal, unless its shutdown was quicker.
        else EXPECT_TRUE(r.signal == SIGINT || r.exit_code == 130) << r.signal << " " << r.exit_code;
        EXPECT_EQ(testing::RecordFileCheck(as_next_opener_sees()).run(), "");
        EXPECT_EQ(check(run), "");
        ++run;
    }
}

}  // namespace
}  // namespace kelp
