// Host windows over the headless desktop: the window procedure's answers, the caret and the
// focus, colours, and the waits with their idle step, trim and time-outs.
#include <gtest/gtest.h>

#include <climits>

#include "base/config.h"
#include "persist/flush.h"
#include "support/interp.h"
#include "ui/host_ui.h"
#include "ui/host_window.h"
#include "ui/key_queue.h"
#include "ui/platform/palette.h"
#include "ui/waits.h"
#include "ui/window_procedure.h"

namespace kelp::testing {
namespace {

// Runs host windows on the interpreter fixture. A test posts events or changes the desktop,
// run_events passes them to window_procedure, and the test then looks at the key queue, the
// HostWindow fields or the desktop's cells.
class HostWindowTest : public InterpTest {
protected:
    // The cast is unchecked, so the running platform must be the headless one.
    platform::HeadlessPlatform& headless() { return static_cast<platform::HeadlessPlatform&>(platform::host()); }
    // Held by pointer so that the references open returned stay valid when the vector grows.
    std::vector<std::unique_ptr<HostWindow>> windows;
    void SetUp() override {
        InterpTest::SetUp();
        reset_host_windows();
        clear_keys();
        platform::host().set_window_proc(window_procedure);
    }
    // Windows go in reverse order of opening, each destroyed on the host before its memory is
    // released, and the interpreter is torn down last.
    void TearDown() override {
        while (!windows.empty()) {
            destroy_host_window(*windows.back());
            windows.pop_back();
        }
        reset_host_windows();
        clear_keys();
        InterpTest::TearDown();
    }
    // The buffers are allocated before the host window is created, and the events of its creation
    // are run before returning, so the focus has settled. EXPECT is used because gtest's ASSERT
    // macros cannot stand in a function that returns a value.
    HostWindow& open(int top, int left, int rows, int width, const char* title = "W") {
        auto w = std::make_unique<HostWindow>();
        w->top = top;
        w->left = left;
        w->rows = rows;
        w->width = width;
        w->title = title;
        w->allocate(0x07);
        windows.push_back(std::move(w));
        EXPECT_TRUE(create_host_window(*windows.back()));
        run_events();
        return *windows.back();
    }
    // Loops until nothing is pending, so events queued while others are handled are run too.
    void run_events() {
        while (platform::host().event_pending()) platform::host().pump(0, false);
    }
    void post(platform::EventKind kind, platform::WindowId w) {
        platform::Event ev;
        ev.kind = kind;
        ev.window = w;
        platform::host().post(ev);
        run_events();
    }
    platform::Desktop& desktop() { return headless().desktop(); }
    // A script whose one key comes after `cs`: until then the platform neither delivers nor
    // asks the window to close.
    void key_after(uint32_t cs, const char* name = "x_key") {
        std::vector<platform::ScriptEntry> s(1);
        s[0].kind = platform::ScriptEntry::Wait;
        s[0].cs = static_cast<int>(cs);
        platform::ScriptEntry key;
        key.kind = platform::ScriptEntry::Key;
        platform::keystroke_for_name(name, &key.key);
        s.push_back(key);
        headless().set_script(s);
    }
};

TEST_F(HostWindowTest, TheCloseBoxAsksTheFirstWindowToEndAndLaterOnesToGoBack) {
    HostWindow& first = open(0, 0, 3, 20);
    // The window procedure answers Close by queueing a key. take_key removes it, so the second
    // check sees only the second window's key.
    post(platform::EventKind::Close, first.handle);
    EXPECT_EQ(take_key(), kAltXCode);
    HostWindow& second = open(5, 5, 3, 20);
    post(platform::EventKind::Close, second.handle);
    EXPECT_EQ(take_key(), kEscCode);
    EXPECT_EQ(windows.size(), 2u);   // the program decides; nothing was closed
}

TEST_F(HostWindowTest, FocusToAWindowBehindActivatesTheCurrentOne) {
    HostWindow& back = open(0, 0, 3, 20);
    HostWindow& front = open(5, 5, 3, 20);
    EXPECT_TRUE(have_focus());
    // This puts the back window on top for the moment; the front one returns only when run_events
    // lets the window procedure see the change of focus.
    desktop().activate_window(back.handle);   // a click on it
    run_events();
    EXPECT_EQ(desktop().active(), front.handle);
    EXPECT_EQ(desktop().z_order().back(), front.handle);
    EXPECT_TRUE(have_focus());
}

TEST_F(HostWindowTest, LosingTheFocusKeepsTheCaretStyleAndRaisesNothing) {
    HostWindow& w = open(2, 2, 4, 20);
    set_caret_style('b');
    w.cursor_row = 1;
    w.cursor_col = 3;
    set_cursor_position(1, 3);
    int r = 0, c = 0;
    platform::CaretStyle style;
    ASSERT_TRUE(desktop().caret(&r, &c, &style));
    EXPECT_EQ(style, platform::CaretStyle::Block);
    desktop().set_app_focus(false);
    run_events();
    EXPECT_FALSE(have_focus());
    EXPECT_FALSE(desktop().caret(&r, &c, &style));
    // The call returns the previous style, 'b', and keeps 'l' for later: the caret comes back as
    // an underline once the focus returns.
    EXPECT_EQ(set_caret_style('l'), 'b');   // recorded without the focus
    EXPECT_EQ(take_error(), 0);
    desktop().set_app_focus(true);
    run_events();
    ASSERT_TRUE(desktop().caret(&r, &c, &style));
    EXPECT_EQ(style, platform::CaretStyle::Underline);
    // The caret is given in desktop cells: the grid's origin, plus the window's position 2, plus
    // the cursor's zero-based row 1 or column 3.
    EXPECT_EQ(r, platform::Desktop::kTop + 2 + 1);
    EXPECT_EQ(c, platform::Desktop::kLeft + 2 + 3);
    // Row 25 is refused, while the pair -1, -1 is accepted although it is no cell of the window.
    EXPECT_FALSE(set_cursor_position(25, 0));
    EXPECT_TRUE(set_cursor_position(-1, -1));
}

TEST_F(HostWindowTest, MinimisingOneMinimisesAllAndRestoringOneRestoresAll) {
    HostWindow& a = open(0, 0, 3, 20);
    HostWindow& b = open(5, 5, 3, 20);
    // Built by hand because post cannot set the size field.
    platform::Event ev;
    ev.kind = platform::EventKind::Size;
    ev.window = b.handle;
    ev.size = platform::SIZE_MINIMISED;
    platform::host().post(ev);
    run_events();
    // The two marks differ: the window that was minimised gets its own icon, while the others are
    // only hidden along with it.
    EXPECT_EQ(a.minimise_marks, MARK_HIDDEN);
    EXPECT_EQ(b.minimise_marks, MARK_MINIMISED);
    EXPECT_NE(desktop().text_rows()[28].find("[W]"), std::string::npos);   // the icon
    post(platform::EventKind::QueryOpen, a.handle);                     // not the current one
    EXPECT_EQ(a.minimise_marks, MARK_HIDDEN);
    post(platform::EventKind::QueryOpen, b.handle);
    EXPECT_EQ(a.minimise_marks, 0);
    EXPECT_EQ(b.minimise_marks, 0);
}

TEST_F(HostWindowTest, PaintRedrawsFromTheBuffersAndTheMessageLineFilled) {
    HostWindow& w = open(0, 0, 2, 10);
    w.chars[1] = 'Z';
    w.attrs[1] = 0x1E;
    w.message = "hi";
    // Fills the two text rows and the message line below them with '#', so any cell the repaint
    // misses would still show it.
    desktop().fill_cells(w.handle, 0, 0, 3, 10, '#', 0x07);
    platform::host().invalidate(w.handle);
    run_events();
    EXPECT_EQ(desktop().cell(w.handle, 0, 1).ch, 'Z');
    EXPECT_EQ(desktop().cell(w.handle, 0, 1).attr, 0x1E);
    EXPECT_EQ(desktop().cell(w.handle, 1, 5).ch, ' ');
    EXPECT_EQ(desktop().cell(w.handle, 2, 0).ch, 'h');
    EXPECT_EQ(desktop().cell(w.handle, 2, 9).ch, ' ');   // filled
    // A paused window shows the marker in the last column in place of the message, so the "h" at
    // column 0 is gone as well.
    w.paused = true;
    draw_message_line(w, false);
    EXPECT_EQ(desktop().cell(w.handle, 2, 9).ch, 1);   // the pause marker
    EXPECT_EQ(desktop().cell(w.handle, 2, 0).ch, ' ');
}

TEST(PaletteTest, MonoMappingAndTheTwoOddColours) {
    // In these cases a background of 7 or 8 gives 0x70 whatever the foreground. Otherwise the
    // background is dropped and the foreground kept, except that 15 becomes 14 and 0 becomes 7:
    // 0x1F gives 14, 0x91 gives 1.
    struct Case {
        uint8_t in, out;
    } cases[] = {{0x70, 0x70}, {0x8F, 0x70}, {0x7A, 0x70}, {0x1F, 14}, {0x17, 7}, {0x09, 9}, {0x01, 1},
                 {0x91, 1},    {0x6F, 14},  {0x00, 7}};
    for (const Case& c : cases) EXPECT_EQ(platform::mono_attribute(c.in), c.out) << int(c.in);
    EXPECT_EQ(platform::kPalette[6].r, 192);
    EXPECT_EQ(platform::kPalette[11].g, 128);
}

// ---- waits ----------------------------------------------------------------------------------------

int g_idle_runs = 0;
// Raised after the inner timed wait returns, so a 1 shows that a wait inside the idle step does
// end.
int g_nested_waits = 0;

TEST_F(HostWindowTest, TheIdleStepRunsOnceAWaitAfter16CsAndNeverNested) {
    HostWindow& w = open(0, 0, 3, 20);
    g_idle_runs = 0;
    g_nested_waits = 0;
    // The idle method waits itself (a pause of 100 cs, then a key): no second idle step starts.
    w.idle = [](HostWindow&) {
        ++g_idle_runs;
        wait_timed(100);
        ++g_nested_waits;
        // The inner wait takes this key itself, so the outer wait must still return the script's
        // 'x' and not 'q'.
        queue_key('q');
        wait_for_key();
    };
    uint32_t start = headless().virtual_cs();
    // 300 cs leaves room for the 16 cs before the idle step and its pause of 100, with time over
    // in which a second step would show.
    key_after(300);
    EXPECT_EQ(wait_for_key(), 'x');
    EXPECT_EQ(g_idle_runs, 1);
    EXPECT_EQ(g_nested_waits, 1);
    EXPECT_GE(headless().virtual_cs() - start, 300u);
}

TEST_F(HostWindowTest, After850CsBackgroundWindowsGoOutThenTheIdleFlush) {
    TestUi ui;
    int outs = 2;
    // Gives true twice and false from then on, however often it is asked.
    ui.window_to_write = [&] { return outs-- > 0; };
    open(0, 0, 3, 20);
    // Late enough for both trims, which are over after about 16 + 2 * 851 = 1718 cs.
    key_after(3000);
    uint32_t start = headless().virtual_cs();
    EXPECT_EQ(wait_for_key(), 'x');
    // Both windows moved out at once (asked until none is left, and the time starts again), then
    // none at the next trim: the trim is done, and its idle flush asks once more.
    EXPECT_EQ(std::count(ui.shown.begin(), ui.shown.end(), "window out"), 5);
    EXPECT_GE(headless().virtual_cs() - start, 16u + 2 * 851u);
}

TEST_F(HostWindowTest, TimedWaitsOnlyLongOnesEndForAKey) {
    open(0, 0, 3, 20);
    // Keeps the platform from delivering a key during the test, so the only keys are those queued
    // below.
    key_after(100000);
    // Up to 50 a waiting key does not shorten the wait; from 51 on it ends it at once, and so it
    // does for 0. A wait that runs out lasts one less than asked: 30 takes 29.
    struct Case {
        uint32_t t;
        bool cut;
        uint32_t lasted;   // virtual centiseconds
    } cases[] = {{1, false, 0}, {30, false, 29}, {50, false, 49}, {51, true, 0}, {100, true, 0}, {0, true, 0}};
    for (const Case& c : cases) {
        // The previous case leaves its key in the queue, as the peek at the end of the loop
        // checks.
        clear_keys();
        queue_key('k');
        uint32_t start = headless().virtual_cs();
        EXPECT_EQ(wait_timed(c.t), c.cut) << c.t;
        EXPECT_EQ(headless().virtual_cs() - start, c.lasted) << c.t;
        EXPECT_EQ(peek_key(), 'k') << c.t;   // the key stays queued
    }
    clear_keys();
    uint32_t start = headless().virtual_cs();
    EXPECT_FALSE(wait_timed(100));
    EXPECT_EQ(headless().virtual_cs() - start, 99u);
}

TEST_F(HostWindowTest, AWaitAcrossTheClocksWrapLastsItsTime) {
    open(0, 0, 3, 20);
    key_after(100000);
    // Brings the clock to 20 below its maximum, so a wait of 100 passes through zero and ends at
    // 78.
    headless().advance(UINT32_MAX - headless().virtual_cs() - 20);
    uint32_t start = headless().virtual_cs();
    EXPECT_FALSE(wait_timed(100));
    // Unsigned subtraction gives the elapsed time across the wrap as well.
    EXPECT_EQ(headless().virtual_cs() - start, 99u);
}

TEST_F(HostWindowTest, AnEndingRunEndsTheWaits) {
    open(0, 0, 3, 20);
    // With the flag set, both waits return although no key is queued or scripted: 0 stands for no
    // key, and false for a wait that no key cut short.
    run().flags |= RF_EXIT;
    EXPECT_EQ(wait_for_key(), 0);
    EXPECT_FALSE(wait_timed(0));
    // Cleared again so that the tear-down does not run as part of an ending run. The operator ~
    // works on int, hence the cast back to 16 bits.
    run().flags &= static_cast<uint16_t>(~RF_EXIT);
}

}  // namespace
}  // namespace kelp::testing
