// The event stack.
#include <gtest/gtest.h>

#include "support/test_ui.h"
#include "support/interp.h"

namespace kelp::testing {
namespace {

// Loads four small classes into the interpreter, binds them to named events with Event:Add and
// checks who answers when an event is raised. A raise asks that event's bindings from newest to
// oldest until one gives a value that is not null. The returned value tells who handled it, and
// the log tells which methods ran on the way. Bindings belong to a stack level, so some tests
// raise again after the method that made a binding has returned.
class EventTest : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        // silent:ping has no Return, so it logs but gives null; catchall has no ping, just an else
        // method that takes the name raised.
        load(
            "first:ping\n"
            "  t:log(\"first ping\")\n"
            "  Return \"first\"\n"
            "second:ping\n"
            "  t:log(\"second ping\")\n"
            "  Return \"second\"\n"
            "silent:ping\n"
            "  t:log(\"silent ping\")\n"
            "catchall:else(name)\n"
            "  t:log(\"else\", name)\n"
            "  Return name\n");
    }
    std::string raise(const char* name, const char* event) {
        Value n{}, r{};
        // r starts as null and shows as "null" when no handler answers; otherwise show puts the
        // type first, as in "str:first".
        stoklong_plain(name, &n);
        raise_event(&n, event, &r);
        return show(r);
    }
};

TEST_F(EventTest, EmptyEventNameBindsKey) {
    eval("Event:Add(\"first\", \"\")");
    EXPECT_EQ(raise("ping", "key"), "str:first");
}

TEST_F(EventTest, NewerBindingFirstAndDelRemovesOnlyTheNewer) {
    eval("Event:Add(\"first\", \"key\")");
    eval("Event:Add(\"second\", \"key\")");
    EXPECT_EQ(raise("ping", "key"), "str:second");
    eval("Event:Del(\"key\")");
    EXPECT_EQ(raise("ping", "key"), "str:first");
    EXPECT_EQ(log_joined(), "second ping\nfirst ping");
}

TEST_F(EventTest, AHandlerWithoutTheMethodOrElsePassesToOlderBindings) {
    eval("Event:Add(\"first\", \"key\")");
    eval("Event:Add(\"nomethods\", \"key\")");
    eval("Event:Add(\"silent\", \"key\")");
    // silent:ping gives null (not handled), nomethods has nothing: first handles it.
    EXPECT_EQ(raise("ping", "key"), "str:first");
    EXPECT_EQ(log_joined(), "silent ping\nfirst ping");
}

TEST_F(EventTest, ElseMethodReceivesTheName) {
    eval("Event:Add(\"catchall\", \"key\")");
    EXPECT_EQ(raise("esc_key", "key"), "str:esc_key");
    EXPECT_EQ(log_joined(), "else|esc_key");
}

TEST_F(EventTest, EmptyClassNameStopsTheWalk) {
    eval("Event:Add(\"first\", \"key\")");
    // The empty class name acts as a barrier: first is bound below it and has a ping method, yet
    // it is not asked.
    eval("Event:Add(\"\", \"key\")");
    EXPECT_EQ(raise("ping", "key"), "null");
    EXPECT_TRUE(test_log().empty());
}

TEST_F(EventTest, OtherEventsAreNotOffered) {
    eval("Event:Add(\"first\", \"mine\")");
    EXPECT_EQ(raise("ping", "key"), "null");
    // Event names match in either case, so the binding for "mine" answers "MINE".
    EXPECT_EQ(raise("ping", "MINE"), "str:first");
}

TEST_F(EventTest, EventDoFromAProgram) {
    eval("Event:Add(\"first\", \"mine\")");
    EXPECT_EQ(eval_shown("Event:Do(\"ping\", \"mine\")"), "str:first");
}

TEST_F(EventTest, BindingsEndWithTheirLevel) {
    load(
        "test:go\n"
        "  Event:Add(\"second\", \"key\")\n"
        "  t:log(Event:Do(\"ping\", \"key\"))\n");
    eval("Event:Add(\"first\", \"key\")");
    call("test", "go");
    EXPECT_EQ(raise("ping", "key"), "str:first");
    EXPECT_EQ(log_joined(), "second ping\nsecond\nfirst ping");
}

// A binding made for a level above the current one ends with the first frame left at or below
// that level; one made by a frame outlives the frames it calls (whose own bindings end with
// them) and ends with it.
TEST_F(EventTest, BindingsForLevelsAboveTheCurrentOne) {
    load(
        "test:go\n"
        "  Event:Add(\"second\", \"key\")\n"
        "  test:inner\n"
        "  t:log(Event:Do(\"ping\", \"key\"))\n"
        "test:inner\n"
        "  Event:Add(\"silent\", \"other\")\n"
        "  Return 1\n");
    eval("Event:Add(\"first\", \"key\")");
    eval("Event:Add(\"silent\", \"mine\", 40)");
    EXPECT_EQ(raise("ping", "mine"), "null");
    call("test", "inner");
    // silent:ping gives null whether or not its binding is alive, so the log has to tell: two
    // raises of "mine" leave one "silent ping", because the return from test:inner ended the level
    // 40 binding.
    EXPECT_EQ(raise("ping", "mine"), "null");
    EXPECT_EQ(log_joined(), "silent ping");
    test_log().clear();
    call("test", "go");
    EXPECT_EQ(raise("ping", "key"), "str:first");
    call("test", "go");
    EXPECT_EQ(raise("ping", "key"), "str:first");
    EXPECT_EQ(raise("ping", "other"), "null");
    EXPECT_EQ(log_joined(), "second ping\nsecond\nfirst ping\nsecond ping\nsecond\nfirst ping");
}

TEST_F(EventTest, DelWithoutNameRemovesTheCurrentLevelsBindings) {
    int before = event_count();
    eval("Event:Add(\"first\", \"a\")");
    eval("Event:Add(\"second\", \"b\")");
    eval("Event:Del");
    // The start-up bindings were made at this level too.
    EXPECT_EQ(event_count(), 0);
    // Two start-up bindings plus the two added here make four, and the bare Event:Del removes them
    // all.
    EXPECT_EQ(before, 2);
}

TEST_F(EventTest, EditorKeysTakeAKeyNobodyHandledWhileAnInputIsEdited) {
    load("editkey:else(name)\n  Return \"edited \" + name\n");
    EXPECT_EQ(raise("a_key", "key"), "null");
    // Created after the first raise, so that raise runs with no input being edited and gives null
    // although editkey is already loaded.
    TestUi ui;
    ui.editing = [] { return true; };
    EXPECT_EQ(raise("a_key", "key"), "str:edited a_key");
}

TEST_F(EventTest, TraceEventRecordsWhereTheJobStopped) {
    load("tracer:do\n  Return 1\n");
    eval("Event:Add(\"tracer\", \"trace\")");
    EXPECT_EQ(raise("do", "trace"), "int:1");
    EXPECT_FALSE(is_null(&run().job().trace_frame));
}

}  // namespace
}  // namespace kelp::testing
