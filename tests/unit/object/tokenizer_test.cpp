// The tokenizer and the preparation of method lines.
#include <gtest/gtest.h>

#include "interp/prepared_line.h"
#include "object/tokenizer.h"
#include "support/interp.h"

namespace kelp::testing {
namespace {

// Both helpers make a temporary line, split or prepare it, and turn it into one string before
// releasing it, so each row of a case table starts from a fresh line.
class TokenizerTest : public InterpTest {
protected:
    // The tokens of a line: label:value, a number shown as #n, a quoted string in quotes,
    // separated by spaces.
    std::string tokens(const char* text, bool literal) {
        Image* line = make_temporary_line(text);
        tokenize_line(line, literal);
        // Rendering has to come before the release because it reads the line's own elements; the
        // returned string no longer depends on them.
        std::string out = render(line, nullptr);
        release_temporary_line(line);
        return out;
    }
    // The prepared tokens with their kinds: C constant, V variable, O operator, S separator,
    // ( ), B brace group, K built-in, M method, P poly.
    std::string prepared(const char* text) {
        Image* line = make_temporary_line(text);
        TokenExtra* x = prepare_line(line);
        std::string out = render(line, x);
        release_temporary_line(line);
        return out;
    }
    // Without x only the words are shown, which suits a line that was split but not prepared. With
    // x, entry k must belong to element k, since one index reads both.
    static std::string render(Image* line, TokenExtra* x) {
        std::string out;
        for (int k = 0; k < line->count; ++k) {
            const Element& e = line->elements[k];
            if (!out.empty()) out += ' ';
            if (!is_null(&e.label)) out += std::string(text_of(&e.label)) + ":";
            const char* t = text_of(&e.value);
            // Quoting is tested before the value type, so a quoted token is never shown as a
            // number, and one without text still prints as a pair of quotes.
            if (e.flags & TF_QUOTED) out += "\"" + std::string(t ? t : "") + "\"";
            else if (e.value.type() == T_INT || e.value.type() == T_FLOAT) out += "#" + std::string(t);
            else out += t ? t : "_";
            // The kind is the index into these letters, so their order must follow the numbering
            // of the kinds: 0 prints C, 2 prints O and 9 prints P.
            if (x) out += std::string("/") + "CVOS()BKMP"[x[k].kind];
        }
        return out;
    }
};

// Literal mode folds case and converts numbers, while the other mode leaves "Keep Case 12"
// untouched. A minus joins its digits after an operator, a label or an opening parenthesis, but
// "y-1" gives three tokens.
TEST_F(TokenizerTest, Words) {
    const struct {
        const char* text;
        bool literal;
        const char* tokens;
    } cases[] = {
        {"  If Str:Len(x) > 2", true, "if str:len ( x ) > #2"},
        {"Row:1 Col:-2", true, "row:#1 col:#-2"},
        {"x = -5 + y-1", true, "x = #-5 + y - #1"},
        {"a - 5", true, "a - #5"},
        {"f(-1,+2)", true, "f ( #-1 , #2 )"},
        {"1e+3 2e-3 1.5 .5", true, "#1 2e-3 #1.5 #0.5"},
        {"c:\\dos\\file.txt", true, "c:\\dos\\file.txt"},
        {"a.b x. y", true, "a.b x . y"},
        {"Mem:Ptr->Name = 'It''s'", true, "mem:ptr - > name = \"It\" \"s\""},
        {"x = \"Mixed Case\" + Y", true, "x = \"Mixed Case\" + y"},
        {"x = \"unterminated", true, "x = \"unterminated\""},
        {"Input:\"File&name:  \", Wid:24", false, "input:\"File&name:  \" , wid:24"},
        {"t:log({Str:Len(x)} {a{b}c})", true, "t:log ( {Str:Len(x)} {a{b}c} )"},
        {"x = 1 | Comment Keeps CASE", true, "x = #1 | Comment Keeps CASE"},
        {"Keep Case 12", false, "Keep Case 12"},
        {"a:b:c", true, "a:b:c"},
        {"x:", true, "x:_"},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens(c.text, c.literal), c.tokens) << c.text;
}

// Columns count from 0 in the text as written, leading blanks included: the two blanks put "ab" at
// 2, and the quote at 5 puts "cd" at 6.
TEST_F(TokenizerTest, Columns) {
    Image* line = make_temporary_line("  ab \"cd\" e");
    tokenize_line(line, true);
    ASSERT_EQ(line->count, 3);
    EXPECT_EQ(line->elements[0].column, 2);
    EXPECT_EQ(line->elements[1].column, 6);   // one past the opening quote
    EXPECT_EQ(line->elements[2].column, 10);
    release_temporary_line(line);
}

// The same characters prepare differently by context: "=" assigns in "x = 1" but becomes "=="
// after If, and a name after "->" or New is a constant, not a variable. "<>" becomes "!=", yet "<
// >" stays two operators. A trailing comment yields no tokens.
TEST_F(TokenizerTest, Preparation) {
    load("test:method\n  Return 1\n");
    const struct {
        const char* text;
        const char* prepared;
    } cases[] = {
        {"x = a and b or c", "x/V =/O a/V &&/O b/V ?\?/O c/V"},
        {"If x = 1", "if/K x/V ==/O #1/C"},
        {"x = True", "x/V =/O true/K"},
        {"If a <= b", "if/K a/V <=/O b/V"},
        {"x == y", "x/V ==/O y/V"},
        {"a <> b", "a/V !=/O b/V"},
        {"a < > b", "a/V </O >/O b/V"},
        {"++i", "++/O i/V"},
        {"a += 1", "a/V +=/O #1/C"},
        {"s->name = 1", "s/V ->/O name/C =/O #1/C"},
        {"For (i = 1 Thru 10)", "for/K (/( i/C =/O #1/C thru/K #10/C )/)"},
        {"New a, point:b", "new/K a/C ,/C point:b/C"},
        {"x = 1 | comment y = 2", "x/V =/O #1/C"},
        {"Test:Method(1)", "test:method/M (/( #1/C )/)"},
        {"Unknown:Thing", "unknown:thing/M"},
        {"Poly:Print(x)", "poly:print/P (/( x/V )/)"},
        {"Word:Len(x); y", "word:len/K (/( x/V )/) ;/S y/V"},
        {"Kelp:Exit", "kelp:exit/K"},
        {"Foo:Exit", "foo:exit/K"},
        {"a[1]", "a/V [/O #1/C ]/O"},
        {"x = {a + 1}", "x/V =/O {a + 1}/B"},
        {"if", "if/K"},
        {"Word:If", "word:if/M"},
    };
    for (const auto& c : cases) EXPECT_EQ(prepared(c.text), c.prepared) << c.text;
}

TEST_F(TokenizerTest, WordsOfAPreparedLineAreSplitAgain) {
    // The Word built-ins see the words of a line as written, even after it ran.
    Image* line = make_temporary_line("x = Str:Len(\"Ab\") | Note");
    ASSERT_NE(prepare_line(line), nullptr);
    ASSERT_TRUE(line_is_prepared(line));
    Value ref;
    copy_value(&ref, &line->head);
    Value* n = word_class_op("wordlen", &ref, 0, 0, nullptr);
    ASSERT_NE(n, nullptr);
    // The eight words are x, =, Str:Len, (, "Ab", ), | and Note, so the comment counts here.
    EXPECT_EQ(int_of(n), 8);
    EXPECT_FALSE(line_is_prepared(line));
    Value* w = word_class_op("wordat", &ref, 8, 0, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(text_of(w), "Note");
    // It is prepared again at its next execution.
    EXPECT_NE(ensure_prepared(line), nullptr);
    // Preparing drops the bar and Note again, leaving six of the eight elements.
    EXPECT_EQ(line->count, 6);
    release_temporary_line(line);
}

TEST_F(TokenizerTest, ALineWhoseTextWasReplacedIsPreparedAgain) {
    Image* line = make_temporary_line("1 + 2");
    Value r{};
    execute_line(line, &r);
    EXPECT_EQ(show(r), "int:3");
    // The same length, other characters, the words not dropped.
    set_line_text(line, "4 * 5", 5);
    execute_line(line, &r);
    // Tokens kept from the old text would give 3 again.
    EXPECT_EQ(show(r), "int:20");
    release_temporary_line(line);
}

TEST_F(TokenizerTest, ALineThatReadsItsOwnWordsWhileRunning) {
    // Word:Len splits the running line again (into more elements than it ran with: the comment);
    // its evaluation goes on with the same tokens.
    load(
        "test:go\n"
        "  New n\n"
        "  n = Word:Len(Word:At(Kelp:StackTop, 1)) + 1 | more words than the line runs\n"
        "  t:log(n)\n");
    call("test", "go");
    // The line splits into 20 words, made up of 13 before the bar, the bar itself and 6 in the
    // comment; adding 1 logs 21.
    EXPECT_EQ(log_joined(), "21");
}

// The 300 words exceed the limit of 256 elements: the split reports failure and error 334, but the
// line keeps a full 256 elements and still has to be released.
TEST_F(TokenizerTest, TooManyTokens) {
    std::string text;
    for (int k = 0; k < 300; ++k) text += "a ";
    Image* line = make_temporary_line(text.c_str());
    EXPECT_FALSE(tokenize_line(line, true));
    EXPECT_EQ(line->count, 256);
    EXPECT_TRUE(saw_error(334));
    release_temporary_line(line);
}

}  // namespace
}  // namespace kelp::testing
