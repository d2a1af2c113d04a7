#include "object/value_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/value_copy.h"
#include "support/runtime.h"

namespace kelp {
namespace {

using testing::RuntimeTest;

Value bytes_of(std::initializer_list<int> b) {
    Value v{};
    int i = 0;
    for (int x : b) v.b[i++] = static_cast<uint8_t>(x);
    return v;
}

class ValueTest : public RuntimeTest {};

TEST_F(ValueTest, NumbersMadeFromIntegersAndDoubles) {
    Value t;
    // Integer 258: datum little-endian, length 4, type 12.
    itok(&t, 258);
    Value expect = bytes_of({0x02, 0x01, 0, 0, 0, 0, 0, 0, 0x04, 0x0C});
    EXPECT_EQ(0, std::memcmp(t.b, expect.b, 10));

    EXPECT_TRUE(is_null(itok(&t, 0)));
    EXPECT_EQ(nullptr, itok(nullptr, 0));
    EXPECT_TRUE(is_null(ftok(&t, 0.0)));

    ftok(&t, 3.0);
    EXPECT_EQ(T_INT, t.type());
    EXPECT_EQ(4, t.len());
    EXPECT_EQ(3, t.as_int());

    ftok(&t, 2.5);
    EXPECT_EQ(T_FLOAT, t.type());
    EXPECT_EQ(8, t.len());
    EXPECT_STREQ("2.5", text_of(&t));
    ftok(&t, 0.1);
    EXPECT_STREQ("0.1", text_of(&t));
    ftok(&t, 1e10);   // beyond 32 bits: stays a float
    EXPECT_EQ(T_FLOAT, t.type());

    // Integers read as texts: every digit and both signs, to the ends of 32 bits.
    const struct {
        int32_t n;
        const char* text;
    } numbers[] = {
        {7, "7"}, {-7, "-7"}, {10, "10"}, {1000003, "1000003"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"},
    };
    for (const auto& c : numbers) {
        itok(&t, c.n);
        EXPECT_STREQ(c.text, text_of(&t)) << c.n;
    }
}

TEST_F(ValueTest, FloatWithZeroLowHalfIsNotNull) {
    Value f{};
    // 2.0 as a double has all-zero low four bytes.
    f.set_float(2.0);
    f.set_len(8);
    f.set_tf(T_FLOAT);
    EXPECT_EQ(0u, f.datum());
    EXPECT_FALSE(is_null(&f));
    Value copy;
    copy_value(&copy, &f);
    EXPECT_EQ(0, std::memcmp(copy.b, f.b, 10));
}

TEST_F(ValueTest, FastCopyMatchesCopyValue) {
    struct Case {
        Value source;
        Value expected;
    };
    const Case cases[] = {
        // Integer 5 with the memory-head and pinned bits: they are not copied.
        {bytes_of({5, 0, 0, 0, 0, 0, 0, 0, 4, 0xCC}), bytes_of({5, 0, 0, 0, 0, 0, 0, 0, 4, 0x0C})},
        // A null integer with an element index and a file: null, all zero.
        {bytes_of({0, 0, 0, 0, 3, 0, 2, 0, 4, 0x0C}), bytes_of({})},
        // The double 2.0 (zero low half) is not null; its head bit goes.
        {bytes_of({0, 0, 0, 0, 0, 0, 0, 0x40, 8, 0x48}), bytes_of({0, 0, 0, 0, 0, 0, 0, 0x40, 8, 0x08})},
        // A memory-linked structure head: keeps the link bit and the swap bit.
        {bytes_of({7, 1, 0, 0, 0, 0, 0, 0, 32, 0x72}), bytes_of({7, 1, 0, 0, 0, 0, 0, 0, 32, 0x32})},
        // A long string of a class file, element 9.
        {bytes_of({0x10, 0x20, 0x30, 0x40, 9, 0, 3, 0, 40, 0x05}), bytes_of({0x10, 0x20, 0x30, 0x40, 9, 0, 3, 0, 40, 0x05})},
        // An empty string made null by its zero datum.
        {bytes_of({0, 0, 0, 0, 0, 0, 0, 0, 1, 0x05}), bytes_of({})},
    };
    for (const Case& c : cases) {
        Value fast;
        std::memset(fast.b, 0xAA, 10);
        fast_copy(&fast, &c.source);
        EXPECT_EQ(0, std::memcmp(fast.b, c.expected.b, 10));
        Value general;
        std::memset(general.b, 0xAA, 10);
        copy_value(&general, &c.source);
        EXPECT_EQ(0, std::memcmp(general.b, c.expected.b, 10));
    }
    // No source clears; a Value copied onto itself stays as it is (head bits included).
    Value v = bytes_of({5, 0, 0, 0, 0, 0, 0, 0, 4, 0xCC});
    fast_copy(&v, &v);
    EXPECT_EQ(0xCC, v.b[9]);
    fast_copy(&v, nullptr);
    EXPECT_TRUE(is_null(&v));
    EXPECT_EQ(0, v.b[9]);
}

struct LiteralCase {
    const char* text;
    uint8_t type;
    const char* result_text;
};

TEST_F(ValueTest, StoklongInLiteralMode) {
    const LiteralCase cases[] = {
        {"12", T_INT, "12"},
        {"-7", T_INT, "-7"},
        {"1.5", T_FLOAT, "1.5"},
        {"1e+3", T_INT, "1"},      // numeric, no decimal point, short: converted as an integer
        {"1e3", T_LSTRING, "1e3"}, // an e not followed by "+" is not a number
        {"-", T_LSTRING, "-"},
        {".", T_LSTRING, "."},
        {"1,000", T_LSTRING, "1,000"},
        {"+", T_LSTRING, "+"},
        {"1234567890", T_INT, "1234567890"},   // ten characters: a float whose value is whole
        {"Abc", T_LSTRING, "abc"},
    };
    set_run_flag(RF_LITERAL);
    for (const LiteralCase& c : cases) {
        char buf[32];
        std::strcpy(buf, c.text);
        Value t;
        Value* v = stoklong(buf, &t);
        ASSERT_NE(nullptr, v) << c.text;
        EXPECT_EQ(c.type, v->type()) << c.text;
        EXPECT_STREQ(c.result_text, text_of(v)) << c.text;
    }
    char abc[] = "Abc";
    Value t;
    stoklong(abc, &t);
    EXPECT_STREQ("abc", abc) << "literal mode folds the caller's text";
}

TEST_F(ValueTest, StokKeepsDigitsAndCaseAsStrings) {
    EXPECT_EQ(T_STRING, stok("Abc")->type());
    EXPECT_EQ(T_LSTRING, stok("abc")->type());
    EXPECT_EQ(T_LSTRING, stok("123")->type());
    EXPECT_EQ(nullptr, stok(""));
    EXPECT_EQ(nullptr, stok(nullptr));
}

TEST_F(ValueTest, StringLengthBoundaries) {
    Value* seven = stok("abcdefg");
    EXPECT_EQ(8, seven->len());
    EXPECT_FALSE(seven->memlink());
    Value* eight = stok("abcdefgh");
    EXPECT_EQ(9, eight->len());
    EXPECT_TRUE(eight->memlink());
    EXPECT_STREQ("abcdefgh", text_of(eight));
    std::string s254(254, 'x');
    Value* v254 = stok(s254.c_str());
    ASSERT_NE(nullptr, v254);
    EXPECT_EQ(255, v254->len());
    EXPECT_EQ(s254, text_of(v254));
}

TEST_F(ValueTest, Spadtok) {
    Value* a = spadtok(5, '*', "ab");
    EXPECT_STREQ("ab***", text_of(a));
    EXPECT_EQ(T_STRING, a->type());
    Value* b = spadtok(2, '*', "abcdef");
    EXPECT_STREQ("ab", text_of(b));
    EXPECT_EQ(T_STRING, b->type());
    EXPECT_EQ(nullptr, spadtok(0, '*', "abc"));
    Value* c = spadtok(12, '.', "name");
    EXPECT_STREQ("name........", text_of(c));
    EXPECT_EQ(13, c->len());
}

TEST_F(ValueTest, EqualShortStringsShareOneBlock) {
    Value target;
    stoklong_plain("hello", &target);
    Value* block = stok("hello");
    EXPECT_TRUE(equal(&target, block));
    EXPECT_EQ(block, stok("hello"));
    EXPECT_EQ(block, memory_value(&target));
    EXPECT_EQ(itok(nullptr, 77), itok(nullptr, 77));
}

TEST_F(ValueTest, EqualityIgnoresVariantAndFlagBits) {
    Value upper = bytes_of({'a', 'b', 0, 0, 0, 0, 0, 0, 3, T_STRING});
    Value lower = bytes_of({'a', 'b', 0, 0, 0, 0, 0, 0, 3, T_LSTRING});
    EXPECT_TRUE(equal(&upper, &lower));
    Value pinned = lower;
    pinned.b[9] |= F_PINNED | F_HEAD | F_TEMP;
    EXPECT_TRUE(equal(&pinned, &lower));
    Value linked = lower;
    linked.b[9] |= F_MEMLINK;
    EXPECT_FALSE(equal(&linked, &lower)) << "the memory-link bit counts";
    Value other_len = lower;
    other_len.b[8] = 4;
    EXPECT_FALSE(equal(&other_len, &lower));
    Value zero{};
    EXPECT_TRUE(equal(nullptr, &zero));
    EXPECT_TRUE(equal(&zero, nullptr));
    EXPECT_FALSE(equal(nullptr, &lower));
}

TEST_F(ValueTest, HashesOverTheBytes) {
    // Value hash: 9*w0 + w1 + 2*w2 + w3 + (w4 & 0x1BFF).
    Value v = bytes_of({0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0xFC});
    uint32_t w4 = 0xFC05 & 0x1BFF;
    EXPECT_EQ(static_cast<uint16_t>(9 * 1 + 2 + 2 * 3 + 4 + w4), value_hash(&v));
    EXPECT_EQ(0, value_hash(nullptr));
    // Text hash: h = (h*2) ^ word; an odd last byte joins the previous word's high byte.
    const char abc[] = "abc";   // words 0x6261, then 'c' with high byte 0x62
    uint16_t h = 0x6261;
    h = static_cast<uint16_t>((h << 1) ^ 0x6263);
    EXPECT_EQ(h, text_hash(abc, 3));
    EXPECT_EQ(0x0061, text_hash("a", 1));
    EXPECT_EQ(0, text_hash("", 0));
}

TEST_F(ValueTest, ReferenceTextForm) {
    Value one;
    itok(&one, 1);
    char text[kRefTextLen + 1];
    reference_text(&one, text);
    EXPECT_STREQ("(0000000100000000040c)", text);
    EXPECT_EQ(22u, std::strlen(text));

    Value ref = bytes_of({0x78, 0x56, 0x34, 0x12, 0x05, 0x00, 0x02, 0x00, 0x20, 0x62});
    reference_text(&ref, text);
    // datum, file number, element index, length, byte 9 & 0x3F
    EXPECT_STREQ("(12345678000200052022)", text);
    Value back;
    ASSERT_TRUE(parse_reference_text(text, &back));
    EXPECT_EQ(0x12345678u, back.datum());
    EXPECT_EQ(2, back.file());
    EXPECT_EQ(5, back.elem());
    EXPECT_EQ(0x20, back.len());
    EXPECT_EQ(0x22, back.tf());
    EXPECT_FALSE(parse_reference_text("(12zz)", &back));
}

TEST_F(ValueTest, TextAndNumbersOut) {
    Value t;
    EXPECT_EQ(42, int_of(stok("42abc")));
    EXPECT_EQ(0, int_of(stok("abc")));
    EXPECT_EQ(-5, int_of(itok(&t, -5)));
    EXPECT_DOUBLE_EQ(2.25, float_of(stok("2.25")));
    EXPECT_EQ(nullptr, text_of(nullptr));
    Value date{};
    date.set_datum(726834);
    date.set_len(4);
    date.set_tf(T_DATE);
    EXPECT_EQ(726834, int_of(&date));
    EXPECT_TRUE(is_number_like(&date));
}

TEST_F(ValueTest, ConfiguredDecimalCharacters) {
    number_chars().decimal = ',';
    number_chars().thousands = '.';
    Value t;
    ftok(&t, 2.5);
    EXPECT_STREQ("2,5", text_of(&t));
    EXPECT_DOUBLE_EQ(2.5, float_of(stok("2,5")));
    set_run_flag(RF_LITERAL);
    char buf[] = "3,25";
    stoklong(buf, &t);
    EXPECT_EQ(T_FLOAT, t.type());
    EXPECT_DOUBLE_EQ(3.25, t.as_float());
    number_chars() = NumberChars{};
}

TEST_F(ValueTest, NameComparisonAndBoundedCopy) {
    EXPECT_TRUE(name_equal("Str:Len", "str:len"));
    EXPECT_FALSE(name_equal("abc", "abcd"));
    EXPECT_TRUE(name_equal(nullptr, nullptr));
    EXPECT_FALSE(name_equal("a", nullptr));
    char buf[4];
    bounded_copy(buf, "abcdef", sizeof buf);
    EXPECT_STREQ("abc", buf);
    bounded_copy(buf, nullptr, sizeof buf);
    EXPECT_STREQ("", buf);
}

}  // namespace
}  // namespace kelp
