// The shared desktop: where windows and their decorations lie, what a press on each part sends,
// double clicks, menus, controls and the message box.
#include <gtest/gtest.h>

#include "host/attention.h"
#include "ui/platform/cp437.h"
#include "ui/platform/desktop.h"
#include "ui/platform/keystroke.h"

namespace kelp::platform {
namespace {

// Gives each test a Desktop of its own and drives it directly, with no platform or window
// procedure between. Calls such as mouse and key leave events in the desktop's queue, and a test
// reads them back with drain or kinds.
class DesktopTest : public ::testing::Test {
protected:
    Desktop d;
    // The attention bit belongs to the host, not to the Desktop, so a new fixture alone would not
    // reset it for the next test.
    void TearDown() override { host::clear_attention(host::ATTN_EVENTS); }
    // The frame style decides the decorations: Sizing gets a caption and a close box, Thin a
    // caption only, Dialog neither. Positions are grid cells, not desktop cells.
    WindowId open(int row, int col, int rows, int cols, const char* title = "T", FrameStyle f = FrameStyle::Sizing) {
        WindowDesc w;
        w.title = title;
        w.row = row;
        w.col = col;
        w.rows = rows;
        w.cols = cols;
        w.frame = f;
        w.close_box = f == FrameStyle::Sizing;
        w.caption = f != FrameStyle::Dialog;
        return d.create_window(w);
    }
    // Takes events until the queue is empty, so calling it and ignoring the result discards what
    // the set-up queued.
    std::vector<Event> drain() {
        std::vector<Event> out;
        Event ev;
        while (d.take(&ev)) out.push_back(ev);
        return out;
    }
    // Empties the queue as drain does, so a second call sees only what was queued in between.
    std::vector<EventKind> kinds() {
        std::vector<EventKind> out;
        for (const Event& e : drain()) out.push_back(e.kind);
        return out;
    }
};

TEST_F(DesktopTest, TheDesktopIsTheGridWithRoomForDecorations) {
    EXPECT_EQ(d.rows(), 29);
    EXPECT_EQ(d.cols(), 82);
    EXPECT_EQ(d.text_rows().size(), 29u);
}

TEST_F(DesktopTest, AWindowsTextAreaSitsAtItsGridPositionWithItsFrameAroundIt) {
    WindowId w = open(2, 5, 2, 10, "Hi");
    // Code 179 is drawn as │, so the three bytes appear as "a│b".
    const uint8_t text[] = {'a', 179, 'b'};
    d.draw_cells(w, 0, 0, text, 3, 0x07);
    // Rows come back as UTF-8 without the blanks to the right of the last decoration, which is why
    // the expected strings end at the frame.
    std::vector<std::string> rows = d.text_rows();
    // Grid row 2 is desktop row 5; the caption above it, the frame above that.
    EXPECT_EQ(rows[3], "     ╔══════════╗");
    EXPECT_EQ(rows[4], "     ║■   Hi   ▼║");
    EXPECT_EQ(rows[5], "     ║a│b       ║");
    EXPECT_EQ(rows[7], "     ╚══════════╝");
    EXPECT_EQ(d.text_top(w), 5);
    EXPECT_EQ(d.text_left(w), 6);
}

TEST_F(DesktopTest, StylesDecorateDifferently) {
    // Grid row 3 puts the text on desktop row 6, below the caption on 5 and the frame on 4. The
    // dialog at grid row 10 has its text on row 13 and, with no caption between, its frame on 12.
    open(3, 1, 1, 8, "Pop", FrameStyle::Thin);
    open(10, 1, 1, 8, "", FrameStyle::Dialog);
    std::vector<std::string> rows = d.text_rows();
    EXPECT_EQ(rows[4], " ┌────────┐");
    EXPECT_EQ(rows[5], " │  Pop   │");   // no close box on a pop-up
    EXPECT_EQ(rows[12], " ╔════════╗");   // no caption on a dialog frame
    EXPECT_EQ(rows[13], " ║        ║");
}

TEST_F(DesktopTest, LaterWindowsCoverEarlierOnesAndActivationRaises) {
    WindowId a = open(0, 0, 3, 10, "A");
    WindowId b = open(1, 3, 3, 10, "B");
    const uint8_t x = 'x';
    d.fill_cells(a, 0, 0, 3, 10, x, 0x07);
    EXPECT_EQ(d.z_order(), (std::vector<WindowId>{a, b}));
    EXPECT_EQ(d.active(), b);
    // Offsets into a row count bytes, and the frame glyph ║ takes three. Byte 3 is therefore
    // column 1 and byte 4 column 2, the last column of A to the left of B's frame at column 3.
    EXPECT_EQ(d.text_rows()[4].substr(4, 1), "x");
    EXPECT_NE(d.text_rows()[5].substr(4, 3), "xxx");   // B's text area covers A there
    d.activate_window(a);
    EXPECT_EQ(d.z_order(), (std::vector<WindowId>{b, a}));
    EXPECT_EQ(d.text_rows()[5].substr(4, 3), "xxx");
}

TEST_F(DesktopTest, FocusMovesWithTheActiveWindow) {
    WindowId a = open(0, 0, 3, 10);
    drain();
    WindowId b = open(5, 0, 3, 10);
    std::vector<Event> ev = drain();
    // The order matters: the new window exists before the old one loses the focus, and it is
    // painted only after it has the focus.
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].kind, EventKind::Create);
    EXPECT_EQ(ev[1].kind, EventKind::KillFocus);
    EXPECT_EQ(ev[1].window, a);
    EXPECT_EQ(ev[2].kind, EventKind::SetFocus);
    EXPECT_EQ(ev[2].window, b);
    EXPECT_EQ(ev[3].kind, EventKind::Paint);
    d.set_app_focus(false);
    EXPECT_EQ(kinds(), std::vector<EventKind>{EventKind::KillFocus});
    // Destroying the active window makes A active without any focus event, because the application
    // has no focus. The SetFocus for A comes only when the application gets it back.
    d.destroy_window(b);
    EXPECT_EQ(kinds(), std::vector<EventKind>{EventKind::Destroy});   // no focus to give
    d.set_app_focus(true);
    ev = drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, EventKind::SetFocus);
    EXPECT_EQ(ev[0].window, a);
}

