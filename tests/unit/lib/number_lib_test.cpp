/*
 * Exercises the numeric built-ins through the call helper and compares the type and text of what
 * they give, then checks the random draw both as a built-in and directly. Most tests are tables of
 * function, arguments and expected outcome run by one loop. The fixture installs an error observer
 * that copies the latest report into a global, so a failing call can be checked for a null result,
 * its error code and its message together.
 */
#include "lib/number_lib.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "base/errors.h"
#include "lib/random.h"
#include "support/builtin_call.h"
#include "support/runtime.h"

namespace kelp {
namespace {

using testing::Arg;
using testing::call;
using testing::F;
using testing::I;
using testing::kMissing;
using testing::RuntimeTest;
using testing::S;
using testing::text;

// The observer is a plain function with no context argument, so the text goes into a global.
// Assigning to a std::string copies it, and the message pointer need not stay valid after the
// report.
std::string g_last_report;
void observe(int, const char* message) { g_last_report = message; }

class NumberLibTest : public RuntimeTest {
protected:
    // The report is emptied before the observer is installed, so no test starts with text from the
    // one before. TearDown removes the observer before the base class shuts down.
    void SetUp() override {
        RuntimeTest::SetUp();
        g_last_report.clear();
        set_error_observer(observe);
    }
    void TearDown() override {
        set_error_observer(nullptr);
        RuntimeTest::TearDown();
    }
};

// A call and what it must give; every result is checked before the next call, since results
// share the one result Value.
struct ResultCase {
    const char* what;
    BuiltinFn fn;
    // Both arguments are passed in every call. kMissing fills the second place for functions of
    // one argument, and also stands for a null argument, as in the "Exp 0" row.
    Arg a, b;
    uint8_t type;           // T_NULL for the null Value
    const char* text;
};

void check(const ResultCase& c) {
    Value* r = call(c.fn, {c.a, c.b});
    // A null result is settled before type() is reached, since the pointer itself may be null.
    if (c.type == T_NULL) {
        EXPECT_TRUE(is_null(r)) << c.what << " gave " << text(r);
        return;
    }
    // ASSERT leaves only this function, so the loop in the calling test goes on with its remaining
    // rows.
    ASSERT_NE(nullptr, r) << c.what;
    EXPECT_EQ(c.type, r->type()) << c.what;
    EXPECT_EQ(c.text, text(r)) << c.what;
}

TEST_F(NumberLibTest, ResultsAreIntegersWhenWholeAndNullWhenZero) {
    // A whole result becomes an integer: the root of 16 is 4 as T_INT, while the root of 2 stays a
    // float shown with six decimals. Int cuts toward zero, so -2.7 gives -2 and not -3, and 1e10
    // is held to 2147483647.
    const ResultCase cases[] = {
        {"Abs -3", num_abs, I(-3), kMissing, T_INT, "3"},
        {"Abs -2.5", num_abs, F(-2.5), kMissing, T_FLOAT, "2.5"},
        {"Abs of a numeric string", num_abs, S("-4"), kMissing, T_INT, "4"},
        {"Abs of null", num_abs, kMissing, kMissing, T_NULL, ""},
        {"Sqrt 16", num_sqrt, I(16), kMissing, T_INT, "4"},
        {"Sqrt 2", num_sqrt, I(2), kMissing, T_FLOAT, "1.414214"},
        {"Sqrt of null", num_sqrt, kMissing, kMissing, T_NULL, ""},
        {"Exp 0", num_exp, kMissing, kMissing, T_INT, "1"},
        {"Log 1 is zero", num_log, I(1), kMissing, T_NULL, ""},
        {"Pow 2^10", num_pow, I(2), I(10), T_INT, "1024"},
        {"Pow 2^0.5", num_pow, I(2), F(0.5), T_FLOAT, "1.414214"},
        {"Pow 2^-1", num_pow, I(2), I(-1), T_FLOAT, "0.5"},
        {"Int 2.7", num_int, F(2.7), kMissing, T_INT, "2"},
        {"Int -2.7", num_int, F(-2.7), kMissing, T_INT, "-2"},
        {"Int of 12abc", num_int, S("12abc"), kMissing, T_INT, "12"},
        {"Int beyond 32 bits is held to the largest", num_int, F(1e10), kMissing, T_INT, "2147483647"},
        {"Int below 32 bits", num_int, F(-1e10), kMissing, T_INT, "-2147483648"},
    };
    for (const ResultCase& c : cases) check(c);
    // Holding a value to the 32-bit range is not an error, so the table must leave none pending.
    EXPECT_EQ(0, take_error());
}

TEST_F(NumberLibTest, TextsAreReadAsDecimalNumbersOnly) {
    // Words that a general floating conversion would take for hexadecimal, infinity or "not a
    // number" read as 0 like any other word.
    for (const char* word : {"nancy", "inf", "infinity", "0x10", "-0x1p4", "abc"})
        EXPECT_TRUE(is_null(call(num_abs, {S(word)}))) << word;
    // A missing leading digit and a decimal exponent are still part of a number: 1.5e3 reads as
    // 1500.
    EXPECT_EQ("0.5", text(call(num_abs, {S(".5")})));
    EXPECT_EQ("1500", text(call(num_abs, {S("1.5e3")})));
}

TEST_F(NumberLibTest, DomainAndRangeErrorsAreReportedWithTheFunctionName) {
    // kMissing acts as 0 here: the log of null is the log of zero, and null to the power -1 is
    // zero to a negative power.
    const struct Case {
        const char* what;
        BuiltinFn fn;
        Arg a, b;
        const char* message;
    } cases[] = {
        {"sqrt of a negative", num_sqrt, I(-1), kMissing, "sqrt: DOMAIN error"},
        {"log of zero", num_log, kMissing, kMissing, "log: SING error"},
        {"log of a negative", num_log, I(-5), kMissing, "log: DOMAIN error"},
        {"exp overflow", num_exp, I(1000), kMissing, "exp: OVERFLOW error"},
        {"pow overflow", num_pow, I(10), I(400), "pow: OVERFLOW error"},
        {"pow of a negative to a fraction", num_pow, I(-8), F(0.5), "pow: DOMAIN error"},
        {"pow of zero to a negative", num_pow, kMissing, I(-1), "pow: DOMAIN error"},
    };
    for (const Case& c : cases) {
        // Cleared for each row, or a function that reports nothing could pass on the message of
        // the row before.
        g_last_report.clear();
        Value* r = call(c.fn, {c.a, c.b});
        EXPECT_TRUE(is_null(r)) << c.what;
        EXPECT_EQ(kFloatingPointError, take_error()) << c.what;
        EXPECT_EQ(c.message, g_last_report) << c.what;
    }
}

TEST_F(NumberLibTest, MinAndMaxGiveAnArgumentItself) {
    // Equal floats: the second argument, here a string.
    Value* r = call(num_min, {I(3), S("3.0")});
    ASSERT_NE(nullptr, r);
    EXPECT_TRUE(r->is_string_type());
    EXPECT_EQ("3.0", text(r));
    // The same pair in the other order: the tie again goes to the second argument, now the
    // integer, and the type shows which one came back.
    r = call(num_max, {S("3.0"), I(3)});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(T_INT, r->type());

    // The string 10 is greater than the integer 9 and is given back as the string.
    r = call(num_max, {S("10"), I(9)});
    ASSERT_NE(nullptr, r);
    EXPECT_TRUE(r->is_string_type());
    EXPECT_EQ("10", text(r));

    EXPECT_EQ("-2", text(call(num_min, {I(-2), F(1.5)})));
    EXPECT_EQ("1.5", text(call(num_max, {I(-2), F(1.5)})));
    // Null compares as 0, which is below 4, so the smaller argument is the null itself.
    EXPECT_TRUE(is_null(call(num_min, {kMissing, I(4)})));
}

TEST_F(NumberLibTest, BetweenHoldsTheValueInItsBounds) {
    const struct Case {
        int32_t x;
        const char* expected;
    } cases[] = {{15, "10"}, {-5, "1"}, {5, "5"}, {1, "1"}, {10, "10"}};
    for (const Case& c : cases) EXPECT_EQ(c.expected, text(call(num_btw, {I(c.x), I(1), I(10)}))) << c.x;
}

TEST_F(NumberLibTest, RandomNumbersStayInTheirRange) {
    // The fixed seed makes the draws repeatable, so the later demand that all ten values turn up
    // does not depend on chance.
    random_seed(7);
    EXPECT_EQ(5, int_of(call(num_rand, {I(5), I(5)})));
    std::set<int32_t> seen;
    for (int i = 0; i < 300; ++i) {
        int32_t r = int_of(call(num_rand, {I(10), I(1)}));   // reversed bounds
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 10);
        seen.insert(r);
    }
    // With 300 even draws from ten values, the chance of missing a given one is 0.9 to the 300th,
    // far below one in a billion. A gap therefore points to a range error, such as a bound that is
    // left out.
    EXPECT_EQ(10u, seen.size());
    // One 15-bit draw: a wide range never reaches beyond low + 32,767.
    for (int i = 0; i < 300; ++i) {
        int32_t r = random_between(0, 100000);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        // The distance between these bounds does not fit a signed 32-bit integer, so this row also
        // covers the arithmetic on the span.
        int32_t w = random_between(INT32_MIN, INT32_MAX);
        ASSERT_GE(w, INT32_MIN);
        ASSERT_LE(w, INT32_MIN + 32767);
    }
}

}  // namespace
}  // namespace kelp
