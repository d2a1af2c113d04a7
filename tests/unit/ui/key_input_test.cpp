// The platform's key and mouse events as key codes: keystrokes as a PC keyboard makes them
// (held modifiers, Caps Lock held inverting Shift, ctrl-break and its own ctrl-C, Alt-F4, the
// menu bar's Alt letters), and the mouse (the 40-cs double click, the window system's double
// click, the held button repeating on every poll, the cell a code is queued with).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/config.h"
#include "host/attention.h"
#include "ui/host_window.h"
#include "ui/key_input.h"
#include "ui/key_names.h"
#include "ui/key_reading.h"
#include "ui/platform/backend.h"
#include "ui/platform/headless/headless_platform.h"
#include "ui/platform/keystroke.h"
#include "ui/window_procedure.h"

namespace kelp::testing {
namespace {

using platform::Event;
using platform::EventKind;
using platform::Keystroke;
namespace p = platform;

class KeyInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless_ = &p::use_headless();
        headless_->set_window_proc(window_procedure);
        reset_host_windows();
        reset_input_state();
        clear_keys();
        window_.top = 2;
        window_.left = 3;
        window_.rows = 5;
        window_.width = 20;
        ASSERT_TRUE(window_.allocate(0x07));
        ASSERT_TRUE(create_host_window(window_));
        drain();
        config().switches = kDefaultSwitches;
    }
    void TearDown() override {
        destroy_host_window(window_);
        reset_host_windows();
        reset_input_state();
        clear_keys();
        config().switches = kDefaultSwitches;
        p::stop_platform();
        host::clear_attention(host::ATTN_EVENTS);
    }
    p::Desktop& desktop() { return headless_->desktop(); }
    // Dispatches what the window system holds (the window procedure translates it).
    void drain() { pump_pending_events(); }
    void stroke(const Keystroke& k) {
        for (const Event& ev : p::keystroke_events(k)) desktop().key(ev);
    }
    void event(EventKind kind, uint16_t vkey, uint8_t mods = 0) {
        Event ev;
        ev.kind = kind;
        ev.vkey = vkey;
        ev.mods = mods;
        desktop().key(ev);
    }
    // A mouse event as the desktop sends it, at a 1-based cell of the window and a time.
    void mouse(EventKind kind, int row, int col, uint32_t cs, int button = 1) {
        Event ev;
        ev.kind = kind;
        ev.window = window_.handle;
        ev.button = static_cast<uint8_t>(button);
        ev.row = row;
        ev.col = col;
        ev.time_cs = cs;
        translate_input(ev);
    }
    // The names of the keys the queue gives, as they are read, joined by "|".
    std::string names() {
        drain();
        std::string out;
        for (int guard = 0; guard < 64 && poll_key(); ++guard) {
            uint16_t code = take_polled_key();
            if (!code) continue;
            out += (out.empty() ? "" : "|") + queued_key_name(last_taken_key());
        }
        return out;
    }

    p::HeadlessPlatform* headless_ = nullptr;
    HostWindow window_;
};

TEST_F(KeyInputTest, KeystrokesReadAsThePcKeyboardNamesThem) {
    using namespace platform;
    struct Case {
        const char* what;
        std::vector<Keystroke> strokes;
        const char* names;
    } cases[] = {
        {"shift+tab", {{KEY_TAB, MOD_SHIFT, 9}}, "back_tab_key"},
        {"ctrl+tab", {{KEY_TAB, MOD_CTRL, 9}}, "ctrl_tab_key"},
        {"caps lock held with F5", {{KEY_F1 + 4, MOD_CAPSLOCK, -1}}, "shift_f5_key"},
        {"shift and caps lock with F5", {{KEY_F1 + 4, MOD_CAPSLOCK | MOD_SHIFT, -1}}, "f5_key"},
        {"shift+A", {{'A', MOD_SHIFT, 'A'}}, "A_key"},
        {"shift+space", {{KEY_SPACE, MOD_SHIFT, ' '}}, "shift_space_bar"},
        {"alt+x", {{'X', MOD_ALT, 'x'}}, "alt_x_key"},
        {"ctrl+left", {{KEY_LEFT, MOD_CTRL, -1}}, "ctrl_left_arrow_key"},
        {"ctrl+2 types ctrl + at sign", {{'2', MOD_CTRL | MOD_SHIFT, 0}}, "ctrl_@_key"},
        // Ctrl-Break types its own ctrl-C, which is not a key; a ctrl-C typed after it is.
        {"ctrl+break", {{KEY_CANCEL, MOD_CTRL, 3}}, "ctrl_break_key"},
        {"ctrl+break, then ctrl+C", {{KEY_CANCEL, MOD_CTRL, 3}, {'C', MOD_CTRL, 3}}, "ctrl_break_key|ctrl_c_key"},
        {"ctrl+C, ctrl+C", {{'C', MOD_CTRL, 3}, {'C', MOD_CTRL, 3}}, "ctrl_c_key|ctrl_c_key"},
        // Ctrl-break is the pending code: it overtakes the keys already queued.
        {"a, b, ctrl+break", {{'A', 0, 'a'}, {'B', 0, 'b'}, {KEY_CANCEL, MOD_CTRL, 3}}, "ctrl_break_key|a_key|b_key"},
        // Alt-F4 asks the current window to close: the first window's close is alt_x_key.
        {"alt+F4", {{KEY_F1 + 3, MOD_ALT, -1}}, "alt_x_key"},
    };
    for (const Case& c : cases) {
        for (const Keystroke& k : c.strokes) stroke(k);
        EXPECT_EQ(names(), c.names) << c.what;
    }
}

