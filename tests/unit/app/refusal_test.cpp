// Whole runs that must not go ahead: a second interpreter on a class file that a running one has
// open, from another directory with a swap file of its own, is refused and the first one's data
// stays whole; a class file without a record file's header (garbage, or empty) is refused (107
// when a program opens it) with a non-zero exit, never run as an empty class; a compile on a disk that fills up leaves
// no class file behind, and the next run compiles the source.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/crash_program.h"

namespace kelp {
namespace {

class Refusal : public testing::CrashProgramTest {};

TEST_F(Refusal, ASecondInterpreterFromAnotherDirectoryIsRefusedAndTheFirstGoesOn) {
    const int items = 3000, every = 100;
    uint64_t run_ms = prepare(items, every);
    std::string other = dir.path() + "/elsewhere";
    mkdir(other.c_str(), 0755);
    // The first runs on in its directory; the second names the same class file from another
    // directory, where it makes a swap file of its own.
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        testing::KelpRun r = write_run(2, items, every, {});
        _exit(r.exit_code == 0 ? 0 : 1);
    }
    usleep(static_cast<useconds_t>(std::min<uint64_t>(run_ms / 4, 200) * 1000 + 30000));
    testing::KelpRun second = testing::run_kelp(other, {dir.path() + "/crash.klp", "3", "10", "5"});
    EXPECT_NE(second.exit_code, 0);
    EXPECT_NE(second.err.find("In use by another interpreter: CRASH.KLP"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("Multiuser=Yes"), std::string::npos) << second.err;
    EXPECT_EQ(second.err.find("no start method"), std::string::npos) << "nothing said of a file never read";
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first run went on";
    EXPECT_EQ(testing::RecordFileCheck(dir.read("crash.klp")).run(), "");
    EXPECT_EQ(check(2), "") << last_check();
}

TEST_F(Refusal, AClassFileWithoutARecordFilesHeaderIsRefused) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"garbage", std::string("this is no record file at all, just some text\n")},
        {"empty", std::string()},
        {"a header zeroed", std::string(64, '\0') + std::string(128, 'x')},
    };
    dir.write("q.k", "q:start\r\n  Kelp:File(\"p.klp\")\r\n  Kelp:StackLevel\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("p.klp", c.bytes);
        // Named on the command line: the run says what the file is, and does not start.
        testing::KelpRun r = testing::run_kelp(dir.path(), {"p.klp"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.bytes.empty() ? "the file is empty" : "not a class file"), std::string::npos) << r.err;
        EXPECT_EQ(dir.read("p.klp"), c.bytes) << "left as it was";
        // Opened by a running program (its next line looks for methods in it): error 107.
        testing::KelpRun opened = testing::run_kelp(dir.path(), {"q.k"});
        EXPECT_EQ(opened.exit_code, 1);
        EXPECT_NE(opened.err.find("KELP Error 107"), std::string::npos) << opened.err;
        EXPECT_EQ(dir.read("p.klp"), c.bytes) << "left as it was";
    }
}

TEST_F(Refusal, ACompileOnAFullDiskLeavesNoClassFileBehind) {
    std::string source = "p:start\n  File:Create(\"out.txt\")\n  File:Write(\"out.txt\", \"ran\")\n  File:Close(\"out.txt\")\n";
    for (int i = 0; i < 40; ++i) source += "p:m" + std::to_string(i) + "\n  Return \"a method to make the class file larger\"\n";
    for (bool reported : {true, false}) {
        SCOPED_TRACE(reported ? "the writes fail" : "the process is ended");
        dir.write("p.k", source);
        testing::KelpRunOptions full;
        full.file_size_limit = 2048;   // the class file being made cannot grow past 2 KB
        full.full_disk = reported;
        testing::KelpRun r = testing::run_kelp(dir.path(), {"p.k"}, full);
        if (reported) {
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_NE(r.err.find("142"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.signal, SIGXFSZ) << r.exit_code << " " << r.err;
        }
        EXPECT_FALSE(dir.exists("p.klp")) << "no half-made class file hides the source";
        EXPECT_FALSE(dir.exists("out.txt"));
        // With room again the source is compiled and runs.
        testing::KelpRun again = testing::run_kelp(dir.path(), {"p"});
        EXPECT_EQ(again.exit_code, 0) << again.err;
        EXPECT_EQ(dir.read("out.txt"), "ran\r\n");
        std::remove(dir.host("p.klp").c_str());
        std::remove(dir.host("out.txt").c_str());
    }
}

}  // namespace
}  // namespace kelp
