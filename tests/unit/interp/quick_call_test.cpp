// Quick calls: a call run without its frame leaves everything as the full call leaves it.
#include <gtest/gtest.h>

#include <string>

#include "interp/evaluator.h"
#include "interp/quick_call.h"
#include "base/memory.h"
#include "object/structure.h"
#include "object/text.h"
#include "support/interp.h"

namespace kelp::testing {
namespace {

// What a run leaves that a program or a later run could see.
struct Outcome {
    std::string log;
    uint32_t far_count = 0, far_bytes = 0, most_far_bytes = 0, most_stack_kb = 0;
    uint32_t handle_positions = 0;
    uint64_t next_handles = 0;
    uint16_t stack_level = 0;
    uint8_t stop = 0, at_method_top = 0;
    uint64_t quick = 0;   // the calls that were quick

    std::string shown() const {
        return log + "\nfar " + std::to_string(far_count) + " " + std::to_string(far_bytes) + " most " +
               std::to_string(most_far_bytes) + " stack " + std::to_string(most_stack_kb) + " handles " +
               std::to_string(handle_positions) + " next " + std::to_string(next_handles) + " level " +
               std::to_string(stack_level) + " stop " + std::to_string(stop) + " top " + std::to_string(at_method_top);
    }
};

class QuickCallTest : public InterpTest {
protected:
    void TearDown() override {
        set_quick_calls(true);
        set_line_plans(true);
        InterpTest::TearDown();
    }

    // Loads the methods into a fresh interpreter and runs q:go, with quick calls on or off.
    Outcome run_fresh(const std::string& methods, bool quick) {
        InterpTest::TearDown();
        InterpTest::SetUp();
        set_quick_calls(quick);
        load(methods);
        uint64_t before = quick_call_count();
        call("q", "go");
        Outcome o;
        o.quick = quick_call_count() - before;
        o.log = log_joined();
        for (int c : error_codes()) o.log += "\nerror " + std::to_string(c);
        const MemoryStats& s = memory_stats();
        o.far_count = s.far_count;
        o.far_bytes = s.far_bytes;
        o.most_far_bytes = s.most_far_bytes;
        o.most_stack_kb = s.most_stack_kb;
        o.handle_positions = handle_positions();
        // The handles the next structures take, one after the other, round every released
        // position there is (once more than 4096 wait, the one released first is taken).
        for (int k = 0; k < 10000; ++k) {
            Image* p = create_object(1, T_STRUCT, nullptr, nullptr, "probe");
            o.next_handles = o.next_handles * 31 + (p ? p->head.datum() : 0);
            free_object(p);
        }
        o.stack_level = run().stack_level;
        o.stop = run().stop;
        o.at_method_top = run().job().at_method_top;
        return o;
    }

