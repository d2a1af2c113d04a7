#include "object/text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_state.h"
#include "object/elements.h"
#include "object/global_variables.h"
#include "object/line_splitter.h"
#include "base/memory.h"
#include "support/runtime.h"
#include "support/texts.h"

namespace kelp {
namespace {

using testing::lines_of;
using testing::text_with;

class TextTest : public testing::RuntimeTest {
protected:
    void TearDown() override {
        RuntimeTest::TearDown();
    }
};

TEST_F(TextTest, LineTextRules) {
    std::string long_line(40000, 'x');
    // In the last case 32,766 characters stand before the tab, 6 past a multiple of 8, so it would
    // add two spaces. The cap of 32,767 leaves room for one, and that one is then dropped as a
    // trailing blank.
    struct Case {
        std::string given;
        std::string line;
    } cases[] = {
        {"ab\tc", "ab      c"},              // a tab at column 3 fills up to column 8
        {"\tx", "        x"},
        {"abcdefgh\tx", "abcdefgh        x"},  // at a multiple of 8 a tab is a whole stop
        {"abc   ", "abc"},
        {"a \t ", "a"},
        {"one\rtwo", "one"},
        {"one\ntwo", "one"},
        {"\nabc", ""},
        {"", ""},
        {long_line, std::string(32767, 'x')},
        {std::string(32766, 'y') + "\tz", std::string(32766, 'y')},   // the cap cuts the tab's spaces
    };
    // Only the first 20 characters go into the failure message, since some inputs are tens of
    // thousands long.
    for (const Case& c : cases) EXPECT_EQ(c.line, line_text(c.given.c_str())) << c.given.substr(0, 20);
    // A null text counts as an empty line.
    EXPECT_EQ("", line_text(nullptr));
}

TEST_F(TextTest, TextFromLinesKeepsNoEmptyLines) {
    struct Case {
        const char* given;
        const char* lines;
    } cases[] = {
        {"a\n\nb", "a|b"},
        {"\r\n\r\na\r\nb\r\n", "a|b"},
        {"one\rtwo\nthree", "one|two|three"},
        {"x\ty\n  z  ", "x       y|  z"},
        {"", ""},
        {"\n\n", ""},
    };
    for (const Case& c : cases) {
        Image* t = text_from_lines(c.given);
        ASSERT_NE(nullptr, t) << c.given;
        EXPECT_EQ(c.lines, lines_of(t)) << c.given;
        delete_text(t);
    }
}

TEST_F(TextTest, LinesOfATextInMemory) {
    Image* t = text_with({"one", "  two", "three"});
    ASSERT_NE(nullptr, t);
    // This is an index, so three lines give 2.
    EXPECT_EQ(2u, text_last_index(t));
    EXPECT_TRUE(text_in_memory(t));
    Image* two = text_line(t, 1);
    ASSERT_NE(nullptr, two);
    EXPECT_STREQ("  two", text_line_of(two));
    EXPECT_EQ(2, two->indentation);
    EXPECT_EQ(1u, line_number(two));
    EXPECT_EQ(t, text_first_line(two));
    // Each line's head names its own image, with the line number as its element index.
    EXPECT_EQ(two, handle_block(two->head.datum()));
    EXPECT_EQ(T_TEXT, two->head.type());
    EXPECT_TRUE(two->head.memlink());
    EXPECT_EQ(0, two->iflags & IF_FIRST);
    EXPECT_TRUE(t->iflags & IF_FIRST);

    EXPECT_EQ(two, text_next_line(t));
    EXPECT_EQ(t, text_previous_line(two));
    EXPECT_EQ(nullptr, text_previous_line(t));
    Image* three = text_last_line(t);
    EXPECT_STREQ("three", text_line_of(three));
    EXPECT_EQ(nullptr, text_next_line(three));
    // text_line does not go past the end; text_line_extending is the call that adds lines.
    EXPECT_EQ(nullptr, text_line(t, 3));
    delete_text(t);
}

TEST_F(TextTest, LinesPastTheEnd) {
    struct Case {
        // Signed and wider than a line number, so that -1 can be asked for. It finds nothing but
        // reports no error, unlike a line too far past the end.
        int64_t n;              // line asked for (0-based) of a 3-line text
        uint32_t last_after;    // last line index afterwards
        bool found;
        int error;
    } cases[] = {
        {2, 2, true, 0},
        {3, 3, true, 0},        // one past the end: a new empty line
        {102, 102, true, 0},    // 100 past: the last of 100 new lines
        {103, 2, false, 408},   // 101 past
        {-1, 2, false, 0},
    };
    for (const Case& c : cases) {
        // Each case needs a text of its own, because a successful request leaves the added lines
        // behind: asking for 102 turns 3 lines into 103.
        Image* t = text_with({"a", "b", "c"});
        Image* l = text_line_extending(t, c.n);
        EXPECT_EQ(c.found, l != nullptr) << c.n;
        if (l) {
            EXPECT_EQ(static_cast<uint32_t>(c.n), line_number(l));
            if (c.n > 2) {
                EXPECT_STREQ("", text_line_of(l));
            }
        }
        // In the refused case the last index is still 2, so no lines are added before the limit is
        // noticed.
        EXPECT_EQ(c.last_after, text_last_index(t)) << c.n;
        EXPECT_EQ(c.error, take_error()) << c.n;
        delete_text(t);
    }
}

TEST_F(TextTest, ChangingALine) {
    struct Case {
        const char* before;
        const char* given;
        const char* after;
        bool changes;
    } cases[] = {
        {"Hello World", "hello world", "Hello World", false},   // same text in other case
        {"Hello", "Hello there", "Hello there", true},         // longer: a new buffer
        {"a long line of text", "short", "short", true},        // shorter: in place
        {"a[1]", "a{1}", "a{1}", true},                         // not letters: a real change
        {"x", "a\tb  ", "a       b", true},                     // the line text rules apply
        {"x", "", "", true},
    };
    for (const Case& c : cases) {
        Image* t = text_with({"top", c.before});
        Image* l = text_line(t, 1);
        // The words are made beforehand, so that the count shows whether the change has thrown
        // them away.
        ensure_line_words(l);
        uint16_t words = l->count;
        t->iflags = IF_FIRST;
        l->iflags = 0;
        change_line(l, c.given);
        EXPECT_STREQ(c.after, text_line_of(l)) << c.given;
        EXPECT_EQ(c.changes, (l->iflags & IF_CHANGED) != 0) << c.given;
        EXPECT_EQ(c.changes, (t->iflags & (IF_CHANGED | IF_REWRITE)) == (IF_CHANGED | IF_REWRITE)) << c.given;
        EXPECT_EQ(c.changes ? 0 : words, l->count) << "the words go with the old text: " << c.given;
        delete_text(t);
    }
}

TEST_F(TextTest, TrailingEmptyLinesAreDropped) {
    // Dropping runs from the end up to the first line with text, so the empty line between "a" and
    // "b" stays.
    struct Case {
        std::initializer_list<const char*> lines;
        const char* after;
    } cases[] = {
        {{"a", "", ""}, "a"},
        {{"a", "", "b", ""}, "a||b"},
        {{"", "", ""}, ""},       // line 0 always stays
        {{"a", "b"}, "a|b"},
    };
    for (const Case& c : cases) {
        Image* t = text_with(c.lines);
        drop_trailing_empty_lines(t);
        EXPECT_EQ(c.after, lines_of(t));
        // The new last line must not go on pointing at an image that was freed.
        EXPECT_EQ(nullptr, text_last_line(t)->next_line);
        delete_text(t);
    }

    // A line still named elsewhere stays; so do all while lines are inserted or deleted.
    Image* t = text_with({"a", "", ""});
    Value last{};
    copy_value(&last, &text_last_line(t)->head);
    set_element_value(global_structure(), "kept", &last);
    drop_trailing_empty_lines(t);
    EXPECT_EQ("a||", lines_of(t));
    // Setting null takes the reference away, so that in the next check only the run flag can be
    // what keeps the lines.
    set_element_value(global_structure(), "kept", nullptr);
    set_run_flag(RF_LINE_EDIT);
    drop_trailing_empty_lines(t);
    EXPECT_EQ("a||", lines_of(t));
    // The flag is global; left set, it would affect every later deletion of lines.
    clear_run_flag(RF_LINE_EDIT);
    delete_text(t);
}

TEST_F(TextTest, InsertingAndDeletingLinesInMemory) {
    // For {3, -9} only "d" and "e" can go; index 3 no longer exists then, so the line given back
    // is the last one, "c".
    struct Case {
        uint32_t at;
        int32_t n;
        const char* after;
        const char* line_now;   // the line given back
    } cases[] = {
        {1, 2, "a|||b|c|d|e", ""},
        {0, 1, "|a|b|c|d|e", ""},
        {4, 1, "a|b|c|d||e", ""},
        {1, -2, "a|d|e", "d"},
        {3, -9, "a|b|c", "c"},     // no more than there are
        {0, -5, "", ""},           // every line: line 0 stays, empty
        {2, 0, "a|b|c|d|e", "c"},
    };
    for (const Case& c : cases) {
        Image* t = text_with({"a", "b", "c", "d", "e"});
        Image* l = insert_delete_lines(text_line(t, c.at), c.n);
        ASSERT_NE(nullptr, l) << c.at << " " << c.n;
        EXPECT_EQ(c.after, lines_of(t)) << c.at << " " << c.n;
        EXPECT_STREQ(c.line_now, text_line_of(l)) << c.at << " " << c.n;
        delete_text(t);
    }

    // Many lines go in steps; a Value names a position, whatever line is there now.
    Image* t = text_with({"a", "b", "c"});
    // The copy names the text and line index 2, not the image that holds "c" at this moment.
    Value third;
    copy_value(&third, &text_line(t, 2)->head);
    // 120 empty lines before index 1 move "c" from 2 to 122, so index 2 is now one of the empty
    // lines.
    insert_delete_lines(text_line(t, 1), 120);
    EXPECT_EQ(122u, text_last_index(t));
    EXPECT_STREQ("", text_line_of(text_object_of(&third)));
    EXPECT_STREQ("c", text_line_of(text_line(t, 122)));
    insert_delete_lines(text_line(t, 1), -120);
    EXPECT_EQ("a|b|c", lines_of(t));
    // The deletion brings "c" back to index 2, and the untouched Value finds it there again.
    EXPECT_STREQ("c", text_line_of(text_object_of(&third)));
    EXPECT_FALSE(run_flag(RF_LINE_EDIT));
    delete_text(t);
}

TEST_F(TextTest, MovingATextReplacesTheDestination) {
    global_structure();   // made on first use, by the reference sweep of the deletion below
    // Taken before any text exists, to be compared once all of them are deleted.
    uint32_t blocks = memory_stats().far_count;
    struct Case {
        std::initializer_list<const char*> source;
        std::initializer_list<const char*> destination;
        const char* after;
    } cases[] = {
        {{"One", "two"}, {"one", "x", "y", "z"}, "One|two"},   // case differences are copied too
        {{"a", "b", "c"}, {"a"}, "a|b|c"},
    };
    for (const Case& c : cases) {
        Image* s = text_with(c.source);
        Image* d = text_with(c.destination);
        Value sv;
        // Copied while the source still exists, since move_text frees it and s must not be used
        // afterwards.
        copy_value(&sv, &s->head);
        EXPECT_TRUE(move_text(s, d));
        EXPECT_EQ(c.after, lines_of(d));
        EXPECT_EQ(nullptr, resolve(&sv)) << "the source is deleted";
        delete_text(d);
    }
    // Equal counts mean that neither the source nor the lines replaced in the destination have
    // left a block behind.
    EXPECT_EQ(blocks, memory_stats().far_count);
}

TEST_F(TextTest, LongTextsAndTemporaryLines) {
    // 300 characters and a line end inside: unlike text_from_lines, make_text_object must not
    // split the value there.
    std::string line(300, 'q');
    line += "\r\nrest";
    Value* v = make_text_object(line.c_str(), "stoklong", false);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(T_TEXT, v->type());
    Image* t = image_of(v);
    EXPECT_EQ(line, text_line_of(t)) << "a long value is one line, line ends and all";
    EXPECT_EQ(0u, text_last_index(t));
    delete_text(t);

    std::string huge(40000, 'h');
    t = image_of(make_text_object(huge.c_str(), "stoklong", false));
    // The cap is the same as for a typed line, and the rest of the 40,000 characters is cut off.
    EXPECT_EQ(32767u, std::strlen(text_line_of(t)));
    delete_text(t);

    // The line text rules apply here: the tab fills up to column 8 and everything from the line
    // feed on is left out.
    Image* temp = make_temporary_line("a\tb\nc");
    EXPECT_STREQ("a       b", text_line_of(temp));
    EXPECT_STREQ("textadd", block_tag(temp));
    release_temporary_line(temp);
}

TEST_F(TextTest, ATextHoldsAtMost65536Lines) {
    std::string many;
    // One line more than a text can hold.
    for (int i = 0; i < 65537; ++i) many += "x\n";
    Image* t = text_from_lines(many.c_str());
    // The lines that fit are kept, the last at index 65,535, the highest a 16-bit line number can
    // express. The caller gets a text and an error at once.
    EXPECT_EQ(65535u, text_last_index(t));
    EXPECT_EQ(334, take_error());
    EXPECT_EQ(nullptr, add_line("more", t));
    EXPECT_EQ(334, take_error());
    delete_text(t);
}

}  // namespace
}  // namespace kelp
