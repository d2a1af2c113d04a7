// What is kept with a prepared line (its tokens, its next line, what it begins with) follows the
// lines when they change, and the error routine sees a line as it was when it started.
#include <gtest/gtest.h>

#include <string>

#include "interp/prepared_line.h"
#include "object/line_splitter.h"
#include "support/interp.h"

namespace kelp::testing {
namespace {

// Line n (0 = the header) of a method held in memory.
Image* method_line(const char* cls, const char* method, int n) {
    MethodTarget t = find_method(cls, method);
    Image* l = line_image(&t.text);
    for (int k = 0; k < n && l; ++k) l = next_text_line(l);
    return l;
}

// t:rewrite(text): the executing line's text becomes `text`, then an error is raised.
Value* test_rewrite(Value* const* a) {
    FrameRun* fr = current_run();
    Image* l = fr ? fr->line() : nullptr;
    const char* t = a[0] ? text_of(a[0]) : "";
    if (l && t) set_line_text(l, t, std::strlen(t));
    raise_error(741, "rewritten", "?");
    return nullptr;
}
const BuiltinEntry kRewrite[] = {{"t", "rewrite", test_rewrite, 1}, {nullptr, nullptr, nullptr, 0}};

class PreparedLineTest : public InterpTest {
protected:
    std::string run_go() {
        test_log().clear();
        call("p", "go");
        return log_joined();
    }
};

TEST_F(PreparedLineTest, ALineWhoseTextChangesWhereItIsIsPreparedAgain) {
    load("p:go\n  t:log(1 + 2)\n  x = 4\n");
    EXPECT_EQ(run_go(), "3");
    // The same length, written over the old text: no other sign of the change than the bytes.
    Image* l = method_line("p", "go", 1);
    ASSERT_NE(l, nullptr);
    set_line_text(l, "  t:log(1 + 5)", 14);
    EXPECT_EQ(run_go(), "6");
    set_line_text(l, "  t:log(7 * 7, 1)", 17);
    EXPECT_EQ(run_go(), "49|1");
}

TEST_F(PreparedLineTest, ALineWhoseElementsWereTakenForItsWordsIsPreparedAgain) {
    load("p:go\n  t:log(1 + 2)\n");
    EXPECT_EQ(run_go(), "3");
    Image* l = method_line("p", "go", 1);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(ensure_prepared(l), nullptr);
    uint16_t tokens = l->count;
    Element* elements = l->elements;
    // The words are split into the same element block; even with as many words as there were
    // tokens the line is not taken for prepared.
    ensure_line_words(l);
    ASSERT_EQ(l->elements, elements);
    l->count = tokens;
    EXPECT_EQ(prepared_extras(l), nullptr);
    ASSERT_NE(ensure_prepared(l), nullptr);
    EXPECT_EQ(run_go(), "3");
}

TEST_F(PreparedLineTest, TheNextLineFollowsLinesThatBecomeBlankOrAreAdded) {
    load("p:go\n  t:log(1)\n  t:log(2)\n  t:log(3)\n");
    EXPECT_EQ(run_go(), "1\n2\n3");
    Image* second = method_line("p", "go", 2);
    ASSERT_NE(second, nullptr);
    set_line_text(second, "  | t:log(2)", 12);
    EXPECT_EQ(run_go(), "1\n3");
    set_line_text(second, "  t:log(20)", 11);
    EXPECT_EQ(run_go(), "1\n20\n3");
    Image* added = add_line("  t:log(4)", method_line("p", "go", 0));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(run_go(), "1\n20\n3\n4");
    // A deeper line after If becomes its block.
    set_line_text(method_line("p", "go", 3), "  If 0", 6);
    set_line_text(added, "    t:log(4)", 12);
    EXPECT_EQ(run_go(), "1\n20");
}

TEST_F(PreparedLineTest, ALineRewrittenToBeginWithElseIsTakenForOne) {
    // (A call takes the indented lines after it as its last argument.)
    load("p:go\n  If 0\n    t:log(1)\n  t:log(2)\n    t:log(3)\n");
    EXPECT_EQ(run_go(), "2|none|none|none|    t:log(3)");
    set_line_text(method_line("p", "go", 3), "  Else", 6);
    EXPECT_EQ(run_go(), "3");
    set_line_text(method_line("p", "go", 3), "  t:log(4)", 10);
    EXPECT_EQ(run_go(), "4|none|none|none|    t:log(3)");
}

TEST_F(PreparedLineTest, ASkippedBlockEndsWhereItsLinesNowEnd) {
    load("p:go\n  If 0\n    t:log(1)\n    t:log(2)\n  t:log(3)\n");
    EXPECT_EQ(run_go(), "3");
    set_line_text(method_line("p", "go", 3), "  t:log(2)", 10);
    EXPECT_EQ(run_go(), "2\n3");
    set_line_text(method_line("p", "go", 3), "    t:log(2)", 12);
    EXPECT_EQ(run_go(), "3");
}

TEST_F(PreparedLineTest, TheErrorRoutineSeesTheLineAsItWasWhenItStarted) {
    enter_builtin_table(kRewrite);
    // The executing line is rewritten by the call it makes before it raises an error: shorter,
    // in its own buffer, or longer, in a new buffer (the old one is released).
    const char* rewrites[] = {"x", "a text much longer than the line that it replaces, by far"};
    for (const char* rewrite : rewrites) {
        load(std::string("p:go\n  t:rewrite(\"") + rewrite + "\")\n");
        error_boxes().clear();
        run_go();
        ASSERT_FALSE(error_boxes().empty()) << rewrite;
        std::string shown = std::string("Executing:   t:rewrite(\"") + rewrite + "\")\n";
        EXPECT_NE(error_boxes()[0].find(shown), std::string::npos) << error_boxes()[0];
    }
}

TEST_F(PreparedLineTest, AVariableIsFoundWhereverTheFrameOfTheCallHasIt) {
    // Called with one argument inside a longer expression, q is no parameter at all, so the
    // local lies one place lower than in a call with both arguments.
    load(
        "p:go\n"
        "  New x\n"
        "  P:Both(1, 2)\n"
        "  x = P:Both(1) + 0\n"
        "  P:Both(3, 4)\n"
        "p:both(p, q)\n"
        "  New own\n"
        "  own = \"local\"\n"
        "  t:log(p, own)\n");
    EXPECT_EQ(run_go(), "1|local\n1|local\n3|local");
}

}  // namespace
}  // namespace kelp::testing
