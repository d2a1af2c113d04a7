// Blocks and statements, run as methods made from source text.
#include <gtest/gtest.h>

#include "support/interp.h"

namespace kelp::testing {
namespace {

// Runs short programs given as source text and compares what they log with the expected text. A
// body becomes the method test:go, is loaded and called, and the lines its t:log calls left are
// joined into one string, so the order of the log shows which lines ran and how often. Log, error
// codes, exit flag and line budget live outside the test bodies and carry over from one run to the
// next within a test, so a test that runs several bodies resets what it checks before each one.
class StatementTest : public InterpTest {
protected:
    // Runs `body` as the method test:go and gives what it logged.
    std::string run_body(const std::string& body) {
        // Body lines must be indented, because a line in column 1 starts a new method. A body may
        // use that to bring its own helpers, as the test:count and test:deep cases do.
        load("test:go\n" + body);
        call("test", "go");
        // The log is not cleared here, so a second call in the same test would also give the first
        // call's lines unless the caller clears it.
        return log_joined();
    }
};

// One program and its expected log, shared by the table of ordinary statements and the table of
// bounded runs.
struct Case {
    const char* name;
    const char* body;
    // Calls are separated by a newline and the values of one call by a bar: t:log("after", i) with
    // i at 4 gives after|4. A null value shows as null, and an argument not given, ahead of a
    // call's block, shows as none.
    const char* log;
};

TEST_F(StatementTest, EdgeCases) {
    // The For cases pin down how the counter moves. From 6 Thru 3 Step -2 the passes see 6 and 4,
    // and 2 is past the limit. With Step 2 the block sets i to 100, yet the next pass sees 3, so
    // the loop counts on from its own value. After 1 Thru 3 the variable is left at 4, one step
    // past the limit, which the by-reference case reads back in the caller.
    const Case cases[] = {
        {"for 1 thru 3",
         "  New i\n"
         "  For (i = 1 Thru 3)\n"
         "    t:log(i)\n",
         "1\n2\n3"},
        {"for 3 thru 1 step -1",
         "  New i\n"
         "  For (i = 3 Thru 1 Step -1)\n"
         "    t:log(i)\n",
         "3\n2\n1"},
        {"for 3 thru 1 without step runs no pass",
         "  New i\n"
         "  For (i = 3 Thru 1)\n"
         "    t:log(i)\n"
         "  t:log(\"after\")\n",
         "after"},
        {"for step 2, the block's changes to the variable are overwritten",
         "  New i\n"
         "  For (i = 1 Thru 6 Step 2)\n"
         "    t:log(i)\n"
         "    i = 100\n",
         "1\n3\n5"},
        {"thru and step take expressions",
         "  New i, n\n"
         "  n = 2\n"
         "  For (i = n * 3 Thru n + 1 Step - n)\n"
         "    t:log(i)\n",
         "6\n4"},
        {"for over a parameter passed by reference counts the caller's variable",
         "  New i\n"
         "  Test:Count(*i)\n"
         "  t:log(\"after\", i)\n"
         "test:count(*p)\n"
         "  For (p = 1 Thru 3)\n"
         "    t:log(p)\n",
         "1\n2\n3\nafter|4"},
        {"while false never runs",
         "  While 0\n"
         "    t:log(\"in\")\n"
         "  t:log(\"out\")\n",
         "out"},
        {"while counts",
         "  New n\n"
         "  n = 3\n"
         "  While n > 0\n"
         "    t:log(n)\n"
         "    n = n - 1\n"
         "  t:log(\"done\")\n",
         "3\n2\n1\ndone"},
        {"break inside if inside while",
         "  New n\n"
         "  n = 0\n"
         "  While 1\n"
         "    ++n\n"
         "    If n == 3\n"
         "      Break\n"
         "    t:log(n)\n"
         "  t:log(\"end\", n)\n",
         "1\n2\nend|3"},
        {"continue skips the rest of the pass",
         "  New n\n"
         "  n = 0\n"
         "  While n < 4\n"
         "    ++n\n"
         "    If n == 2\n"
         "      Continue\n"
         "    t:log(n)\n",
         "1\n3\n4"},
        {"break in a for",
         "  New i\n"
         "  For (i = 1 Thru 10)\n"
         "    If i > 2\n"
         "      Break\n"
         "    t:log(i)\n"
         "  t:log(\"after\")\n",
         "1\n2\nafter"},
        {"if 0 takes else",
         "  If 0\n"
         "    t:log(\"then\")\n"
         "  Else\n"
         "    t:log(\"else\")\n"
         "  t:log(\"next\")\n",
         "else\nnext"},
        {"if true skips else",
         "  If 1\n"
         "    t:log(\"then\")\n"
         "  Else\n"
         "    t:log(\"else\")\n"
         "  t:log(\"next\")\n",
         "then\nnext"},
        {"a single = in an if line compares",
         "  New x\n"
         "  x = 4\n"
         "  If x = 4\n"
         "    t:log(\"equal\", x)\n"
         "  If x = 5\n"
         "    t:log(\"wrong\")\n",
         "equal|4"},
        {"nested ifs",
         "  New x\n"
         "  x = 2\n"
         "  If x > 1\n"
         "    If x > 5\n"
         "      t:log(\"big\")\n"
         "    Else\n"
         "      t:log(\"middle\")\n"
         "  Else\n"
         "    t:log(\"small\")\n",
         "middle"},
        {"ifs met again on every pass of a loop take the same way as the first time",
         "  New i\n"
         "  For (i = 1 Thru 4)\n"
         "    If i % 2\n"
         "      t:log(\"odd\", i)\n"
         "\n"
         "    | the else comes after a blank and a comment line\n"
         "    Else\n"
         "      t:log(\"even\", i)\n"
         "    If i > 2\n"
         "    If i < 3\n"
         "      If i == 1\n"
         "        t:log(\"first\")\n"
         "      t:log(\"small\", i)\n"
         "    Else\n"
         "      t:log(\"large\", i)\n"
         "  t:log(\"end\")\n",
         "odd|1\nfirst\nsmall|1\neven|2\nsmall|2\nodd|3\nlarge|3\neven|4\nlarge|4\nend"},
        {"switch on a text matches another case",
         "  New s\n"
         "  s = \"Apple\"\n"
         "  Switch s\n"
         "    Case \"pear\"\n"
         "      t:log(\"pear\")\n"
         "    Case \"APPLE\"\n"
         "      t:log(\"apple\")\n"
         "    Else\n"
         "      t:log(\"other\")\n"
         "  t:log(\"after\")\n",
         "apple\nafter"},
        {"switch without selector runs the first true case",
         "  New x\n"
         "  x = 7\n"
         "  Switch\n"
         "    Case x < 5\n"
         "      t:log(\"small\")\n"
         "    Case x < 10\n"
         "      t:log(\"medium\")\n"
         "    Case x < 20\n"
         "      t:log(\"large\")\n",
         "medium"},
        {"cases share the block of the last one",
         "  Switch 2\n"
         "    Case 1\n"
         "    Case 2\n"
         "    Case 3\n"
         "      t:log(\"one to three\")\n"
         "    Else\n"
         "      t:log(\"other\")\n",
         "one to three"},
        {"switch with no match and no else",
         "  Switch 9\n"
         "    Case 1\n"
         "      t:log(\"one\")\n"
         "  t:log(\"after\")\n",
         "after"},
        {"switch else",
         "  Switch \"zz\"\n"
         "    Case \"a\"\n"
         "      t:log(\"a\")\n"
         "    Else\n"
         "      t:log(\"else\")\n",
         "else"},
        {"return from nested blocks ends the method",
         "  New i\n"
         "  For (i = 1 Thru 5)\n"
         "    While 1\n"
         "      If i == 2\n"
         "        t:log(\"returning\")\n"
         "        Return i\n"
         "      Break\n"
         "    t:log(i)\n"
         "  t:log(\"not reached\")\n",
         "1\nreturning"},
        {"constants",
         "  t:log(True, Ok, False, Null, Here)\n",
         "1|1|null|null|3"},
        {"empty and comment lines inside a block",
         "  New i\n"
         "  For (i = 1 Thru 2)\n"
         "\n"
         "    | a comment\n"
         "    t:log(i)\n"
         "\n"
         "  t:log(\"end\")\n",
         "1\n2\nend"},
        {"lines under a plain line are skipped",
         "  New x\n"
         "  x = 1\n"
         "    t:log(\"skipped\")\n"
         "  t:log(\"b\", x)\n",
         "b|1"},
        {"a call takes the indented lines as its block",
         "  t:log(\"a\")\n"
         "    first line of the block\n"
         "    second\n"
         "  t:log(\"b\")\n",
         "a|none|none|none|    first line of the block\nb"},
    };
    for (const Case& c : cases) {
        // Without this the expected text of a case would have to include the logs of all cases
        // before it.
        test_log().clear();
        // Every case defines test:go again and some add further methods, so each starts without
        // the methods of the one before.
        clear_memory_methods();
        EXPECT_EQ(run_body(c.body), c.log) << c.name;
    }
}

// Each body breaks one rule: an Else with no If before it gives 302, To in place of Thru 303, a
// For without its equals sign 304, and a loop variable j that no New declared 305.
TEST_F(StatementTest, StatementErrors) {
    const struct {
        const char* body;
        int code;
    } cases[] = {
        {"  Else\n", 302},
        {"  New i\n  For (i = 1 To 3)\n    t:log(i)\n", 303},
        {"  New i\n  For (i 1 Thru 3)\n    t:log(i)\n", 304},
        {"  For (j = 1 Thru 3)\n    t:log(j)\n", 305},
    };
    for (const auto& c : cases) {
        // Codes pile up over the runs, and a code left by an earlier case could satisfy the check
        // of a later one.
        error_codes().clear();
        clear_memory_methods();
        // The returned log is ignored, since only the reported code matters here.
        run_body(c.body);
        EXPECT_TRUE(saw_error(c.code)) << c.body;
    }
}

// Twice(4) gives 8 and the caller adds 1, so the single entry 9 shows both that the value arrives
// inside an expression and that the line after Return did not run.
TEST_F(StatementTest, ReturnValueReachesTheCaller) {
    load(
        "test:go\n"
        "  t:log(Test:Twice(4) + 1)\n"
        "test:twice(n)\n"
        "  Return n * 2\n"
        "  t:log(\"not reached\")\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "9");
}

// An error costs only the method it happened in: test:fails stops at the unknown word, while
// test:go continues with the line after the call.
TEST_F(StatementTest, ErrorEndsTheMethodAndTheCallerGoesOn) {
    load(
        "test:go\n"
        "  Test:Fails\n"
        "  t:log(\"caller goes on\")\n"
        "test:fails\n"
        "  t:log(\"before\")\n"
        "  nosuchvariable\n"
        "  t:log(\"not reached\")\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "before\ncaller goes on");
    // 741 is shown; the 742 of the same line is dropped because an error is pending.
    EXPECT_TRUE(saw_error(741));
    // ASSERT rather than EXPECT, because the next lines read element 0 and must not run on an
    // empty list.
    ASSERT_EQ(error_boxes().size(), 1u);
    EXPECT_NE(error_boxes()[0].find("KELP Error 741"), std::string::npos);
    EXPECT_NE(error_boxes()[0].find("nosuchvariable ?"), std::string::npos);
}

// The method error:else receives the code, here 741. Returning True resumes the method at the line
// after the failing one, and no error box is shown.
TEST_F(StatementTest, ErrorHandlerReturningTrueLetsTheMethodGoOn) {
    load(
        "test:go\n"
        "  t:log(\"one\")\n"
        "  nosuchvariable\n"
        "  t:log(\"two\")\n"
        "error:else(code)\n"
        "  t:log(\"handled\", code)\n"
        "  Return True\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "one\nhandled|741\ntwo");
    EXPECT_TRUE(error_boxes().empty());
}

// The text "no" is not True, so the method ends at the failing line and "two" is never logged.
// There is still no box: the handler's run suppresses it whatever it returns, and the result
// decides only whether the method goes on.
TEST_F(StatementTest, ErrorHandlerReturningSomethingElseStillStops) {
    load(
        "test:go\n"
        "  nosuchvariable\n"
        "  t:log(\"two\")\n"
        "error:else(code)\n"
        "  Return \"no\"\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "");
    EXPECT_TRUE(error_boxes().empty());
}

// The exit comes in the second pass, one call deep. Pass 1 logs both of its lines; in pass 2 the
// rest of test:inner, the rest of the loop block and the line after the loop are all skipped.
TEST_F(StatementTest, KelpExitUnwindsEveryMethod) {
    load(
        "test:go\n"
        "  New i\n"
        "  For (i = 1 Thru 3)\n"
        "    Test:Inner(i)\n"
        "    t:log(\"after inner\", i)\n"
        "  t:log(\"not reached\")\n"
        "test:inner(n)\n"
        "  If n == 2\n"
        "    Kelp:Exit(4)\n"
        "  t:log(\"inner\", n)\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "inner|1\nafter inner|1");
    // The code given to Kelp:Exit must outlast the unwinding, as it is read only after the
    // outermost call has returned.
    EXPECT_EQ(run().exit_code, 4);
    EXPECT_TRUE(run().exit_requested());
}

// Unlike the breaks in EdgeCases, this one has no loop in its own method to take it.
TEST_F(StatementTest, BreakOutsideAnyLoopEndsTheMethod) {
    load(
        "test:go\n"
        "  Test:Inner\n"
        "  t:log(\"caller\")\n"
        "test:inner\n"
        "  Break\n"
        "  t:log(\"not reached\")\n");
    call("test", "go");
    // The flag stays set until a loop clears it: the caller's remaining lines do not run either.
    EXPECT_EQ(log_joined(), "");
}

// A bounded run ends endless loops and deep recursion as Kelp:Exit(0) would, after the budget
// of lines; the lines before it run as they always do.
TEST_F(StatementTest, ABoundedRunEndsEndlessLoopsOnceItsLinesAreSpent) {
    // The logs depend on the budget of 8 set below, with each line run counting once, a While
    // again on every test. In the first case New, then While, the addition and t:log twice make 7
    // lines, and the third While is the 8th, so 3 is never logged. In the recursion New and the
    // first call are followed by three pairs of log and call, which gives 1, 2, 3; "unwound" is
    // missing because the exit passes through every frame.
    const Case cases[] = {
        {"while with a block",
         "  New n\n"
         "  While 1\n"
         "    n = n + 1\n"
         "    t:log(n)\n",
         "1\n2"},
        {"while without a block",
         "  t:log(\"a\")\n"
         "  While 1\n"
         "  t:log(\"not reached\")\n",
         "a"},
        {"for without a block",
         "  New i\n"
         "  t:log(\"a\")\n"
         "  For (i = 1 Thru 2000000000)\n"
         "  t:log(\"not reached\", i)\n",
         "a"},
        {"recursion",
         "  New d\n"
         "  Test:Deep(1)\n"
         "test:deep(d)\n"
         "  t:log(d)\n"
         "  Test:Deep(d + 1)\n"
         "  t:log(\"unwound\", d)\n",
         "1\n2\n3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_log().clear();
        // The case before ended with an exit request, which would still be set for this one. Only
        // that bit is cleared and the other flags stay; the cast brings the complement, computed
        // in a wider integer, back to 16 bits.
        run().flags &= static_cast<uint16_t>(~RF_EXIT);
        run().stop = run().quit = 0;
        // Set anew for each case, since the previous run used its budget up. Changing the number
        // changes the expected logs above.
        set_line_budget(8);
        EXPECT_EQ(run_body(c.body), c.log);
        EXPECT_TRUE(run().exit_requested());
        EXPECT_EQ(run().exit_code, 0);
        // Nothing is left over, which shows that the spent budget ended the program and not its
        // last line.
        EXPECT_EQ(run().line_budget, 0u);
    }
    // Without a budget the same count of lines runs on.
    run().flags &= static_cast<uint16_t>(~RF_EXIT);
    run().stop = run().quit = 0;
    // Takes the limit off again, so that the following run is not counted against a budget.
    end_line_budget();
    test_log().clear();
    // This takes 43 lines: New, 21 tests of the While, 20 additions and the t:log, well past the 8
    // allowed before.
    EXPECT_EQ(run_body("  New n\n  While n < 20\n    n = n + 1\n  t:log(n)\n"), "20");
    // The program came to its own end, so no exit was asked for.
    EXPECT_FALSE(run().exit_requested());
}

}  // namespace
}  // namespace kelp::testing