// The held flags come from the modifier keys' own key-down and key-up events too.
TEST_F(KeyInputTest, ModifierKeysHeldDownAndReleased) {
    using namespace platform;
    event(EventKind::KeyDown, KEY_CAPSLOCK);
    stroke({KEY_F1 + 4, 0, -1});
    event(EventKind::KeyDown, KEY_SHIFT);
    stroke({KEY_F1 + 4, 0, -1});
    event(EventKind::KeyUp, KEY_CAPSLOCK);
    stroke({KEY_F1 + 4, 0, -1});
    event(EventKind::KeyUp, KEY_SHIFT);
    event(EventKind::KeyDown, KEY_CONTROL);
    stroke({KEY_HOME, 0, -1});
    event(EventKind::KeyUp, KEY_CONTROL);
    stroke({KEY_HOME, 0, -1});
    EXPECT_EQ(names(), "shift_f5_key|f5_key|shift_f5_key|ctrl_home_key|home_key");
    EXPECT_FALSE(input_state().caps_lock || input_state().shift || input_state().ctrl);
}

// Alt with a hotkey letter of the menu bar opens that menu: the keystroke, and an alt code that
// Kbd:Put queued, are no keys.
TEST_F(KeyInputTest, TheMenuBarsAltLettersOpenItsMenus) {
    using namespace platform;
    MenuId drop = headless_->create_menu({MenuItem{"&Open", "", 1}}, true);
    MenuId bar = headless_->create_menu({MenuItem{"&File", "", 0, drop}}, false);
    headless_->set_menu(window_.handle, bar);
    window_.menu_hotkeys = "F";
    stroke({'F', MOD_ALT, 'f'});
    EXPECT_EQ(names(), "");
    EXPECT_TRUE(desktop().menu_open());
    desktop().close_menus();
    queue_key(key_code_of_name("alt_f_key"));
    queue_key(key_code_of_name("alt_g_key"));
    EXPECT_EQ(names(), "alt_g_key");
    EXPECT_TRUE(desktop().menu_open());
    desktop().close_menus();
    stroke({'G', MOD_ALT, 'g'});
    EXPECT_EQ(names(), "alt_g_key");
}

