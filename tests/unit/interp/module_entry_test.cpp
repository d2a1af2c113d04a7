// The entry points of the built-in modules.
#include <gtest/gtest.h>

#include "interp/module_entry.h"
#include "support/interp.h"

namespace kelp::testing {
namespace {

// Drives from C++ the functions through which a built-in module acts like a method written in the
// language. module_method_entry pushes a frame, parameters and locals are then added to it,
// module_call and module_apply do the work, and module_method_exit hands over the result and pops
// the frame. Entry and exit must be paired, or the stack level stays raised.
class ModuleEntryTest : public InterpTest {};

Value number(int n) {
    Value v{};
    itok(&v, n);
    return v;
}

TEST_F(ModuleEntryTest, AMethodWithParametersLocalsAndAResult) {
    load("class:point x y\n");
    uint16_t level = run().stack_level;
    Image* pseudo = module_method_entry("mod", "add");
    ASSERT_NE(pseudo, nullptr);
    EXPECT_EQ(run().stack_level, level + 1);
    Value one = number(1), two = number(2);
    // Entered as "A" and read below as "a": variable names ignore case.
    ASSERT_TRUE(module_parameter("A", &one));
    ASSERT_TRUE(module_parameter("b", &two));
    Value p{};
    ASSERT_TRUE(module_local("p", "point", &p));
    EXPECT_EQ(eval_shown("Class:At(p, 1)"), "str:point");
    Value a{}, b{};
    // Without a class or arguments, module_call reads the variable of that name in the current
    // frame.
    module_call(0, "", "a", nullptr, &a);
    module_call(0, nullptr, "b", nullptr, &b);
    ModuleItem items[] = {{&a, nullptr}, {nullptr, "+"}, {&b, nullptr}, {nullptr, "*"}, {&b, nullptr}};
    Value sum{};
    // Multiplication binds tighter than addition, so 1 + 2 * 2 is 5; working from left to right
    // would give 6.
    ASSERT_TRUE(module_apply(items, 5, &sum));
    EXPECT_EQ(show(sum), "int:5");
    Value out{};
    module_method_exit(pseudo, &sum, &out);
    EXPECT_EQ(show(out), "int:5");
    EXPECT_EQ(run().stack_level, level);
}

TEST_F(ModuleEntryTest, ParameterByReferenceReachesTheCallersVariable) {
    load(
        "test:go\n"
        "  New x\n"
        "  x = 1\n"
        "  t:caller\n");
    // A handler standing for a compiled method that assigns through its "*" parameter.
    static const BuiltinEntry callee[] = {
        {"t", "caller",
         [](Value* const*) -> Value* {
             Value ref{};
             // The reference to x is taken while the caller's frame is still the top one.
             lookup_variable("x", &ref);
             Image* pseudo = module_method_entry("mod", "set");
             module_parameter("*target", &ref);
             Image* f = current_frame();
             Value target{};
             // The parameter lies just below the frame's base. Assigning to it must follow the
             // reference stored there and change x, not replace the reference.
             make_variable_reference(run().current_job, run().stack_level, frame_base(f) - 1, &target);
             Value seven{};
             itok(&seven, 7);
             assign_through(&target, &seven);
             module_method_exit(pseudo, nullptr, nullptr);
             // x belongs to the caller's frame, so the reference is still good after the exit.
             Value now{};
             deref_value(&ref, &now);
             test_log().push_back(text_of(&now));
             return nullptr;
         },
         0},
        {nullptr, nullptr, nullptr, 0}};
    enter_builtin_table(callee);
    call("test", "go");
    EXPECT_EQ(log_joined(), "7");
}

TEST_F(ModuleEntryTest, CallByName) {
    Value s{};
    stoklong_plain("abcd", &s);
    const Value* args[] = {&s};
    Value r{};
    module_call(1, "t", "len", args, &r);
    EXPECT_EQ(show(r), "int:4");
    // No class: the class comes from the first argument, here `kelp`, and Kelp:StackLevel runs.
    module_call(0, "", "stacklevel", nullptr, &r);
    // No method frame has been pushed here, so the level is 2 and not 3 as inside a called method.
    EXPECT_EQ(show(r), "int:2");
    module_call(0, "nosuch", "thing", nullptr, &r);
    EXPECT_TRUE(saw_error(745));
}

// The limit is 11 operators. The loop and the last push make 13 operands and 12 operators, one too
// many. Cutting the list to 23 items leaves 12 ones and 11 operators, still ending in an operand,
// and the sum is 12.
TEST_F(ModuleEntryTest, TooManyOperators) {
    Value one = number(1);
    std::vector<ModuleItem> items;
    for (int k = 0; k < 12; ++k) {
        items.push_back({&one, nullptr});
        items.push_back({nullptr, "+"});
    }
    items.push_back({&one, nullptr});
    Value r{};
    EXPECT_FALSE(module_apply(items.data(), static_cast<int>(items.size()), &r));
    EXPECT_TRUE(saw_error(301));
    items.resize(23);   // 11 operators
    EXPECT_TRUE(module_apply(items.data(), static_cast<int>(items.size()), &r));
    EXPECT_EQ(show(r), "int:12");
}

TEST_F(ModuleEntryTest, TextConstantIsKeptAsALocal) {
    Image* pseudo = module_method_entry("mod", "text");
    // The null pointer ends the list of lines.
    const char* lines[] = {"first line", "second line", nullptr};
    Value text{};
    ASSERT_TRUE(module_text_constant(lines, &text));
    EXPECT_EQ(show(text), "text:first line");
    Value ref{};
    // The text is stored under a name in the module's frame, which must therefore still be there
    // at this point.
    EXPECT_TRUE(lookup_variable("_ktext", &ref));
    module_method_exit(pseudo, nullptr, nullptr);
}

}  // namespace
}  // namespace kelp::testing
