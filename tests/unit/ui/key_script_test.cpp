// Key scripts: names to keystrokes, the script's lines, and how the headless backend delivers
// them (20 cs apart, checkpoints after 50 cs idle, wait:N, the close request, giving up).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/attention.h"
#include "ui/platform/backend.h"
#include "ui/platform/headless/headless_platform.h"
#include "ui/platform/headless/key_script.h"

namespace kelp::platform {
namespace {

// The key is looked at apart from the character it types: a_key and A_key share the vkey 'A' and
// differ in MOD_SHIFT and in ch, and !_key is the '1' key with shift. The names are matched in any
// letter case (F12_KEY), and modifier prefixes may come in any order.
TEST(KeystrokeTest, KeyNamesAreTheKeystrokesThatMakeThem) {
    struct Case {
        const char* name;
        uint16_t vkey;
        uint8_t mods;
        // An int, so that -1 can stand for a key that types nothing, as the arrows and function
        // keys do. With ctrl a letter types its code less 64: 'K' is 75, so ctrl_k_key gives 11.
        int ch;
    } cases[] = {
        {"enter_key", KEY_RETURN, 0, 13},         {"ctrl_enter_key", KEY_RETURN, MOD_CTRL, 10},
        {"esc_key", KEY_ESCAPE, 0, 27},           {"alt_x_key", 'X', MOD_ALT, 'x'},
        {"ctrl_k_key", 'K', MOD_CTRL, 11},        {"A_key", 'A', MOD_SHIFT, 'A'},
        {"a_key", 'A', 0, 'a'},                   {"f4_key", KEY_F1 + 3, 0, -1},
        {"shift_f3_key", KEY_F1 + 2, MOD_SHIFT, -1}, {"F12_KEY", KEY_F1 + 11, 0, -1},
        {"ctrl_break_key", KEY_CANCEL, MOD_CTRL, 3},  {"back_tab_key", KEY_TAB, MOD_SHIFT, 9},
        {"ctrl_tab_key", KEY_TAB, MOD_CTRL, 9},   {"space_bar", KEY_SPACE, 0, ' '},
        {"shift_space_bar", KEY_SPACE, MOD_SHIFT, ' '}, {"ctrl_backspace_key", KEY_BACK, MOD_CTRL, 127},
        {"ctrl_page_up_key", KEY_PAGE_UP, MOD_CTRL, -1}, {"alt_up_arrow_key", KEY_UP, MOD_ALT, -1},
        {"!_key", '1', MOD_SHIFT, '!'},           {"ctrl_]_key", KEY_RBRACKET, MOD_CTRL, 29},
        {"alt_shift_ctrl_del_key", KEY_DELETE, MOD_ALT | MOD_SHIFT | MOD_CTRL, -1},
    };
    for (const Case& c : cases) {
        Keystroke k;
        ASSERT_TRUE(keystroke_for_name(c.name, &k)) << c.name;
        EXPECT_EQ(k.vkey, c.vkey) << c.name;
        EXPECT_EQ(k.mods, c.mods) << c.name;
        EXPECT_EQ(k.ch, c.ch) << c.name;
    }
    Keystroke k;
    // A name needs its whole form: the _key ending, something before it, and a function key no
    // higher than f12. A mouse button has a name in the key queue but is no keystroke.
    for (const char* bad : {"enter", "foo_key", "f13_key", "left_mouse_button", "_key"})
        EXPECT_FALSE(keystroke_for_name(bad, &k)) << bad;
}

TEST(KeystrokeTest, AKeystrokeIsAKeyDownAndTheCharacterItTypes) {
    std::vector<Event> ev = keystroke_events(keystroke_for_char('Q'));
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, EventKind::KeyDown);
    EXPECT_EQ(ev[0].vkey, 'Q');
    EXPECT_EQ(ev[0].mods, MOD_SHIFT);
    EXPECT_EQ(ev[1].kind, EventKind::Char);
    EXPECT_EQ(ev[1].oem_char, 'Q');
    // With ch at -1 there is no character event to follow, so the key-down comes alone.
    ev = keystroke_events(Keystroke{KEY_LEFT, MOD_CTRL, -1});
    ASSERT_EQ(ev.size(), 1u);
    ev = keystroke_events(keystroke_for_char(0x82));   // é: no key of its own, only the character
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, EventKind::Char);
}

