// Expressions: precedence, the operators on each kind of value, the result rules.
#include <gtest/gtest.h>

#include "support/interp.h"

namespace kelp::testing {
namespace {

class ExpressionTest : public InterpTest {};

struct Case {
    const char* line;
    const char* expected;
};

TEST_F(ExpressionTest, OperatorsAndResultTypes) {
    const Case cases[] = {
        // precedence and associativity
        {"2 + 3 * 4", "int:14"},
        {"(2 + 3) * 4", "int:20"},
        {"10 - 4 - 3", "int:3"},
        {"2 * 3 + 4 * 5", "int:26"},
        {"((1 + 2) * (3 + 4))", "int:21"},
        {"1 + 2 < 4", "int:1"},
        {"1 < 2 and 3 < 4", "int:1"},
        {"1 < 2 and 3 > 4", "null"},
        {"1 > 2 or 3 < 4", "int:1"},
        {"6 & 3", "int:2"},
        {"6 ? 3", "int:7"},
        {"6 & 3 + 1", "int:4"},   // "&" binds looser than "+"
        // division and remainder
        {"7 / 2", "float:3.5"},
        {"6 / 3", "int:2"},
        {"5 / 0", "null"},
        {"7 % 3", "int:1"},
        {"7 % 0", "null"},
        {"7.5 % 2", "float:1.5"},
        // integers overflow into floats; whole floats become integers; 0 is null
        {"2147483647 + 1", "float:2147483648.0"},
        {"65536 * 65536", "float:4294967296.0"},
        {"2.5 * 2", "int:5"},
        {"0.5 + 0.25", "float:0.75"},
        {"3 - 3", "null"},
        {"1e+3 + 0", "int:1"},
        // strings that read as numbers
        {"\"12\" * 2", "int:24"},
        {"\"12\" + 2", "int:14"},
        {"\"12\" - \"2\"", "int:10"},
        {"\"ab\" + 2", "str:ab2"},
        {"\"ab\" + \"cd\"", "str:abcd"},
        {"\"12\" + \"2\"", "str:122"},
        {"\"ab\" * 2", "null"},
        {"\"ab\" - 1", "null"},
        // comparisons: numbers, and strings ignoring case
        {"3 > 2", "int:1"},
        {"2 > 3", "null"},
        {"2 <= 2", "int:1"},
        {"2 <> 3", "int:1"},
        {"2 != 2", "null"},
        {"\"abc\" == \"ABC\"", "int:1"},
        {"\"abc\" > \"ab\"", "int:1"},
        {"\"ab\" < \"abc\"", "int:1"},
        {"\"apple\" < \"Banana\"", "int:1"},
        {"\"b\" < \"a\"", "null"},
        {"\"\" < \"a\"", "int:1"},
        {"\"10\" == 10", "int:1"},
        {"\"abc\" and \"x\"", "int:1"},
        {"\"abc\" and \"\"", "null"},
        // prefix operators
        {"!0", "int:1"},
        {"!5", "null"},
        {"!\"0\"", "int:1"},
        {"- 5", "int:-5"},
        {"- - 5", "int:5"},
        {"-(2 + 3)", "int:-5"},
        {"2 * -3", "int:-6"},
        {"2 * - 3", "int:-6"},
        {"2 - -3", "int:5"},
        {"~0", "int:-1"},
        {"~2.7", "int:-3"},
        {"- 2.5", "float:-2.5"},
        {"- \"abc\"", "str:abc"},
        // calls inside expressions
        {"Str:Len(\"abc\" + \"de\")", "int:5"},
        {"Str:Len(\"abc\") > 2", "int:1"},
        {"Str:Len(Str:Aft(\"   abc\", \" \")) + 1", "int:4"},
        {"t:len(\"abc\") + t:len(\"de\")", "int:5"},
        {"t:len(t:len(12345))", "int:1"},
        {"2 + t:len(\"abcd\") * 3", "int:14"},
        {"t:len(\"a\" + \"b\" + \"c\") == 3", "int:1"},
        // dates and times keep their type
        {"t:date(10) + 1", "date:11"},
        {"t:date(10) - t:date(4)", "date:6"},
        {"t:date(10) > t:date(4)", "date:1"},
        {"t:date(4) > t:date(10)", "null"},
        {"t:time(100) + 5", "time:105"},
        {"t:time(5) + t:date(2)", "date:7"},
        // a comment ends the line
        {"1 + 2 | + 10", "int:3"},
        {"\"a|b\" + \"c\"", "str:a|bc"},
    };
    for (const Case& c : cases) {
        error_codes().clear();
        EXPECT_EQ(eval_shown(c.line), c.expected) << c.line;
        EXPECT_TRUE(error_codes().empty()) << c.line << " reported " << (error_codes().empty() ? 0 : error_codes()[0]);
    }
}

TEST_F(ExpressionTest, CallWithoutParenthesesTakesTheRestOfTheLineAsItsOperands) {
    // Kelp:StackLevel takes no arguments; the operators after it wait for its result.
    EXPECT_EQ(eval_shown("Kelp:StackLevel - 1"), "int:1");
    EXPECT_EQ(eval_shown("Kelp:StackLevel * 10 + 1"), "int:21");
    EXPECT_EQ(eval_shown("Kelp:StackLevel == 2"), "int:1");
}

TEST_F(ExpressionTest, UnbalancedParentheses) {
    // An unmatched "(" ends the line: what lies to its left is not evaluated.
    EXPECT_EQ(eval_shown("t:log(9) + (2 + 3"), "int:5");
    EXPECT_TRUE(test_log().empty());
    // An unmatched ")" makes the sub-expression run to the start of the line.
    EXPECT_EQ(eval_shown("2 + 3) * 4"), "int:20");
}

TEST_F(ExpressionTest, ErrorsInAnExpressionCountAsNull) {
    const struct {
        const char* line;
        int code;
    } cases[] = {
        {"1 + 2 ]", 602},
        {"x = 1", 741},
        {"+", 605},
        {"t:eleven(1)", 743},
        {"Nosuch:Thing(1)", 745},
    };
    for (const auto& c : cases) {
        error_codes().clear();
        eval(c.line);
        EXPECT_TRUE(saw_error(c.code)) << c.line;
    }
}

TEST_F(ExpressionTest, MissingMethodNamesTheCallCapitalised) {
    eval("nosuch:thing_two(1)");
    ASSERT_TRUE(saw_error(745));
    ASSERT_FALSE(error_boxes().empty());
    EXPECT_NE(error_boxes()[0].find("Cannot find method Nosuch:Thing_two"), std::string::npos) << error_boxes()[0];
}

TEST_F(ExpressionTest, LoneValueLineIsAnError) {
    eval("5");
    EXPECT_TRUE(saw_error(742));
    error_codes().clear();
    eval("start");
    EXPECT_TRUE(error_codes().empty());
}

}  // namespace
}  // namespace kelp::testing
