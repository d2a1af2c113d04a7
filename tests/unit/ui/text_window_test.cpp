// Text windows run from Kelp methods over the headless desktop: where Win:Add places a window,
// what writing shows (wrap, justification, scrolling, the character operations), the live
// fields of the window structure, colours and window types, the window methods and method
// levels, the limits, pauses, moving windows out and back, and the status screen.
#include <gtest/gtest.h>

#include <sstream>

#include "base/config.h"
#include "lib/ini.h"
#include "support/interp.h"
#include "support/record_files.h"
#include "ui/host_window.h"
#include "ui/key_names.h"
#include "ui/key_queue.h"
#include "ui/waits.h"
#include "ui/platform/headless/key_script.h"
#include "ui/platform/keystroke.h"
#include "ui/text_window.h"
#include "ui/window_open.h"
#include "ui/window_output.h"
#include "ui/window_procedure.h"
#include "ui/window_settings.h"
#include "ui/window_store.h"
#include "ui/window_ui.h"

namespace kelp::testing {
namespace {

// What the current window showed when t:snap() ran: its place, its text rows (trailing spaces
// removed) and message line as the desktop shows them, their attributes, and the windows open.
struct Snap {
    // Positions count from 0, while the arguments of Win:Add count from 1: a window added at 3, 4
    // has top 2 and left 3. Both stay -1 when there was no current window.
    int top = -1, left = -1, rows = 0, width = 0;
    std::vector<std::string> text;
    // One attribute for each cell over the full width. Unlike the text these rows are not cut at
    // trailing spaces, so attrs[r][c] can be read where text[r] is shorter.
    std::vector<std::vector<uint8_t>> attrs;
    std::string message;
    // Counts the windows of job 0, and is filled in even when no window is current.
    size_t open = 0;
};
// The builtin has no access to the fixture, so its results go through this one list. It outlives a
// test: SetUp empties it, and loops over cases empty it again so that index 0 is the case at hand.
std::vector<Snap>& snaps() {
    static std::vector<Snap> s;
    return s;
}

// The cast is not checked, so the installed platform has to be the headless one.
platform::Desktop& desktop() { return static_cast<platform::HeadlessPlatform&>(platform::host()).desktop(); }

// Spaces alone are cut. A cell holding 0 would stay in the string and make a comparison fail.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Reads the cells back from the desktop and not from the window's own buffers, so a test that
// compares them also shows that the writing reached the display.
Value* test_snap(Value* const*) {
    Snap s;
    s.open = job_windows(0).size();
    if (TextWindow* w = current_window()) {
        s.top = w->host.top;
        s.left = w->host.left;
        s.rows = w->host.rows;
        s.width = w->host.width;
        // The loop takes one row more than the text has: the row after the last text row is the
        // message line, which goes to message and has no attributes kept.
        for (int r = 0; r <= w->host.rows; ++r) {
            std::string line;
            std::vector<uint8_t> attrs;
            for (int c = 0; c < w->host.width; ++c) {
                // Desktop rows of a window start with its menu rows, so these are skipped to reach
                // the first text row.
                platform::Cell cell = desktop().cell(w->host.handle, w->host.menu_rows + r, c);
                line += static_cast<char>(cell.ch);
                attrs.push_back(cell.attr);
            }
            if (r == w->host.rows) {
                s.message = trimmed(line);
            } else {
                s.text.push_back(trimmed(line));
                s.attrs.push_back(attrs);
            }
        }
    }
    snaps().push_back(s);
    return nullptr;
}

const BuiltinEntry kSnapBuiltins[] = {
    {"t", "snap", test_snap, 0},
    {nullptr, nullptr, nullptr, 0},
};

// The window types of the tests: "text" (double lines) and "popup" (single lines), both colour.
const char* const kTypes[] = {
    "Window=text",         "+Mono/Color=Color",       "+Line Style=double",        "+Normal=Black/Bright White",
    "+Low=Light Blue/Bright White", "+Medium=Blue/Bright White", "+High=Bright White/Blue", "+Bold=Blue/Gray",
    "+Message=Gray/Bright White",   "Window=popup",      "+Mono/Color=Color",           "+Line Style=single",
    "+Normal=Black/Cyan",  "+Message=Blue/Cyan",
};

class TextWindowTest : public InterpFixture<RecordFileTest> {
protected:
    // The colour of a slot of the window type of that name.
    static uint8_t colour(const char* type, int slot) { return type_colour(window_type_index(type), slot); }
    // The base fixture comes first, as the builtins and the types are entered into the interpreter
    // state it prepares. Windows and keys are emptied because both are kept outside the fixture
    // and could come from an earlier test.
    void SetUp() override {
        InterpFixture<RecordFileTest>::SetUp();
        enter_builtin_table(kSnapBuiltins);
        for (const char* line : kTypes) parse_ini_line(line);
        reset_text_windows();
        reset_host_windows();
        clear_keys();
        // set_ui gives back the UI that was in place. It is kept so that TearDown can restore it
        // before the base fixture ends.
        before_ = set_ui(&window_ui());
        platform::host().set_window_proc(window_procedure);
        snaps().clear();
    }
    // Undoes SetUp in reverse: windows go while the window UI is still installed, then the earlier
    // UI returns, then the base fixture is torn down. The mirror is unset because a test may have
    // passed the address of a local object.
    void TearDown() override {
        reset_text_windows();
        reset_host_windows();
        clear_keys();
        window_ui().set_text_mirror(nullptr);
        set_ui(before_);
        InterpFixture<RecordFileTest>::TearDown();
    }
    platform::HeadlessPlatform& headless() { return static_cast<platform::HeadlessPlatform&>(platform::host()); }

    // Runs the body as t:start (the lines of `body` indented under its header).
    void run_body(const std::string& body) {
        // Two spaces are put before each line, so indentation inside body is kept relative to the
        // method. A body line that starts with two spaces ends up with four and is a block under
        // the line before it. The last line needs no line end of its own.
        std::string source = "t:start\n";
        std::istringstream in(body);
        std::string line;
        while (std::getline(in, line)) source += "  " + line + "\n";
        load(source);
        call("t", "start");
    }
    // With too few snapshots this reports a failure and returns an empty Snap, so the test goes on
    // instead of reading past the list. The text and attrs of that one have no rows, so a test
    // that indexes them relies on t:snap having run.
    const Snap& snap(size_t k = 0) {
        static Snap none;
        EXPECT_LT(k, snaps().size());
        return k < snaps().size() ? snaps()[k] : none;
    }
    // A key script of one wait and one key: the key arrives `cs` after the program first waits.
    void key_after(uint32_t cs, const char* name = "x_key") {
        // The list starts with one entry, the wait; the key is built apart and added after it. The
        // time is the headless platform's virtual time in hundredths of a second, so a long wait
        // costs the test nothing.
        std::vector<platform::ScriptEntry> s(1);
        s[0].kind = platform::ScriptEntry::Wait;
        s[0].cs = static_cast<int>(cs);
        platform::ScriptEntry key;
        key.kind = platform::ScriptEntry::Key;
        platform::keystroke_for_name(name, &key.key);
        s.push_back(key);
        headless().set_script(s);
    }