// A second press less than 40 cs after the first is a double click wherever it is; 40 cs or
// more after, a press of its own. The window system's own double click is one too.
TEST_F(KeyInputTest, DoubleClicksByTheFortyCentisecondRule) {
    struct Case {
        uint32_t gap;
        const char* names;
    } cases[] = {{30, "left_mouse_button|left_mouse_dclick"},
                 {39, "left_mouse_button|left_mouse_dclick"},
                 {40, "left_mouse_button|left_mouse_button"},
                 {50, "left_mouse_button|left_mouse_button"}};
    uint32_t t = 1000;
    for (const Case& c : cases) {
        mouse(EventKind::ButtonDown, 2, 3, t);
        mouse(EventKind::ButtonUp, 2, 3, t + 5);
        mouse(EventKind::ButtonDown, 4, 9, t + c.gap);
        mouse(EventKind::ButtonUp, 4, 9, t + c.gap + 5);
        EXPECT_EQ(names(), c.names) << c.gap;
        t += 1000;
    }
    // A double click takes its press's time, not a new one: a third press 30 cs after the second
    // is measured from the first.
    mouse(EventKind::ButtonDown, 2, 3, t);
    mouse(EventKind::ButtonUp, 2, 3, t);
    mouse(EventKind::ButtonDown, 2, 3, t + 30);
    mouse(EventKind::ButtonUp, 2, 3, t + 30);
    mouse(EventKind::ButtonDown, 2, 3, t + 60);
    mouse(EventKind::ButtonUp, 2, 3, t + 60);
    EXPECT_EQ(names(), "left_mouse_button|left_mouse_dclick|left_mouse_button");
    mouse(EventKind::DoubleClick, 2, 3, t + 5000, 2);
    mouse(EventKind::ButtonDown, 2, 3, t + 6000, 3);
    mouse(EventKind::ButtonUp, 2, 3, t + 6000, 3);
    EXPECT_EQ(names(), "right_mouse_dclick|center_mouse_button");
}

// A held button delivers its code again on every poll, at the pointer's cell; the first code
// keeps the cell it was pressed on however the pointer moves before it is read.
TEST_F(KeyInputTest, AHeldButtonRepeatsAndEachCodeKeepsItsCell) {
    int top = desktop().text_top(window_.handle), left = desktop().text_left(window_.handle);
    desktop().set_clock(100);
    desktop().mouse(p::MouseAction::Press, 1, top + 1, left + 2, 0);   // the cell (2, 3)
    drain();
    desktop().mouse(p::MouseAction::Drag, 1, top + 3, left + 6, 0);    // the pointer at (4, 7)
    ASSERT_TRUE(poll_key());
    // The repeat, at the pointer's cell, overtakes the first code (which keeps its own cell).
    ASSERT_EQ(take_polled_key(), 800);
    EXPECT_EQ(last_taken_key().row, 4);
    EXPECT_EQ(last_taken_key().col, 7);
    ASSERT_TRUE(poll_key());
    EXPECT_EQ(take_polled_key(), 800);
    ASSERT_TRUE(poll_key());
    EXPECT_EQ(take_polled_key(), 800);
    desktop().mouse(p::MouseAction::Release, 1, top + 3, left + 6, 0);
    ASSERT_TRUE(poll_key());
    EXPECT_EQ(take_polled_key(), 800);
    EXPECT_EQ(last_taken_key().row, 2);
    EXPECT_EQ(last_taken_key().col, 3);
    EXPECT_EQ(poll_key(), 0);
    EXPECT_EQ(input_state().buttons, 0);
}

// Held above the first row near the left corner (over the caption's start), the button reads
// as esc_key.
TEST_F(KeyInputTest, AButtonHeldOverTheCaptionsCornerReadsAsEsc) {
    int top = desktop().text_top(window_.handle), left = desktop().text_left(window_.handle);
    desktop().mouse(p::MouseAction::Press, 1, top, left, 0);
    drain();
    ASSERT_TRUE(poll_key());
    take_polled_key();
    EXPECT_EQ(queued_key_name(last_taken_key()), "left_mouse_button");
    desktop().mouse(p::MouseAction::Drag, 1, top - 1, left + 1, 0);
    ASSERT_TRUE(poll_key());
    take_polled_key();
    EXPECT_EQ(queued_key_name(last_taken_key()), "esc_key");
    desktop().mouse(p::MouseAction::Drag, 1, top - 1, left + 9, 0);
    ASSERT_TRUE(poll_key());
    take_polled_key();
    EXPECT_EQ(queued_key_name(last_taken_key()), "left_mouse_button");
}

// Without the mouse switch the buttons are no keys; a button whose window went stops repeating.
TEST_F(KeyInputTest, TheMouseSwitchAndAWindowThatWent) {
    config().switches = static_cast<uint16_t>(kDefaultSwitches & ~CS_MOUSE);
    mouse(EventKind::ButtonDown, 2, 3, 10);
    EXPECT_EQ(names(), "");
    config().switches = kDefaultSwitches;
    mouse(EventKind::ButtonDown, 2, 3, 10);
    destroy_host_window(window_);
    EXPECT_EQ(names(), "left_mouse_button");
    EXPECT_EQ(input_state().buttons, 0);
}

}  // namespace
}  // namespace kelp::testing
