// Keys read by Kelp programs: the Kbd built-ins, the order in which the window's menus and the
// "key" event see a name (and what a handler's result makes of it), ctrl-break with and without
// a debugger, and the mouse cell a click leaves in the window structure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/tracing.h"
#include "support/text_windows.h"
#include "ui/key_names.h"

namespace kelp::testing {
namespace {

class KeyReadingTest : public TextWindowTest {
protected:
    // A key script of these keystrokes (key names) and clicks ("click:R,C").
    void script(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        std::vector<platform::ScriptEntry> s;
        std::string error;
        ASSERT_TRUE(platform::parse_key_script(text, &s, &error)) << error;
        headless().set_script(s);
    }
};

TEST_F(KeyReadingTest, KbdPutGetHitGotAndBye) {
    run_body(
        "New a, h, k\n"
        "Win:Add('K', 2, 2, 5, 30)\n"
        "Kbd:Put('alt_x_key')\n"
        "h = Kbd:Hit()\n"
        "k = Kbd:Get('b')\n"
        "t:log(h, k, Kbd:Got())\n"
        "Kbd:Put('abc')\n"
        "Kbd:Put('no_such_key')\n"
        "t:log(Kbd:Get('l'), Kbd:Get('l'), Kbd:Get('l'))\n"
        "Kbd:Put(Text:Top(Text:Add('enter_key', Text:Add('x', Null))))\n"
        "a[1] = 'f1_key'\n"
        "a[2] = 'yz'\n"
        "Kbd:Put(a)\n"
        "t:log(Kbd:Get(), Kbd:Get(), Kbd:Get(), Kbd:Get(), Kbd:Get())\n"
        "Kbd:Put('q')\n"
        "Kbd:Bye()\n"
        "t:log(Kbd:Hit())");
    // (A line's calls run from its right end.)
    EXPECT_EQ(log_joined(), "alt_x_key|alt_x_key|alt_x_key\nc_key|b_key|a_key\nz_key|y_key|f1_key|enter_key|x_key\nnull");
    run_body("Kbd:Put('f10_key')\nKbd:Put('shift_a_key')");
    EXPECT_EQ(take_key(), 668);
    EXPECT_EQ(take_key(), 'A');
    EXPECT_EQ(take_key(), 0);
}

// Kbd:Get and Win:Pause read with the last key name at hand; Kbd:Got gives it.
TEST_F(KeyReadingTest, KbdGotIsTheKeyReadLast) {
    run_body("Win:Add('K', 2, 2, 5, 30)\nKbd:Put('f2_key')\nKbd:Get('b')\nt:log(Kbd:Got())");
    EXPECT_EQ(log_joined(), "f2_key");
    EXPECT_EQ(last_key_name(), "f2_key");
}

// The window's menus see a name first (a Hotkey: entry runs its action and takes it); then the
// "key" event: a handler's true takes it, another value renames it.
TEST_F(KeyReadingTest, MenusThenTheKeyEventSeeTheName) {
    load(
        "k:else(name)\n"
        "  t:log('event ' + name)\n"
        "  Switch (name)\n"
        "    Case 'f2_key'\n"
        "      Return True\n"
        "    Case 'f3_key'\n"
        "      Return 'Enter_Key'\n"
        "    Case 'f4_key'\n"
        "      Return 'Q_key'\n"
        "    Case 'f5_key'\n"
        "      Return 'alt_ctrl_shift_page_down_key'\n"
        "  Return Null\n");
    run_body(
        "Win:Add('K', 2, 2, 5, 30)\n"
        "  Menu:\"&File\"\n"
        "    Menu:\"&Save\", Hotkey:\"Alt_S_Key\", Action:\"t:log('saved')\"\n"
        "Event:Add('k')\n"
        "Kbd:Put('alt_s_key')\n"
        "t:log(Kbd:Get())\n"
        "Kbd:Put('f2_key')\n"
        "t:log(Kbd:Get())\n"
        "Kbd:Put('f3_key')\n"
        "t:log(Kbd:Get())\n"
        "Kbd:Put('f4_key')\n"
        "t:log(Kbd:Get())\n"
        "Kbd:Put('f5_key')\n"
        "t:log(Kbd:Get())\n"
        "Kbd:Put('f6_key')\n"
        "t:log(Kbd:Get())");
    EXPECT_EQ(log_joined(),
              "saved\n1\n"
              "event f2_key\n1\n"
              "event f3_key\nenter_key\n"
              "event f4_key\nQ_key\n"
              "event f5_key\nalt_ctrl_shift_page_down_key\n"
              "event f6_key\nf6_key");
}

// Ctrl-break from the keyboard is a key until there is a debugger; with one, it starts it and
// no key is read.
TEST_F(KeyReadingTest, CtrlBreakIsAKeyUntilADebuggerStarts) {
    void (*installed)() = trace_hooks().start_debugger;
    trace_hooks().start_debugger = nullptr;
    script({"ctrl_break_key", "ctrl_c_key"});
    run_body("Win:Add('K', 2, 2, 5, 30)\nt:log(Kbd:Get())\nt:log(Kbd:Get())");
    EXPECT_EQ(log_joined(), "ctrl_break_key\nctrl_c_key");
    static int started = 0;
    started = 0;
    trace_hooks().start_debugger = [] { ++started; };
    test_log().clear();
    script({"ctrl_break_key", "x_key"});
    run_body("Win:Add('K', 2, 2, 5, 30)\nt:log(Kbd:Get())\nt:log(Kbd:Get())");
    trace_hooks().start_debugger = installed;
    EXPECT_EQ(started, 1);
    EXPECT_EQ(log_joined(), "null\nx_key");
}

// A click's cell goes to the window structure's mouserow and mousecol when its key is read;
// two clicks 30 cs apart are a double click, 50 cs apart two clicks (a wait:N is the time from
// one script entry to the next); the rule counts the press of any button.
TEST_F(KeyReadingTest, ClicksTheirCellsAndDoubleClicks) {
    script({"click:2,5", "wait:30", "click:3,7", "wait:100", "click:4,1", "wait:50", "click:5,2", "rclick:1,1",
            "wait:100", "rclick:5,30"});
    std::string body = "New w, k\nw = Win:Add('K', 2, 2, 5, 30)\n";
    for (int i = 0; i < 6; ++i) body += "k = Kbd:Get()\nt:log(k, w->mouserow, w->mousecol)\n";
    run_body(body);
    EXPECT_EQ(log_joined(),
              "left_mouse_button|2|5\nleft_mouse_dclick|3|7\nleft_mouse_button|4|1\nleft_mouse_button|5|2\n"
              "right_mouse_dclick|1|1\nright_mouse_button|5|30");
}

}  // namespace
}  // namespace kelp::testing
