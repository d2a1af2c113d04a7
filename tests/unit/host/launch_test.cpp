// Starting programs through host::System: the words of a command line, a waited child's exit
// code or its signal, a program that cannot start, and a detached child that is not waited for.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/system.h"

namespace kelp::host {
namespace {

using Words = std::vector<std::string>;

// Quotes group characters without ending a word, so x"y z"w is the single word "xy zw", and an
// empty pair gives an empty word. An unclosed quote runs to the end of the line. Shell characters
// such as $( and ; are ordinary text.
TEST(CommandWords, SplitAtSpacesWithQuotedPartsKeptTogether) {
    struct Case {
        const char* line;
        Words words;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"prog", {"prog"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {"prog \"two words\" c", {"prog", "two words", "c"}},
        {"prog x\"y z\"w", {"prog", "xy zw"}},
        {"prog \"\"", {"prog", ""}},
        {"prog $(rm -rf x) ; `y`", {"prog", "$(rm", "-rf", "x)", ";", "`y`"}},
        {"prog \"unclosed part", {"prog", "unclosed part"}},
    };
    for (const Case& c : cases) EXPECT_EQ(command_words(c.line), c.words) << c.line;
}

// Launches without detaching. The result is the child's number, or 0 with the reason in
// error_number.
uint32_t start(const Words& words, int* error_number) { return system().launch(words, false, error_number); }

// Waits in short steps and gives up after 500, so a child that hangs fails the test with Running
// instead of blocking it.
System::ChildState wait_end(uint32_t child, int* code) {
    System::ChildState s = System::ChildState::Running;
    for (int i = 0; i < 500 && s == System::ChildState::Running; ++i) s = system().wait_child(child, 2, code);
    return s;
}

// The code is compared for children that exited, not for the one ended by a signal. Once the end
// has been reported, a further wait answers Gone, so a child's result can be fetched once.
TEST(Launch, AWaitedChildGivesItsExitCodeOrItsSignal) {
    struct Case {
        Words words;
        System::ChildState state;
        int code;
    };
    const Case cases[] = {
        {{"true"}, System::ChildState::Exited, 0},
        {{"sh", "-c", "exit 3"}, System::ChildState::Exited, 3},
        {{"sh", "-c", "exit 255"}, System::ChildState::Exited, 255},
        {{"sh", "-c", "kill -TERM $$"}, System::ChildState::Signalled, -1},
    };
    for (const Case& c : cases) {
        int error_number = 0;
        uint32_t child = start(c.words, &error_number);
        ASSERT_NE(child, 0u) << c.words[0] << ": " << error_number;
        int code = -1;
        EXPECT_EQ(wait_end(child, &code), c.state) << c.words.back();
        if (c.state == System::ChildState::Exited) {
            EXPECT_EQ(code, c.code) << c.words.back();
        }
        EXPECT_EQ(system().wait_child(child, 0, &code), System::ChildState::Gone);
    }
}

// An empty word list counts as a program not found, while "/" exists but is a directory and gives
// EACCES. The number is cleared before each start so an earlier one cannot pass.
TEST(Launch, AProgramThatCannotStartGivesItsErrorNumber) {
    int error_number = 0;
    EXPECT_EQ(start({"no_such_program_for_kelp_tests"}, &error_number), 0u);
    EXPECT_EQ(error_number, ENOENT);
    error_number = 0;
    EXPECT_EQ(start({}, &error_number), 0u);
    EXPECT_EQ(error_number, ENOENT);
    error_number = 0;
    EXPECT_EQ(start({"/"}, &error_number), 0u);
    EXPECT_EQ(error_number, EACCES);
}

// A time of 0 only looks, and a short wait returns while the child still sleeps. The child's
// number is its process id, so the test can kill it, and the last wait collects it.
TEST(Launch, AWaitIsAsLongAsItsTimeOnly) {
    int error_number = 0;
    uint32_t child = start({"sleep", "5"}, &error_number);
    ASSERT_NE(child, 0u);
    int code = 0;
    EXPECT_EQ(system().wait_child(child, 0, &code), System::ChildState::Running);
    EXPECT_EQ(system().wait_child(child, 3, &code), System::ChildState::Running);
    kill(static_cast<pid_t>(child), SIGKILL);
    EXPECT_EQ(wait_end(child, &code), System::ChildState::Signalled);
}

TEST(Launch, ADetachedChildIsNotWaitedFor) {
    int error_number = 0;
    uint32_t child = system().launch({"sleep", "5"}, true, &error_number);
    ASSERT_NE(child, 0u);
    // It has a session of its own.
    EXPECT_EQ(getsid(static_cast<pid_t>(child)), static_cast<pid_t>(child));
    // Ends the sleeper now instead of leaving it to run out its five seconds after the test.
    kill(static_cast<pid_t>(child), SIGKILL);
}

// An ignored signal stays ignored across exec, so launch has to restore the default in the child.
// Otherwise the shell would survive its own SIGINT, reach exit 9 and be seen as Exited.
TEST(Launch, InterruptsGoToTheChildWhileTheGuardLives) {
    struct sigaction before {};
    // A null new action only reads the present one, so these queries change nothing.
    sigaction(SIGINT, nullptr, &before);
    {
        InterruptsToChild guard;
        struct sigaction now {};
        sigaction(SIGINT, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
        // The child has the interrupt at its default: a SIGINT ends it.
        int error_number = 0;
        uint32_t child = start({"sh", "-c", "kill -INT $$; exit 9"}, &error_number);
        ASSERT_NE(child, 0u);
        int code = 0;
        EXPECT_EQ(wait_end(child, &code), System::ChildState::Signalled);
    }
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace kelp::host
