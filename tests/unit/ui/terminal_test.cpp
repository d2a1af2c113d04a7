// The terminal backend's output and input, through an in-process terminal (libvterm): what the
// renderer writes shows the desktop's cells, colours and glyphs exactly; no text reaches the
// terminal as a control sequence; the byte sequences terminals send decode to the events named.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "host/attention.h"
#include "ui/platform/cp437.h"
#include "ui/platform/desktop.h"
#include "ui/platform/palette.h"
#include "ui/platform/terminal/input.h"
#include "ui/platform/terminal/renderer.h"
#include "ui/platform/terminal/terminal_platform.h"

namespace kelp::platform {
namespace {

// An in-process terminal that stands in for the user's screen: write() feeds it the renderer's
// bytes, cell() reads back what they drew, and title holds the title they last set. The screen is
// part of vt, so freeing vt is enough. libvterm keeps the address of cb and of this object, and
// the destructor frees vt, so a Vt must stay where it was built and must not be copied.
struct Vt {
    VTerm* vt;
    VTermScreen* screen;
    std::string title;
    // A null title string becomes an empty one, since assigning a null pointer to a std::string is
    // undefined. The title stays empty until a title change arrives, which is how the injection
    // test notices one.
    static int prop(VTermProp p, VTermValue* v, void* user) {
        if (p == VTERM_PROP_TITLE) static_cast<Vt*>(user)->title = v->string ? v->string : "";
        return 1;
    }
    VTermScreenCallbacks cb{};
    Vt(int rows, int cols) {
        vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        cb.settermprop = prop;
        // The callbacks go in before the reset, so property changes that the reset reports already
        // pass through prop.
        vterm_screen_set_callbacks(screen, &cb, this);
        vterm_screen_reset(screen, 1);
    }
    ~Vt() { vterm_free(vt); }
    void write(const std::string& s) { vterm_input_write(vt, s.data(), s.size()); }
    VTermScreenCell cell(int r, int c) {
        VTermScreenCell out;
        vterm_screen_get_cell(screen, VTermPos{r, c}, &out);
        return out;
    }
};

// The desktop's colour numbers have blue in bit 0 and red in bit 2, ANSI has them the other way
// round, so these two bits change places while green and brightness stay. Blue 1 becomes 4, and
// yellow 14 (8+4+2) becomes 11 (8+2+1).
int ansi(int pc) { return (pc & 8) | (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

class TerminalOutputTest : public ::testing::Test {
protected:
    Desktop d;
    // The attention bits live outside the fixture, so an event bit raised by one test's desktop
    // would still be set in the next.
    void TearDown() override { host::clear_attention(host::ATTN_EVENTS); }
    WindowId window(int row, int col, int rows, int cols, const char* title, uint8_t attr) {
        WindowDesc w;
        w.title = title;
        w.row = row;
        w.col = col;
        w.rows = rows;
        w.cols = cols;
        w.attr = attr;
        w.frame_attr = 0x1F;
        w.title_attr = 0x9E;
        return d.create_window(w);
    }
    void text(WindowId w, int row, int col, const std::string& s, uint8_t attr) {
        d.draw_cells(w, row, col, reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()), attr);
    }
    // Every cell of the terminal is the desktop's: glyph, and colours as indexes or exact.
    void expect_same(Vt& vt, const Screen& s, bool truecolor) {
        // The loops follow the size of the Screen, so the terminal must be at least as large. A
        // failed ASSERT leaves this helper at its first wrong cell, but the test that called it
        // goes on.
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.cols; ++c) {
                VTermScreenCell got = vt.cell(r, c);
                const Cell& want = s.at(r, c);
                // A desktop cell of 0 was not written to and has to appear as a blank.
                ASSERT_EQ(got.chars[0], want.ch == 0 ? U' ' : cp437_glyph(want.ch)) << r << "," << c;
                // The low four bits are the foreground and the high four the background: 0x4E is
                // 14 on 4, which an indexed terminal has to report as 11 on 1.
                int fg = want.attr & 15, bg = want.attr >> 4;
                if (truecolor) {
                    ASSERT_TRUE(VTERM_COLOR_IS_RGB(&got.fg));
                    // One channel from each colour is compared: red of the foreground, blue of the
                    // background.
                    ASSERT_EQ(got.fg.rgb.red, kPalette[fg].r) << r << "," << c;
                    ASSERT_EQ(got.bg.rgb.blue, kPalette[bg].b) << r << "," << c;
                } else {
                    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got.fg)) << r << "," << c;
                    ASSERT_EQ(got.fg.indexed.idx, ansi(fg)) << r << "," << c;
                    ASSERT_EQ(got.bg.indexed.idx, ansi(bg)) << r << "," << c;
                }
            }
    }
};

