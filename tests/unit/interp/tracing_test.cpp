// Tracing: the breakpoint tables of Trace:Add and Trace:Del, where a program stops for the
// debugger (the program's own debugger:screen stands in for it), the break key, and a line
// moved at a stop running next, compiled as walked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/compiled_method.h"
#include "interp/line_ref.h"
#include "interp/tracing.h"
#include "object/frames.h"
#include "object/text.h"
#include "interp/method_lookup.h"
#include "support/interp.h"

namespace kelp::testing {
namespace {

// t:where(): from the debugger job, where the program stopped: its stack level and the text of
// its line (the trace-stop frame's line).
Value* where(Value* const*) {
    std::string s = "stop";
    if (run().current_job == 1) {
        s += " L" + std::to_string(run().jobs[0].stack_level);
        Image* f = object_of(&run().jobs[0].trace_frame);
        Image* line = f ? line_image(frame_line(f)) : nullptr;
        std::string text = line && line->text ? line->text : "?";
        s += " " + text.substr(text.find_first_not_of(' '));
    } else {
        s += " outside the debugger job";
    }
    test_log().push_back(s);
    return nullptr;
}
Value* press_break(Value* const*) {
    note_break_key();
    return nullptr;
}
const BuiltinEntry kTracingTestBuiltins[] = {
    {"t", "where", where, 0},
    {"t", "break", press_break, 0},
    {nullptr, nullptr, nullptr, 0},
};

class TracingTest : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        enter_builtin_table(kTracingTestBuiltins);
    }
    void TearDown() override {
        set_compiled_methods(true);
        InterpTest::TearDown();
    }
    // Runs plan:go walked and compiled: both must log the same, which is returned.
    std::string run_both() {
        std::string out[2];
        for (int compiled = 0; compiled < 2; ++compiled) {
            set_compiled_methods(compiled != 0);
            forget_compiled_methods();
            forget_trace_state();
            test_log().clear();
            error_codes().clear();
            set_line_budget(100000);
            call("plan", "go");
            end_line_budget();
            out[compiled] = log_joined();
            for (int c : error_codes()) out[compiled] += "\nerror " + std::to_string(c);
        }
        EXPECT_EQ(out[1], out[0]) << "compiled against walked";
        return out[1];
    }
};

const char* const kMethods =
    "plan:sub\n"
    "  New x\n"
    "  x = 1\n"
    "  x = 2\n"
    "plan:other\n"
    "  Return 1\n";

