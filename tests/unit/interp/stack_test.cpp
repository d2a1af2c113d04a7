// Frames under edits, remembered methods, the method-location cache of class files.
#include <gtest/gtest.h>

#include "support/interp.h"

namespace kelp::testing {
namespace {

class StackTest : public InterpTest {};

Value text_of_method(const char* cls, const char* method) {
    MethodTarget t = find_method(cls, method);
    return t.text;
}

TEST_F(StackTest, EditsUnderARunningMethod) {
    static Value go_text;
    static const BuiltinEntry probe[] = {
        {"t", "probe",
         [](Value* const*) -> Value* {
             Image* f = current_frame();
             const Value* line = frame_line(f);
             test_log().push_back(std::string("executing ") + (text_executing(&go_text) ? "yes" : "no") + " job " +
                                  std::to_string(current_line_job(line)) + " line " + std::to_string(line->elem()));
             // Two lines were inserted above the loop: the frame's line moves with them.
             shift_frames(&go_text, 1, 2);
             test_log().push_back("now line " + std::to_string(frame_line(f)->elem()) + " mark " +
                                  std::to_string(run().job().edit_mark));
             return nullptr;
         },
         0},
        {nullptr, nullptr, nullptr, 0}};
    enter_builtin_table(probe);
    load(
        "test:go\n"
        "  New i\n"
        "  i = 0\n"
        "  While i < 2\n"
        "    ++i\n"
        "    If i == 1\n"
        "      t:probe\n"
        "    t:log(i)\n"
        "  t:log(\"end\")\n"
        "test:other\n"
        "  Return 1\n");
    go_text = text_of_method("test", "go");
    Value other = text_of_method("test", "other");
    EXPECT_FALSE(text_executing(&other));
    call("test", "go");
    // The loop still finds its head, runs its second pass and ends.
    EXPECT_EQ(log_joined(), "executing yes job 1 line 6\nnow line 8 mark 3\n1\n2\nend");
    EXPECT_FALSE(text_executing(&go_text));
    EXPECT_EQ(run().job().edit_mark, 0u);
}

TEST_F(StackTest, ARememberedMethodThatLostItsNameIsFatal) {
    static const BuiltinEntry blank[] = {
        {"t", "blank",
         [](Value* const*) -> Value* {
             Value t = text_of_method("test", "callee");
             set_image_text(text_object_of(&t), "", "test");
             return nullptr;
         },
         0},
        {nullptr, nullptr, nullptr, 0}};
    enter_builtin_table(blank);
    load(
        "test:go\n"
        "  New i\n"
        "  i = 0\n"
        "  While i < 2\n"
        "    ++i\n"
        "    Test:Callee\n"
        "    t:blank\n"
        "test:callee\n"
        "  t:log(\"called\")\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "called");
    EXPECT_TRUE(saw_error(10744));
    EXPECT_TRUE(run().fatal);
}

// A class file with one method, standing for the class-file reader.
TEST_F(StackTest, AVariableStaysAtItsPositionUntilALaterOneTakesItsName) {
    Image* f = push_frame(nullptr);
    ASSERT_NE(f, nullptr);
    auto name = [](const char* text) {
        Value v{};
        stoklong_plain(text, &v);
        return v;
    };
    Value one{};
    itok(&one, 1);
    Value sum = name("sum"), s = name("s"), sun = name("sun"), t = name("t"), upper = name("SUM");
    int at = insert_variable(f, &sum, &one);
    insert_variable(f, &s, &one);     // the same first letter, another length
    insert_variable(f, &sun, &one);   // the same length and first letter, another name
    insert_variable(f, &t, &one);
    EXPECT_TRUE(variable_still_at(f, sum, at));
    EXPECT_FALSE(variable_still_at(f, s, at));       // another label there
    EXPECT_FALSE(variable_still_at(f, upper, at));   // other bytes than the label's
    // Temporaries above the base are no variables.
    push_element(f, &one, &t, 0);
    EXPECT_FALSE(variable_still_at(f, t, f->count - 1));
    f->count = frame_base(f);
    // A later variable of the name in other letters hides the first.
    insert_variable(f, &upper, &one);
    EXPECT_FALSE(variable_still_at(f, sum, at));
    EXPECT_TRUE(variable_still_at(f, upper, frame_base(f) - 1));
    // Names of more than seven characters are left to the lookup.
    Value longer = name("eightchr");
    int at_longer = insert_variable(f, &longer, &one);
    EXPECT_FALSE(variable_still_at(f, longer, at_longer));
    pop_frame();
}

TEST_F(StackTest, ForLoopVariableThatDisappears) {
    load(
        "test:go\n"
        "  New i\n"
        "  For (i = 1 Thru 3)\n"
        "    t:log(i)\n"
        "    Word:AtDel(Kelp:StackTop, 3, 1)\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "1");
    EXPECT_TRUE(saw_error(306));
}

// The For loop's own counter moved by a deletion or an insertion below it while the loop
// runs: the loop goes on counting in the variable, not in the element now at its old place.
// (z is there for the insertion, which moves the last variable above the frame's base.)
TEST_F(StackTest, ForLoopCounterMovedWithinTheFrame) {
    const struct {
        const char* change;
        const char* expected;
    } cases[] = {
        {"Word:AtDel(Kelp:StackTop, 3, 1)", "1 5\n2 5\n3 5\n4 5"},
        {"Word:AtIns(Kelp:StackTop, 3, 1)", "1 5\n2 5\n3 5\n4 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        load(std::string("test:go\n"
                         "  New a, i, b, z\n"
                         "  b = 5\n"
                         "  For (i = 1 Thru 3)\n"
                         "    t:log(i + \" \" + b)\n"
                         "    If i == 2\n"
                         "      ") + c.change + "\n"
                         "  t:log(i + \" \" + b)\n");
        test_log().clear();
        call("test", "go");
        EXPECT_EQ(log_joined(), c.expected);
        for (int e : error_codes()) ADD_FAILURE() << "error " << e;
    }
}

// Variables deleted or inserted through the word built-ins while a line that
// remembers their positions runs again: each name still reaches its own variable.
TEST_F(StackTest, RememberedVariablePositionsFollowChangesToTheFrame) {
    const struct {
        const char* change;
        const char* expected;
    } cases[] = {
        {"Word:AtDel(Kelp:StackTop, 4, 1)", "1 3 |\n4 2"},
        {"Word:AtIns(Kelp:StackTop, 4, 1)", "1 3 |\n4 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        load(std::string("test:go\n"
                         "  New i, a, b, c, d\n"
                         "  a = 7\n"
                         "  b = 2\n"
                         "  c = 0\n"
                         "  d = 3\n"
                         "  For (i = 1 Thru 2)\n"
                         "    c = c + b\n"
                         "    If i == 1\n"
                         "      t:log(i + \" \" + d + \" |\")\n"
                         "      ") + c.change + "\n"
                         "  t:log(c + \" \" + b)\n");
        test_log().clear();
        call("test", "go");
        EXPECT_EQ(log_joined(), c.expected);
        for (int e : error_codes()) ADD_FAILURE() << "error " << e;
    }
}

// Frames of one method are laid out alike call after call, and a line finds its variables
// where it found them in the last call's frame; a frame laid out otherwise (fewer arguments
// given, an element inserted below the variables) is looked at afresh.
TEST_F(StackTest, EachCallFindsItsOwnFramesVariables) {
    load(
        "test:go\n"
        "  t:log(Test:Sum(1, 2) + \" \" + Test:Sum(7, 8))\n"
        "  t:log(Test:Down(3))\n"
        "  t:log(Test:Shift(5, 6, 0) + \" \" + Test:Shift(5, 6, 1) + \" \" + Test:Shift(1, 2, 0))\n"
        "  t:log(Test:Sum(3))\n"
        "  t:log(\"<\" + Test:Sum(4) + \">\" + Test:Sum(3))\n"
        "test:sum(p, q)\n"
        "  New s\n"
        "  s = p + q\n"
        "  Return s\n"
        "test:down(n)\n"
        "  If n == 0\n"
        "    Return 0\n"
        "  Return n * 10 + Test:Down(n - 1)\n"
        "test:shift(p, q, z)\n"
        "  If z\n"
        "    Word:AtIns(Kelp:StackTop, 3, 1)\n"
        "  Return p * 10 + q\n");
    test_log().clear();
    error_codes().clear();
    call("test", "go");
    // One argument for two parameters: q is null, or, where values of the line lie outside the
    // call's parentheses, no variable of that frame (an error; the method gives nothing).
    EXPECT_EQ(log_joined(), "3 15\n60\n56 56 12\n3\n<>3");
    EXPECT_TRUE(saw_error(741));
}

TEST_F(StackTest, SubscriptErrors) {
    error_codes().clear();
    eval("New a");
    eval("t:log(a[1 2])");
    EXPECT_TRUE(saw_error(604));
    Value s = eval("t:obj()");
    Value ref{};
    make_element_reference(5, &s, &ref);
    Value v{};
    deref_value(&ref, &v);
    EXPECT_TRUE(saw_error(717));
}

}  // namespace
}  // namespace kelp::testing