TEST_F(TerminalOutputTest, TheTerminalShowsTheSameCellsAsTheSnapshot) {
    for (bool truecolor : {false, true}) {
        // A new desktop drops the windows of the first pass, so both colour modes start from the
        // same picture.
        d = Desktop();
        WindowId a = window(1, 2, 6, 30, "Colours", 0x70);
        text(a, 0, 1, "Bright background", 0xE1);   // yellow on bright... background 14
        text(a, 1, 1, "\xB3\xBA\xC4\xC5\xDA\xBF\xC0\xD9\xB0\xB1\xB2\xDB", 0x1F);
        text(a, 2, 1, "Blue 1 red 4 swap", 0x14);
        WindowId b = window(4, 20, 4, 20, "Over", 0x4E);
        text(b, 0, 0, "on top", 0x4E);
        Screen s;
        d.compose(s);
        Vt vt(s.rows, s.cols);
        Renderer r;
        r.set_truecolor(truecolor);
        vt.write(r.frame(s, false, 0, 0, CaretStyle::Hidden, false));
        expect_same(vt, s, truecolor);
        // A change is written as a diff and the terminal matches again.
        text(b, 1, 0, "changed", 0xC0);
        d.compose(s);
        std::string diff = r.frame(s, true, 10, 20, CaretStyle::Block, false);
        // The size tells a diff from a full redraw; comparing cells would pass with either. It
        // depends on using the same Renderer for both frames, as that is where the earlier frame
        // is remembered.
        EXPECT_LT(diff.size(), 200u);
        vt.write(diff);
        expect_same(vt, s, truecolor);
        VTermPos pos;
        // The cursor must end at the caret given to frame(), row 10 and column 20 from 0, wherever
        // the changed cells made it travel.
        vterm_state_get_cursorpos(vterm_obtain_state(vt.vt), &pos);
        EXPECT_EQ(pos.row, 10);
        EXPECT_EQ(pos.col, 20);
        // The snapshot text is the terminal's text.
        std::vector<std::string> rows = d.text_rows();
        std::string line;
        // Row 5 is rebuilt as UTF-8 from its cells. The search at position 0 asks whether it
        // starts with the snapshot's row, so blanks missing at that row's end do no harm.
        for (int c = 0; c < s.cols; ++c) append_cp437_utf8(line, s.at(5, c).ch);
        EXPECT_EQ(line.rfind(rows[5], 0), 0u);
    }
}

TEST_F(TerminalOutputTest, ControlBytesInTextShowAsGlyphsAndInjectNothing) {
    WindowId w = window(0, 0, 3, 60, "T", 0x07);
    // The text tries to clear the screen, set the title, move the cursor and start a sequence with
    // the single byte 0x9b. The literal is split after \x9b because a hex escape takes in all hex
    // digits that follow, and would swallow the 31.
    std::string evil = "\x1b[2J\x1b]0;pwned\x07\x0d\x0a\x08\x9b" "31m\x7f end";
    text(w, 0, 0, evil, 0x07);
    text(w, 1, 0, "still here", 0x07);
    Screen s;
    d.compose(s);
    Vt vt(s.rows, s.cols);
    Renderer r;
    std::string out = r.frame(s, false, 0, 0, CaretStyle::Hidden, false);
    for (unsigned char ch : out)
        if (ch < 32) {
            // Carriage return and line feed fail here too, so the renderer has to reach a new row
            // by a sequence.
            ASSERT_EQ(ch, 0x1b);   // our own sequences only start with ESC
        }
    vt.write(out);
    expect_same(vt, s, false);
    EXPECT_TRUE(vt.title.empty());
    // The first byte, 0x1b, shows as its code page 437 glyph, and the second line is still in
    // place, so nothing was cleared or shifted.
    EXPECT_EQ(vt.cell(Desktop::kTop, Desktop::kLeft).chars[0], U'←');
    EXPECT_EQ(vt.cell(Desktop::kTop + 1, Desktop::kLeft).chars[0], U's');
}