TEST_F(TracingTest, AddAndDelKeepTheTables) {
    load(std::string(kMethods) + "debugger:screen\n  Return\n");
    const std::string sub2 = "Text:At(Method:Find(\"plan\", \"sub\"), 2)";
    const std::string sub3 = "Text:At(Method:Find(\"plan\", \"sub\"), 3)";
    const std::string other2 = "Text:At(Method:Find(\"plan\", \"other\"), 2)";
    struct Step {
        std::string line;
        const char* result;
        int lines, levels;
    } steps[] = {
        {"Trace:Add(" + sub2 + ")", "null", 1, 0},
        {"Trace:Add(" + sub2 + ")", "str:1", 1, 0},   // the same line again: covered, kept once
        {"Trace:Add(" + sub3 + ")", "null", 2, 0},
        {"Trace:Add(" + other2 + ")", "null", 3, 0},
        {"Trace:Add(5)", "null", 3, 1},
        {"Trace:Add(3)", "str:1", 3, 1},              // the breakpoint at 5 stops at 3 already
        {"Trace:Add(5)", "str:1", 3, 1},
        {"Trace:Add(7)", "null", 3, 2},
        {"Trace:Add(\"words\")", "null", 3, 2},       // neither a line nor a level
        {"Trace:Del(6)", "null", 3, 1},               // 7 goes, 5 stays
        {"Trace:Del(3)", "null", 3, 0},               // 5 goes as well
        {"Trace:Del(" + sub2 + ")", "null", 2, 0},
        {"Trace:Del(" + sub2 + ")", "null", 2, 0},
        {"Trace:Del(Method:Find(\"plan\", \"sub\"))", "null", 1, 0},   // line 0: the whole text
        {"Trace:Del(Method:Find(\"plan\", \"other\"))", "null", 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        EXPECT_EQ(eval_shown(s.line.c_str()), s.result);
        EXPECT_EQ(line_breakpoint_count(), s.lines);
        EXPECT_EQ(level_breakpoint_count(), s.levels);
    }
    EXPECT_TRUE(error_codes().empty());
    // Nothing armed, nothing asked of the line boundaries.
    EXPECT_FALSE(host::attention() & host::ATTN_TRACE);
}

// A deleted text takes its line breakpoints with it, and only its own.
TEST_F(TracingTest, ADeletedTextTakesItsBreakpoints) {
    load(kMethods);
    eval("Trace:Add(Text:At(Method:Find(\"plan\", \"other\"), 2))");
    Value t = eval("Text:Add(\"one\", Null)");
    ASSERT_EQ(t.type(), T_TEXT);
    Image* first = text_object_of(&t);
    ASSERT_NE(first, nullptr);
    Value line3{};
    copy_value(&line3, &text_line_extending(first, 2)->head);
    Value* args[kMaxBuiltinArgs] = {&line3};
    BuiltinFn add = nullptr;
    ASSERT_TRUE(find_builtin("trace", "add", &add, nullptr));
    add(args);
    EXPECT_EQ(line_breakpoint_count(), 2);
    delete_text(first);
    EXPECT_EQ(line_breakpoint_count(), 1);
}

TEST_F(TracingTest, NineteenOfEachThenError720) {
    std::string method = "debugger:screen\n  Return\nplan:long\n";
    for (int k = 0; k < 21; ++k) method += "  t:log(" + std::to_string(k) + ")\n";
    load(method);
    auto line = [](int n) { return "Trace:Add(Text:At(Method:Find(\"plan\", \"long\"), " + std::to_string(n) + "))"; };
    for (int k = 1; k <= kMaxBreakpoints; ++k) {
        EXPECT_EQ(eval_shown(("Trace:Add(" + std::to_string(k) + ")").c_str()), "null");
        EXPECT_EQ(eval_shown(line(k + 1).c_str()), "null");
    }
    EXPECT_TRUE(error_codes().empty());
    // A twentieth is refused, whether it is new or already there.
    for (const std::string& l : {std::string("Trace:Add(40)"), std::string("Trace:Add(1)"), line(21), line(2)}) {
        SCOPED_TRACE(l);
        error_codes().clear();
        EXPECT_EQ(eval_shown(l.c_str()), "null");
        EXPECT_EQ(error_codes(), std::vector<int>{720});
    }
    EXPECT_EQ(line_breakpoint_count(), kMaxBreakpoints);
    EXPECT_EQ(level_breakpoint_count(), kMaxBreakpoints);
    // Room again after a deletion.
    error_codes().clear();
    eval("Trace:Del(19)");
    EXPECT_EQ(eval_shown("Trace:Add(30)"), "null");
    EXPECT_TRUE(error_codes().empty());
}

// A level breakpoint stops every line at its level or below, in whatever method, and none of
// the methods called deeper; the debugger job's lines never stop.
TEST_F(TracingTest, ALevelBreakpointStopsAtItsLevelAndBelow) {
    load(
        "plan:go\n"
        "  New i\n"
        "  t:log(\"go at \" + Kelp:StackLevel())\n"
        "  Trace:Add(Kelp:StackLevel() + 1)\n"
        "  Plan:Sub\n"
        "  i = 1\n"
        "  Trace:Del(1)\n"
        "  t:log(\"end\")\n"
        "plan:sub\n"
        "  New x\n"
        "  x = 1\n"
        "  Plan:Deeper\n"
        "  x = 2\n"
        "plan:deeper\n"
        "  t:log(\"deeper\")\n"
        "debugger:screen\n"
        "  t:where()\n"
        "  t:log(\"the debugger's own lines do not stop\")\n");
    const std::string out = run_both();
    const std::string go_level = test_log().front().substr(6);
    const std::string sub_level = std::to_string(std::stoi(go_level) + 1);
    EXPECT_EQ(out,
              "go at " + go_level + "\n"
              "stop L" + go_level + " Plan:Sub\nthe debugger's own lines do not stop\n"
              "stop L" + sub_level + " x = 1\nthe debugger's own lines do not stop\n"
              "stop L" + sub_level + " Plan:Deeper\nthe debugger's own lines do not stop\n"
              "deeper\n"
              "stop L" + sub_level + " x = 2\nthe debugger's own lines do not stop\n"
              "stop L" + go_level + " i = 1\nthe debugger's own lines do not stop\n"
              "stop L" + go_level + " Trace:Del(1)\nthe debugger's own lines do not stop\n"
              "end");
}

// Line breakpoints stop before their line each time it runs, in a loop too; Trace:On stops
// before the next line once (the stop clears it).
TEST_F(TracingTest, LineBreakpointsAndTheStepFlag) {
    load(
        "plan:go\n"
        "  New i\n"
        "  Trace:Add(Text:At(Method:Find(\"plan\", \"go\"), 6))\n"
        "  For (i = 1 Thru 3)\n"
        "    t:log(i)\n"
        "    i = i + 0\n"
        "  Trace:Del(Method:Find(\"plan\", \"go\"))\n"
        "  Trace:On\n"
        "  t:log(\"stepped\")\n"
        "  t:log(\"ran on\")\n"
        "debugger:screen\n"
        "  t:where()\n");
    EXPECT_EQ(run_both(),
              "1\nstop L" + std::to_string(run().stack_level + 1) +
                  " i = i + 0\n2\nstop L" + std::to_string(run().stack_level + 1) + " i = i + 0\n3\nstop L" +
                  std::to_string(run().stack_level + 1) + " i = i + 0\nstop L" +
                  std::to_string(run().stack_level + 1) + " t:log(\"stepped\")\nstepped\nran on");
}

// Without a debugger method a stop says so once (745), tracing switched off; an event "trace"
// raised from the debugger job, or Trace:Do there, does nothing.
TEST_F(TracingTest, WithoutADebuggerTheStopIsReportedOnce) {
    load(
        "plan:go\n"
        "  Trace:On\n"
        "  t:log(\"one\")\n"
        "  t:log(\"two\")\n");
    // (As after any error, the method stops once the line has run.)
    EXPECT_EQ(run_both(), "one\nerror 745");
    load(
        "plan:go\n"
        "  Trace:On\n"
        "  t:log(\"one\")\n"
        "debugger:screen\n"
        "  t:where()\n"
        "  Event:Do(\"do\", \"trace\")\n"
        "  Trace:Do\n");
    EXPECT_EQ(run_both(), "stop L" + std::to_string(run().stack_level + 1) + " t:log(\"one\")\none");
}

// The debugger changes the stopped method's text (its editor saves): the compiled run leaves
// for the walk at the stopped line, which runs without stopping a second time, and the line
// changed runs as it now reads.
TEST_F(TracingTest, AMethodChangedAtAStopGoesOnWithoutStoppingTwice) {
    const char* source =
        "plan:go\n"
        "  New r\n"
        "  Trace:Add(Kelp:StackLevel() + 1)\n"
        "  r = Plan:Sub()\n"
        "  Trace:Del(1)\n"
        "  t:log(\"r\", r)\n"
        "plan:sub\n"
        "  New x\n"
        "  x = 1\n"
        "  x = x + 1\n"
        "  Return x\n"
        "debugger:screen\n"
        "  t:where()\n"
        "  If Kelp:StackLevel() > 3 and Kelp:StackVars()->x == Null\n"
        "    Text:Chg(\"  x = x + 10\", Text:At(Method:Find(\"plan\", \"sub\"), 4))\n";
    std::string out[2];
    for (int compiled = 0; compiled < 2; ++compiled) {
        SCOPED_TRACE(compiled ? "compiled" : "walked");
        set_compiled_methods(compiled != 0);
        forget_compiled_methods();
        forget_trace_state();
        load(source);
        test_log().clear();
        call("plan", "go");
        out[compiled] = log_joined();
    }
    const std::string go = std::to_string(run().stack_level + 1), sub = std::to_string(run().stack_level + 2);
    EXPECT_EQ(out[0], "stop L" + go + " r = Plan:Sub()\nstop L" + sub + " x = 1\nstop L" + sub +
                          " x = x + 10\nstop L" + sub + " Return x\nstop L" + go + " Trace:Del(1)\nr|11");
    EXPECT_EQ(out[1], out[0]);
}

// A program that binds the event "trace" to a class of its own gets the stops instead of the
// debugger; its handler's lines do not stop in turn.
TEST_F(TracingTest, AProgramsOwnTraceHandlerReplacesTheDebugger) {
    load(
        "plan:go\n"
        "  Event:Add(\"mine\", \"trace\")\n"
        "  Trace:Add(Kelp:StackLevel())\n"
        "  t:log(\"one\")\n"
        "  Trace:Del(1)\n"
        "  t:log(\"two\")\n"
        "mine:do\n"
        "  t:log(\"mine\")\n"
        "  Return 1\n"
        "debugger:screen\n"
        "  t:where()\n");
    EXPECT_EQ(run_both(), "mine\none\nmine\ntwo");
}

// The break key stops the program at its next line, once.
TEST_F(TracingTest, TheBreakKeyStopsAtTheNextLine) {
    load(
        "plan:go\n"
        "  New i\n"
        "  t:break()\n"
        "  i = 1\n"
        "  t:log(\"on\")\n"
        "debugger:screen\n"
        "  t:where()\n");
    EXPECT_EQ(run_both(), "stop L" + std::to_string(run().stack_level + 1) + " i = 1\non");
    EXPECT_FALSE(host::attention() & host::ATTN_TRACE);
}

// The debugger's Rewind: at a stop, the frame is moved to the previous line of the same
// indentation; that line runs next, without stopping again, and the run goes on from there.
std::vector<std::string> g_hooked;
int g_moves = 0;
void rewind_at_marked_line(Image* line) {
    std::string text = line && line->text ? line->text : "";
    g_hooked.push_back(text.substr(text.find_first_not_of(' ')));
    if (g_moves > 0 || text.find("rewind here") == std::string::npos) return;
    ++g_moves;
    Image* prev = text_previous_line(line);
    while (prev && prev->indentation != line->indentation) prev = text_previous_line(prev);
    if (Image* f = current_frame(); f && prev) set_frame_line(f, &prev->head);
}

TEST_F(TracingTest, ALineMovedAtAStopRunsNextCompiledAsWalked) {
    struct Case {
        const char* name;
        const char* body;
        const char* log;
    } cases[] = {
        {"method block",
         "  New i\n  t:log(\"start\", i)\n  i = i + 1\n  t:log(\"rewind here\", i)\n  t:log(\"end\", i)\n",
         "start|null\nrewind here|2\nend|2"},
        {"loop body",
         "  New i, n\n  For (i = 1 Thru 3)\n    n = n + 1\n    t:log(\"rewind here\", i, n)\n  t:log(\"end\", n)\n",
         "rewind here|1|2\nrewind here|2|3\nrewind here|3|4\nend|4"},
        {"if block",
         "  New n\n  If 1\n    n = n + 1\n    t:log(\"rewind here\", n)\n  Else\n    t:log(\"else\")\n  t:log(\"end\", n)\n",
         "rewind here|2\nend|2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(std::string("plan:go\n") + c.body);
        std::vector<std::string> hooked[2];
        std::string out[2];
        for (int compiled = 0; compiled < 2; ++compiled) {
            set_compiled_methods(compiled != 0);
            forget_compiled_methods();
            g_moves = 0;
            g_hooked.clear();
            test_log().clear();
            set_trace_line(rewind_at_marked_line);
            call("plan", "go");
            set_trace_line(nullptr);
            EXPECT_EQ(g_moves, 1);
            out[compiled] = log_joined();
            hooked[compiled] = g_hooked;
        }
        EXPECT_EQ(out[0], c.log) << "walked";
        EXPECT_EQ(out[1], c.log) << "compiled";
        // The moved-to line is not offered to the hook a second time.
        EXPECT_EQ(hooked[1], hooked[0]);
    }
}

}  // namespace
}  // namespace kelp::testing
