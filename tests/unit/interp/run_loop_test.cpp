// The run loop running a program's `start`, with the class file standing in memory (the
// class-file reader connects its own hooks).
#include <gtest/gtest.h>

#include "app/run_hooks.h"
#include "interp/globals.h"
#include "interp/method_lookup.h"
#include "interp/startup.h"
#include "store/record_file.h"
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
        install_run_hooks();
        // The methods stand in memory, not in class files.
        class_file_hooks() = ClassFileHooks{};
        RunHooks& h = run_hooks();
        h.enter_name_tables = [] {
            enter_name_tables();
            enter_builtin_table(kTestBuiltins);
        };
        // The class file is a real (empty) record file, so that the flushes of the reset and of
        // shutdown find the file they write to.
        h.load_class_file = [](const std::string&, int level) {
            add_class_file(level, false, "hello.klp");
            return true;
        };
        // A directory with a dot in its name must not become the class name.
        h.class_file_name = [](int) { return std::string("C:\\HOME\\MY.WORK\\HELLO.KLP"); };
    }
    void TearDown() override {
        run_hooks() = RunHooks{};
        class_file_hooks() = ClassFileHooks{};
        InterpTest::TearDown();
    }
    // Each run has a directory of its own: the swap file and its instance lock live there, and
    // runs of other tests at the same time must not meet them.
    TempDir dir;
};

TEST_F(RunLoopTest, StartOfTheClassNamedAfterTheFileRunsWithTheWords) {
    load(
        "hello:start(a, b)\n"
        "  t:log(\"start\", a, b, Kelp:StackLevel, Kelp:Global->debugfile)\n"
        "  Kelp:Exit(3)\n"
        "  t:log(\"not reached\")\n");
    int code = run_interpreter("hello.k one two");
    EXPECT_EQ(code, 3);
    EXPECT_EQ(log_joined(), "start|one|two|3|HELLO.K");
}

TEST_F(RunLoopTest, MissingStartEndsQuietly) {
    load("hello:other\n  t:log(\"no\")\n");
    EXPECT_EQ(run_interpreter("hello.k"), 0);
    EXPECT_TRUE(test_log().empty());
    EXPECT_TRUE(error_codes().empty());
}

TEST_F(RunLoopTest, AnErrorInStartIsShownAndTheRunEnds) {
    load(
        "hello:start\n"
        "  t:log(\"before\")\n"
        "  x = = 1\n"
        "  t:log(\"after\")\n");
    EXPECT_EQ(run_interpreter("hello.k"), 0);
    EXPECT_EQ(log_joined(), "before");
    ASSERT_EQ(error_boxes().size(), 1u);
    EXPECT_NE(error_boxes()[0].find("KELP Error 741"), std::string::npos);
    EXPECT_NE(error_boxes()[0].find("Executing:   x = = 1"), std::string::npos) << error_boxes()[0];
    EXPECT_NE(error_boxes()[0].find("Method Line 2 of hello:start"), std::string::npos) << error_boxes()[0];
}

TEST_F(RunLoopTest, StartInheritedFromAParent) {
    load(
        "class:hello parent:base\n"
        "class:base\n"
        "base:start\n"
        "  t:log(\"base start\")\n");
    EXPECT_EQ(run_interpreter("hello.k"), 0);
    EXPECT_EQ(log_joined(), "base start");
}

}  // namespace
}  // namespace kelp::testing
