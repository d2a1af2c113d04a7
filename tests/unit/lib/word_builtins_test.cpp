#include "lib/word_builtins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "object/elements.h"
#include "object/line_splitter.h"
#include "object/structure.h"
#include "object/text.h"
#include "support/objects.h"
#include "support/runtime.h"

namespace kelp {
namespace {

using testing::joined;
using testing::new_structure;
using testing::ref_of;

class WordBuiltinTest : public testing::RuntimeTest {
protected:
    Image* line(const char* text) { return create_object(0, T_TEXT, text, nullptr, "test"); }
    std::string text_result(Value* v) {
        const char* t = v ? text_of(v) : nullptr;
        return t ? t : "<null>";
    }
};

// Operations that change the words of the line "a b c d e".
TEST_F(WordBuiltinTest, ChangesToALine) {
    struct Case {
        const char* op;
        int32_t position;
        int32_t count;
        const char* value;
        const char* words;    // values after the operation
        const char* labels;   // labels after it, or none when not checked
    } cases[] = {
        {"wordatdel", 2, 2, nullptr, "a d e", nullptr},
        {"wordatins", 2, 2, nullptr, "a _ _ b c d e", nullptr},
        {"wordatins", 2, 0, nullptr, "a _ _ _ _ b c d e", nullptr},   // count 0: as many as follow
        {"wordatins", 5, 0, nullptr, "a b c d _ e", nullptr},
        {"wordatdel", 2, 0, nullptr, "a", nullptr},                   // count 0: to the end
        {"wordatdel", 4, 9, nullptr, "a b c", nullptr},               // count limited to the end
        {"wordatdel", 6, 1, nullptr, "a b c d e", nullptr},           // past the end: nothing
        {"wordatdel", 0, 1, nullptr, "a b c d e", nullptr},           // position 0 names nothing
        {"wordatins", 0, 2, nullptr, "a b c d e", nullptr},
        {"wordatins", -3, 2, nullptr, "a b c d e", nullptr},
        {"wordatput", 8, 0, "x", "a b c d e _ _ x", nullptr},         // grows; the gap stays null
        {"wordatput", 1, 0, "Zed", "Zed b c d e", nullptr},
        {"wordatput", 0, 0, "x", "a b c d e", nullptr},
        {"classatput", 2, 0, "ABC", "a b c d e", "_ abc _ _ _"},     // labels are lower case
        {"classatput", 6, 0, "Tail", "a b c d e _", "_ _ _ _ _ tail"},
    };
    for (const Case& c : cases) {
        Image* l = line("a b c d e");
        ensure_line_words(l);
        Value lv = ref_of(l);
        Value val;
        stoklong_plain(c.value, &val);
        EXPECT_EQ(nullptr, word_class_op(c.op, &lv, c.position, c.count, &val)) << c.op << " " << c.position;
        EXPECT_EQ(c.words, joined(l)) << c.op << " " << c.position << " " << c.count;
        if (c.labels) {
            EXPECT_EQ(c.labels, joined(l, true)) << c.op << " " << c.position;
        }
        release_temporary_line(l);
    }
}

// Reading the words of a plain string (not an object) and of a line.
TEST_F(WordBuiltinTest, ReadingWords) {
    struct Case {
        const char* op;
        const char* subject;
        int32_t position;
        const char* value;
        const char* result;
    } cases[] = {
        {"wordat", "a b c", 2, nullptr, "b"},
        {"wordat", "a b c", 0, nullptr, "<null>"},
        {"wordat", "a b c", 4, nullptr, "<null>"},
        {"wordat", "a b c", -1, nullptr, "<null>"},
        {"wordlen", "a b c", 0, nullptr, "3"},
        {"wordlen", "  spaced   out  ", 0, nullptr, "2"},
        {"wordin", "a bee c", 0, "BEE", "2"},          // compared ignoring case
        {"wordin", "a b c", 0, "z", "<null>"},
        {"wordin", "a bb c", 0, "b", "<null>"},        // whole words only
        {"classat", "row:5 col:7", 2, nullptr, "col"},
        {"classat", "row:5 col:7", 3, nullptr, "<null>"},
        {"wordat", "row:5 col:7", 2, nullptr, "7"},
        {"classin", "row:5 col:7", 0, "COL", "2"},
        {"wordin", "class:win title", 0, "win", "1"},  // the first word's value is position 1
        {"wordat", "a quite_long_word c", 2, nullptr, "quite_long_word"},
    };
    for (const Case& c : cases) {
        Value subject;
        stoklong_plain(c.subject, &subject);
        Value val;
        stoklong_plain(c.value, &val);
        EXPECT_EQ(c.result, text_result(word_class_op(c.op, &subject, c.position, 0, &val)))
            << c.op << " '" << c.subject << "' " << c.position;
    }
    // The same on a line object gives the same answers and leaves the line's words in place.
    Image* l = line("a b c");
    Value lv = ref_of(l);
    EXPECT_EQ("b", text_result(word_class_op("wordat", &lv, 2, 0, nullptr)));
    EXPECT_EQ("3", text_result(word_class_op("wordlen", &lv, 0, 0, nullptr)));
    EXPECT_EQ(3, l->count);
    // A line the evaluator has prepared is split again for the Word built-ins.
    l->iflags |= IF_PREPARED;
    stoklong_plain("prepared", &l->elements[1].value);
    EXPECT_EQ("b", text_result(word_class_op("wordat", &lv, 2, 0, nullptr)));
    EXPECT_FALSE(l->iflags & IF_PREPARED);
    release_temporary_line(l);
    // A null subject gives null, and so does an unknown operation.
    EXPECT_EQ(nullptr, word_class_op("wordlen", nullptr, 0, 0, nullptr));
    Value abc;
    stoklong_plain("a b c", &abc);
    EXPECT_EQ(nullptr, word_class_op("wordfoo", &abc, 1, 0, nullptr));
}

TEST_F(WordBuiltinTest, StructureCountsWithoutItsHeader) {
    Image* s = new_structure("point");
    Value sv = ref_of(s);
    Value one;
    itok(&one, 1);
    set_element_value(&sv, "x", &one);
    set_element_value(&sv, "y", &one);
    EXPECT_EQ("2", text_result(word_class_op("wordlen", &sv, 0, 0, nullptr)));
    Value cls;
    stoklong_plain("Point", &cls);
    EXPECT_EQ("1", text_result(word_class_op("classin", &sv, 0, 0, &cls)));
    EXPECT_EQ("y", text_result(word_class_op("classat", &sv, 3, 0, nullptr)));
    // Word:AtPut marks the structure changed.
    s->iflags = 0;
    Value v;
    stoklong_plain("new", &v);
    word_class_op("wordatput", &sv, 2, 0, &v);
    EXPECT_TRUE(s->iflags & IF_CHANGED);
    EXPECT_EQ("new", text_result(word_class_op("wordat", &sv, 2, 0, nullptr)));
    // Word:AtDel and Word:AtIns leave arrays alone.
    Image* a = create_object(4, T_ARRAY, nullptr, nullptr, "test");
    a->count = 3;
    Value av = ref_of(a);
    word_class_op("wordatdel", &av, 2, 1, nullptr);
    word_class_op("wordatins", &av, 2, 1, nullptr);
    EXPECT_EQ(3, a->count);
    free_object(a);
    free_object(s);
}

// Word:In of a structure whose members hold numbers and strings: the position counts the
// header as 1, and a value is found by its text, ignoring case.
TEST_F(WordBuiltinTest, InFindsAMemberByTheTextOfItsValue) {
    Image* s = new_structure("point");
    Value sv = ref_of(s);
    struct Member {
        const char* name;
        const char* value;   // made as a program's literal makes it: digits give a number
    } members[] = {{"a", "10"}, {"b", "20"}, {"c", "30"}, {"d", "40"}, {"e", "Apple"},
                   {"f", "2.5"}, {"g", "a rather long string"}, {"h", "123"}};
    set_run_flag(RF_LITERAL);
    for (const Member& m : members) {
        std::string literal = m.value;
        Value v;
        stoklong(literal.data(), &v);
        set_element_value(&sv, m.name, &v);
    }
    clear_run_flag(RF_LITERAL);
    ASSERT_EQ(T_INT, element_value(&sv, "c")->type());
    struct Case {
        const char* sought;
        bool as_number;
        const char* position;
    } cases[] = {
        {"30", true, "4"},    {"30", false, "4"},   {"10", true, "2"},    {"40", false, "5"},
        {"apple", false, "6"}, {"APPLE", false, "6"}, {"2.5", false, "7"},   {"A RATHER long STRING", false, "8"},
        {"123", true, "9"},   {"3", true, "<null>"}, {"300", false, "<null>"}, {"pear", false, "<null>"},
        {"point", false, "<null>"},   // the header holds no value
    };
    for (const Case& c : cases) {
        Value sought;
        if (c.as_number) itok(&sought, std::atoi(c.sought));
        else stoklong_plain(c.sought, &sought);
        EXPECT_EQ(c.position, text_result(word_class_op("wordin", &sv, 0, 0, &sought))) << c.sought;
    }
    free_object(s);
}

TEST_F(WordBuiltinTest, AtPutGrowsUpTo256Elements) {
    Image* l = line("a");
    Value lv = ref_of(l);
    Value x;
    stoklong_plain("x", &x);
    word_class_op("wordatput", &lv, 256, 0, &x);
    EXPECT_EQ(0, take_error());
    EXPECT_EQ(256, l->count);
    EXPECT_EQ(256, l->capacity);
    word_class_op("wordatput", &lv, 257, 0, &x);
    EXPECT_EQ(334, take_error());
    EXPECT_EQ(256, l->count);
    // Inserting into a full line fails the same way and changes nothing.
    word_class_op("wordatins", &lv, 2, 1, nullptr);
    EXPECT_EQ(334, take_error());
    EXPECT_EQ(256, l->count);
    release_temporary_line(l);
}

TEST_F(WordBuiltinTest, TableHoldsTheNineBuiltins) {
    int n = 0;
    for (const BuiltinEntry* e = kWordBuiltins; e->method; ++e) {
        ++n;
        EXPECT_TRUE(std::string(e->cls) == "word" || std::string(e->cls) == "class");
        ASSERT_NE(nullptr, e->fn);
    }
    EXPECT_EQ(9, n);
    // Dispatch through the table: Word:At (string, 2).
    Value subject, pos;
    stoklong_plain("one two", &subject);
    itok(&pos, 2);
    Value* args[kMaxBuiltinArgs] = {&subject, &pos};
    EXPECT_EQ("two", text_result(kWordBuiltins[0].fn(args)));
}

}  // namespace
}  // namespace kelp
