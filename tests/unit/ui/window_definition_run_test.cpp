// Window definitions and magic text in running windows: what a definition makes (settings in
// the structure, items placed as their lines say, menus kept with their submenus, 730 for an
// unknown keyword while the rest still opens), magic text written into windows (expressions,
// quotes, multi-line values, items embedded while the window opens, 721, 731), poly:print's
// 512-character buffer (722), and text measured for Win:Add, Text:Wid, Text:Len and Kelp:Do.
#include <gtest/gtest.h>

#include <string>

#include "support/text_windows.h"
#include "ui/magic_text.h"
#include "ui/window_items.h"

namespace kelp::testing {
namespace {

// The current window's items: "kind row,col widthxrows label" joined by "|", the default button
// and the menus (keyword=value with the count of their sub-entries) after them.
std::string& items_seen() {
    static std::string s;
    return s;
}

Value* test_items(Value* const*) {
    std::string s;
    if (TextWindow* w = current_window()) {
        for (const WindowItem& it : w->items.items) {
            if (!s.empty()) s += "|";
            s += std::string(1, it.kind) + " " + std::to_string(it.row) + "," + std::to_string(it.col) + " " +
                 std::to_string(it.width) + "x" + std::to_string(it.rows) + " " + it.texts[IT_LABEL_BEFORE];
            if (it.hotkey) s += std::string("&") + it.hotkey + it.texts[IT_LABEL_AFTER];
        }
        if (w->items.default_button) s += " default " + std::to_string(w->items.default_button);
        for (const ParseRecord& m : w->menus)
            s += " " + m.keyword + "=" + m.value + "(" + std::to_string(m.submenu.size()) + ")";
    }
    items_seen() = s;
    return nullptr;
}

const BuiltinEntry kItemBuiltins[] = {
    {"t", "items", test_items, 0},
    {nullptr, nullptr, nullptr, 0},
};

// The errors reported, "code message" joined by "|".
std::string& messages() {
    static std::string m;
    return m;
}

class DefinitionTest : public TextWindowTest {
protected:
    void SetUp() override {
        TextWindowTest::SetUp();
        enter_builtin_table(kItemBuiltins);
        items_seen().clear();
        messages().clear();
        set_error_observer([](int code, const char* message) {
            error_codes().push_back(code);
            messages() += (messages().empty() ? "" : "|") + std::to_string(code) + " " + message;
        });
    }
};

TEST_F(DefinitionTest, TheDefinitionMakesSettingsItemsAndMenus) {
    load("t:before\n  t:log('before')\n  Return True");
    // The window runs its drawn menu until Escape leaves it.
    key_after(0, "esc_key");
    run_body(
        "New w, n, a\n"
        "Win:Add('Dialog', 2, 2, 12, 60)\n"
        "  Before:\"t:before\"\n"
        "  Idle:\"t:idle\"\n"
        "  Type:\"popup\"\n"
        "  Msg:\"the message\"\n"
        "  Input:\"&Name\", Field:\"n\", Wid:10\n"
        "  Input:\"Age\"\n"
        "  Input:\"Town\", Flags:w, Type:Date\n"
        "  Group:\"Box\", Row:5, Col:3, Wid:20, Len:4\n"
        "  Array:\"\", Field:\"a\"\n"
        "  Button:\"&Ok\", Row:10, Col:5\n"
        "  Button:\"&Cancel\", Row:10, Col:20 Default\n"
        "    Action:\"Return('esc_key')\"\n"
        "  Menu:\"&File\"\n"
        "    Menu:\"&Open\", Action:\"t:log('open')\"\n"
        "    | a comment between entries\n"
        "    Hline:\n"
        "    Menu:\"E&xit\"\n"
        "  Mline:\"Drawn\", Row:3, Col:40\n"
        "  Plain text from here\n"
        "w = Win:Ptr()\n"
        "t:log(w->idle, w->type)\n"
        "t:items()\n"
        "t:snap()");
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(log_joined(), "before\nt:idle|popup");
    EXPECT_EQ(items_seen(),
              "i 1,1 15x1 &Name|i 2,1 34x1 Age|i 3,1 35x1 Town|g 5,3 22x6 Box|a 6,4 20x4 |b 10,5 6x3 &Ok|"
              "b 10,20 10x3 &Cancel default 7 menu=&File(3) mline=Drawn(0)");
    // The items are drawn over the text: the label "Name" and its (blank) field.
    EXPECT_EQ(snap().text[0], "Name            here");
    // The mline menu is drawn where its Row: and Col: place it, its label from its column 1.
    EXPECT_EQ(snap().text[2].substr(39), " Drawn");
    EXPECT_EQ(snap().message, "the message");
    // The label in the window type's colours: its hotkey in the second, the rest in the first.
    EXPECT_EQ(snap().attrs[0][0], colour("popup", CLR_LOW));
    EXPECT_EQ(snap().attrs[0][1], colour("popup", CLR_NORMAL));
}

// The first button is the default one unless another is marked Default; Win:Add sizes a window
// of 0 rows and columns to its items and its text.
TEST_F(DefinitionTest, DefaultButtonAndTheSizeTheItemsNeed) {
    run_body(
        "Win:Add('S', 2, 2, 0, 0)\n"
        "  Button:\"One\", Row:2, Col:30\n"
        "  String:\"x\", Row:7, Col:2\n"
        "  short text\n"
        "t:items()\n"
        "t:snap()");
    EXPECT_EQ(items_seen(), "b 2,30 7x3 One|s 7,2 1x1 x default 1");
    EXPECT_EQ(snap().rows, 7);
    EXPECT_EQ(snap().width, 36);
}

// An unknown keyword is error 730 naming it; the line is left out and the rest of the
// definition still opens the window.
TEST_F(DefinitionTest, AnUnknownKeywordIs730AndTheRestStillOpens) {
    run_body(
        "Win:Add('U', 2, 2, 5, 30)\n"
        "  String:\"before\"\n"
        "  Bogus:\"line\"\n"
        "  String:\"after\"\n"
        "  the text\n"
        "t:items()\n"
        "t:snap()");
    EXPECT_EQ(messages(), "730 Unknown window item bogus");
    // Unhandled, the error stopped the method after Win:Add.
    EXPECT_TRUE(items_seen().empty());
    messages().clear();
    load("error:else(e)\n  Return True");
    run_body(
        "Win:Add('U', 2, 2, 5, 30)\n"
        "  String:\"before\"\n"
        "  Bogus:\"line\"\n"
        "  String:\"after\"\n"
        "  the text\n"
        "t:items()\n"
        "t:snap()");
    EXPECT_EQ(messages(), "730 Unknown window item bogus");
    EXPECT_EQ(items_seen(), "s 1,1 6x1 before|s 2,1 5x1 after");
    // The strings are drawn over the text's first rows.
    EXPECT_EQ(snap().text[0], "beforext");
    EXPECT_EQ(snap().text[1], "after");
}

TEST_F(DefinitionTest, MagicTextInAWindow) {
    struct Case {
        const char* what;
        const char* write;     // the argument of Str:Put, as Kelp source
        const char* shown;
    } cases[] = {
        {"a variable in braces shows its value", "'Hello {name}!'", "Hello World!"},
        {"an expression", "'{3 * 4} eggs'", "12 eggs"},
        {"a brace in quotes opens nothing", "'{\"{\" + name}'", "{World"},
        {"and closes nothing", "\"x{'}'}y\"", "x}y"},
        {"nested braces", "'{Str:Len(\"{}\")}'", "2"},
        {"only a brace", "'{'", "{"},
        {"a brace without its end: the rest is dropped", "'a {b c'", "a"},
        {"an item after the window opened gives nothing", "'[{chbox:\"x\"}]'", "[]"},
    };
    load("error:else(e)\n  Return True");
    for (const Case& c : cases) {
        snaps().clear();
        error_codes().clear();
        run_body(std::string("New name\nname = 'World'\nWin:Add('M', 2, 2, 3, 30)\nWin:Magic(1)\nStr:Put(") + c.write +
                 ")\nt:snap()");
        EXPECT_EQ(snap().text[0], c.shown) << c.what;
        EXPECT_EQ(saw_error(721), std::string(c.what).find("without its end") != std::string::npos) << c.what;
    }
    // A text of several lines gives them one after another; without magic braces are text.
    snaps().clear();
    run_body("New t\nt = Text:Add('two', Text:Add('one', Null))\nWin:Add('M', 2, 2, 3, 30)\nWin:Magic(1)\n"
             "Str:Put('<{t}>')\nWin:Magic(0)\nStr:PutLine()\nStr:Put('{t}')\nt:snap()");
    EXPECT_EQ(snap().text[0], "<one");
    EXPECT_EQ(snap().text[1], "two>");
    EXPECT_EQ(snap().text[2], "{t}");
}

// Items in braces in the text a window opens with are made where the writing stands, and show
// there; a window has room for 255 of them, and one more is error 731 (the run goes on).
TEST_F(DefinitionTest, ItemsEmbeddedInTheTextAWindowOpensWith) {
    run_body(
        "Win:Add('E', 2, 2, 6, 40)\n"
        "  Magic:1\n"
        "  {chbox:\"&Bold\"} and {radio:\"It\"}\n"
        "  {input:\"N\", Wid:4}|{string:\"S\", Col:30}|{prompt:'P'}\n"
        "  {hline:\"x\"}\n"
        "  {marker:\"m\"}{button:\"B\"}end\n"
        "t:items()\n"
        "t:snap()");
    EXPECT_EQ(snap().text[0], "[ ]Bold and ( )It");
    // Once the window shows, the items are drawn where they stand: the input's label before its
    // field, the string at its column 30, the hline's label at its column + 2.
    EXPECT_EQ(snap().text[1], "N     |S|P                   S");
    std::string line(40, static_cast<char>(196));
    line[2] = 'x';
    EXPECT_EQ(snap().text[2], line);
    EXPECT_EQ(snap().text[3], "end");
    EXPECT_EQ(items_seen(), "c 1,1 4x1 &Bold|r 1,13 2x1 It|i 2,1 6x1 N|s 2,30 1x1 S|p 2,10 1x1 P|h 3,1 40x1 x|"
                            "m 4,1 1x0 m|b 4,1 5x3 B default 8");
    std::string many = "Win:Add('E', 2, 2, 6, 40)\n  Magic:1\n  ";
    for (int i = 0; i < kMaxEmbeddedItems + 1; ++i) many += "{string:'s'}";
    load("error:else(e)\n  Return True");
    snaps().clear();
    run_body(many + "\nt:items()\nt:snap()");
    EXPECT_EQ(messages(), "731 Exceeded count string");
    size_t count = 0;
    for (size_t at = 0; (at = items_seen().find(" 1x1 s", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, static_cast<size_t>(kMaxEmbeddedItems));
    EXPECT_EQ(snaps().size(), 1u);   // the method went on after the error
}

// poly:print formats into 512 characters: the part that would pass them is refused (722).
TEST_F(DefinitionTest, PrintedTextHasA512CharacterBuffer) {
    std::string x(300, 'x'), y(300, 'y');
    run_body("New a, b\na = '" + x + "'\nb = '" + y + "'\nWin:Add('P', 2, 2, 3, 30)\nWin:Msg('{a}{b}')\nt:log(Str:Len(Win:Msg('{a}')))");
    EXPECT_TRUE(saw_error(722));
    error_codes().clear();
    EXPECT_EQ(print_text(std::string_view("{'" + x + "'}{'" + std::string(212, 'y') + "'}"), 600).size(), 512u);
    EXPECT_FALSE(saw_error(722));
    EXPECT_EQ(print_text(std::string_view("{'" + x + "'}{'" + std::string(213, 'y') + "'}"), 600), x);
    EXPECT_TRUE(saw_error(722));
    EXPECT_EQ(print_text(std::string_view("no braces " + x), 80).size(), 80u);
}

// Text measured as a window shows it: magic lines expanded (a trailing '&' continues the line),
// rows counted at a width.
TEST_F(DefinitionTest, MeasuringText) {
    EXPECT_EQ(wrapped_rows("one two three four", 10), 2);
    EXPECT_EQ(wrapped_rows("abcdefghijklmnopqrstuvwxy", 10), 3);
    EXPECT_EQ(wrapped_rows("", 10), 1);
    run_body("New name, t\nname = 'World'\nt = Text:Top(Text:Add('{name} and more text here', Text:Add('{name}', Null)))\n"
             "t:log(Text:Wid(t, 0, 0), Text:Wid(t, 0, 2), Text:Len(t, 0, 1), Text:Len(t, 0, 10))\n"
             "t:log(Kelp:Do(0, \"Str:Len('{name}')\"))\n"
             "Win:Add('W', 2, 2, 0, 0)\n  Magic:1\n  {name} &\n  again\n  {Str:Len(name)}\nt:snap()");
    EXPECT_EQ(log_joined(), "25|24|2|4\n5");
    EXPECT_EQ(snap().width, 6);
    EXPECT_EQ(snap().rows, 2);
}

}  // namespace
}  // namespace kelp::testing
