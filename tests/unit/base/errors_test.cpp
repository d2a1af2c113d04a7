/*
 * Checks how an error code turns into run state: its number gives the severity, and the severity
 * decides whether the error is held, ends the run or leaves no trace. Most of the tests raise or
 * report an error and then read the results from shared state, namely the held error, the run
 * flags and the run record, so what an earlier step leaves there affects the next. The last tests
 * cover the words that kelp_info answers and the text form of a DOS version.
 */
#include "base/errors.h"
#include "interp/error_display.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/system_info.h"
#include "support/runtime.h"
#include "support/test_ui.h"

namespace kelp {
namespace {

class ErrorTest : public testing::RuntimeTest {};

// The round numbers themselves belong to the ordinary range: 10000 and 20000 are ordinary, while
// 10001 is the first fatal code and 20001 the first warning.
TEST(Severity, RangeBoundaries) {
    struct Case {
        int code;
        Severity s;
    } cases[] = {
        {1, Severity::Ordinary},   {741, Severity::Ordinary},  {10000, Severity::Ordinary},
        {10001, Severity::Fatal},  {19999, Severity::Fatal},   {20000, Severity::Ordinary},
        {20001, Severity::Warning}, {20409, Severity::Warning},
    };
    for (const Case& c : cases) EXPECT_EQ(c.s, severity_of(c.code)) << c.code;
}

TEST(ErrorTable, MessagesByCode) {
    EXPECT_STREQ("Cannot find method", error_message(745));
    EXPECT_STREQ("Out of Memory", error_message(10329));
    EXPECT_STREQ("Reading stack from disk", error_message(20409));
    // A code with no message gives an empty string, not null; EXPECT_STREQ would fail on a null
    // pointer here.
    EXPECT_STREQ("", error_message(9999));
}

TEST_F(ErrorTest, OrdinaryErrorIsHeldUntilShown) {
    raise_error(745, "Foo:Bar");
    EXPECT_TRUE(run_flag(RF_ERROR_PENDING));
    EXPECT_EQ(745, error_state().code);
    EXPECT_EQ("Cannot find method Foo:Bar", error_state().message);
    EXPECT_FALSE(run().fatal);
}

TEST_F(ErrorTest, PendingOrdinaryKeptButFatalOvertakes) {
    // The order matters: 741 has to be pending before 745 arrives for the drop to show, and the
    // fatal 10200 then replaces it.
    raise_error(741, "x");
    raise_error(745, "y");
    EXPECT_EQ(741, error_state().code) << "a second ordinary error is dropped";
    raise_error(10200);
    EXPECT_EQ(10200, error_state().code);
    EXPECT_TRUE(run().fatal);
    EXPECT_TRUE(run().quit);
    EXPECT_NE(0, run().exit_code);
}

// The run unwinds after a fatal error; what fails on the way out is not shown one by one.
TEST_F(ErrorTest, OnlyTheFirstFatalErrorIsShown) {
    ::testing::internal::CaptureStderr();
    raise_error(10200);
    raise_error(10200);
    raise_error(10201);
    // An ordinary error raised after the fatal one must neither print nor become pending.
    raise_error(741, "x");
    EXPECT_EQ("Error: Cannot load cache\n", ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(10200, error_state().code);
    EXPECT_FALSE(run_flag(RF_ERROR_PENDING));
}

TEST_F(ErrorTest, WarningWhileRunningChangesNothing) {
    raise_error(20328, "tag", "at", "X");
    EXPECT_FALSE(run_flag(RF_ERROR_PENDING));
    EXPECT_FALSE(run().fatal);
    EXPECT_EQ(0, error_state().code);
}

TEST_F(ErrorTest, BeforeRunningEverythingIsFatal) {
    clear_run_flag(RF_RUNNING);
    // The same code is merely held as ordinary while RF_RUNNING is set; only the cleared flag
    // makes it fatal.
    raise_error(741, "x");
    EXPECT_TRUE(run().fatal);
}

TEST_F(ErrorTest, MessageIsCutAndExtraTextsSkippedWhenTooLong) {
    std::string long_msg(90, 'm');
    report_error(500, long_msg.c_str());
    EXPECT_EQ(79u, error_state().message.size());
    // Empties the held error, as a pending ordinary error would keep the next one out.
    take_error();

    std::string base(60, 'a');
    std::string too_long(20, 'b');    // 60 + 1 + 20 = 81: skipped
    std::string fits(10, 'c');        // 60 + 1 + 10 = 71: kept
    report_error(500, base.c_str(), too_long.c_str(), fits.c_str());
    // The text that does not fit is skipped alone, and the shorter one after it is still added,
    // giving 71 characters.
    EXPECT_EQ(base + " " + fits, error_state().message);
    take_error();

    std::string exact(18, 'd');       // 60 + 1 + 18 = 79: still below 80
    report_error(500, base.c_str(), exact.c_str());
    EXPECT_EQ(79u, error_state().message.size());
}

// With no handler for event "error" the box is shown and the method stops (handlers that take
// the error are the statement tests').
TEST_F(ErrorTest, ShowingThePendingErrorWithoutAHandlerShowsTheBoxAndStops) {
    testing::TestUi ui;
    raise_error(745, "A:B");
    show_pending_error();
    ASSERT_EQ(1u, ui.shown.size());
    EXPECT_EQ(0u, ui.shown[0].find("box KELP Error 745: Cannot find method A:B")) << ui.shown[0];
    EXPECT_TRUE(run().stop);
    EXPECT_FALSE(run_flag(RF_ERROR_PENDING));
}

TEST_F(ErrorTest, ExecutingLineAndPosition) {
    executing_line() = ExecutingLine{"x = Foo:Bar", 3, "Main:Start(a, b)"};
    // The position keeps the method's name but drops its parameter list, so "(a, b)" is gone.
    raise_error(741, "x");
    EXPECT_EQ("x = Foo:Bar", error_state().line);
    EXPECT_EQ("Line 3 of Main:Start", error_state().position);
    // The executing line outlives this test body, so it is reset for whatever runs next.
    executing_line() = ExecutingLine{};
}

Value* info(const char* word) {
    // Only the first slot is filled; the other nine are null.
    Value* args[10] = {stok(word)};
    return kelp_info(args);
}

TEST_F(ErrorTest, KelpInfoWords) {
    setenv("KELP_TEST_VAR", "some value", 1);
    // The variable was set in capitals, so this lower-case name is found only if case is adjusted;
    // the prefix is accepted in either case.
    EXPECT_STREQ("some value", text_of(info("ENV:kelp_test_var")));
    EXPECT_STREQ("some value", text_of(info("env:KELP_TEST_VAR")));
    unsetenv("KELP_NOT_SET_ANYWHERE");
    EXPECT_EQ(nullptr, info("ENV:KELP_NOT_SET_ANYWHERE"));
    EXPECT_EQ(nullptr, info("nonsense"));
    EXPECT_EQ(nullptr, info("ENV"));
    EXPECT_STREQ("1", text_of(info("Windows")));
    EXPECT_GT(int_of(info("diskcap")), 0);
    EXPECT_GE(int_of(info("diskcap")), int_of(info("diskfree")));
    EXPECT_EQ(estimated_free_kb(), int_of(info("memfree")));
    EXPECT_EQ(run().stack_level, int_of(info("stacklevel")));
    std::string ver = text_of(info("dosver"));
    EXPECT_NE(std::string::npos, ver.find('.'));
}

TEST(DosVersion, MinorMultipleOfTenIsDivided) {
    // A minor of 20 is divided to 2, whereas 31 is no multiple of ten and stays whole.
    EXPECT_EQ("6.2", dos_version_text(6, 20));
    EXPECT_EQ("3.31", dos_version_text(3, 31));
    EXPECT_EQ("6.0", dos_version_text(6, 0));
    EXPECT_EQ("5.1", dos_version_text(5, 10));
}

}  // namespace
}  // namespace kelp