    // The UI that was installed before SetUp; not owned here.
    UiPort* before_ = nullptr;
};

// ---- placing windows ------------------------------------------------------------------------

TEST(WindowPlacement, DefaultsAndClampsOnTheGrid) {
    // The nine numbers of a request are row, column, rows, width, menu rows, length of the title,
    // whether there is a window before this one, and that window's top and left. Row and column
    // count from 1, with 0 for not given and negative numbers counted from the far edge. The
    // wanted top and left count from 0.
    struct Case {
        const char* what;
        PlaceRequest r;
        Placement want;
    } cases[] = {
        {"only a title: 8 x 30, centred", {0, 0, 0, 0, 0, 5, false, 0, 0}, {7, 24, 8, 30}},
        {"the next one: 3 below and 9 right", {0, 0, 0, 0, 0, 5, true, 7, 24}, {10, 33, 8, 30}},
        {"below the last row it fits: row 1", {0, 0, 0, 0, 0, 5, true, 15, 24}, {0, 33, 8, 30}},
        {"past the right edge: column 2", {0, 0, 0, 0, 0, 5, true, 7, 45}, {10, 1, 8, 30}},
        {"a width below title + 4 is widened", {3, 3, 5, 10, 0, 19, false, 0, 0}, {2, 2, 5, 23}},
        {"negative: from the bottom and right, then clamped", {-1, -1, 5, 20, 0, 1, false, 0, 0}, {18, 58, 5, 20}},
        {"-3 rows and -5 columns from the edges", {-3, -5, 5, 20, 0, 1, false, 0, 0}, {18, 56, 5, 20}},
        {"more rows than the screen: 23 at row 1", {0, 0, 40, 0, 0, 1, false, 0, 0}, {0, 24, 23, 30}},
        {"wider than the screen: 78 at column 1", {5, 5, 3, 200, 0, 1, false, 0, 0}, {4, 0, 3, 78}},
        {"a title longer than the screen: as wide as the screen", {0, 0, 3, 0, 0, 90, false, 0, 0}, {10, 0, 3, 78}},
        {"more menu rows than the screen: one row at row 1", {0, 0, 5, 20, 30, 1, false, 0, 0}, {0, 29, 1, 20}},
        {"a place past the corner is pulled in", {30, 90, 5, 20, 0, 1, false, 0, 0}, {18, 58, 5, 20}},
        {"numbers far off the screen", {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 0, 1, false, 0, 0}, {0, 48, 23, 30}},
    };
    for (const Case& c : cases) {
        // On a screen of 25 x 80 a window gets at most 23 rows and 78 columns. Centring 8 x 30 in
        // that gives top 15 / 2 = 7 and left 48 / 2 = 24. The next window goes to 7 + 3 = 10 and
        // 24 + 9 = 33. From top 15 it would start at 18 and need 26 rows, so it goes to row 0;
        // from left 45 it would reach 54 + 30 = 84, so it goes to column 1.
        Placement p = place_window(c.r, 25, 80);
        EXPECT_EQ(p.top, c.want.top) << c.what;
        EXPECT_EQ(p.left, c.want.left) << c.what;
        EXPECT_EQ(p.rows, c.want.rows) << c.what;
        EXPECT_EQ(p.width, c.want.width) << c.what;
    }
}

TEST_F(TextWindowTest, WinAddPlacesWindowsFromItsArgumentsTheirTextAndTheirStructure) {
    struct Case {
        const char* what;
        const char* body;
        int top, left, rows, width;
    } cases[] = {
        {"a title alone", "Win:Add(\"Title\")\nt:snap()", 7, 24, 8, 30},
        {"the second of two", "Win:Add(\"One\")\nWin:Add(\"Two\")\nt:snap()", 10, 33, 8, 30},
        {"row, column, rows and width", "Win:Add(\"P\", 3, 4, 5, 12)\nt:snap()", 2, 3, 5, 12},
        {"a narrow window with a long title", "Win:Add(\"A long window title\", 2, 2, 3, 5)\nt:snap()", 1, 1, 3, 23},
        {"sized by its text", "Win:Add(\"T\", 2, 2, 0, 0, Text:Add('a longer line', Text:Add('one', Null)))\nt:snap()", 1, 1, 2,
         13},
        {"sized by the block under the call", "Win:Add(\"Block\", 2, 2)\n  first line\n  a second line\nt:snap()", 1, 1, 2, 13},
        {"a structure's fields win", "New s\ns->row = 4\ns->wid = 40\ns->title = 'S'\nWin:Add(s, 9, 9, 3, 10)\nt:snap()", 3, 8, 3,
         40},
    };
    for (const Case& c : cases) {
        // The wanted sizes follow the rules of the placement test: a title of 19 letters makes a
        // width of 5 into 23, and a text of two lines, the longer of 13 letters, gives 2 rows and
        // 13 columns. In the last case row 4 and width 40 come from the structure, while column 9
        // and 3 rows, which it leaves open, come from the arguments.
        snaps().clear();
        run_body(c.body);
        EXPECT_EQ(snap().top, c.top) << c.what;
        EXPECT_EQ(snap().left, c.left) << c.what;
        EXPECT_EQ(snap().rows, c.rows) << c.what;
        EXPECT_EQ(snap().width, c.width) << c.what;
        EXPECT_TRUE(job_windows(0).empty()) << c.what;   // closed when t:start returned
    }
}

TEST_F(TextWindowTest, TheBlockUnderTheCallShowsWithoutItsIndentationAndIsNotRun) {
    // run_body adds two spaces, so the block lines stand at 4, 6 and 4. The indentation they share
    // is removed and the middle line keeps the 2 it has beyond that. Had the block been run as
    // code, its lines would have caused errors or output besides 'after'.
    run_body("Win:Add(\"Block\", 2, 2)\n  first line\n    indented more\n  last line\nt:snap()\nt:log('after')");
    EXPECT_EQ(snap().text, (std::vector<std::string>{"first line", "  indented more", "last line"}));
    EXPECT_EQ(log_joined(), "after");
    // The block is a text of its own, kept in the window's structure: opened again from it, the
    // window shows the block (not the method it came from), and what the windows made goes with
    // them without harm to the swap file.
    snaps().clear();
    test_log().clear();
    // Nothing is cleared between the three rounds, so the snapshots and the log add up: snap(2)
    // belongs to the last round, and the log has one line count, 2, from each. Repeating it shows
    // that closing a window leaves the stored text usable for the next round.
    for (int k = 0; k < 3; ++k)
        run_body("New w\nw = Win:Add(\"Block\", 2, 2)\n  one\n  two\nWin:Del\nWin:Add(w)\nt:snap()\nt:log(Text:Len(w->text))");
    EXPECT_EQ(snap(2).text, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(log_joined(), "2\n2\n2");
    EXPECT_TRUE(error_codes().empty());
}

// ---- writing --------------------------------------------------------------------------------

TEST_F(TextWindowTest, WritingWrapsJustifiesAndScrolls) {
    // The expected blanks follow from the width of 20. 'centred' has 7 letters, which leaves 13,
    // and 6 of them go in front. 'right' gets 15 in front. 'full of words' has 13 characters and
    // two gaps; the 7 missing blanks are dealt out from the right, 4 to the second gap and 3 to
    // the first, so the gaps become 4 and 5 wide.
    struct Case {
        const char* what;
        const char* body;   // written in a window of 4 rows and 20 columns
        std::vector<std::string> rows;
    } cases[] = {
        {"'l' wraps at the last space", "Str:Put('the quick brown fox jumps over')",
         {"the quick brown fox", "jumps over", "", ""}},
        {"'o' drops the rest", "Win:Flrco('o')\nStr:Put('the quick brown fox jumps over')\nStr:PutLine('')\nStr:Put('x')",
         {"the quick brown fox", "x", "", ""}},
        {"no space after the first column: the word breaks", "Str:Put(' abcdefghijklmnopqrstuvwxyz')",
         {" abcdefghijklmnopqrs", "tuvwxyz", "", ""}},
        {"'c' centres a row when the next starts", "Win:Flrco('c')\nStr:PutLine('centred')\nStr:Put('not yet')",
         {"      centred", "not yet", "", ""}},
        {"'c' centres a wrapped row", "Win:Flrco('c')\nStr:Put('one two three four five')",
         {" one two three four", "five", "", ""}},
        {"'r' moves a row right", "Win:Flrco('r')\nStr:PutLine('right')\nStr:PutLine('')", {"               right", "", "", ""}},
        {"'f' fills a row at its gaps from the right", "Win:Flrco('f')\nStr:PutLine('full of words')",
         {"full    of     words", "", "", ""}},
        {"'f' leaves a row of one word", "Win:Flrco('f')\nStr:PutLine('word')", {"word", "", "", ""}},
        {"writing past the last row scrolls", "Str:PutLine('1')\nStr:PutLine('2')\nStr:PutLine('3')\nStr:PutLine('4')\nStr:Put('5')",
         {"2", "3", "4", "5"}},
        {"Kelp:Say and Kelp:Show write too", "Kelp:Say('said ')\nKelp:Show('n', 12)\nKelp:Show('s', Null)",
         {"said n:12 s:(Null)", "", "", ""}},
        {"magic text shows its expressions", "Win:Magic(1)\nStr:Put('1 + 2 = {1 + 2}')", {"1 + 2 = 3", "", "", ""}},
        {"without magic the braces stay", "Str:Put('{1 + 2}')", {"{1 + 2}", "", "", ""}},
    };
    for (const Case& c : cases) {
        // The text that wraps is 'the quick brown fox', 19 characters, with the space after it in
        // column 20. In the text that starts with a space, that space is in column 1 and does not
        // count as a place to break, so 20 characters fill the row and the word goes on below.
        snaps().clear();
        run_body(std::string("Win:Add('W', 2, 2, 4, 20)\n") + c.body + "\nt:snap()");
        EXPECT_EQ(snap().text, c.rows) << c.what;
    }
}

TEST_F(TextWindowTest, CursorMotionAndTheCharacterOperations) {
    // A move to a row outside the area scrolls by the distance it goes too far. From row 1, two
    // rows up shifts the text down by two, so abcdefghij lands on row 3. From row 4, one row down
    // shifts the text up by one and pushes it off the top. Columns do not scroll; they stop at the
    // edge.
    struct Case {
        const char* what;
        const char* body;   // in a window of 4 rows and 20 columns that shows abcdefghij on row 1
        std::vector<std::string> rows;
    } cases[] = {
        {"Char:Del(3) at column 5", "Move:To(1, 5)\nChar:Del(3)", {"abcdhij", "", "", ""}},
        {"Char:Del past the row is bounded", "Move:To(1, 5)\nChar:Del(500)", {"abcd", "", "", ""}},
        {"Char:Ins(2) at column 3", "Move:To(1, 3)\nChar:Ins(2)", {"ab  cdefghij", "", "", ""}},
        {"Char:Ins past the row is bounded", "Move:To(1, 3)\nChar:Ins(500)", {"ab", "", "", ""}},
        {"Char:Ins(-2) deletes two", "Move:To(1, 3)\nChar:Ins(-2)", {"abefghij", "", "", ""}},
        {"Char:Put writes one character and advances", "Move:To(1, 2)\nChar:Put('XY')\nChar:Put('')\nChar:Put('Z')",
         {"aX Zefghij", "", "", ""}},
        {"Move:To(-1, -1) is the last cell", "Move:To(-1, -1)\nStr:Put('Z')", {"abcdefghij", "", "", "                   Z"}},
        {"Move:To(0, 5) changes only the column", "Move:To(2, 1)\nMove:To(0, 5)\nStr:Put('Q')", {"abcdefghij", "    Q", "", ""}},
        {"Move:By moves from the cursor", "Move:To(1, 1)\nMove:By(2, 3)\nStr:Put('B')", {"abcdefghij", "", "   B", ""}},
        {"a column past the edge stops at the last", "Move:To(2, 99)\nStr:Put('E')", {"abcdefghij", "                   E", "", ""}},
        {"a row above the area scrolls the rows down", "Move:To(1, 1)\nMove:By(-2, 0)\nStr:Put('top')",
         {"top", "", "abcdefghij", ""}},
        {"a row below the area scrolls them up", "Move:To(4, 1)\nMove:By(1, 0)\nStr:Put('new')", {"", "", "", "new"}},
        {"a scroll as large as the area clears it", "Move:To(1, 1)\nMove:By(9, 0)\nStr:Put('clear')", {"", "", "", "clear"}},
        {"numbers far outside the window: scrolled clear, and the edges",
         "Move:By(2147483647, -2147483647)\nChar:Ins(-2147483647)\nStr:Put('x')\n"
         "Move:To(-2147483647, 2147483647)\nChar:Del(2147483647)\nStr:Put('y')",
         {"                   y", "", "", ""}},
    };
    for (const Case& c : cases) {
        snaps().clear();
        run_body(std::string("Win:Add('W', 2, 2, 4, 20)\nStr:Put('abcdefghij')\n") + c.body + "\nt:snap()");
        // If t:snap did not run, size() - 1 wraps to the largest size_t, which snap() reports as a
        // failure instead of reading it. In the case with the far numbers the sum of cursor and
        // distance would overflow an int unless it is bounded first. There the 'x' on the last row
        // is gone again because the second move scrolls the area clear the other way.
        EXPECT_EQ(snap(snaps().size() - 1).text, c.rows) << c.what;
    }
}

TEST_F(TextWindowTest, CharGetReadsTheCellUnderTheCursor) {
    // Char:Get gives the character's number: 98 is the 'b' in column 2, and 32 is the blank of a
    // row not yet written to.
    run_body("Win:Add('W', 2, 2, 4, 20)\nStr:Put('abc')\nMove:To(1, 2)\nt:log(Char:Get)\nMove:To(2, 1)\nt:log(Char:Get)");
    EXPECT_EQ(log_joined(), "98\n32");
}

TEST_F(TextWindowTest, AMessageWiderThanTheWindowIsCut) {
    // Win:Msg returns the message it replaces: null at first, then the first message at its full
    // length. The cut to the window's 12 columns is made for display and does not change the
    // stored text.
    run_body("Win:Add('W', 2, 2, 3, 12)\nt:log(Win:Msg('a message longer than the window'))\nt:log(Win:Msg('second'))\nt:snap()");
    EXPECT_EQ(snap().message, "second");
    EXPECT_EQ(log_joined(), "null\na message longer than the window");
    snaps().clear();
    run_body("Win:Add('W', 2, 2, 3, 12)\nWin:Msg('a message longer than the window')\nt:snap()");
    EXPECT_EQ(snap().message, "a message lo");
}

// ---- the window structure -------------------------------------------------------------------

TEST_F(TextWindowTest, ReadingTheStructureGivesTheLiveWindow) {
    run_body(
        "New w\n"
        "w = Win:Add('Live', 2, 2, 4, 20)\n"
        "t:log(w->row, w->col, w->len, w->wid, w->title)\n"
        "t:log(w->currow, w->curcol, w->rowoff, w->flrco, w->msg)\n"
        "Str:Put('abc')\n"
        "t:log(w->currow, w->curcol)\n"
        "Move:To(3, 7)\n"
        "t:log(Win:Ptr->currow, Win:Ptr->curcol)\n"
        "Win:Attr('h')\nWin:Flrco('c')\nWin:Magic(1)\nWin:Msg('hi')\n"
        "t:log(w->attr, w->flrco, w->magic, w->msg)\n"
        "Move:To(4, 1)\nStr:PutLine('x')\n"
        "t:log(w->rowoff, w->currow)");
    // Rows and columns in the structure count from 1, so after 'abc' the cursor is in column 4.
    // The line ended on row 4 of 4 scrolls the window: currow stays 4 and rowoff, null until then,
    // becomes 1. Nothing is assigned to w between the reads, so the values come from the window at
    // the moment of reading.
    EXPECT_EQ(log_joined(),
              "2|2|4|20|Live\n"
              "1|1|null|l|null\n"
              "1|4\n"
              "3|7\n"
              "h|c|1|hi\n"
              "1|4");
}

TEST_F(TextWindowTest, AssigningTheSettingsFieldsSetsTheWindow) {
    run_body(
        "New w\n"
        "w = Win:Add('Set', 2, 2, 4, 20)\n"
        "w->msg = 'from an assignment'\n"
        "w->flrco = 'r'\n"
        "Str:PutLine('right')\n"
        "w->magic = 1\n"
        "Str:Put('{2 * 3}')\n"
        "w->attr = 'h'\n"
        "Str:Put('b')\n"
        "t:snap()\n"
        "t:log(w->msg, w->flrco, w->attr)");
    EXPECT_EQ(snap().message, "from an assignment");
    EXPECT_EQ(snap().text[0], "               right");
    // The row was not ended, so the right justification still in force has not moved it: the '6'
    // from the magic text and the 'b' stand at the left edge.
    EXPECT_EQ(snap().text[1], "6b");
    // The assignment to attr changes what is written afterwards. The '6' in column 0 was there
    // before it and keeps the normal colour.
    EXPECT_EQ(snap().attrs[1][1], colour("text", CLR_BOLD));
    EXPECT_EQ(snap().attrs[1][0], colour("text", CLR_NORMAL));
    EXPECT_EQ(log_joined(), "from an assignment|r|h");
}

TEST_F(TextWindowTest, TheStructureWinAddMadeGoesWithTheWindowUnlessTheProgramKeptIt) {
    run_body("Win:Add('A')\nt:log(t:kind(Win:Ptr), Win:Ptr->title)\nWin:Del\nt:log(t:kind(Win:Ptr))");
    // Once its window is closed the structure cannot be reached through Win:Ptr, which is null
    // again as there is no other window.
    EXPECT_EQ(log_joined(), "struct|A\nnull");
    test_log().clear();
    // Here w refers to the structure, and its fields can be read after Win:Del. They hold the
    // window's last values; 30 is the default width the window was given, not a number from the
    // program.
    run_body("New w\nw = Win:Add('Kept')\nWin:Del\nt:log(w->title, w->wid)");
    EXPECT_EQ(log_joined(), "Kept|30");
}

TEST_F(TextWindowTest, AShownStructureIsNotDeletedFromUnderItsWindow) {
    // The title is read after Kelp:Del, so the structure must survive the call for as long as its
    // window is open.
    run_body("Win:Add('Shown')\nKelp:Del(Win:Ptr)\nt:log(Win:Ptr->title)");
    EXPECT_EQ(log_joined(), "Shown");
}

// ---- colours and types ------------------------------------------------------------------------

TEST_F(TextWindowTest, AColourPairIsTheCustomColourOfEveryWindowOfItsType) {
    run_body(
        "New s\n"
        "Win:Add('A', 2, 2, 3, 20)\nWin:Attr('red/white')\nStr:Put('a')\nt:snap()\n"
        "Win:Add('B', 8, 2, 3, 20)\nWin:Attr('b')\nStr:Put('b')\nt:snap()\n"
        "s->type = 'popup'\n"
        "Win:Add(s, 14, 2, 3, 20)\nWin:Attr('b')\nStr:Put('c')\nt:snap()");
    // Background 7 in the high four bits, foreground 4 in the low four. The second window asks for
    // 'b' without a pair and still gets these colours, since the pair was stored for the type and
    // not for the first window.
    uint8_t red_on_white = 0x74;
    EXPECT_EQ(snap(0).attrs[0][0], red_on_white);
    EXPECT_EQ(snap(1).attrs[0][0], red_on_white);
    EXPECT_EQ(snap(2).attrs[0][0], colour("popup", CLR_NORMAL));   // a popup: no custom colour given
    // Black on cyan, as the +Normal line of the popup type says: 0 on 3.
    EXPECT_EQ(colour("popup", CLR_NORMAL), 0x30);
}

TEST_F(TextWindowTest, AttributeAndJustificationChoices) {
    // slot is the colour slot the choice selects, live is what w->attr reads afterwards. The text
    // is kept as it was typed, so 'Low' reads back as 'Low' and '2' as '2' although both select
    // the same slot.
    struct Case {
        const char* choice;
        uint8_t slot;
        const char* live;
        int error;
    } attrs[] = {{"0", CLR_NORMAL, "0", 0},  {"1", CLR_NORMAL, "1", 0}, {"n", CLR_NORMAL, "n", 0},
                 {"2", CLR_LOW, "2", 0},     {"Low", CLR_LOW, "Low", 0}, {"3", CLR_MEDIUM, "3", 0},
                 {"4", CLR_HIGH, "4", 0},    {"5", CLR_BOLD, "5", 0},    {"H", CLR_BOLD, "H", 0},
                 {"b", CLR_CUSTOM, "b", 0},  // the custom colour: while none was given, the normal one
                 {"x", CLR_NORMAL, "0", 802}};
    for (const Case& c : attrs) {
        error_codes().clear();
        test_log().clear();
        snaps().clear();
        // The windows are opened with -1 and outlast t:start, so the window of the round before
        // has to go first; otherwise they would pile up under the current one.
        reset_text_windows();
        // An error ends the method: the window (kept past its end) tells what was selected.
        run_body(std::string("Win:Add('W', 2, 2, 3, 20, -1)\nWin:Attr('4')\nBold:Print('") + c.choice +
                 "')\nStr:Put('x')\nt:log(Win:Ptr->attr)\nt:snap()");
        ASSERT_NE(current_window(), nullptr);
        // The method selects '4' before the choice under test. An unknown choice therefore shows
        // where it leads: to the normal slot and the text 0, not back to the slot that was
        // selected before.
        EXPECT_EQ(current_window()->colour_slot, c.slot) << c.choice;
        EXPECT_EQ(current_window()->attr_text, c.live) << c.choice;
        if (c.error) {
            EXPECT_TRUE(saw_error(c.error)) << c.choice;
        } else {
            EXPECT_TRUE(error_codes().empty()) << c.choice;
            int shown = c.slot == CLR_CUSTOM ? static_cast<int>(CLR_NORMAL) : c.slot;
            EXPECT_EQ(snap().attrs[0][0], colour("text", shown)) << c.choice;
            EXPECT_EQ(log_joined(), c.live) << c.choice;
        }
    }
    // Justifications, unlike attributes, are reduced to one small letter: 'Full' reads back as 'f'
    // and 'R' as 'r'. An unknown letter raises 805 and leaves the window at 'o'.
    struct Just {
        const char* choice;
        const char* live;
        int error;
    } justs[] = {{"c", "c", 0}, {"Full", "f", 0}, {"l", "l", 0}, {"R", "r", 0}, {"o", "o", 0}, {"Program", "p", 0}, {"z", "o", 805}};
    for (const Just& c : justs) {
        error_codes().clear();
        test_log().clear();
        reset_text_windows();
        run_body(std::string("Win:Add('W', 2, 2, 3, 20, -1)\nFlrco:Print('") + c.choice + "')\nt:log(Win:Ptr->flrco)");
        if (c.error) EXPECT_TRUE(saw_error(c.error)) << c.choice;
        else EXPECT_EQ(log_joined(), c.live) << c.choice;
        ASSERT_NE(current_window(), nullptr);
        // 'p' is held as a flag beside the justification letter, so the flag has to be looked at
        // first to get the letter the program sees.
        char live = current_window()->program_colours ? 'p' : current_window()->justification;
        EXPECT_EQ(std::string(1, live), c.live) << c.choice;
    }
    reset_text_windows();
    // 'o' switches magic off; Magic:Say is Win:Magic.
    test_log().clear();
    run_body("Win:Add('W', 2, 2, 3, 20)\nMagic:Say(1)\nt:log(Win:Ptr->magic)\nWin:Flrco('o')\nt:log(Win:Ptr->magic)");
    EXPECT_EQ(log_joined(), "1\nnull");
}

TEST_F(TextWindowTest, TheSelectedSlotColoursWhatIsWritten) {
    // Three letters on one row, written with three slots, show that the slot belongs to the cell:
    // choosing another one does not recolour what is already there.
    run_body("Win:Add('W', 2, 2, 3, 20)\nStr:Put('n')\nWin:Attr('2')\nStr:Put('l')\nWin:Attr('4')\nStr:Put('h')\nt:snap()");
    EXPECT_EQ(snap().attrs[0][0], colour("text", CLR_NORMAL));
    EXPECT_EQ(snap().attrs[0][1], colour("text", CLR_LOW));
    EXPECT_EQ(snap().attrs[0][2], colour("text", CLR_HIGH));
}

TEST_F(TextWindowTest, WindowTypesComeFromTheConfiguration) {
    // The name is looked up without regard to case, but the structure keeps it as the program
    // wrote it. The second window uses the same structure with a type that does not exist and must
    // still open.
    run_body("New s\ns->type = 'POPUP'\nWin:Add(s, 2, 2, 3, 20)\nt:log(Win:Ptr->type)\nWin:Del\n"
             "s->type = 'none such'\nWin:Add(s, 2, 2, 3, 20)\nt:snap()");
    EXPECT_EQ(log_joined(), "POPUP");
    // "default" (the scheme the configuration starts with, mono) does not suit a colour display.
    EXPECT_STREQ(config().schemes[window_type_index("popup")].name, "popup");
    EXPECT_STREQ(config().schemes[window_type_index("none such")].name, "text");   // the first that suits
    EXPECT_STREQ(config().schemes[window_type_index("default")].name, "default");   // by its name
}

TEST(ProgramTextColours, EachKindOfTokenHasItsColour) {
    // On black (dark): calls 11, separators 8, quoted 9, operators 5, constants 14.
    const char* source = "Str:Put(\"a\", n + 12) | note";
    std::string s = source;
    std::vector<uint8_t> out(s.size());
    // The tokenizer needs no running interpreter for these kinds but the keyword lookup.
    program_text_attributes(s.data(), s.size(), 0x07, out.data());
    // Gives the colour of the first character of the first place where the text occurs, so the
    // part must be in the source and be long enough to pick the right place: "n +" is the
    // variable.
    auto at = [&](const char* part) { return out[s.find(part)]; };
    EXPECT_EQ(at("Str"), 0x0B);
    EXPECT_EQ(at("("), 0x08);
    EXPECT_EQ(at("\"a\""), 0x09);
    EXPECT_EQ(at(","), 0x08);
    EXPECT_EQ(at("n +"), 0x07);   // a variable keeps the colour written
    EXPECT_EQ(at("+"), 0x05);
    EXPECT_EQ(at("12"), 0x0E);
    EXPECT_EQ(at("| note"), 0x07);
    EXPECT_EQ(at("note"), 0x07);
    // On a light background the second set; a foreground equal to the background is white.
    program_text_attributes(s.data(), s.size(), 0xF0, out.data());
    // The background in the high four bits is kept and the token's colour replaces the low four. A
    // call is 11 on a dark background and 3 on a light one, so 0xF0 becomes 0xF3.
    EXPECT_EQ(at("Str"), 0xF3);
    EXPECT_EQ(at("("), 0xF0);
    // Background 5 counts as dark, and the operator's colour there is 5 as well. It could not be
    // seen, so 15 takes its place.
    program_text_attributes(s.data(), s.size(), 0x50, out.data());
    EXPECT_EQ(at("+"), 0x5F);
}

TEST_F(TextWindowTest, ProgramTextColouringAppliesWhereTheJustificationAsksForIt) {
    run_body("Win:Add('W', 2, 2, 3, 30)\nWin:Flrco('p')\nStr:Put('If x = 12')\nt:snap()");
    uint8_t normal = colour("text", CLR_NORMAL);   // black on bright white: a light background
    // The columns are those of 'If x = 12': the keyword at 0, the variable at 3, the operator at 5
    // and the number at 7. The normal colour is 0xF0, so the keyword is expected as 0xF3 and the
    // variable as 0xF0.
    EXPECT_EQ(snap().attrs[0][0], (normal & 0xF0) | 3);   // a keyword
    EXPECT_EQ(snap().attrs[0][3], normal);                // a variable
    EXPECT_EQ(snap().attrs[0][5], (normal & 0xF0) | 5);   // an operator
    EXPECT_EQ(snap().attrs[0][7], (normal & 0xF0) | 2);   // a number
}

// ---- window methods and levels --------------------------------------------------------------

TEST_F(TextWindowTest, TheBeforeDisplayAndAfterMethodsRunAtTheirSteps) {
    // These methods are loaded before run_body loads t:start, and they must still be there when
    // the window calls them by name.
    load("t:no\n  t:log('before said no')\n  Return False\n"
         "t:yes\n  t:log('before ' + Win:Ptr->title)\n  Return True\n"
         "t:hide\n  t:log('display')\n  Return False\n"
         "t:after\n  t:log('after ' + Win:Ptr->title)\n");
    // A False from the before method stops the opening: Win:Add gives null and no window is
    // counted. The method already sees a Win:Ptr, as the second part shows by logging the title
    // from it.
    run_body("New s\ns->before = 't:no'\nt:log(t:kind(Win:Add(s)))\nt:snap()");
    EXPECT_EQ(log_joined(), "before said no\nnull");
    EXPECT_EQ(snap().open, 0u);
    test_log().clear();
    snaps().clear();
    // A False from the display method has a smaller effect: the window opens with its two rows,
    // but the text given to it is not written, so both rows are empty.
    run_body("New s\ns->title = 'M'\ns->before = 't:yes'\ns->display = 't:hide'\ns->after = 't:after'\n"
             "Win:Add(s, 2, 2, 2, 20, 0, Text:Add(Null, 'hidden text'))\nt:snap()\nWin:Del\nt:log('closed')");
    EXPECT_EQ(log_joined(), "before M\ndisplay\nafter M\nclosed");
    EXPECT_EQ(snap().text, (std::vector<std::string>{"", ""}));
}

TEST_F(TextWindowTest, TheIdleMethodRunsOnceAWaitForAKey) {
    load("t:idle\n  t:log('idle ' + Win:Ptr->title)\n");
    // The -1 keeps the window open after t:start, since the wait below is started from C++ when no
    // method is running.
    run_body("New s\ns->title = 'I'\ns->idle = 't:idle'\nWin:Add(s, 2, 2, 3, 20, -1)");
    // The wait lasts 200 hundredths of a second, long enough for a method called on each turn of
    // the waiting loop to show up more than once in the log.
    key_after(200);
    EXPECT_EQ(wait_for_key(), 'x');
    EXPECT_EQ(log_joined(), "idle I");
}

TEST_F(TextWindowTest, TheDebuggerJobHasAStackOfItsOwn) {
    run_body("Win:Add('Program', 2, 2, 3, 20, -1)\nStr:Put('program')");
    ASSERT_EQ(job_windows(0).size(), 1u);
    // switch_job returns the job it left, which is needed to switch back further down.
    int before = switch_job(1);
    EXPECT_EQ(current_window(), nullptr);   // the program's window is not the debugger's
    OpenRequest q;
    q.title = "Debugger";
    q.level = -1;
    TextWindow* d = open_text_window(q);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(job_windows(1).size(), 1u);
    EXPECT_EQ(current_window(), d);
    // The list of host windows belongs to the running job too: the program's window is still open
    // but is not in it. After switching back, the current host window has to be the host part of
    // the program's text window.
    EXPECT_EQ(host_windows().size(), 1u);
    switch_job(before);
    ASSERT_NE(current_window(), nullptr);
    EXPECT_EQ(current_window()->host.title, "Program");
    EXPECT_EQ(current_host_window(), &current_window()->host);
    // The run's own records must agree with the two stacks, whichever job is active.
    EXPECT_EQ(run().jobs[1].window_count, 1);
    EXPECT_EQ(run().jobs[0].window_count, 1);
    EXPECT_FALSE(is_null(&run().jobs[0].current_window));
}

TEST_F(TextWindowTest, WindowsOpenedInAMethodCloseWhenItReturns) {
    // The zeros ask for the default place and size. The -1 is the level, and makes a window that
    // the return of a method does not close. On return 'Deeper', opened above it, is closed and
    // closing stops there, which takes the count from 4 to 3.
    load("t:inner\n  Win:Add('Inner')\n  Win:Add('Kept', 0, 0, 0, 0, -1)\n  Win:Add('Deeper')\n  t:snap()\n");
    run_body("Win:Add('Outer', 2, 2, 3, 20)\nt:inner\nt:snap()\nt:log(Win:Ptr->title)\nWin:Del\nt:snap()");
    EXPECT_EQ(snap(0).open, 4u);
    // Closing from the top stops at the window that is never closed by a return: "Inner" stays.
    EXPECT_EQ(snap(1).open, 3u);   // "Outer", "Inner" below it, "Kept" on top
    EXPECT_EQ(log_joined(), "Kept");
    // Win:Del takes the kept window away, and 'Inner' and 'Outer' are left.
    EXPECT_EQ(snap(2).open, 2u);
    EXPECT_TRUE(job_windows(0).empty());   // "Inner" and "Outer" closed when t:start returned
    // A window of level 0 outlives every method; the end of the run closes it.
    run_body("Win:Add('Kept', 0, 0, 0, 0, -1)");
    EXPECT_EQ(job_windows(0).size(), 1u);
    close_windows_from_level(0);
    EXPECT_TRUE(job_windows(0).empty());
}

TEST_F(TextWindowTest, TheFiveHundredAndThirteenthWindowIsRefused) {
    // (The methods of these tests live in memory only: a flush would let their lines go.)
    set_run_flag(RF_NO_MEMCHECK);
    run_body("New i\nFor (i = 1 Thru 512)\n  Win:Add('W', 2, 2, 2, 10)\nt:snap()\nt:log(t:kind(Win:Add('One more')))\nt:log('after')");
    // The flag belongs to the run and not to this test's method, so it is cleared as soon as the
    // method is done.
    clear_run_flag(RF_NO_MEMCHECK);
    // The snapshot was taken before the refused call, so it proves that the 512th window still
    // opened.
    EXPECT_EQ(snap().open, 512u);
    EXPECT_TRUE(saw_error(808));
    // Win:Add gave null, and the error ended the method after that line; nothing more was opened.
    EXPECT_EQ(log_joined(), "null");
    EXPECT_TRUE(job_windows(0).empty());
}

TEST_F(TextWindowTest, WithoutAWindowTheBuiltinsDoNothing) {
    // t:kind turns the missing results into the word null for the log. No error is raised, so a
    // program may call these without first asking whether a window is open.
    run_body("t:log(t:kind(Win:Ptr), t:kind(Win:Del), t:kind(Move:To(1, 1)), t:kind(Char:Get), t:kind(Kelp:Cls))\n"
             "Str:Put('nowhere')\nt:log(t:kind(Win:Msg('m')), t:kind(Win:Attr('h')), t:kind(Win:Pause(0)))");
    EXPECT_EQ(log_joined(), "null|null|null|null|null\nnull|null|null");
    EXPECT_TRUE(error_codes().empty());
}

// ---- pauses --------------------------------------------------------------------------------------

TEST_F(TextWindowTest, APauseOf30IsNotCutShortAndOneOf100Is) {
    key_after(10);
    run_body("Win:Add('W', 2, 2, 3, 20)\nt:log(t:kind(Win:Pause(30)))\nt:log(Win:Pause(100))");
    // The key came 10 cs into the first pause, which ran to its end; the second took it at once.
    EXPECT_EQ(log_joined(), "null\nx_key");
    // The name of the key stays readable after the pause has taken the key from the queue.
    EXPECT_EQ(last_key_name(), "x_key");
}

TEST_F(TextWindowTest, LongPausesShowTheMarkerAndGiveTheMessageBack) {
    key_after(60, "enter_key");
    // The time is taken from the platform's virtual clock. The key is due 60 into a pause of 500,
    // so a difference below 500 shows that the key ended the pause; the pause then returns the
    // key's name.
    uint32_t start = headless().virtual_cs();
    run_body("Win:Add('W', 2, 2, 3, 20)\nWin:Msg('msg')\nt:log(Win:Pause(500))\nt:snap()");
    EXPECT_EQ(log_joined(), "enter_key");
    EXPECT_LT(headless().virtual_cs() - start, 500u);
    // The marker takes over the message line during the pause, so the message has to be put back
    // before the method goes on.
    EXPECT_EQ(snap().message, "msg");
}

// ---- moving out and back -------------------------------------------------------------------------

TEST_F(TextWindowTest, ABackgroundWindowMovedOutComesBackWithTheSameCells) {
    // At 60 columns the two sizes have 180 and 1200 cells, which takes both ways of storing them.
    for (int rows : {3, 20}) {   // its cells in its record, and in records of their own
        reset_text_windows();
        load(std::string("t:start\n  Win:Add('Back', 1, 1, ") + std::to_string(rows) +
             ", 60, -1)\n  Win:Attr('h')\n  Str:PutLine('background cells')\n  Win:Flrco('c')\n  Win:Msg('its message')\n"
             "  Str:Put('xyz')\n  Win:Add('Front', 10, 10, 4, 30, -1)\n");
        call("t", "start");
        ASSERT_EQ(job_windows(0).size(), 2u);
        // The reference stays good while the window is moved out: the TextWindow remains in the
        // job's list and gives up its cells and not its place. That is also why the same address
        // is expected after it comes back.
        TextWindow& back = *job_windows(0)[0];
        // Copies are needed, because moving the window out empties these buffers.
        std::vector<uint8_t> chars(back.host.chars.data(), back.host.chars.data() + back.host.chars.size());
        std::vector<uint8_t> attrs(back.host.attrs.data(), back.host.attrs.data() + back.host.attrs.size());
        int row = back.host.cursor_row, col = back.host.cursor_col;
        uint32_t blocks = memory_stats().far_count;
        EXPECT_TRUE(move_out_one_window());
        EXPECT_TRUE(back.is_moved_out());
        EXPECT_TRUE(back.host.chars.empty());
        // Moving one window out frees three blocks of memory. A block left behind would show here
        // as a smaller difference.
        EXPECT_EQ(memory_stats().far_count, blocks - 3);
        // Two windows are open: one is already out and the other is current, so nothing is left to
        // move and the call says so.
        EXPECT_FALSE(move_out_one_window());   // the current window stays
        EXPECT_FALSE(job_windows(0)[1]->is_moved_out());

        // Closing the front window makes the moved-out one current, and this alone has to bring it
        // back; the test does not ask for it. Besides the cells, the title, message, cursor and
        // chosen settings must return, or the next write would go to the wrong place or in the
        // wrong colour.
        close_window(*current_window());
        TextWindow* now = current_window();
        ASSERT_EQ(now, &back);
        EXPECT_FALSE(back.is_moved_out());
        EXPECT_EQ(std::vector<uint8_t>(back.host.chars.data(), back.host.chars.data() + back.host.chars.size()), chars);
        EXPECT_EQ(std::vector<uint8_t>(back.host.attrs.data(), back.host.attrs.data() + back.host.attrs.size()), attrs);
        EXPECT_EQ(back.host.title, "Back");
        EXPECT_EQ(back.host.message, "its message");
        EXPECT_EQ(back.justification, 'c');
        EXPECT_EQ(back.attr_text, "h");
        EXPECT_EQ(back.host.cursor_row, row);
        EXPECT_EQ(back.host.cursor_col, col);
        EXPECT_EQ(back.host.rows, rows);
    }
}

TEST_F(TextWindowTest, AFlushMovesTheBackgroundWindowsOutAndAPaintBringsOneBack) {
    // The flush moves out both windows behind the current one, unlike move_out_one_window, which
    // takes one at a time.
    run_body("Win:Add('One', 1, 1, 3, 20, -1)\nStr:Put('one')\nWin:Add('Two', 6, 1, 3, 20, -1)\n"
             "Win:Add('Three', 12, 1, 3, 20, -1)\nKelp:Flush(0)");
    ASSERT_EQ(job_windows(0).size(), 3u);
    EXPECT_TRUE(job_windows(0)[0]->is_moved_out());
    EXPECT_TRUE(job_windows(0)[1]->is_moved_out());
    EXPECT_FALSE(job_windows(0)[2]->is_moved_out());
    TextWindow& one = *job_windows(0)[0];
    // The window is not made current here. Asking for a repaint and handling the waiting events is
    // enough, because painting needs the cells and so brings them back.
    platform::host().invalidate(one.host.handle);
    while (platform::host().event_pending()) platform::host().pump(0, false);
    EXPECT_FALSE(one.is_moved_out());
    EXPECT_EQ(one.host.chars[0], 'o');
}

// ---- what the layers below ask -----------------------------------------------------------------

TEST_F(TextWindowTest, TheStatusScreenShowsItsLinesAndWaitsForAKey) {
    std::vector<platform::ScriptEntry> script;
    std::string error;
    // The script has two steps: the first writes the screen under the name status, the second is
    // the key that lets Kelp:Status return. The screen file must be set before the run, or the
    // check would have nowhere to write.
    ASSERT_TRUE(platform::parse_key_script("@check status\nx_key\n", &script, &error)) << error;
    headless().set_script(script);
    ASSERT_TRUE(headless().set_screen_file(dir.host("screen.txt")));
    run_body("Kelp:Status\nt:log('after the key')");
    EXPECT_EQ(log_joined(), "after the key");
    // The status screen opens a window of its own and has to close it before the method goes on.
    EXPECT_TRUE(job_windows(0).empty());
    std::string shown = dir.read("screen.txt");
    std::vector<std::string> rows;
    std::istringstream in(shown);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    ASSERT_GE(rows.size(), 30u);
    EXPECT_EQ(rows[0], "[status]");
    // The column (in cells) where a text starts on a snapshot row, or -1.
    auto column = [&](int desktop_row, const char* part) {
        const std::string& r = rows[static_cast<size_t>(desktop_row) + 1];
        size_t at = r.find(part);
        if (at == std::string::npos) return -1;
        int cells = 0;
        // Frame characters take several bytes in UTF-8 but one cell on the screen. Bytes of the
        // form 10xxxxxx continue a character and are not counted, so the result is a column and
        // not a byte offset.
        for (size_t k = 0; k < at; ++k)
            if ((static_cast<uint8_t>(r[k]) & 0xC0) != 0x80) ++cells;
        return cells;
    };
    // 23 rows at the top of the grid (its row 0 is desktop row 3), 55 columns centred (grid
    // column 11 is desktop column 12); the texts at their 1-based lines and columns.
    const int top = platform::Desktop::kTop, left = platform::Desktop::kLeft + 11;
    // The title stands in the frame one row above the text. Its exact column is left open, but it
    // must not start before the window does; a missing title gives -1 and fails as well.
    EXPECT_GE(column(top - 1, "KELP STATUS INFO"), left);
    EXPECT_EQ(column(top, "RECORD CACHE"), left + 4);
    EXPECT_EQ(column(top, "MALLOC STATS"), left + 29);
    EXPECT_EQ(column(top + 1, " Max Buffers:"), left);
    EXPECT_EQ(column(top + 1, "Far Malloc Buffers"), left + 25);
    EXPECT_EQ(column(top + 12, "STRING CACHE"), left + 4);
    EXPECT_EQ(column(top + 18, "MISC STATS"), left + 29);
    EXPECT_EQ(column(top + 22, "NDEL Count"), left + 25);
    EXPECT_EQ(column(top + 24, "\xE2\x95\x9A"), left - 1);   // the frame's corner below the message line
}

TEST_F(TextWindowTest, TheTextMirrorSeesEveryTextWindowsOpenOrNot) {
    TestUi mirror;
    set_ui(&window_ui());   // (the test UI installed itself)
    window_ui().set_text_mirror(&mirror);
    run_body("Str:Put('before ')\nStr:PutLine('a window')\nWin:Add('W', 2, 2, 3, 20)\nKelp:Say('inside')\nt:snap()");
    // The mirror gets what is written with no window open and what goes into a window, in one
    // stream. Str:PutLine adds the line end, and opening the window adds nothing. The window still
    // shows its part, so the mirror does not take the text away from it.
    EXPECT_EQ(mirror.written, "before a window\ninside");
    EXPECT_EQ(snap().text[0], "inside");
}

TEST(KeyNames, CodesAreNamedAsTheKeyNameTableSays) {
    // The table shows how the high bits act: 0x4000 gives an alt name, 0x8000 a ctrl name, and
    // 0x2000 is shift, which is named for the space bar but not for a letter. Two codes can share
    // a name, as 645 and 'x' with 0x4000 do, so a name does not lead back to one code.
    struct Case {
        uint16_t code;
        const char* name;
    } cases[] = {
        {27, "esc_key"},          {13, "enter_key"},          {10, "ctrl_enter_key"},   {32, "space_bar"},
        {645, "alt_x_key"},       {800, "left_mouse_button"}, {803, "left_mouse_dclick"}, {659, "f1_key"},
        {'A', "A_key"},           {'a' | 0x2000, "a_key"},    {'x' | 0x4000, "alt_x_key"}, {1, "ctrl_a_key"},
        {9 | 0x2000, "back_tab_key"}, {9 | 0x8000, "ctrl_tab_key"}, {672, "up_arrow_key"}, {741, "ctrl_up_arrow_key"},
        {686, "shift_f3_key"},    {698, "ctrl_f5_key"},       {728, "alt_9_key"},        {720, "alt_1_key"},
        {626, "alt_[_key"},       {651, "alt_,_key"},         {127, "ctrl_backspace_key"}, {813, "ctrl_break_key"},
        {673 | 0x8000, "ctrl_page_up_key"}, {32 | 0x2000, "shift_space_bar"}, {735, "shift_f11_key"},
    };
    for (const Case& c : cases) EXPECT_EQ(key_name(c.code), c.name) << c.code;
}

}  // namespace
}  // namespace kelp::testing
