// Win:Srch and Win:Repl on a field of three rows over a text of three lines: where the cursor
// ends and what the text holds, for the flags one at a time and together; the answers to
// "Replace?" come from the key queue.
#include <gtest/gtest.h>

#include <string>

#include "support/text_windows.h"
#include "ui/input_field.h"

namespace kelp::testing {
namespace {

// t:field(text, line, pos): a field of three rows over the text at the top of the current
// window (shown, not edited), the cursor on line `line`, position `pos` (both from 0).
Value* test_field(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    Value text{};
    copy_value(&text, args[0]);
    FieldRequest r;
    r.field = &text;
    r.row = 1;
    r.col = 1;
    r.rows = 3;
    r.width = 30;
    if (!open_field(*w, r, false)) return nullptr;
    set_field_cursor(*w, int_of(args[1]), int_of(args[2]));
    return result_true();
}

// t:where: "line,pos" of the cursor in the field, and the message line after a '#'.
Value* test_where(Value* const*) {
    TextWindow* w = current_window();
    if (!w || !w->input) return nullptr;
    std::string s = std::to_string(field_line(*w)) + "," + std::to_string(field_pos(*w));
    free_field(*w);
    return result_text(s.c_str());
}

const BuiltinEntry kSearchTestBuiltins[] = {
    {"t", "field", test_field, 3},
    {"t", "where", test_where, 0},
    {nullptr, nullptr, nullptr, 0},
};

class SearchReplaceTest : public TextWindowTest {
protected:
    void SetUp() override {
        TextWindowTest::SetUp();
        enter_builtin_table(kSearchTestBuiltins);
        // The "Cannot find" message waits four seconds: a script whose one key comes long after,
        // so that the backend does not end the waits as those of a run nobody answers.
        key_after(1u << 30, "f12_key");
    }
};

TEST_F(SearchReplaceTest, CursorAndTextForEachFlag) {
    struct Case {
        int line, pos;        // the cursor before
        const char* call;     // Win:Srch(...) or Win:Repl(...)
        const char* keys;     // queued before the call (the answers), "" for none
        const char* after;    // cursor, then the three lines
    } cases[] = {
        // Forwards from the cursor; a match at the cursor counts.
        {0, 0, "Win:Srch('aa', '')", "", "0,4|one aa Aa|aa aaa|two"},
        {0, 4, "Win:Srch('aa', '')", "", "0,4|one aa Aa|aa aaa|two"},
        {0, 5, "Win:Srch('aa', '')", "", "1,0|one aa Aa|aa aaa|two"},
        // Not found, or fewer found than counted: the cursor stays / at the last one found.
        {1, 2, "Win:Srch('zz', '')", "", "1,2|one aa Aa|aa aaa|two"},
        {0, 0, "Win:Srch('aa', '9')", "", "1,4|one aa Aa|aa aaa|two"},
        {0, 0, "Win:Srch('aa', '2')", "", "1,0|one aa Aa|aa aaa|two"},
        // Letter case: without u only the same case; with u any case, the first letter too.
        {0, 5, "Win:Srch('AA', '')", "", "0,5|one aa Aa|aa aaa|two"},
        {0, 5, "Win:Srch('AA', 'u')", "", "0,7|one aa Aa|aa aaa|two"},
        // Backwards: before the cursor's column, then the lines above from their ends.
        {1, 0, "Win:Srch('aa', 'b')", "", "0,4|one aa Aa|aa aaa|two"},
        {1, 5, "Win:Srch('aa', 'B')", "", "1,4|one aa Aa|aa aaa|two"},
        // Whole words: "aaa" holds none.
        {0, 5, "Win:Srch('aa', 'w')", "", "1,0|one aa Aa|aa aaa|two"},
        {1, 1, "Win:Srch('aa', 'w')", "", "1,1|one aa Aa|aa aaa|two"},
        // Replace: g from the top whatever the cursor, n without asking.
        {2, 0, "Win:Repl('aa', 'b', 'gn')", "", "1,3|one b Aa|b ba|two"},
        {2, 0, "Win:Repl('aa', 'b', 'gnu')", "", "1,3|one b b|b ba|two"},
        // Asking: y replaces, n passes; a count of 2 asks twice; Esc ends.
        {0, 0, "Win:Repl('aa', 'X', '2')", "y_key n_key", "1,0|one X Aa|aa aaa|two"},
        {0, 0, "Win:Repl('aa', 'X', 'g')", "n_key y_key y_key", "1,3|one aa Aa|X Xa|two"},
        // Backwards, "aa" by "aaa": goes on before each match and ends.
        {1, 6, "Win:Repl('aa', 'aaa', 'b9n')", "", "0,7|one aaa Aa|aaa aaaa|two"},
        // A replacement longer than the text found goes on after it.
        {0, 0, "Win:Repl('a', 'aa', '3n')", "", "0,12|one aaaa Aaa|aa aaa|two"},
        {0, 0, "Win:Repl('aa', 'X', '')", "esc_key", "0,4|one aa Aa|aa aaa|two"},
    };
    for (const Case& c : cases) {
        test_log().clear();
        std::string keys;
        for (const char* k = c.keys; *k;) {
            const char* end = k;
            while (*end && *end != ' ') ++end;
            keys += "Kbd:Put('" + std::string(k, end) + "')\n";
            k = *end ? end + 1 : end;
        }
        run_body(std::string("New t\nWin:Add('S', 2, 2, 10, 40)\n") +
                 "t = Text:Add('one aa Aa', Null)\nText:Add('aa aaa', t)\nText:Add('two', t)\n" +
                 "t:field(t, " + std::to_string(c.line) + ", " + std::to_string(c.pos) + ")\n" + keys + c.call +
                 "\nt:log(t:where, Text:At(t, 1), Text:At(t, 2), Text:At(t, 3))\nWin:Del()");
        EXPECT_EQ(log_joined(), c.after) << c.call << " from " << c.line << "," << c.pos;
    }
}

// Nothing happens without a field; both give true.
TEST_F(SearchReplaceTest, WithoutAFieldNothingHappens) {
    run_body("Win:Add('S', 2, 2, 10, 40)\nt:log(Win:Srch('a', ''), Win:Repl('a', 'b', 'gn'))\nWin:Del()");
    EXPECT_EQ(log_joined(), "1|1");
}

}  // namespace
}  // namespace kelp::testing