    // Runs the methods both ways: both must leave the same; gives the quick run's outcome.
    Outcome compare(const std::string& methods) {
        Outcome full = run_fresh(methods, false);
        Outcome quick = run_fresh(methods, true);
        EXPECT_EQ(full.quick, 0u);
        EXPECT_EQ(quick.shown(), full.shown()) << methods;
        EXPECT_FALSE(full.log.empty()) << methods;
        return quick;
    }
};

// Each method is called from q:go with plain integers (quick, but for the first call, which
// prepares its lines) and with what a quick call leaves to the full call.
TEST_F(QuickCallTest, QuickCallsLeaveWhatFullCallsLeave) {
    const char* const callers =
        "q:go\n"
        "  New x, y, s, f, n, i, r\n"
        "  x = 4\n"
        "  y = -9\n"
        "  s = \"12\"\n"
        "  f = 1.5\n"
        "  For (i = 1 Thru 3)\n"
        "    r = Q:M(x, y)\n"
        "    t:log(r, Q:M(i, 2), Q:M(x * 3, y - 1), Q:M(1, 2, 3))\n"
        "    t:log(Q:M(s, 1), Q:M(f, 2), Q:M(n, n), Q:M(2000000000, 2000000000))\n"
        "    t:log(Q:M(x), Q:M(\"\", 0), Q:M(t:obj(), 1))\n"
        "    x = Q:M(x, i) % 1000\n"
        "    r = Q:M(s, i)\n"
        "    t:log(r)\n"
        "    r = Q:M(i, 2, 3)\n"
        "    t:log(r)\n"
        "    r = Q:M(i)\n"
        "    t:log(r)\n"
        "    r = Q:M(f, i)\n"
        "    t:log(r)\n"
        "  t:log(x)\n"
        "  Q:Late()\n"
        "q:late\n"
        "  New a\n"
        "  a = Q:M(1, 2)\n"
        "  New b\n"   // (New only at the top of a method: a call was made)
        "  t:log(a, b)\n";
    const struct {
        const char* method;
        bool quick;
    } cases[] = {
        {"q:m(a, b)\n  Return ((a + b * 3 - 1) % 1000003)", true},
        {"q:m(a, b)\n  Return a", true},
        {"q:m(a, b)\n  Return (b)", true},
        {"q:m(a, b)\n  Return 7", true},
        {"q:m(a, b)\n  Return 8 * (a != b) + (a < b) + (a == b) * 2 + (a >= b) * 4 - (a <= b) + (a > b)", true},
        {"q:m(a, b)\n  a = a * 2\n  | a comment and a blank line\n\n  b = a + b\n  Return a - b", true},
        {"q:m(a, b)\n  a = b\n  b = 3\n  Return a * b", true},
        {"q:m(a, a)\n  Return a + 1", true},
        {"q:m(a, b, c)\n  Return a + b + c", true},
        {"q:m(a, b)\n  Return a * a * a * a * b", true},
        {"q:m(a, b)\n  Return (a * 2) + b", true},   // the whole rest of the line is returned
        {"q:m(a, b)\n  Return (a) - (b) * 3 + 1", true},
        {"q:m(a, b)\n  a = (a + b) % 7\n  Return (a == 1) + (b) * 2 > 5", true},
        // Left to the full call:
        {"q:m(a, b)\n  Return a / b", false},
        {"q:m(a, b)\n  Return a + \"x\"", false},
        {"q:m(a, b)\n  Return a + 1.5", false},
        {"q:m(a, b)\n  Return a + z", false},
        {"q:m(*a, b)\n  Return a + b", false},
        {"q:m(a, b)\n  If a > b\n    Return 1\n  Return 2", false},
        {"q:m(a, b)\n  a = a + 1\n    b = 2\n  Return a", false},
        {"q:m(a, b)\n  New c\n  c = a\n  Return c", false},
        {"q:m(a, b, c, d)\n  Return a + b + c + d", false},
        {"q:m(a, b)\n  Return Str:Len(a) + b", false},
        {"q:m(a, b)\n  Return (a) + Str:Len(b)", false},
        {"q:m(a, b)\n  Return (a) / b", false},
        {"q:m(a, b)\n  b = a + 1", false},
        {"q:m(a, b)\n  Return a, b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        Outcome o = compare(std::string(callers) + c.method + "\n");
        EXPECT_EQ(o.quick > 0, c.quick);
    }
}

// Thousands of calls: each frame takes a handle and gives it back, so that the released handle
// positions pile up and the oldest is taken again; a quick call turns them as a frame would.
TEST_F(QuickCallTest, ManyCallsTakeTheHandlesFramesWouldTake) {
    Outcome o = compare(
        "q:go\n"
        "  New i, r\n"
        "  For (i = 1 Thru 6000)\n"
        "    r = Q:M(r, i)\n"
        "    If i % 1000 == 0\n"
        "      t:log(r, t:obj())\n"
        "q:m(a, b)\n"
        "  Return ((a + b * 3) % 1009)\n");
    EXPECT_GT(o.quick, 5000u);
}

// The budget of a bounded run is spent line by line, also by a quick call; one that would
// run out inside the method is a full call, which ends the run where the full call ends it.
TEST_F(QuickCallTest, TheLineBudgetRunsOutWhereItWould) {
    const std::string methods =
        "q:go\n"
        "  New i, r\n"
        "  For (i = 1 Thru 50)\n"
        "    r = Q:M(i, r)\n"
        "    t:log(r)\n"
        "q:m(a, b)\n"
        "  a = a + b\n"
        "  Return a * 2\n";
    for (uint32_t budget : {20u, 21u, 22u, 23u, 40u}) {
        SCOPED_TRACE(budget);
        std::string logs[2];
        uint32_t left[2] = {};
        for (int quick = 0; quick < 2; ++quick) {
            InterpTest::TearDown();
            InterpTest::SetUp();
            set_quick_calls(quick == 1);
            load(methods);
            run().line_budget_on = true;
            run().line_budget = budget;
            call("q", "go");
            run().line_budget_on = false;
            logs[quick] = log_joined();
            left[quick] = run().line_budget;
        }
        EXPECT_EQ(logs[1], logs[0]);
        EXPECT_EQ(left[1], left[0]);
    }
}

// A method whose text changed is worked out again: the next call runs the new lines.
TEST_F(QuickCallTest, AChangedMethodIsWorkedOutAgain) {
    load("q:go\n"
         "  t:log(Q:M(2, 3), Q:M(2, 3))\n"
         "q:m(a, b)\n"
         "  Return a + b\n");
    call("q", "go");
    EXPECT_EQ(log_joined(), "5|5");
    MethodTarget t = find_method("q", "m");
    Image* header = line_image(&t.text);
    ASSERT_NE(header, nullptr);
    Image* body = text_next_line(header);
    ASSERT_NE(body, nullptr);
    change_line(body, "  Return a * b");
    test_log().clear();
    uint64_t before = quick_call_count();
    call("q", "go");
    EXPECT_EQ(log_joined(), "6|6");
    EXPECT_EQ(quick_call_count() - before, 1u);   // the first call prepared the changed line
    change_line(body, "  Return a / b");
    test_log().clear();
    before = quick_call_count();
    call("q", "go");
    EXPECT_EQ(quick_call_count() - before, 0u);
}

// With line plans off every line is walked, and so every call is a full call.
TEST_F(QuickCallTest, NoQuickCallsWhileLinesAreWalked) {
    load("q:go\n"
         "  t:log(Q:M(2, 3), Q:M(4, 5))\n"
         "q:m(a, b)\n"
         "  Return a + b\n");
    set_line_plans(false);
    uint64_t before = quick_call_count();
    call("q", "go");
    EXPECT_EQ(log_joined(), "5|9");
    EXPECT_EQ(quick_call_count(), before);
}

}  // namespace
}  // namespace kelp::testing
