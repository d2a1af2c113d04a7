// Method calls, parameters, method lookup, variables and the stack built-ins.
#include <gtest/gtest.h>

#include "interp/globals.h"
#include "support/interp.h"

namespace kelp::testing {
namespace {

// Runs small programs in the interpreter and checks what they leave behind. A test hands method
// source to load, starts a method with call, and then examines the log that t:log fills, the
// errors raised or the interpreter's own state. In the joined log `|` separates the values of one
// t:log call and a newline separates the calls. The log and the error codes pile up within a test,
// so a test that starts several methods clears them in between.
class MethodCallTest : public InterpTest {};

TEST_F(MethodCallTest, ClassWithoutDeclarationRunsItsMethodsAndFallsBackToKelp) {
    load(
        "plain:go\n"
        "  t:log(Plain:Own(1))\n"
        "  t:log(Plain:Shared(2))\n"
        "  t:log(Plain:StackLevel)\n"
        "plain:own(x)\n"
        "  Return x + 10\n"
        "shared(x)\n"
        "  Return x + 20\n");
    // Own(1) finds plain:own and gives 1 + 10 = 11. Shared(2) is not in plain and ends at the
    // method written without a class, 2 + 20 = 22.
    call("plain", "go");
    // Plain:StackLevel is the built-in Kelp:StackLevel (level 2 is the first frame).
    EXPECT_EQ(log_joined(), "11\n22\n3");
}

// The parents are searched level by level, not one branch to its end. Deep is missing in p1, and
// p2 is asked before p1's own parent, so the answer is "p2 deep"; a depth-first search would give
// "grand". Only is reached in grand after both direct parents fail.
TEST_F(MethodCallTest, DirectParentsComeBeforeGrandparents) {
    load(
        "class:child parent:p1 parent:p2\n"
        "class:p1 parent:grand\n"
        "class:p2\n"
        "class:grand\n"
        "p1:both\n"
        "  Return \"p1\"\n"
        "p2:both\n"
        "  Return \"p2\"\n"
        "grand:deep\n"
        "  Return \"grand\"\n"
        "p2:deep\n"
        "  Return \"p2 deep\"\n"
        "grand:only\n"
        "  Return \"grand only\"\n"
        "child:go\n"
        "  t:log(Child:Both, Child:Deep, Child:Only)\n");
    call("child", "go");
    EXPECT_EQ(log_joined(), "p1|p2 deep|grand only");
}

// The call to Orphan:Missing forces the lookup to go on to the parent, which is where the
// undeclared class comes to light.
TEST_F(MethodCallTest, ParentWithoutDeclarationIsReported) {
    load(
        "class:orphan parent:nowhere\n"
        "orphan:go\n"
        "  Orphan:Missing\n");
    call("orphan", "go");
    EXPECT_TRUE(saw_error(708));
}

TEST_F(MethodCallTest, MissingArguments) {
    load(
        "test:pair(a, b)\n"
        "  t:log(a, b)\n"
        "  Return 1\n"
        "test:alone\n"
        "  Test:Pair(1)\n"
        "test:withblock\n"
        "  Test:Pair(1)\n"
        "    the block\n"
        "test:inexpression\n"
        "  t:log(Test:Pair(1) + 2)\n"
        "test:beforecall\n"
        "  t:log(Test:Pair(1))\n"
        "    the block\n");
    // As a statement of its own, a call that is one argument short still gets b, which reads as
    // null.
    call("test", "alone");
    EXPECT_EQ(log_joined(), "1|null");
    test_log().clear();
    // The indented lines below the call fill the missing last argument, with their leading blanks
    // kept.
    call("test", "withblock");
    EXPECT_EQ(log_joined(), "1|    the block");
    test_log().clear();
    // The call that takes the block runs before another call of the same line.
    call("test", "beforecall");
    // Pair gets the block as b, logs it and returns 1. Then t:log logs that 1 and gets the same
    // block in the last of its five places, with the places between left as none.
    EXPECT_EQ(log_joined(), "1|    the block\n1|none|none|none|    the block");
    test_log().clear();
    error_codes().clear();
    call("test", "inexpression");
    // b does not exist in the method: the values of the rest of the line lie outside the call.
    EXPECT_TRUE(saw_error(741));
}

// The `*` in the declaration of Change, not anything at the call, makes y a reference. So a stays
// 1 while b becomes 7. In the second call s->member does not exist beforehand, and the assignment
// to y creates it.
TEST_F(MethodCallTest, ParametersByValueAndByReference) {
    load(
        "test:go\n"
        "  New a, b, s\n"
        "  a = 1\n"
        "  b = 1\n"
        "  Test:Change(a, b)\n"
        "  t:log(a, b)\n"
        "  Test:Change(a, s->member)\n"
        "  t:log(s->member)\n"
        "test:change(x, *y)\n"
        "  x = 5\n"
        "  y = 7\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "1|7\n7");
}

TEST_F(MethodCallTest, ValuesOutsideTheParenthesesAreIgnored) {
    load(
        "test:go\n"
        "  New r\n"
        "  r = Test:Count(1, 2) 3 4\n"
        "  t:log(r)\n"
        "test:count(a, b)\n"
        "  t:log(a, b)\n"
        "  Return 9\n");
    // Count receives just 1 and 2, and r is its result 9; the trailing 3 and 4 neither reach the
    // method nor change the value assigned.
    call("test", "go");
    EXPECT_EQ(log_joined(), "1|2\n9");
}

TEST_F(MethodCallTest, NewAfterABuiltInCall) {
    load(
        "test:go\n"
        "  New a\n"
        "  t:log(1)\n"
        "  New b\n"
        "  t:log(\"after\")\n");
    call("test", "go");
    EXPECT_TRUE(saw_error(747));
    // Exactly one box must exist before its text is read by index.
    ASSERT_EQ(error_boxes().size(), 1u);
    EXPECT_NE(error_boxes()[0].find("New b is not at method top"), std::string::npos) << error_boxes()[0];
    // The missing "after" shows that the error ends the method instead of skipping the New line.
    EXPECT_EQ(log_joined(), "1");
}

// q names no class and nosuchclass has no declaration; both variables become kelp objects.
TEST_F(MethodCallTest, NewMakesObjectsOfTheClassOrKelp) {
    load(
        "class:point x y\n"
        "test:go\n"
        "  New point:p, q, nosuchclass:r\n"
        "  t:log(Class:At(p, 1), Class:At(q, 1), Class:At(r, 1))\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "point|kelp|kelp");
}

TEST_F(MethodCallTest, PolyTakesTheClassFromTheFirstArgument) {
    load(
        "class:dog\n"
        "class:cat\n"
        "dog:speak(me)\n"
        "  Return \"woof\"\n"
        "cat:speak(me)\n"
        "  Return \"miaow\"\n"
        "speak(me)\n"
        "  Return \"...\"\n"
        "test:go\n"
        "  New dog:d, cat:c, other\n"
        "  t:log(Poly:Speak(d), Poly:Speak(c), Poly:Speak(other), Poly:Speak(5))\n");
    // d and c select their own class's speak. The plain object and the number 5 have no speak of
    // their own and end at the classless one.
    call("test", "go");
    EXPECT_EQ(log_joined(), "woof|miaow|...|...");
}

// n is needed again once the inner call has returned, so each level must keep its own n: Fact(3)
// is 3 * (2 * 1) = 6, and Fact(10) is 3628800.
TEST_F(MethodCallTest, RecursionKeepsEachLevelsVariables) {
    load(
        "test:fact(n)\n"
        "  If n <= 1\n"
        "    Return 1\n"
        "  Return n * Test:Fact(n - 1)\n"
        "test:go\n"
        "  t:log(Test:Fact(10))\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "3628800");
}

// Deeper has no condition that ends it, so the run comes back only because the interpreter limits
// the depth and raises 10320.
TEST_F(MethodCallTest, RunawayRecursionIsStoppedWithoutACrash) {
    load(
        "test:deeper(n)\n"
        "  Test:Deeper(n + 1)\n");
    call("test", "deeper", {"1"});
    EXPECT_TRUE(saw_error(10320));
}

// An index may itself be an expression that reads the array: with a[1] = 5, a[a[1] - 3] is a[2],
// which becomes 5 * 2 = 10. Word:Len(s) counts the two members name and age.
TEST_F(MethodCallTest, MembersAndArrays) {
    load(
        "class:thing inner deep\n"
        "test:go\n"
        "  New s, a, b\n"
        "  s->name = \"Ann\"\n"
        "  s->age = 30\n"
        "  s->age = s->age + 1\n"
        "  t:log(s->name, s->age, Word:Len(s))\n"
        "  a[3] = \"c\"\n"
        "  a[1] = 5\n"
        "  a[a[1] - 3] = a[1] * 2\n"
        "  t:log(a[1], a[2], a[3], t:kind(a))\n"
        "  b = t:obj()\n"
        "  b->inner = t:obj()\n"
        "  b->inner->deep = 42\n"
        "  t:log(b->inner->deep)\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "Ann|31|2\n5|10|c|array\n42");
}

// Storing at i * 3 leaves gaps, and the length is the highest index, 40 * 3 = 120. a[60] holds 60
// / 3 = 20, while a[61] was never stored and reads null. The sort evaluates its command text for
// an element, giving lengths 3, 4 and 6 for fig, pear and banana.
TEST_F(MethodCallTest, LargeArraysAndSortCommands) {
    load(
        "test:go\n"
        "  New a, i\n"
        "  For (i = 1 Thru 40)\n"
        "    a[i * 3] = i\n"
        "  t:log(Arr:Len(a), a[120], a[60], a[61])\n"
        "  a = Null\n"
        "  a[1] = \"pear\"\n"
        "  a[2] = \"fig\"\n"
        "  a[3] = \"banana\"\n"
        "  Arr:Sort(a, \"Str:Len(element)\")\n"
        "  t:log(a[1], a[2], a[3])\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "120|40|20|null\nfig|pear|banana");
}

TEST_F(MethodCallTest, GlobalVariablesThroughMemPtr) {
    load(
        "test:go\n"
        "  Mem:Ptr->counter = 5\n"
        "  Mem:Ptr->counter = Mem:Ptr->counter + 1\n"
        "  t:log(Mem:Ptr->counter, Kelp:Global->counter)\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "6|6");
    // Mem:Ptr, Kelp:Global and the C++ side must all reach the same variable.
    EXPECT_EQ(global_text("counter"), "6");
}

TEST_F(MethodCallTest, PrefixIncrementAndDecrementStoreBack) {
    load(
        "test:go\n"
        "  New i, s\n"
        "  i = 5\n"
        "  ++i\n"
        "  ++i\n"
        "  --i\n"
        "  s->n = 1\n"
        "  ++s->n\n"
        "  t:log(i, s->n)\n");
    // i goes 5, 6, 7, 6. The operators must write back through a member access as well as to a
    // plain variable.
    call("test", "go");
    EXPECT_EQ(log_joined(), "6|2");
}

// The text given to Kelp:Do runs with the caller's variables, for reading (5 + 1 = 6) and for
// writing (x becomes 9). Braces inside that text see them too: x + 100 is 109, which has length 3.
TEST_F(MethodCallTest, BraceGroupsAndKelpDoSeeTheCallersVariables) {
    load(
        "test:go\n"
        "  New x\n"
        "  x = 5\n"
        "  t:log({x * 2})\n"
        "  t:log(Kelp:Do(0, \"x + 1\"))\n"
        "  Kelp:Do(0, \"x = 9\")\n"
        "  t:log(x)\n"
        "  t:log(Kelp:Do(0, \"t:len({x + 100})\"))\n"
        "  t:log(Kelp:Do(0, \"\"))\n");
    call("test", "go");
    EXPECT_EQ(log_joined(), "10\n6\n9\n3\nnull");
}

TEST_F(MethodCallTest, ReturnInsideKelpDoEndsTheCallingMethod) {
    load(
        "test:go\n"
        "  t:log(Test:Inner)\n"
        "test:inner\n"
        "  Kelp:Do(0, \"Return 7\")\n"
        "  t:log(\"not reached\")\n");
    call("test", "go");
    // The Return leaves test:inner with 7, not just the executed text, so the line after Kelp:Do
    // does not run and go logs the 7.
    EXPECT_EQ(log_joined(), "7");
}

TEST_F(MethodCallTest, KelpDoInTheSecondJobLeavesTheFirstJobsStackAlone) {
    load(
        "test:go\n"
        "  New x\n"
        "  x = 3\n"
        "  t:log(Kelp:StackLevel)\n"
        "  t:log(Kelp:Do(2, \"Kelp:StackLevel\"))\n"
        "  t:log(Kelp:StackLevel, x)\n");
    call("test", "go");
    // The second job runs the text on its own first frame (level 2) and comes back.
    EXPECT_EQ(log_joined(), "3\n3\n3|3");
    // Programs count jobs from 1 and the run state counts from 0, so job 2 is jobs[1]. It still
    // exists after the call, although the first job is current again.
    EXPECT_EQ(run().current_job, 0);
    EXPECT_TRUE(run().jobs[1].exists);
}

TEST_F(MethodCallTest, StackBuiltIns) {
    load(
        "test:go(a, b)\n"
        "  New c\n"
        "  c = 3\n"
        "  t:log(Word:Len(Kelp:StackVars), Class:At(Kelp:StackVars, 2), Class:At(Kelp:StackVars, 4))\n"
        "  t:log(Word:At(Kelp:StackVars, 2), Word:At(Kelp:StackVars, 4))\n"
        "  t:log(Class:At(Kelp:StackTop, 1), Class:At(Kelp:StackTop, 2))\n");
    // Class:At gives a variable's name and Word:At its value. Position 2 is a and position 4 is c.
    call("test", "go", {"one", "two"});
    // a, b, c, then "mem:ptr" and "win:ptr".
    EXPECT_EQ(log_joined(), "5|a|c\none|3\nmethod|from");
}

TEST_F(MethodCallTest, ReferencesToAPoppedFrameReadNull) {
    load(
        "test:keep\n"
        "  New local\n"
        "  local = 5\n"
        "  Return Kelp:StackLevel\n");
    call("test", "keep");
    int level = int_of(&last_result);
    Value ref{};
    // The method has returned, so this level no longer has its frame. The reference is built by
    // hand from job, level and position; resolving it must give no slot, and reading it must give
    // null instead of leftover stack contents.
    make_variable_reference(0, level, kFirstVariable, &ref);
    EXPECT_EQ(variable_slot(&ref), nullptr);
    Value v{};
    deref_value(&ref, &v);
    EXPECT_TRUE(is_null(&v));
}

}  // namespace
}  // namespace kelp::testing
