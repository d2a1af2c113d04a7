/*
 * Checks how values become text, how text becomes numbers, and what the show, say, print and sound
 * built-ins pass to the outside. The conversion tests are tables: a helper sends each row through
 * call() and compares the text of the result with the expected text. The separators are shared
 * state, changed through NumberCharsScope for the rest of a test and then put back. Written output
 * is collected by a test user interface, and sound goes to a host system installed for one test
 * and removed at its end.
 */
#include "lib/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "object/words.h"
#include "support/builtin_call.h"
#include "support/runtime.h"
#include "support/objects.h"
#include "support/test_ui.h"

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

// Sets the configured decimal point and thousands separator for one test.
class NumberCharsScope {
public:
    // saved_ is filled in the initializer list, so it holds the pair as it was before the body
    // overwrites the shared settings.
    NumberCharsScope(char decimal, char thousands) : saved_(number_chars()) {
        number_chars().decimal = decimal;
        number_chars().thousands = thousands;
    }
    // Runs on every way out of the test, a failed ASSERT included, so the changed separators do
    // not reach the next test.
    ~NumberCharsScope() { number_chars() = saved_; }

private:
    NumberChars saved_;
};

class ConversionsTest : public RuntimeTest {};

struct PictureCase {
    Arg value;
    const char* picture;
    Arg base;
    Arg width;
    const char* expected;
};

void check_pictures(const std::vector<PictureCase>& cases) {
    for (const PictureCase& c : cases) {
        // A null picture goes in as a missing argument, an empty one as an empty text; the tables
        // contain both.
        Value* r = call(to_str, {c.value, c.picture ? S(c.picture) : kMissing, c.base, c.width});
        EXPECT_EQ(c.expected, text(r)) << "picture \"" << (c.picture ? c.picture : "") << "\"";
    }
}

// Digits that do not fit the picture are marked by an asterisk in the first place: 12345 in three
// places gives "*45", and 255 in base 16 needs two places, so "#" gives "*". A width cuts from the
// left without a mark: 123456 in width 3 gives "456".
TEST_F(ConversionsTest, NumberPictures) {
    check_pictures({
        {F(1234.5), "#,###.##", kMissing, kMissing, "1,234.50"},
        // Without a width the result fills the picture's length.
        {kMissing, "####", kMissing, kMissing, "   0"},
        {I(255), "##", I(16), kMissing, "ff"},
        {I(255), "#", I(16), kMissing, "*"},
        {I(-12), "-###", kMissing, kMissing, "  12"},
        {I(12), "-###", kMissing, kMissing, "  12"},
        {I(1234), "#,###", kMissing, kMissing, "1,234"},
        {I(12), "#,###", kMissing, kMissing, "   12"},
        {I(7), "000", kMissing, kMissing, "007"},
        {I(12345), "###", kMissing, kMissing, "*45"},
        {F(2.999), "#.##", kMissing, kMissing, "2.99"},   // decimals as written, not rounded
        {I(10), "####", I(2), kMissing, "1010"},
        {I(35), "#", I(36), kMissing, "z"},
        {I(35), "##", I(37), kMissing, "35"},               // a base beyond 36 is 10
        {I(12), "##", kMissing, I(5), "   12"},
        {I(123456), "######", kMissing, I(3), "456"},      // longer than the width: the last ones
        {F(0.5), "#.##", kMissing, kMissing, "0.50"},
    });
}

// A sign that is not needed still takes its place, so columns line up: 5 under "-0" gives " 5",
// and 1234.5 under the parentheses gets a blank at both ends.
TEST_F(ConversionsTest, SignsAndParentheses) {
    check_pictures({
        {I(5), "+0", kMissing, kMissing, "+5"},
        {I(-5), "+0", kMissing, kMissing, "-5"},
        {I(5), "-0", kMissing, kMissing, " 5"},
        {I(-5), "-0", kMissing, kMissing, "-5"},
        {F(-1234.5), "(#,##0.00)", kMissing, kMissing, "(1,234.50)"},
        {F(1234.5), "(#,##0.00)", kMissing, kMissing, " 1,234.50 "},
        {I(-5), "0-", kMissing, kMissing, "5-"},
    });
}

