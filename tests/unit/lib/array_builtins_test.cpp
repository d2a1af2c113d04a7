/*
 * Calls the functions of kArrayBuiltins directly, with no interpreted program around them. Each
 * test takes a function from the table by name, passes it argument wrappers through call(), and
 * compares the resulting array as one comma-joined string in which a null element shows as "_".
 * Insertion, deletion and sorting change the array they are given, so later checks in a test
 * depend on the earlier calls. Refused arguments give a null result, and the error code is then
 * fetched with take_error().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "object/array.h"
#include "base/memory.h"
#include "object/structure.h"
#include "support/builtin_call.h"
#include "support/arrays.h"
#include "support/runtime.h"
#include "object/interpreter_link.h"

namespace kelp {
namespace {

using testing::call;
using testing::I;
using testing::kMissing;
using testing::S;
using testing::V;

// Walks the table up to the entry whose method is null. An unknown name gives nullptr, which the
// check for "pick" relies on; other callers must pass a name that is in the table, since the
// result is called at once.
BuiltinFn arr(const char* method) {
    for (const BuiltinEntry* e = kArrayBuiltins; e->method; ++e)
        if (std::strcmp(e->method, method) == 0) return e->fn;
    return nullptr;
}

class ArrayBuiltinTest : public testing::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
    }
    void TearDown() override {
        forget_array_page();
        if (config().printers) far_free("KPR", config().printers);
        // Clearing the pointer after the release keeps a later test from seeing or freeing the old
        // list, and lets it start from the default printers.
        config().printers = nullptr;
        RuntimeTest::TearDown();
    }
    Value array_of(const std::vector<std::string>& items) {
        Value v;
        copy_value(&v, &testing::new_array_of(items)->head);
        return v;
    }
    // A null Value pointer is passed on as a null object, so a builtin that returns nothing can be
    // compared without a separate check.
    std::string items(const Value* v) { return testing::items_of(v ? object_of(v) : nullptr, ','); }
};

TEST_F(ArrayBuiltinTest, TableHasEveryMethodButPick) {
    struct {
        const char* method;
        int argc;
    } expected[] = {{"ins", 3}, {"del", 3}, {"len", 1}, {"sort", 3}, {"dir", 3}, {"printers", 0}};
    for (const auto& x : expected) {
        // The loop also ends at the terminating entry, so the assertion on e->method must come
        // before cls and argc are compared.
        const BuiltinEntry* e = kArrayBuiltins;
        while (e->method && std::strcmp(e->method, x.method) != 0) ++e;
        ASSERT_NE(nullptr, e->method) << x.method;
        EXPECT_STREQ("arr", e->cls);
        EXPECT_EQ(x.argc, e->argc) << x.method;
    }
    EXPECT_EQ(nullptr, arr("pick"));
}

TEST_F(ArrayBuiltinTest, InsDelLen) {
    Value a = array_of({"a", "b", "c"});
    EXPECT_EQ(3, int_of(call(arr("len"), {V(&a)})));
    // Positions count from 1: inserting 2 at position 2 puts two nulls between a and b. The
    // deletion below removes the same two, which works only because the insertion changed a
    // itself.
    EXPECT_EQ("a,_,_,b,c", items(call(arr("ins"), {V(&a), I(2), I(2)})));
    EXPECT_EQ("a,b,c", items(call(arr("del"), {V(&a), I(2), I(2)})));
    Value* made = call(arr("ins"), {kMissing, I(1), I(2)});
    EXPECT_EQ(2, int_of(call(arr("len"), {V(made)}))) << "a null array gives a new array";
    // Unlike insertion, deletion makes no array out of a missing one: the result is null and no
    // error is raised.
    EXPECT_EQ(nullptr, call(arr("del"), {kMissing, I(1), I(1)}));
    EXPECT_EQ(0, take_error());
    // A structure is an object but not an array, and a text is no object at all; ins and del must
    // refuse both with 606.
    Image* s = create_object(2, T_STRUCT, nullptr, nullptr, "test");
    Value sv;
    copy_value(&sv, &s->head);
    for (const char* m : {"ins", "del"}) {
        EXPECT_EQ(nullptr, call(arr(m), {V(&sv), I(1), I(1)})) << m;
        EXPECT_EQ(606, take_error()) << m;
        EXPECT_EQ(nullptr, call(arr(m), {S("text"), I(1), I(1)})) << m;
        EXPECT_EQ(606, take_error()) << m;
    }
    EXPECT_EQ(nullptr, call(arr("len"), {V(&sv)}));
    free_object(s);
}

TEST_F(ArrayBuiltinTest, SortOrders) {
    // The added z and b fall on the 20th character, so both keys are equal and z stays ahead of b
    // as in the input, although the full texts would sort the other way.
    std::string twenty_a = "aaaaaaaaaaaaaaaaaaa";   // 19 characters: the key ends there
    struct Case {
        std::vector<std::string> items;
        // Null stands for an omitted argument, which sorts ascending. "d", "desc" and "Down" all
        // sort descending, so neither the full word nor its case matters.
        const char* direction;
        std::string sorted;
    } cases[] = {
        {{"Banana", "apple", "Cherry"}, nullptr, "apple,Banana,Cherry"},
        {{"Banana", "apple", "Cherry"}, "desc", "Cherry,Banana,apple"},
        {{"Banana", "apple", "Cherry"}, "Down", "Cherry,Banana,apple"},
        {{"Banana", "apple", "Cherry"}, "ascending", "apple,Banana,Cherry"},
        // Equal keys (case ignored) all stay, in their order, whichever way.
        {{"b", "B", "a", "b"}, nullptr, "a,b,B,b"},
        {{"b", "B", "a", "b"}, "d", "b,B,b,a"},
        // A key that is a prefix of another comes first; descending is the exact reverse.
        {{"abc", "ab", "abd"}, nullptr, "ab,abc,abd"},
        {{"abc", "ab", "abd"}, "d", "abd,abc,ab"},
        // Only the first 19 characters count.
        {{twenty_a + "z", twenty_a + "b", "a"}, nullptr, "a," + twenty_a + "z," + twenty_a + "b"},
        // Numbers and null sort by their text; null has the empty key.
        {{"10", "9", ""}, nullptr, "_,10,9"},
    };
    for (const Case& c : cases) {
        Value a = array_of(c.items);
        Value* r = call(arr("sort"), {V(&a), kMissing, c.direction ? S(c.direction) : kMissing});
        EXPECT_EQ(c.sorted, items(r)) << (c.direction ? c.direction : "asc");
        // The array passed in must show the new order too, not just the returned value.
        EXPECT_EQ(c.sorted, items(&a));
    }
}

TEST_F(ArrayBuiltinTest, SortKeepsLargeArraysWhole) {
    std::vector<std::string> many;
    // The items start in exactly reversed order. The leading zero makes text order agree with
    // number order; without it item10 would sort before item2.
    for (int i = 40; i >= 1; --i) many.push_back("item" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    Value a = array_of(many);
    call(arr("sort"), {V(&a), kMissing, kMissing});
    std::string expected;
    for (int i = 1; i <= 40; ++i) expected += (i > 1 ? "," : "") + std::string("item") + (i < 10 ? "0" : "") + std::to_string(i);
    EXPECT_EQ(expected, items(&a));
    EXPECT_EQ(40, int_of(call(arr("len"), {V(&a)})));
}

TEST_F(ArrayBuiltinTest, SortByACommand) {
    // The command's result is the key: here the text reversed.
    InterpreterLink reversing;
    // Stands in for the interpreter: sort passes the command text, the variable name and one
    // element, and takes the key from r. The keys of xa, yc and zb are ax, cy and bz, so the order
    // becomes xa, zb, yc.
    reversing.evaluate_with_variable = [](const char* command, const char* name, const Value* element, Value* r) {
        EXPECT_STREQ("Str:Rev(element)", command);
        EXPECT_STREQ("element", name);
        std::string t = text_copy(element);
        std::string rev(t.rbegin(), t.rend());
        stoklong_plain(rev.c_str(), r);
    };
    link_interpreter(reversing);
    Value a = array_of({"xa", "yc", "zb"});
    call(arr("sort"), {V(&a), S("Str:Rev(element)"), kMissing});
    EXPECT_EQ("xa,zb,yc", items(&a));
}

TEST_F(ArrayBuiltinTest, Printers) {
    // With no list configured, the three default entries are returned.
    EXPECT_EQ("Screen    SCREEN,File        FILE,Printer     LPT1", items(call(arr("printers"), {})));
    // Blanks around a line are dropped while those inside it stay, and the final newline adds no
    // empty entry.
    const char list[] = "  Laser    LPT2  \nPlotter COM1\n";
    // sizeof counts the terminating zero, so the copied block is a complete C string. TearDown
    // releases it.
    config().printers = static_cast<char*>(far_alloc(sizeof list, "PR"));
    std::memcpy(config().printers, list, sizeof list);
    EXPECT_EQ("Laser    LPT2,Plotter COM1", items(call(arr("printers"), {})));
}

}  // namespace
}  // namespace kelp