TEST(KeyScriptTest, LinesOfEveryKindAndTheMistakesNamed) {
    std::vector<ScriptEntry> s;
    std::string error;
    // The text mixes entries with lines that make none: the comment and the blank line are
    // skipped, which leaves nine entries.
    ASSERT_TRUE(parse_key_script("# comment\n\nenter_key\ntype:a b \nclick:2,3\ndclick:1,1\nrclick:4,5\n"
                                 "button: OK \nmenu:File/Open\nwait:35\n@check one\r\n",
                                 &s, &error))
        << error;
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s[0].kind, ScriptEntry::Key);
    EXPECT_EQ(s[0].line, 3);
    // The blank at the end of a type: line is text to be typed and must survive, whereas the
    // blanks around a button: name are dropped.
    EXPECT_EQ(s[1].text, "a b ");
    EXPECT_EQ(s[2].kind, ScriptEntry::Click);
    EXPECT_EQ(s[2].row, 2);
    EXPECT_EQ(s[2].col, 3);
    EXPECT_EQ(s[3].kind, ScriptEntry::DoubleClick);
    EXPECT_EQ(s[4].kind, ScriptEntry::RightClick);
    EXPECT_EQ(s[5].text, "OK");
    EXPECT_EQ(s[6].text, "File");
    EXPECT_EQ(s[6].entry, "Open");
    EXPECT_EQ(s[7].cs, 35);
    EXPECT_EQ(s[8].kind, ScriptEntry::Check);
    // The carriage return before the line end is not part of the checkpoint's name.
    EXPECT_EQ(s[8].text, "one");
    for (const char* bad : {"enterkey", "click:0,1", "click:1", "wait:x", "@check", "menu:File", "button:"}) {
        std::vector<ScriptEntry> t;
        EXPECT_FALSE(parse_key_script(std::string("a_key\n") + bad + "\n", &t, &error)) << bad;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

// Runs the headless platform on its virtual clock, which moves as pump is called, so the logged
// times are exact and do not depend on the machine's speed.
class HeadlessDeliveryTest : public ::testing::Test {
protected:
    HeadlessPlatform* p = nullptr;
    // A file of this process's own: ctest runs the tests of this fixture in parallel processes.
    std::string screen = ::testing::TempDir() + "kelp_headless_screen_" + std::to_string(getpid()) + ".txt";
    static std::vector<std::string>& log() {
        static std::vector<std::string> l;
        return l;
    }
    // Static, like the log, because the window procedure is a plain function with no fixture
    // object to reach the platform through.
    static HeadlessPlatform*& current() {
        static HeadlessPlatform* c = nullptr;
        return c;
    }
    // Logs characters and close requests with the virtual time, as in "20 char b". Other events,
    // such as the key-down before each character, leave the string empty and are not logged.
    static void proc(const Event& ev) {
        std::string what = ev.kind == EventKind::Char    ? std::string("char ") + static_cast<char>(ev.oem_char)
                           : ev.kind == EventKind::Close ? "close"
                                                         : "";
        if (!what.empty()) log().push_back(std::to_string(current()->virtual_cs()) + " " + what);
    }
    void SetUp() override {
        log().clear();
        p = &use_headless();
        // Set before the procedure is installed, since proc reads the clock through this pointer.
        current() = p;
        p->set_window_proc(proc);
        p->set_screen_file(screen);
    }
    void TearDown() override {
        stop_platform();
        std::remove(screen.c_str());
    }
    void script(const char* text) {
        std::vector<ScriptEntry> s;
        std::string error;
        // A failed ASSERT leaves only this helper: the test itself runs on, without a script.
        ASSERT_TRUE(parse_key_script(text, &s, &error)) << error;
        p->set_script(std::move(s));
    }
    // The interpreter waiting for input with nothing pending, `cs` at a time, until the
    // platform gives up or `limit` passes.
    void wait_until(uint32_t limit, uint32_t cs = 7) {
        while (p->virtual_cs() < limit && !p->abandoned()) p->pump(cs, true);
    }
    // Joins the header lines of the snapshots, those starting with '[', in file order, so two
    // snapshots read as "[one][final]". With no file the result is empty.
    std::string snapshots() {
        std::ifstream in(screen);
        std::stringstream s;
        s << in.rdbuf();
        std::string names;
        std::string line;
        while (std::getline(s, line))
            if (!line.empty() && line[0] == '[') names += line;
        return names;
    }
};

TEST_F(HeadlessDeliveryTest, EntriesCome20CsApartOrAfterTheirWait) {
    script("a_key\nb_key\nwait:45\nc_key\n");
    wait_until(200);
    // b comes 20 after a, and c at 20 + 45 = 65, the wait replacing the usual gap. The close
    // request follows 50 idle later, at 115. None of 20, 65 and 115 is a multiple of the 7 waited
    // at a time, so a wait must end at the moment an entry is due.
    EXPECT_EQ(log(), (std::vector<std::string>{"0 char a", "20 char b", "65 char c", "115 close"}));
}

TEST_F(HeadlessDeliveryTest, CheckpointsWait50CsIdleAndFinalComesLast) {
    script("a_key\n@check one\nb_key\n");
    wait_until(400);
    p->finish();
    // The checkpoint is taken at 50, after 50 idle, and b follows at that same time with no
    // further gap of 20.
    EXPECT_EQ(log(), (std::vector<std::string>{"0 char a", "50 char b", "100 close"}));
    EXPECT_EQ(snapshots(), "[one][final]");
}

// Polling moves the clock by 10 x 10 = 100 but takes nothing from the script. The two waits then
// deliver one event each without moving it, so the character is logged at 100.
TEST_F(HeadlessDeliveryTest, OnlyAWaitWithNothingPendingTakesTheScript) {
    script("a_key\n");
    for (int i = 0; i < 10; ++i) p->pump(10, false);   // a busy program polling
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(p->virtual_cs(), 100u);
    p->pump(10, true);   // the key-down
    p->pump(10, true);   // its character
    EXPECT_EQ(log(), std::vector<std::string>{"100 char a"});
}

// An empty script is idle from the start: the close request comes at 50, and with no answer the
// run is given up 50 later, at 100, far short of the limit of 1000. The final snapshot is there
// without a call to finish.
TEST_F(HeadlessDeliveryTest, AfterTheScriptACloseRequestThenTheRunIsGivenUp) {
    script("");
    wait_until(1000);
    EXPECT_TRUE(p->abandoned());
    EXPECT_EQ(log(), std::vector<std::string>{"50 close"});
    EXPECT_EQ(p->virtual_cs(), 100u);
    EXPECT_EQ(snapshots(), "[final]");
}

}  // namespace
}  // namespace kelp::platform