TEST_F(ConversionsTest, EmptyPictureAlignsThePlainText) {
    check_pictures({
        {I(12), "", kMissing, I(8), "      12"},
        {S("abc"), "", kMissing, kMissing, "abc"},
        {F(2.5), nullptr, kMissing, I(4), " 2.5"},
    });
}

// The picture is written with comma and point whatever the settings; only the output changes, from
// "1,234.50" to "1.234,50".
TEST_F(ConversionsTest, PicturesUseTheConfiguredSeparators) {
    NumberCharsScope chars(',', '.');
    check_pictures({
        {F(1234.5), "#,###.##", kMissing, kMissing, "1.234,50"},
        // The value's own text already carries them when there is no picture.
        {F(2.5), "", kMissing, kMissing, "2,5"},
    });
}

// Digits at the start of a text count and the rest is dropped, so "12abc" is 12; a text without a
// number counts as 0.
TEST_F(ConversionsTest, TextsThatAreNoNumbersFormatSafely) {
    check_pictures({
        {S("nancy"), "###", kMissing, kMissing, "  0"},
        {S("1e999"), "###", kMissing, kMissing, "***"},   // infinite: too large for any picture
        {S("12abc"), "###", kMissing, kMissing, " 12"},
    });
}

TEST_F(ConversionsTest, PictureBuffersAreBounded) {
    // Widths stop at 255 characters, pictures at 79.
    EXPECT_EQ(255u, number_picture_text("1", "", 10, 100000).size());
    std::string picture(100, '0');
    std::string out = number_picture_text("5", picture.c_str(), 10, 0);
    // The cut picture has 79 places, and the value still lands in the last one: 78 zeros, then the
    // 5.
    EXPECT_EQ(std::string(78, '0') + "5", out);
}

// The second argument is a base when it is a number and a separator when it is a text.
struct NumberCase {
    const char* text;
    Arg second;
    const char* expected;   // text of the result; null: the null Value
};

void check_numbers(const std::vector<NumberCase>& cases) {
    for (const NumberCase& c : cases) {
        Value* r = call(to_num, {S(c.text), c.second});
        if (!c.expected) {
            EXPECT_TRUE(is_null(r)) << c.text << " gave " << text(r);
        } else {
            // A failed ASSERT leaves only this helper: the later rows of the table are skipped,
            // but the calling test goes on.
            ASSERT_NE(nullptr, r) << c.text;
            // The text alone would not tell the number 255 from the string "255", so both string
            // types are ruled out.
            EXPECT_NE(T_STRING, r->type());
            EXPECT_NE(T_LSTRING, r->type());
            EXPECT_EQ(c.expected, text(r)) << c.text;
        }
    }
}

// Digits count in the given base on both sides of the point: "zz" in base 36 is 35 * 36 + 35 =
// 1295, and "0.8" in base 16 is 8 / 16 = 0.5.
TEST_F(ConversionsTest, ReadingNumbers) {
    check_numbers({
        {"ff", I(16), "255"},
        {"FF", I(16), "255"},
        {"-ff", I(16), "-255"},
        {"101", I(2), "5"},
        {"zz", I(36), "1295"},
        {"0.8", I(16), "0.5"},
        {"0.1", I(3), "0.333333"},   // a fraction in another base keeps six decimals
        {"g", I(16), nullptr},       // a letter beyond the base is skipped
        {"abc", I(10), nullptr},
        {"abc", kMissing, nullptr},
        {"12", I(0), "12"},          // a base outside 2..36 is 10
        {"1,234.5", kMissing, "1234.5"},
        {"  -42 units", kMissing, "-42"},
        {"12.5", kMissing, "12.5"},
        {"$ 1,000,000", kMissing, "1000000"},
        {"-", kMissing, nullptr},
        {"1,5", S("."), "15"},       // "." is not the thousands separator: no exchange
    });
}

TEST_F(ConversionsTest, ReadingNumbersWithADecimalComma) {
    // A comma as second argument, when the comma is the thousands separator, exchanges the roles.
    check_numbers({{"1.234,5", S(","), "1234.5"}});
    // Created after the first check, which needs the default separators. From here on results are
    // also written with a decimal comma, hence "1234,5".
    NumberCharsScope chars(',', '.');
    check_numbers({
        {"1.234,5", kMissing, "1234,5"},
        {"1,234.5", S("."), "1234,5"},
    });
}

