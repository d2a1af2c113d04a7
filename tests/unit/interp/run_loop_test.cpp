// The run loop running a program's `start` from a real source file: it is compiled into its
// class file, and the `start` of the class named after the file runs with the words after it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "interp/command_line.h"
#include "interp/name_table.h"
#include "interp/startup.h"
#include "support/interp.h"
#include "support/temp_dir.h"

namespace kelp::testing {
namespace {

class RunLoopTest : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        // The run loop does its own start-up.
        pop_all_frames(0);
        run() = RunState{};
        forget_name_tables();
    }
    // Writes the program as my.work/hello.k (a directory with a dot in its name must not become
    // the class name) and runs it with the words given.
    int run_program(const std::string& source, const std::string& words = "") {
        mkdir(dir.host("my.work").c_str(), 0777);
        dir.write("my.work/hello.k", source);
        std::vector<std::string> all{"my.work\\hello.k"};
        for (const std::string& w : split_words(words))
            if (!words.empty()) all.push_back(w);
        return run_interpreter(all);
    }
    std::string result() const { return dir.read("result.txt"); }
    // Each run has a directory of its own: the swap file and its instance lock live there, and
    // runs of other tests at the same time must not meet them.
    TempDir dir;
};

TEST_F(RunLoopTest, StartOfTheClassNamedAfterTheFileRunsWithTheWords) {
    int code = run_program(
        "hello:start(a, b)\r\n"
        "  File:Write(\"result.txt\", a + \"|\" + b + \"|\" + Kelp:StackLevel + \"|\" + Kelp:Global->debugfile)\r\n"
        "  Kelp:Exit(3)\r\n"
        "  File:Write(\"result.txt\", \"not reached\")\r\n",
        "one two");
    EXPECT_EQ(code, 3);
    EXPECT_EQ(result(), "one|two|3|HELLO.K\r\n");
}

// Without a program the environment's start (Debugger:Start, found by name) runs again after
// every run, with a reset between, until it asks to end.
TEST_F(RunLoopTest, WithoutAProgramTheEnvironmentRunsUntilItEnds) {
    load(
        "debugger:start\n"
        "  Kelp:Global->runs = Kelp:Global->runs + 1\n"
        "  File:Write(\"result.txt\", \"run \" + Kelp:Global->runs + \" at level \" + Kelp:StackLevel())\n"
        "  If Kelp:Global->runs == 3\n"
        "    Kelp:Exit(4)\n");
    EXPECT_EQ(run_interpreter({}), 4);
    EXPECT_EQ(result(), "run 1 at level 2\r\nrun 2 at level 2\r\nrun 3 at level 2\r\n");
}

TEST_F(RunLoopTest, MissingStartRunsNothingAndFails) {
    EXPECT_EQ(run_program("hello:other\r\n  File:Write(\"result.txt\", \"no\")\r\n"), 1);
    EXPECT_EQ(result(), "");
    EXPECT_TRUE(error_codes().empty());
}

TEST_F(RunLoopTest, AnErrorInStartIsShownAndTheRunEnds) {
    EXPECT_EQ(run_program(
                  "hello:start\r\n"
                  "  File:Write(\"result.txt\", \"before\")\r\n"
                  "  x = = 1\r\n"
                  "  File:Write(\"result.txt\", \"after\")\r\n"),
              1);
    EXPECT_EQ(result(), "before\r\n");
    ASSERT_EQ(error_boxes().size(), 1u);
    EXPECT_NE(error_boxes()[0].find("KELP Error 741"), std::string::npos);
    EXPECT_NE(error_boxes()[0].find("Executing:   x = = 1"), std::string::npos) << error_boxes()[0];
    EXPECT_NE(error_boxes()[0].find("Method Line 2 of hello:start"), std::string::npos) << error_boxes()[0];
}

// An error no handler took fails the run, unless the program chose its exit code: Kelp:Exit(0)
// keeps 0, also when it comes after the error; a handler that took the error leaves 0.
TEST_F(RunLoopTest, ExitStatusAfterAnError) {
    struct Case {
        const char* after;   // lines of start after a line that fails
        int code;
    } cases[] = {
        {"", 1},
        {"  Kelp:Exit(0)\r\n", 0},
        {"  Kelp:Exit(4)\r\n", 4},
    };
    for (const Case& c : cases) {
        // As SetUp does: nothing of the run before (its frames named records of a swap file that
        // has gone) is left for this one.
        pop_all_frames(0);
        run() = RunState{};
        forget_name_tables();
        std::string source = std::string("hello:start\r\n  Hello:Fails\r\n") + c.after +
                             "hello:fails\r\n  undefinedword\r\n";
        EXPECT_EQ(run_program(source), c.code) << c.after;
    }
    pop_all_frames(0);
    run() = RunState{};
    forget_name_tables();
    EXPECT_EQ(run_program("hello:start\r\n  Event:Add(\"calm\", \"error\")\r\n  undefinedword\r\n"
                          "calm:else(code)\r\n  Return True\r\n"),
              0);
}

TEST_F(RunLoopTest, StartInheritedFromAParent) {
    EXPECT_EQ(run_program(
                  "class:hello parent:base\r\n"
                  "class:base\r\n"
                  "base:start\r\n"
                  "  File:Write(\"result.txt\", \"base start\")\r\n"),
              0);
    EXPECT_EQ(result(), "base start\r\n");
}

}  // namespace
}  // namespace kelp::testing