TEST_F(DesktopTest, WhatAPressOnEachPartSends) {
    WindowId back = open(0, 0, 3, 20, "Back");
    WindowId w = open(10, 10, 4, 20, "Front");
    drain();
    // Front's text begins at desktop row 13, column 11, so its caption is row 12. The close box is
    // the first caption column, 11, and the minimise box the last, 11 + 20 - 1 = 30.
    struct Case {
        int row, col;
        EventKind kind;
        WindowId window;
    } cases[] = {
        {12, 11, EventKind::Close, w},                 // the close box
        {12, 30, EventKind::Size, w},                  // the minimise box
        {15, 12, EventKind::ButtonDown, w},            // text row 2, column 1
    };
    for (const Case& c : cases) {
        d.mouse(MouseAction::Press, 1, c.row, c.col, 0);
        d.mouse(MouseAction::Release, 1, c.row, c.col, 0);
        // Only the first event is compared, since the release may add one of its own after it.
        std::vector<Event> ev = drain();
        ASSERT_FALSE(ev.empty()) << c.row << "," << c.col;
        EXPECT_EQ(ev[0].kind, c.kind) << c.row << "," << c.col;
        EXPECT_EQ(ev[0].window, c.window);
    }
    // Mouse events carry 1-based text cells: 14 - 13 and 14 - 11 give 1 and 3 from zero, so the
    // event says row 2, column 4. The clock stands still in this test, so the press uses a cell
    // not pressed before to stay clear of the double-click rule.
    d.mouse(MouseAction::Press, 1, 14, 14, 0);
    std::vector<Event> ev = drain();
    EXPECT_EQ(ev[0].kind, EventKind::ButtonDown);
    EXPECT_EQ(ev[0].row, 2);
    EXPECT_EQ(ev[0].col, 4);
    // A press on the window behind activates it and is not delivered.
    d.mouse(MouseAction::Press, 1, 3, 2, 0);
    ev = drain();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, EventKind::KillFocus);
    EXPECT_EQ(ev[1].kind, EventKind::SetFocus);
    EXPECT_EQ(ev[1].window, back);
}

