/*
 * Exercises the string built-ins: cutting and inserting by position, searching, padding, letter
 * case and output. Rows that need only a text go through check_texts, which calls the function and
 * compares the result's text or expects null. Other tests look further, at the result's type, its
 * length byte, its block tag or whether it is the very argument passed in. The output test reads
 * what a test window collected.
 */
#include "lib/string_lib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/datetime.h"
#include "object/words.h"
#include "base/memory.h"
#include "support/builtin_call.h"
#include "support/runtime.h"
#include "support/test_ui.h"

namespace kelp {
namespace {

using testing::Arg;
using testing::call;
using testing::I;
using testing::kMissing;
using testing::RuntimeTest;
using testing::S;
using testing::text;

class StringLibTest : public RuntimeTest {};

struct TextCase {
    const char* what;
    BuiltinFn fn;
    std::vector<Arg> args;
    const char* expected;   // null: the null Value
};

// A braced list has its length fixed where it is written, so each size needs its own call. The
// default branch reads four elements, which means a row must hold one to four arguments.
Value* call_with(BuiltinFn fn, const std::vector<Arg>& args) {
    switch (args.size()) {
    case 1: return call(fn, {args[0]});
    case 2: return call(fn, {args[0], args[1]});
    case 3: return call(fn, {args[0], args[1], args[2]});
    default: return call(fn, {args[0], args[1], args[2], args[3]});
    }
}

void check_texts(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        Value* r = call_with(c.fn, c.args);
        if (!c.expected) {
            EXPECT_TRUE(is_null(r)) << c.what << " gave " << text(r);
        } else {
            EXPECT_EQ(c.expected, text(r)) << c.what;
        }
    }
}

TEST_F(StringLibTest, PositionBuiltins) {
    // Positions start at 1. A negative count sets the end from the back: At 2 with -2 on "abcdef"
    // stops at position 5 and gives "bcde", and -6 leaves nothing. AtCut keeps what stands before
    // its position, so 3 gives "ab". AtSet with count 0 at position 2 of "abc" finds two
    // characters from there on, b and c, and so puts in two copies of "xy".
    check_texts({
        {"At 2,3", str_at, {S("abcdef"), I(2), I(3)}, "bcd"},
        {"At count 0 is the rest", str_at, {S("abcdef"), I(2), kMissing}, "bcdef"},
        {"At count -2 counts from the end", str_at, {S("abcdef"), I(2), I(-2)}, "bcde"},
        {"At count beyond the end", str_at, {S("abcdef"), I(5), I(10)}, "ef"},
        {"At start beyond the end", str_at, {S("abcdef"), I(9), I(1)}, nullptr},
        {"At count -6 leaves nothing", str_at, {S("abcdef"), I(2), I(-6)}, nullptr},
        {"At of a number's text", str_at, {I(12345), I(2), I(2)}, "23"},
        {"At of null", str_at, {kMissing, I(1), I(1)}, nullptr},
        {"AtCut 3", str_at_cut, {S("abcdef"), I(3)}, "ab"},
        {"AtCut 1 keeps nothing", str_at_cut, {S("abcdef"), I(1)}, nullptr},
        {"AtCut beyond the end", str_at_cut, {S("abcdef"), I(99)}, "abcdef"},
        {"AtDel 2,2", str_at_del, {S("abcdef"), I(2), I(2)}, "adef"},
        {"AtDel count 0 is the rest", str_at_del, {S("abcdef"), I(2), kMissing}, "a"},
        {"AtDel count held to the text", str_at_del, {S("abcdef"), I(5), I(99)}, "abcd"},
        {"AtDel count still negative removes nothing", str_at_del, {S("abcdef"), I(3), I(-10)}, "abcdef"},
        {"AtPut 3", str_at_put, {S("abcdef"), I(3), S("XY")}, "abXYcdef"},
        {"AtPut beyond the end appends", str_at_put, {S("abc"), I(10), S("XY")}, "abcXY"},
        {"AtPut a number", str_at_put, {S("ab"), I(2), I(42)}, "a42b"},
        {"AtSet 3 copies", str_at_set, {S("abc"), I(2), S("-"), I(3)}, "a---bc"},
        {"AtSet count 0: one copy per character after the start", str_at_set, {S("abc"), I(2), S("xy"), kMissing},
         "axyxybc"},
        {"AtSet of an empty string", str_at_set, {S("abc"), I(2), kMissing, I(3)}, "abc"},
    });
}

TEST_F(StringLibTest, PositionBelowOneGivesTheFirstArgumentItself) {
    const std::vector<BuiltinFn> fns = {str_at, str_at_cut, str_at_del, str_at_put, str_at_set};
    for (BuiltinFn fn : fns) {
        // The built-in is called directly with a slot array, so that the address of the first
        // argument is known. Being static, the array starts out all null, and the test fills only
        // the first two slots, anew on each pass because the Values they point to end with it.
        static Value* slots[kMaxBuiltinArgs];
        Value first{};
        stoklong_plain("abcdef", &first);
        Value pos{};
        itok(&pos, -1);
        slots[0] = &first;
        slots[1] = &pos;
        // The addresses are compared, not the texts: an equal copy would fail.
        EXPECT_EQ(&first, fn(slots));
        slots[1] = nullptr;   // position 0
        EXPECT_EQ(&first, fn(slots));
    }
}

TEST_F(StringLibTest, SearchAndSkip) {
    // Aft skips leading characters found in the set and stops at the first other one, so the last
    // "-" of "-+-x-" stays. AtChar goes the other way, to the first character that is in the set,
    // and keeps it: "=value". An empty set therefore skips nothing in Aft and finds nothing in
    // AtChar.
    check_texts({
        {"Aft spaces", str_aft, {S("   hi"), S(" ")}, "hi"},
        {"Aft to the end", str_aft, {S("   "), S(" ")}, nullptr},
        {"Aft of no characters", str_aft, {S("abc"), kMissing}, "abc"},
        {"Aft of a set", str_aft, {S("-+-x-"), S("+-")}, "x-"},
        {"AtChar", str_at_char, {S("name=value"), S("=:")}, "=value"},
        {"AtChar not found", str_at_char, {S("abc"), S("xyz")}, nullptr},
        {"AtChar of no characters", str_at_char, {S("abc"), kMissing}, nullptr},
    });
}

TEST_F(StringLibTest, InMatchesTheFirstCharacterExactlyAndTheRestIgnoringCase) {
    struct Case {
        const char* text;
        const char* what;
        // Positions start at 1, so 0 is free to mean no match. "WORLD" is found at 7 because its W
        // matches exactly and the rest may differ in case; "ab" is not found in "xxAb" because its
        // first letter is small.
        int32_t expected;   // 0: null
    } cases[] = {
        {"Hello World", "world", 0},
        {"Hello World", "World", 7},
        {"Hello World", "WORLD", 7},
        {"aXa", "ax", 1},
        {"xxAb", "ab", 0},
        {"abc", "abcd", 0},
        {"abcabc", "ca", 3},
        {"Hello", "", 0},
        {"", "x", 0},
    };
    for (const Case& c : cases) {
        Value* r = call(str_in, {S(c.text), S(c.what)});
        if (c.expected == 0) {
            EXPECT_TRUE(is_null(r)) << c.text << " / " << c.what;
        } else {
            ASSERT_NE(nullptr, r) << c.text << " / " << c.what;
            EXPECT_EQ(T_INT, r->type());
            EXPECT_EQ(c.expected, int_of(r)) << c.text << " / " << c.what;
        }
    }
}

TEST_F(StringLibTest, LengthAndIndentation) {
    EXPECT_EQ(6, int_of(call(str_len, {S("abcdef")})));
    // A number is measured by its text, so 12345 has length 5.
    EXPECT_EQ(5, int_of(call(str_len, {I(12345)})));
    EXPECT_TRUE(is_null(call(str_len, {kMissing})));
    // The result is the position of the first character that is not a space: three spaces give 4.
    // A null text gives 1, the same as a text with no indentation.
    EXPECT_EQ(4, int_of(call(str_ind, {S("   x")})));
    EXPECT_EQ(1, int_of(call(str_ind, {S("x  ")})));
    EXPECT_EQ(1, int_of(call(str_ind, {kMissing})));
}

TEST_F(StringLibTest, Padding) {
    struct Case {
        const char* what;
        BuiltinFn fn;
        const char* text;
        int32_t width;
        const char* expected;   // null: the null Value
        // The rows expect the width plus 1, so width 5 gives 6. For NPad this is the only trace of
        // the width, since its text stays "ab".
        uint8_t length_byte;
    } cases[] = {
        {"Pad fills with spaces", str_pad, "ab", 5, "ab   ", 6},
        {"Pad cuts", str_pad, "abcdef", 2, "ab", 3},
        {"Pad long", str_pad, "x", 12, "x           ", 13},
        {"Pad 0", str_pad, "ab", 0, nullptr, 0},
        {"Pad negative", str_pad, "ab", -3, nullptr, 0},
        {"NPad keeps its width in the length byte", str_npad, "ab", 5, "ab", 6},
        {"NPad cuts", str_npad, "abcdef", 3, "abc", 4},
        {"NPad long", str_npad, "abc", 20, "abc", 21},
        {"RPad right-aligns", str_rpad, "ab", 5, "   ab", 6},
        {"RPad keeps the first characters", str_rpad, "abcdef", 3, "abc", 4},
        {"RPad long", str_rpad, "x", 10, "         x", 11},
        {"RPad 0", str_rpad, "ab", 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        Value* r = call(c.fn, {S(c.text), I(c.width)});
        if (!c.expected) {
            EXPECT_TRUE(is_null(r)) << c.what;
            continue;
        }
        ASSERT_NE(nullptr, r) << c.what;
        EXPECT_EQ(c.expected, text(r)) << c.what;
        EXPECT_EQ(c.length_byte, r->len()) << c.what;
        // Padded strings are of the string type even when they hold no capital.
        EXPECT_EQ(T_STRING, r->type()) << c.what;
    }
}

TEST_F(StringLibTest, RightPaddedBlocksCarryTheirTag) {
    Value* r = call(str_rpad, {S("tagged"), I(12)});
    ASSERT_NE(nullptr, r);
    // The tag is read from the block that resolve finds, so the width of 12 must be enough for the
    // result to be held in a block rather than in the Value.
    EXPECT_STREQ("srpadtok", block_tag(resolve(r)));
}

TEST_F(StringLibTest, HugeCountsAndWidthsAreCut) {
    // A billion copies or a width of two billion must neither allocate that much nor fail.
    call(str_at_set, {S("a"), I(1), S("xy"), I(1000000000)});
    call(str_pad, {S("a"), I(2000000000)});
    call(str_rpad, {S("a"), I(2000000000)});
    call(str_npad, {S("a"), I(2000000000)});
    // The results are ignored on purpose, as the size they are cut to is not fixed here. What
    // counts is that the calls return and leave no error.
    EXPECT_EQ(0, take_error());
}

TEST_F(StringLibTest, CaseConversion) {
    // Caps raises the first letter of each word and lowers the rest. A hyphen, a full stop, a
    // comma or a bracket ends a word, but an apostrophe does not: "o'neil" becomes "O'neil". A
    // digit counts as part of the word, so "3rd" keeps its small r, and for the same reason the l
    // after the byte 0x82 stays small.
    check_texts({
        {"Lcs", to_lcs, {S("Hello World")}, "hello world"},
        {"Ucs", to_ucs, {S("hello, world 42")}, "HELLO, WORLD 42"},
        {"Ucs leaves bytes above 127", to_ucs, {S("\x82t\xe9")}, "\x82T\xe9"},
        {"Caps", to_caps, {S("o'neil mc-donald 3rd")}, "O'neil Mc-Donald 3rd"},
        {"Caps lowers first", to_caps, {S("HELLO wORLD")}, "Hello World"},
        {"Caps after punctuation", to_caps, {S("a.b,c(d)")}, "A.B,C(D)"},
        {"Caps: bytes above 127 belong to words", to_caps, {S("\x82lan vital")}, "\x82lan Vital"},
        {"Caps of null", to_caps, {kMissing}, nullptr},
    });
}

TEST_F(StringLibTest, CaseConversionKeepsValuesThatAreNotStrings) {
    Value* r = call(to_lcs, {I(12)});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(T_INT, r->type());
    EXPECT_EQ(12, r->as_int());

    Value f{};
    ftok(&f, 2.5);
    r = call(to_ucs, {testing::V(&f)});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(T_FLOAT, r->type());

    // Unlike the date further down, a time passes through with its type unchanged.
    r = call(to_caps, {testing::Time(3600)});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(T_TIME, r->type());

    // A lower-case string comes back as it is, the same shared Value.
    Value* lower = stok("abc");
    EXPECT_EQ(lower, call(to_lcs, {testing::V(lower)}));

    // A date is a string type by its code: it becomes the text of its default format.
    reset_date_time_settings();
    // The settings are reset first, because the expected text depends on the default date format.
    r = call(to_ucs, {testing::Date(kDayOf1Jan1990)});
    ASSERT_NE(nullptr, r);
    EXPECT_TRUE(r->is_string_type());
    EXPECT_EQ("01/01/1990", text(r));
}

// A result without capitals has the type T_LSTRING, while "ABC" and "Abc" hold capitals and are
// T_STRING. The type follows the new text, not the argument's.
TEST_F(StringLibTest, CaseResultsAreTypedByTheirText) {
    EXPECT_EQ(T_LSTRING, call(to_lcs, {S("ABC")})->type());
    EXPECT_EQ(T_STRING, call(to_ucs, {S("abc")})->type());
    EXPECT_EQ(T_STRING, call(to_caps, {S("abc")})->type());
}

TEST_F(StringLibTest, PutWritesThroughTheWindowOutput) {
    // With no window to write to, the text goes nowhere and the call still succeeds.
    EXPECT_EQ(true_value(), call(str_put, {S("lost")}));
    testing::TestUi ui;
    EXPECT_EQ(true_value(), call(str_put, {S("ab")}));
    EXPECT_EQ(true_value(), call(str_put_line, {I(12)}));
    EXPECT_EQ(true_value(), call(str_put_line, {kMissing}));
    // "lost" is absent because it was written before the window existed. Put adds no line end;
    // PutLine adds one even for null, so the last call contributes just the second newline.
    EXPECT_EQ("ab12\n\n", ui.written);
}

}  // namespace
}  // namespace kelp