TEST_F(ConversionsTest, ReadingKeepsAtMost79Characters) {
    std::string ones(100, '1');
    Value* r = call(to_num, {S(ones.c_str()), kMissing});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(T_FLOAT, r->type());
    // 79 ones: (10^79 - 1) / 9.
    EXPECT_NEAR(1.0, r->as_float() / (std::pow(10.0, 79) / 9.0), 1e-12);
}

TEST_F(ConversionsTest, CharactersAndCodes) {
    Value* r = call(to_char, {I(65)});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ("A", text(r));
    EXPECT_EQ(T_STRING, r->type());
    // 321 is 256 + 65, so its low byte is 65, the code of "A".
    EXPECT_EQ("A", text(call(to_char, {I(321)})));   // the low byte
    EXPECT_EQ("\x82", text(call(to_char, {I(130)})));
    EXPECT_TRUE(is_null(call(to_char, {kMissing})));

    EXPECT_EQ(65, int_of(call(to_ascii, {S("ABC")})));
    EXPECT_EQ(130, int_of(call(to_ascii, {S("\x82")})));   // codes above 127 stay positive
    // A number is turned into text first: 12 becomes "12", and 49 is the code of its "1".
    EXPECT_EQ(49, int_of(call(to_ascii, {I(12)})));
    EXPECT_TRUE(is_null(call(to_ascii, {kMissing})));
}

class OutputTest : public ConversionsTest {
protected:
    // Declared before g_written, because members are built in this order and the reference binds
    // to a part of ui.
    testing::TestUi ui;
    std::string& g_written = ui.written;
};

// The colon belongs to the label and goes away with it, leading blanks of a text are dropped, and
// one blank follows each value.
TEST_F(OutputTest, ShowWritesALabelledValue) {
    const Value person = testing::structure_with({{"name", "Ann"}});
    const struct Case {
        Arg label, value;
        const char* expected;
    } cases[] = {
        {S("x"), I(12), "x:12 "},
        {kMissing, S("   hi"), "hi "},
        {S("v"), kMissing, "v:(Null) "},
        {S("p"), testing::V(&person), "p:(Structure) "},
    };
    for (const Case& c : cases) {
        g_written.clear();
        EXPECT_EQ(true_value(), call(kelp_show, {c.label, c.value}));
        EXPECT_EQ(c.expected, g_written);
    }
}

TEST_F(OutputTest, SayWritesAndGivesNull) {
    EXPECT_EQ(nullptr, call(kelp_say, {S("hello")}));
    EXPECT_EQ(nullptr, call(kelp_say, {F(2.5)}));
    // No separator is written between two calls, so the two texts run together.
    EXPECT_EQ("hello2.5", g_written);
}

TEST_F(OutputTest, PrintGivesTheValueAndWritesNothing) {
    Value* r = call(kelp_print, {S("a longer text")});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ("a longer text", text(r));
    r = call(kelp_print, {I(5)});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(T_INT, r->type());
    EXPECT_TRUE(r->is_memory_form());
    EXPECT_EQ("", g_written);
}

// Notes the tones asked for instead of playing them.
class ToneRecorder : public host::System {
public:
    void tone(int frequency, int duration_cs) override { tones.emplace_back(frequency, duration_cs); }
    std::vector<std::pair<int, int>> tones;
};

TEST_F(ConversionsTest, SoundPlaysOneToneThroughThePlatform) {
    auto owned = std::make_unique<ToneRecorder>();
    // Ownership moves to the host on the next line, so the plain pointer is taken first; it is
    // used only until the recorder is replaced.
    ToneRecorder* rec = owned.get();
    host::set_system(std::move(owned));
    EXPECT_EQ(true_value(), call(kelp_sound, {I(440), I(18)}));   // 18 ticks: about a second
    // A missing or negative duration still reports success but plays nothing, so only the first
    // call leaves a tone.
    EXPECT_EQ(true_value(), call(kelp_sound, {I(440), kMissing}));
    EXPECT_EQ(true_value(), call(kelp_sound, {I(440), I(-5)}));
    ASSERT_EQ(1u, rec->tones.size());
    EXPECT_EQ(440, rec->tones[0].first);
    EXPECT_EQ(99, rec->tones[0].second);
    host::set_system(nullptr);
}

}  // namespace
}  // namespace kelp
