// Host events run between lines: a window procedure that logs shows where they ran.
#include <gtest/gtest.h>

#include "host/attention.h"
#include "interp/host_events.h"
#include "support/interp.h"
#include "ui/platform/platform.h"

namespace kelp::testing {
namespace {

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
    EXPECT_EQ(log_joined(), "one\nposted\nevent\ntwo");
}

TEST_F(HostEventsTest, AtMostSixtyFourRunAtOnce) {
    post_paints(70);
    run_waiting_host_events();
    EXPECT_EQ(test_log().size(), 64u);
    EXPECT_TRUE(host::attention() & host::ATTN_EVENTS);
    run_waiting_host_events();
    EXPECT_EQ(test_log().size(), 70u);
    EXPECT_FALSE(host::attention() & host::ATTN_EVENTS);
}

}  // namespace
}  // namespace kelp::testing