TEST(TerminalViewTest, ASmallTerminalShowsThePartAroundTheCaretAndTheSizeNeeded) {
    Desktop d;
    WindowDesc w;
    w.title = "Right";
    w.row = 10;
    w.col = 60;
    w.rows = 3;
    w.cols = 19;
    WindowId id = d.create_window(w);
    d.set_caret(id, CaretStyle::Block, 1, 18);
    int off_r = 0, off_c = 0, cr = 0, cc = 0;
    Screen view;
    bool caret = false;
    CaretStyle style;
    TerminalPlatform::view_of(d, 24, 70, &off_r, &off_c, &view, &caret, &cr, &cc, &style);
    EXPECT_TRUE(caret);
    EXPECT_GT(off_c, 0);
    // The caret's column in the view plus the view's offset gives its column on the desktop. That
    // lies beyond a view of 70 columns that starts at 0, so the view has to move right.
    EXPECT_EQ(cc + off_c, Desktop::kLeft + 60 + 18);
    std::string note;
    for (int c = 0; c < view.cols; ++c) note += static_cast<char>(view.at(23, c).ch);
    EXPECT_NE(note.find("needs 82 x 29"), std::string::npos) << note;
    int gr = 0, gc = 0;
    // The grid is the terminal less 4 rows and 2 columns: 50 x 200 gives 46 x 198. The smallest
    // grid, 25 x 80, thus needs 29 rows and 82 columns, as the note says. With 80 columns that is
    // not met, and 30 rows still give a grid of 25.
    TerminalPlatform::grid_for(50, 200, &gr, &gc);
    EXPECT_EQ(gr, 46);
    EXPECT_EQ(gc, 198);
    TerminalPlatform::grid_for(30, 80, &gr, &gc);
    EXPECT_EQ(gr, 25);
    EXPECT_EQ(gc, 80);
    // These tests have no fixture whose TearDown clears the bit, so they do it themselves.
    host::clear_attention(host::ATTN_EVENTS);
}

// What libvterm's keyboard sends for a key, as a terminal would.
std::string keyboard(VTermKey key, VTermModifier mod) {
    // The buffer is static so that the lambda can reach it without a capture: a lambda with
    // captures does not convert to the C callback libvterm takes. It is therefore emptied at the
    // start of a call.
    static std::string out;
    out.clear();
    VTerm* vt = vterm_new(24, 80);
    vterm_output_set_callback(
        vt, [](const char* s, size_t n, void*) { out.append(s, n); }, nullptr);
    vterm_state_reset(vterm_obtain_state(vt), 1);
    vterm_keyboard_key(vt, key, mod);
    vterm_free(vt);
    return out;
}

