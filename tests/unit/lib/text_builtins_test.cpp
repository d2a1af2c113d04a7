/*
 * Exercises the built-ins that walk, extend, change and measure texts, which are chains of lines
 * held as Image objects. Functions are fetched by name from the built-in table and called with
 * Values that refer to lines, and the results are turned back into line positions for comparison.
 * The tests build their texts themselves and delete them at the end. One test also installs a UI
 * port with its own measurements, to show that row counts and widths then come from it.
 */
#include "lib/text_builtins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "object/text.h"
#include "base/ui_port.h"
#include "support/builtin_call.h"
#include "support/runtime.h"
#include "support/texts.h"

namespace kelp {
namespace {

using testing::call;
using testing::I;
using testing::kMissing;
using testing::lines_of;
using testing::S;
using testing::text;
using testing::text_with;
using testing::V;

// The table ends with an entry whose method is null. An unknown name gives a null function, so a
// name used in a test must be in the table.
BuiltinFn text_builtin(const char* method) {
    for (const BuiltinEntry* e = kTextBuiltins; e->method; ++e)
        if (std::strcmp(e->method, method) == 0) return e->fn;
    return nullptr;
}

class TextBuiltinTest : public testing::RuntimeTest {
protected:
    void TearDown() override {
        RuntimeTest::TearDown();
    }
    // Copies the line's head into a separate Value that names the line. Tests keep it in a local
    // variable, because V takes its address.
    Value ref(Image* line) {
        Value v;
        copy_value(&v, &line->head);
        return v;
    }
    // The position of the line a result names (0 for none).
    int32_t pos(Value* r) {
        // line_number counts from 0 and the built-ins count from 1, hence the added 1. That leaves
        // 0 free for a null result or one that names no line.
        Image* l = r ? text_object_of(r) : nullptr;
        return l ? static_cast<int32_t>(line_number(l)) + 1 : 0;
    }
};

TEST_F(TextBuiltinTest, TableHasEveryMethod) {
    const char* methods[] = {"top", "bot", "next", "prev", "at", "pos", "ptr", "add", "chg", "len", "wid"};
    int argc[] = {1, 1, 1, 1, 2, 1, 1, 2, 2, 3, 3};
    int i = 0;
    for (const char* m : methods) {
        const BuiltinEntry* e = kTextBuiltins;
        while (e->method && std::strcmp(e->method, m) != 0) ++e;
        // The search stops at the closing entry when a name is absent, and its null method fails
        // here before cls is compared.
        ASSERT_NE(nullptr, e->method) << m;
        EXPECT_STREQ("text", e->cls);
        EXPECT_EQ(argc[i++], e->argc) << m;
    }
}

TEST_F(TextBuiltinTest, AddStartsAndExtendsTexts) {
    Value* first = call(text_builtin("add"), {S("ab\tc"), kMissing});
    ASSERT_NE(nullptr, first);
    // The result is copied so that t still names the text after later calls have given results of
    // their own.
    Value t;
    copy_value(&t, first);
    EXPECT_EQ(T_TEXT, t.type());
    // The tab is filled up to the next multiple of 8 columns: "ab" takes 2, so 6 spaces follow
    // before the c.
    EXPECT_EQ("ab      c", text(&t)) << "a null text starts a new text whose line 1 is the value";
    Value* second = call(text_builtin("add"), {I(42), V(&t)});
    EXPECT_EQ(2, pos(second));
    EXPECT_EQ("42", text(second));
    // Null starts a new text, but an ordinary string as the second argument is refused, and the
    // line list below shows that nothing was added.
    EXPECT_EQ(nullptr, call(text_builtin("add"), {S("x"), S("not a text")}));
    EXPECT_EQ("ab      c|42", lines_of(text_object_of(&t)));
    delete_text(text_object_of(&t));
}

TEST_F(TextBuiltinTest, WalkingTheLines) {
    Image* t = text_with({"one", "two", "three", "", ""});
    Value top = ref(t);
    Value mid = ref(text_line(t, 1));
    // The rows share one text, and their order matters: "bot" comes last because it shortens the
    // text from five lines to three.
    struct Case {
        const char* method;
        testing::Arg a, b;
        int32_t position;   // of the line given back, 0 for null
    } cases[] = {
        {"top", V(&mid), kMissing, 1},
        {"prev", V(&mid), kMissing, 1},
        {"prev", V(&top), kMissing, 0},
        {"next", V(&mid), kMissing, 3},
        {"at", V(&mid), I(2), 2},
        {"at", V(&top), I(0), 0},
        {"bot", V(&top), kMissing, 3},     // the trailing empty lines are dropped first
    };
    for (const auto& c : cases) EXPECT_EQ(c.position, pos(call(text_builtin(c.method), {c.a, c.b}))) << c.method;
    EXPECT_EQ(2u, text_last_index(t));
    // Taken after the trailing empty lines have gone, so index 2, "three", is now the last line.
    Value last = ref(text_line(t, 2));
    EXPECT_EQ(nullptr, call(text_builtin("next"), {V(&last)})) << "Text:Next of the last line";
    EXPECT_EQ(2, int_of(call(text_builtin("pos"), {V(&mid)})));
    Value* kept = call(text_builtin("ptr"), {V(&mid)});
    ASSERT_NE(nullptr, kept);
    EXPECT_TRUE(kept->is_memory_form());
    EXPECT_EQ("two", text(kept));
    delete_text(t);
}

TEST_F(TextBuiltinTest, AtPastTheEnd) {
    struct Case {
        int32_t position;   // of a 3-line text
        int32_t got;
        int32_t length;     // Text:Len afterwards
        // At adds the lines needed to reach its position, up to 100 of them. Position 103 in a
        // 3-line text needs exactly 100; 104 would need 101, so it gives null with error 408 and
        // the length stays 3.
        int error;
    } cases[] = {{4, 4, 4, 0}, {103, 103, 103, 0}, {104, 0, 3, 408}};
    for (const Case& c : cases) {
        Image* t = text_with({"a", "b", "c"});
        Value tv = ref(t);
        EXPECT_EQ(c.got, pos(call(text_builtin("at"), {V(&tv), I(c.position)}))) << c.position;
        EXPECT_EQ(c.error, take_error()) << c.position;
        EXPECT_EQ(c.length, int_of(call(text_builtin("len"), {V(&tv), I(0), I(0)}))) << c.position;
        delete_text(t);
    }
}

TEST_F(TextBuiltinTest, ChangeGivesTheLine) {
    Image* t = text_with({"Alpha", "beta"});
    Value l = ref(text_line(t, 1));
    // Overwriting the flags drops any change mark left from building the text, so the checks below
    // see only what "chg" does. The flags are kept on the first line even though the second is
    // changed.
    t->iflags = IF_FIRST;
    Value* r = call(text_builtin("chg"), {S("BETA"), V(&l)});
    EXPECT_EQ(2, pos(r));
    EXPECT_EQ("beta", text(r)) << "same text in other letter case: nothing changes";
    EXPECT_EQ(0, t->iflags & IF_CHANGED);
    r = call(text_builtin("chg"), {S("gamma\tdelta"), V(&l)});
    EXPECT_EQ("gamma   delta", text(r));
    EXPECT_EQ(IF_CHANGED | IF_REWRITE, t->iflags & (IF_CHANGED | IF_REWRITE));
    EXPECT_EQ(nullptr, call(text_builtin("chg"), {S("x"), S("no line")}));
    delete_text(t);
}

TEST_F(TextBuiltinTest, LengthAndWidthByIndentation) {
    Image* t = text_with({"Menu:File", "  Open", "    deeper line", "  Close", "Menu:Edit", "  Cut"});
    Value top = ref(t);
    Value open = ref(text_line(t, 1));
    // A level above 0 counts from the given line on while the indentation is at least that level.
    // From Open with level 2 that takes in indents 2, 4 and 2 and stops at Menu:Edit, giving 3.
    // Level 0 counts the whole text, even when asked from Open. The width 15 is 4 spaces plus the
    // 11 characters of "deeper line".
    struct Case {
        const char* method;
        testing::Arg line;
        int32_t a, b;
        int32_t result;
    } cases[] = {
        {"len", V(&top), 0, 0, 6},     // level and mode 0: the whole text
        {"len", V(&open), 0, 0, 6},
        {"len", V(&open), 2, 0, 3},    // Open, deeper line, Close
        {"len", V(&open), 4, 0, 0},    // Open itself is less indented
        {"len", V(&top), 0, 1, 6},
        {"wid", V(&open), 0, 0, 15},   // "    deeper line" among Open's block
        {"wid", V(&open), 1, 0, 6},    // only Open itself
        {"wid", V(&top), 0, 0, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, int_of(call(text_builtin(c.method), {c.line, I(c.a), I(c.b)})))
            << c.method << " " << c.a << " " << c.b;

    // Mode 2 counts rows and Text:Wid measures as window definitions do, when they say so.
    struct MeasuringUi : UiPort {
        MeasuringUi() { set_ui(this); }
        ~MeasuringUi() override { set_ui(nullptr); }
        int line_rows(const char*, int) override { return 2; }
        int line_width(const char* text, int) override { return static_cast<int>(std::strlen(text)) * 10; }
    } ui;
    // Three lines of 2 rows each make 6 in mode 2, while mode 1 still counts 3 lines. The widest
    // line has 15 characters, at 10 each 150.
    EXPECT_EQ(6, int_of(call(text_builtin("len"), {V(&open), I(2), I(2)})));
    EXPECT_EQ(3, int_of(call(text_builtin("len"), {V(&open), I(2), I(1)})));
    EXPECT_EQ(150, int_of(call(text_builtin("wid"), {V(&open), I(0), I(0)})));
    delete_text(t);
}

TEST_F(TextBuiltinTest, NullAndNonTextArguments) {
    for (const char* m : {"top", "bot", "next", "prev", "pos"}) {
        EXPECT_EQ(nullptr, call(text_builtin(m), {kMissing})) << m;
        EXPECT_EQ(nullptr, call(text_builtin(m), {S("plain")})) << m;
    }
    EXPECT_EQ(nullptr, call(text_builtin("at"), {kMissing, I(1)}));
    EXPECT_EQ(nullptr, call(text_builtin("len"), {I(7), I(0), I(0)}));
    EXPECT_EQ(nullptr, call(text_builtin("wid"), {kMissing, I(0), I(0)}));
    // Arguments of the wrong kind just give null; none of the calls above may leave an error
    // pending.
    EXPECT_EQ(0, take_error());
}

}  // namespace
}  // namespace kelp