TEST_F(DesktopTest, TwoPressesOnOneCellWithin40CsAreADoubleClick) {
    open(0, 0, 3, 20);
    drain();
    struct Case {
        uint32_t gap;
        EventKind second;
    } cases[] = {{30, EventKind::DoubleClick}, {39, EventKind::DoubleClick}, {40, EventKind::ButtonDown},
                 {50, EventKind::ButtonDown}};
    uint32_t t = 1000;
    for (const Case& c : cases) {
        // Steps well past the previous case, so its last press cannot pair with this one: case one
        // ends at 1530 and case two starts at 2000.
        t += 500;
        d.set_clock(t);
        d.mouse(MouseAction::Press, 1, 4, 5, 0);
        d.mouse(MouseAction::Release, 1, 4, 5, 0);
        d.set_clock(t + c.gap);
        d.mouse(MouseAction::Press, 1, 4, 5, 0);
        std::vector<Event> ev = drain();
        ASSERT_EQ(ev.size(), 3u);
        EXPECT_EQ(ev[0].kind, EventKind::ButtonDown);
        // Entries 0 and 1 are the first press and its release. The limit is exclusive: a gap of 39
        // still pairs, 40 does not.
        EXPECT_EQ(ev[2].kind, c.second) << c.gap;
        d.mouse(MouseAction::Release, 1, 4, 5, 0);
        drain();
    }
}

TEST_F(DesktopTest, MenusOpenChooseAndNeverShowTheirAmpersands) {
    // The entry with empty text is the separator. This menu has to exist before the bar, because
    // File refers to it by id; Help has no menu and carries a command id instead.
    MenuId drop = d.create_menu({{"&Open", "F3", 11}, {"", "", 0}, {"E&xit", "", 12}}, true);
    MenuId bar = d.create_menu({{"&File", "", 0, drop}, {"&Help", "", 20}}, false);
    WindowDesc desc;
    desc.title = "M";
    desc.rows = 5;
    desc.cols = 30;
    desc.row = 2;
    desc.menu = bar;
    WindowId w = d.create_window(desc);
    drain();
    std::vector<std::string> rows = d.text_rows();
    // The bar takes the row just above the text, row 4 for a window at grid row 2.
    EXPECT_EQ(rows[4], "║ File  Help                   ║");
    // Alt+F's character, left to the default handling, opens the drop-down.
    Event alt_f;
    alt_f.kind = EventKind::Char;
    alt_f.window = w;
    alt_f.oem_char = 'f';
    alt_f.mods = MOD_ALT;
    d.default_handling(alt_f);
    ASSERT_TRUE(d.menu_open());
    rows = d.text_rows();
    // rfind with position 0 compared with 0 tests for a prefix; what follows on the row belongs to
    // the window underneath.
    EXPECT_EQ(rows[5].rfind("║┌──────────┐", 0), 0u) << rows[5];
    EXPECT_EQ(rows[6].rfind("║│ Open  F3 │", 0), 0u) << rows[6];
    EXPECT_EQ(rows[7].rfind("║├──────────┤", 0), 0u) << rows[7];
    EXPECT_EQ(rows[8].rfind("║│ Exit     │", 0), 0u) << rows[8];
    // Down twice skips the separator; Enter chooses Exit.
    d.key(Event{EventKind::KeyDown, 0, 0, KEY_DOWN});
    // The drop-down opened with Open highlighted, so a single Down has already passed the
    // separator and stands on Exit, id 12.
    d.key(Event{EventKind::KeyDown, 0, 0, KEY_RETURN});
    // Enter has closed the menu by now, yet its character must still be swallowed: the single
    // event expected below shows that it does not reach the window.
    d.key(Event{EventKind::Char, 0, 0, KEY_RETURN, 0, 13});   // the rest of the keystroke
    std::vector<Event> ev = drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, EventKind::MenuCommand);
    EXPECT_EQ(ev[0].id, 12u);
    EXPECT_FALSE(d.menu_open());
    // A mnemonic inside the drop-down; a press on a bar entry without one chooses it.
    int r = 0, c = 0;
    // The lookup ignores case and the ampersand, so "file" finds "&File", and it returns the
    // desktop cell to press.
    ASSERT_TRUE(d.menu_bar_cell(w, "file", &r, &c));
    d.mouse(MouseAction::Press, 1, r, c, 0);
    // Inside an open drop-down the letter works without Alt.
    d.key(Event{EventKind::Char, 0, 0, 'O', 0, 'o'});
    ev = drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].id, 11u);
    ASSERT_TRUE(d.menu_bar_cell(w, "Help", &r, &c));
    d.mouse(MouseAction::Press, 1, r, c, 0);
    ev = drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].id, 20u);
}