TEST(TerminalInputTest, ByteSequencesDecodeToTheEventsNamed) {
    struct Case {
        std::string bytes;
        const char* events;
    } cases[] = {
        {"x", "key X 'x'"},
        {"X", "key shift+X 'X'"},
        {"\x1bx", "key alt+X 'x'"},
        {"\x03", "key ctrl+C #3"},                 // Ctrl-C is a key in raw mode
        {"\x1c", "key ctrl+BREAK"},                // the ctrl-break chord, Ctrl-\ .
        {"\x1b[1;5D", "key ctrl+LEFT"},
        {keyboard(VTERM_KEY_LEFT, VTERM_MOD_CTRL), "key ctrl+LEFT"},
        {"\x1b[15;2~", "key shift+F5"},
        {keyboard(static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)), VTERM_MOD_SHIFT), "key shift+F5"},
        {"\x1bOP", "key F1"},
        {"\x1b[11~", "key F1"},
        {"\x1bOQ\x1bOR\x1bOS", "key F2|key F3|key F4"},
        {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         "key F5|key F6|key F7|key F8|key F9|key F10|key F11|key F12"},
        {keyboard(static_cast<VTermKey>(VTERM_KEY_FUNCTION(12)), VTERM_MOD_NONE), "key F12"},
        {"\x1b[H\x1b[F", "key HOME|key END"},
        {"\x1b[1~\x1b[4~", "key HOME|key END"},
        {"\x1bOH\x1bOF", "key HOME|key END"},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "key INS|key DEL|key PAGEUP|key PAGEDOWN"},
        {"\r\t\x7f", "key ENTER #13|key TAB #9|key BACKSPACE #8"},
        {"\x1b[Z", "key shift+TAB #9"},
        {"\x1b[27;5;9~", "key ctrl+TAB #9"},       // modifyOtherKeys
        {"\x1b[97;5u", "key ctrl+A #1"},           // CSI u
        {"\x1b[1;3A", "key alt+UP"},
        {"\xc3\xa9", "#130 '"},
        {"\x1b[<0;10;5M\x1b[<0;10;5m", "press left 4,9|release left 4,9"},
        {"\x1b[<2;3;4M", "press right 3,2"},
        {"\x1b[<32;11;5M", "drag left 4,10"},
        {"\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<0;10;5M", "press left 4,9|release left 4,9|press left 4,9"},
        // Pasted text is characters only: no keys, and an escape in it starts nothing.
        {"\x1b[200~a\r\x1b" "b\x1b[201~", "paste 'a'|paste #13|paste 'b'"},
        {"\x1b[I\x1b[O", "focus in|focus out"},
    };
    for (const Case& c : cases) {
        // A decoder of its own for each case keeps half-read bytes or a paste state from reaching
        // the next one.
        TerminalInput in("xterm-256color");
        in.feed(c.bytes.data(), c.bytes.size());
        std::vector<InputEvent> ev;
        in.decode(ev, true);
        std::string got;
        for (const InputEvent& e : ev) got += (got.empty() ? "" : "|") + describe(e);
        // This entry is a marker, not the full description: the two UTF-8 bytes must give one
        // event whose character is 130, the code page 437 number of é.
        if (std::string(c.events).rfind("#130", 0) == 0) {
            ASSERT_EQ(ev.size(), 1u);
            EXPECT_EQ(ev[0].key.ch, 130);   // é typed
            continue;
        }
        EXPECT_EQ(got, c.events) << "bytes of case " << c.events;
    }
}

TEST(TerminalInputTest, AnEscapeAloneWaitsForTheRestThenIsTheKey) {
    TerminalInput in(nullptr);
    in.feed("\x1b", 1);
    std::vector<InputEvent> ev;
    // True means that bytes are held back: ESC may be the start of a sequence. The second call
    // adds no bytes, but its true says that no more will come, so the held byte becomes the key.
    EXPECT_TRUE(in.decode(ev, false));
    EXPECT_TRUE(ev.empty());
    EXPECT_FALSE(in.decode(ev, true));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(describe(ev[0]), "key ESC #27");
}

// Two SGR presses on one cell within 40 cs are a double click on the desktop.
TEST(TerminalInputTest, SgrClicksBecomeClicksAndDoubleClicks) {
    Desktop d;
    WindowDesc w;
    w.rows = 5;
    w.cols = 20;
    d.create_window(w);
    Event ev;
    // Events queued by opening the window are taken first, so kinds holds just what the mouse
    // caused.
    while (d.take(&ev)) {}
    TerminalInput in(nullptr);
    // SGR gives column then row, counted from 1, so 5;6 is row 5, column 4 on the desktop.
    std::string bytes = "\x1b[<0;5;6M\x1b[<0;5;6m\x1b[<0;5;6M\x1b[<0;5;6m";
    in.feed(bytes.data(), bytes.size());
    std::vector<InputEvent> events;
    in.decode(events, true);
    for (const InputEvent& e : events) d.mouse(e.action, e.button, e.row, e.col, e.mods);
    std::vector<EventKind> kinds;
    while (d.take(&ev)) kinds.push_back(ev.kind);
    // The double click takes the place of the second ButtonDown; it does not come in addition to
    // it.
    EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::ButtonDown, EventKind::ButtonUp, EventKind::DoubleClick,
                                             EventKind::ButtonUp}));
    host::clear_attention(host::ATTN_EVENTS);
}

}  // namespace
}  // namespace kelp::platform
