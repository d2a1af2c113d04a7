// Host events run between lines: a window procedure that logs shows where they ran.
#include <gtest/gtest.h>

#include "host/attention.h"
#include "interp/compiled_method.h"
#include "interp/host_events.h"
#include "interp/method_lookup.h"
#include "support/interp.h"
#include "ui/platform/platform.h"

namespace kelp::testing {
namespace {

// Posts paint events to the platform host and has the window procedure write to the same log as
// the program, so the order of the entries shows when the waiting events ran. SetUp installs a
// procedure that just logs; the last test replaces it with one that calls a program method. Events
// wait in the host until the interpreter reaches a line boundary or a test calls
// run_waiting_host_events.
class HostEventsTest : public InterpTest {
protected:
    static void log_event(const platform::Event&) { test_log().push_back("event"); }
    void post_paints(int n) {
        platform::Event ev{};
        ev.kind = platform::EventKind::Paint;
        for (int i = 0; i < n; ++i) platform::host().post(ev);
    }
    void SetUp() override {
        InterpTest::SetUp();
        platform::host().set_window_proc(log_event);
    }
    void TearDown() override {
        // Cleared before the base fixture is torn down, so a late event cannot reach test code;
        // this also covers a procedure that a test put in itself.
        platform::host().set_window_proc(nullptr);
        InterpTest::TearDown();
    }
};

TEST_F(HostEventsTest, EventsPostedByALineRunBeforeTheNextLine) {
    load(
        "test:go\n"
        "  t:log(\"one\")\n"
        "  t:post()\n"
        "  t:log(\"two\")\n");
    static const BuiltinEntry posting[] = {
        {"t", "post",
         [](Value* const*) -> Value* {
             platform::Event ev{};
             ev.kind = platform::EventKind::Paint;
             platform::host().post(ev);
             test_log().push_back("posted");
             return nullptr;
         },
         0},
        {nullptr, nullptr, nullptr, 0},
    };
    enter_builtin_table(posting);
    call("test", "go");
    // "posted" ahead of "event" shows that posting merely queues the event; "event" ahead of "two"
    // shows it ran before the next line.
    EXPECT_EQ(log_joined(), "one\nposted\nevent\ntwo");
}

TEST_F(HostEventsTest, AtMostSixtyFourRunAtOnce) {
    post_paints(70);
    run_waiting_host_events();
    EXPECT_EQ(test_log().size(), 64u);
    // Six of the 70 events still wait, so the flag must stay up; the second run takes those six
    // and clears it.
    EXPECT_TRUE(host::attention() & host::ATTN_EVENTS);
    run_waiting_host_events();
    EXPECT_EQ(test_log().size(), 70u);
    EXPECT_FALSE(host::attention() & host::ATTN_EVENTS);
}

// No program code runs inside a frame pop: an event that waits while a method returns runs at
// the caller's next line, after the returned value was taken, so a handler (which runs methods
// that Return values of their own) cannot overwrite what the pop passes back. Walked and
// compiled.
void run_handler_method(const platform::Event&) {
    test_log().push_back("event at level " + std::to_string(run().stack_level));
    MethodTarget t = find_method("handler", "run");
    Value r{};
    // The handler's result goes into a local value; with no handler:run found, r stays null.
    if (t.kind != MethodKind::None) call_target(t, nullptr, 0, &r);
    test_log().push_back("handler gave " + std::string(text_of(&r) ? text_of(&r) : "null"));
}

TEST_F(HostEventsTest, NoProgramCodeRunsInsideAFramePop) {
    load(
        "test:go\n"
        "  New x\n"
        "  t:log(\"go at level \" + Kelp:StackLevel())\n"
        "  x = Test:Inner()\n"
        "  t:log(\"x \" + x)\n"
        "test:inner\n"
        "  Return t:post(\"inner\")\n"
        "handler:run\n"
        "  Return \"handler\"\n");
    static const BuiltinEntry posting[] = {
        {"t", "post",
         [](Value* const* a) -> Value* {
             platform::Event ev{};
             ev.kind = platform::EventKind::Paint;
             platform::host().post(ev);
             test_log().push_back("posted");
             Value* r = builtin_result();
             // Hands back its argument, so test:inner returns "inner" with an event already
             // waiting when its frame is popped.
             copy_value(r, a[0]);
             return r;
         },
         1},
        {nullptr, nullptr, nullptr, 0},
    };
    enter_builtin_table(posting);
    platform::host().set_window_proc(run_handler_method);
    for (bool compiled : {false, true}) {
        SCOPED_TRACE(compiled ? "compiled" : "walked");
        set_compiled_methods(compiled);
        // Drops what the previous round compiled, so the methods run in the mode just set.
        forget_compiled_methods();
        test_log().clear();
        call("test", "go");
        // "go at level " is 12 characters long, so the rest is the level of test:go; the event
        // must report the same level, not that of test:inner.
        const std::string level = test_log().empty() ? "" : test_log().front().substr(12);
        EXPECT_EQ(log_joined(), "go at level " + level + "\nposted\nevent at level " + level +
                                    "\nhandler gave handler\nx inner");
    }
    set_compiled_methods(true);
}

}  // namespace
}  // namespace kelp::testing