TEST_F(DesktopTest, ControlsShowTheirStateAndReportClicks) {
    WindowId w = open(0, 0, 4, 30);
    ControlDesc ok{ControlKind::PushButton, "&OK", 0, 1, 0, false, 7, 0x70};
    ControlDesc box{ControlKind::CheckBox, "&Sound", 1, 1, 0, true, 0, 0x70};
    ControlDesc radio{ControlKind::RadioButton, "Mono", 2, 1, 0, false, 0, 0x70};
    d.create_control(w, ok);
    ControlId b = d.create_control(w, box);
    d.create_control(w, radio);
    std::vector<std::string> rows = d.text_rows();
    // Controls are placed in text cells from zero: row 0 is desktop row 3, and column 1 leaves one
    // blank after the frame.
    EXPECT_EQ(rows[3].rfind("║ [ OK ] ", 0), 0u) << rows[3];
    EXPECT_EQ(rows[4].rfind("║ [X] Sound ", 0), 0u) << rows[4];
    EXPECT_EQ(rows[5].rfind("║ ( ) Mono ", 0), 0u) << rows[5];
    d.set_control_state(b, false, false, false);
    EXPECT_EQ(d.text_rows()[4].rfind("║ [ ] Sound ", 0), 0u);
    drain();
    int r = 0, c = 0;
    // Case, the ampersand and the spaces around the name do not count in this lookup.
    ASSERT_TRUE(d.control_cell(w, " ok ", &r, &c));
    // The press alone reports the click with the control's id, 7; no release is sent, and the
    // window gets no ButtonDown.
    d.mouse(MouseAction::Press, 1, r, c + 2, 0);
    std::vector<Event> ev = drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, EventKind::ControlClicked);
    EXPECT_EQ(ev[0].id, 7u);
}

TEST_F(DesktopTest, TheMessageBoxTakesTheKeysUntilAnswered) {
    open(0, 0, 3, 10);
    drain();
    const Keystroke enter{KEY_RETURN, 0, 13}, esc{KEY_ESCAPE, 0, 27}, tab{KEY_TAB, 0, 9};
    struct Case {
        MessageBoxKind kind;
        std::vector<Keystroke> keys;
        MessageBoxAnswer answer;
    } cases[] = {
        {MessageBoxKind::Ok, {enter}, MessageBoxAnswer::Ok},
        {MessageBoxKind::YesNo, {keystroke_for_char('n')}, MessageBoxAnswer::No},
        {MessageBoxKind::YesNoCancel, {esc}, MessageBoxAnswer::Cancel},
        {MessageBoxKind::OkCancel, {tab, enter}, MessageBoxAnswer::Cancel},
    };
    for (const Case& c : cases) {
        d.open_message_box("Title", "Some text", c.kind);
        // Opening a box also forgets the answer to the previous one, which every pass after the
        // first depends on.
        EXPECT_FALSE(d.message_box_answer());
        // Each keystroke becomes a series of events, and all of them go in even if an early one
        // answers the box. The empty queue afterwards shows that the remainder does not leak to
        // the window either.
        for (const Keystroke& k : c.keys)
            for (const Event& ev : keystroke_events(k)) d.key(ev);
        EXPECT_EQ(d.message_box_answer(), c.answer);
        EXPECT_TRUE(drain().empty());   // nothing reached the window
    }
}

TEST(Cp437Test, EveryCodeIsAGlyphAndControlCodesArePictures) {
    struct Case {
        uint8_t code;
        const char* utf8;
    } cases[] = {{0, " "}, {1, "☺"}, {7, "•"}, {10, "◙"}, {13, "♪"}, {27, "←"}, {127, "⌂"}, {179, "│"},
                 {186, "║"}, {196, "─"}, {219, "█"}, {225, "ß"}, {254, "■"}, {255, "\u00A0"}, {'A', "A"}};
    for (const Case& c : cases) {
        std::string s;
        append_cp437_utf8(s, c.code);
        EXPECT_EQ(s, c.utf8) << int(c.code);
    }
    for (int c = 0; c < 256; ++c) {
        std::string s = cp437_to_utf8(std::string(1, static_cast<char>(c)));
        // The bytes are read as unsigned char; as signed ones, the lead and continuation bytes
        // above 127 would be negative and count as below 32.
        for (unsigned char b : s) EXPECT_FALSE(b < 32 || b == 127) << c;
        // Codes below 32 are left out because the way back is not unique: code 0 is drawn as a
        // space, which is also code 32. Code 255 does come back, being a no-break space.
        if (c >= 32) {
            EXPECT_EQ(cp437_from_unicode(cp437_glyph(static_cast<uint8_t>(c))), c) << c;
        }
    }
    // A character outside the code page gives -1, which no code from 0 to 255 can be mistaken for.
    EXPECT_EQ(cp437_from_unicode(U'€'), -1);
}

}  // namespace
}  // namespace kelp::platform
