// Method:Add, Method:Del, Method:Arr, Method:Find and Class:Write on real class and source files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "object/array.h"
#include "object/text.h"
#include "support/class_files.h"
#include "support/texts.h"

namespace kelp::testing {
namespace {

class ClassWriteTest : public ClassFileTest {
protected:
    void SetUp() override {
        ClassFileTest::SetUp();
        dir.write("prog.k", kSource);
        ASSERT_EQ(kelp_file_call("prog.k"), dos("prog.klp"));
        prog = current();
        errors.take();
        shown().clear();
    }
    // A new text holding the lines (never written).
    Value text_of_lines(std::initializer_list<const char*> lines) { return ref_of(text_with(lines)); }
    bool add(std::initializer_list<const char*> lines) {
        Value t = text_of_lines(lines);
        return call(method_add, {V(&t)}) != nullptr;
    }
    bool del(const char* header) {
        Value t = text_of_lines({header});
        return call(method_del, {V(&t)}) != nullptr;
    }
    std::vector<std::string> names(const char* cls) {
        Value* a = cls ? call(method_arr, {S(cls)}) : call(method_arr, {kMissing});
        std::vector<std::string> out;
        Image* array = a ? object_of(a) : nullptr;
        if (!array) return out;
        for (int32_t i = 1; i <= array_length(array); ++i) {
            Element* e = array_element(array, i);
            out.push_back(e ? text(&e->value) : "?");
        }
        return out;
    }

    static constexpr const char* kSource =
        "zeta:last\r\n"
        "  z\r\n"
        "prog:start\r\n"
        "  Kelp:Say(\"start\")\r\n"
        "\r\n"
        "  Return\r\n"
        "class:prog title\r\n"
        "alpha:first(a)\r\n"
        "  a\r\n";
    uint16_t prog = 0;
};

TEST_F(ClassWriteTest, MethodAddStoresANewMethodAndMarksTheSource) {
    EXPECT_EQ(class_directory()->changed, 0);
    ASSERT_TRUE(add({"prog:beta(x)", "  Return(x)"}));
    EXPECT_EQ(method_text("prog", "beta"), "prog:beta(x)|  Return(x)");
    EXPECT_EQ(class_directory()->changed, 1);
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(ClassWriteTest, MethodAddReplacesTheContentOfTheStoredText) {
    Value before{};
    ASSERT_TRUE(method_index_find("alpha", "first", &before));
    ASSERT_TRUE(add({"alpha:first(a, b)", "  a + b"}));
    Value after{};
    ASSERT_TRUE(method_index_find("alpha", "first", &after));
    // The entry still names the old text, which now holds the new lines.
    EXPECT_EQ(after.datum(), before.datum());
    drop_cached_objects();
    EXPECT_EQ(method_text("alpha", "first"), "alpha:first(a, b)|  a + b");
}

TEST_F(ClassWriteTest, MethodDelRemovesTheEntry) {
    ASSERT_TRUE(del("alpha:first(anything)"));
    EXPECT_EQ(method_text("alpha", "first"), "<none>");
    EXPECT_EQ(class_directory()->changed, 1);
    EXPECT_TRUE(errors.take().empty());
    // Deleting what is not there is error 101 with the header.
    EXPECT_TRUE(del("alpha:first"));
    EXPECT_EQ(errors.last_message(), "Could not delete method alpha:first");
    EXPECT_EQ(errors.take(), std::vector<int>{101});
    // A name that only begins another one names nothing.
    EXPECT_TRUE(del("prog:sta"));
    EXPECT_EQ(errors.take(), std::vector<int>{101});
    EXPECT_NE(method_text("prog", "start"), "<none>");
}

TEST_F(ClassWriteTest, ClassWriteRecreatesTheSourceDeclarationFirstThenStart) {
    ASSERT_TRUE(add({"prog:beta", "  b"}));
    ASSERT_NE(call(class_write, {}), nullptr);
    // The old source became the backup.
    EXPECT_EQ(dir.read("prog.bak"), kSource);
    // Declaration, start, then every other entry in index order (alpha, prog:beta, zeta),
    // each followed by an empty line.
    EXPECT_EQ(dir.read("prog.k"),
              "class:prog title\r\n\r\n"
              "prog:start\r\n  Kelp:Say(\"start\")\r\n\r\n  Return\r\n\r\n"
              "alpha:first(a)\r\n  a\r\n\r\n"
              "prog:beta\r\n  b\r\n\r\n"
              "zeta:last\r\n  z\r\n\r\n");
    EXPECT_EQ(class_directory()->changed, 0);
    EXPECT_EQ(current(), prog);
    EXPECT_EQ(shown().front(), "open WRITE CLASS");
    // Nothing is marked any more.
    EXPECT_EQ(call(class_write, {}), nullptr);
}

TEST_F(ClassWriteTest, ClassWriteWithoutChangesWritesNothing) {
    EXPECT_EQ(call(class_write, {}), nullptr);
    EXPECT_EQ(dir.read("prog.k"), kSource);
    EXPECT_FALSE(dir.exists("prog.bak"));
}

TEST_F(ClassWriteTest, SourceThatCannotBeWrittenIsError121) {
    ASSERT_TRUE(add({"prog:beta", "  b"}));
    std::remove(dir.host("prog.k").c_str());
    dir.mkdir("prog.k");
    EXPECT_NE(call(class_write, {}), nullptr);
    EXPECT_EQ(errors.last_message(), "Can't write to " + dos("prog.k"));
    EXPECT_EQ(errors.take(), std::vector<int>{121});
    EXPECT_EQ(class_directory()->changed, 1);
}

TEST_F(ClassWriteTest, RoundTripGivesTheSameIndex) {
    const char* several =
        "class:shop items\r\n"
        "  parent:base\r\n"
        "shop:start(arg)\r\n"
        "  New basket\r\n"
        "  basket:fill(arg)\r\n"
        "basket:fill(what)\r\n"
        "  If what\r\n"
        "    Kelp:Say(what)\r\n"
        "\r\n"
        "  Return\r\n"
        "class:basket count\r\n"
        "\"odd class\":\"odd name\"\r\n"
        "  x\r\n"
        "helper\r\n"
        "  Kelp:Say(\"help\")\r\n"
        "basket:anotherlongname\r\n"
        "  y\r\n";
    dir.write("shop.k", several);
    ASSERT_EQ(kelp_file_call("shop.k"), dos("shop.klp"));
    std::vector<std::string> first = index_listing();
    ASSERT_EQ(first.size(), 9u);
    // Mark the source changed by storing one of its own methods again.
    ASSERT_TRUE(add({"helper", "  Kelp:Say(\"help\")"}));
    ASSERT_NE(call(class_write, {}), nullptr);
    // Read what was written into a fresh class file.
    std::rename(dir.host("shop.k").c_str(), dir.host("again.k").c_str());
    ASSERT_EQ(kelp_file_call("again.k"), dos("again.klp"));
    // Long names are keys by their string records, so the order may differ: compare the sets.
    std::vector<std::string> second = index_listing();
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, first);
}

TEST_F(ClassWriteTest, MethodArrListsAClassSortedAndCapitalised) {
    ASSERT_TRUE(add({"prog:alt_x_key", "  x"}));
    ASSERT_TRUE(add({"prog:Another", "  y"}));
    EXPECT_EQ(names("prog"), (std::vector<std::string>{"Class Prog", "Alt_X_Key", "Another", "Start"}));
    EXPECT_EQ(names("nothing"), (std::vector<std::string>{"Class Nothing"}));
    // The declared classes: every class with an entry (`class`, name).
    EXPECT_EQ(names(nullptr), (std::vector<std::string>{"Alpha", "Prog", "Zeta"}));
    EXPECT_EQ(names("class"), names(nullptr));
}

TEST_F(ClassWriteTest, MethodFindGivesTheStoredText) {
    Value* found = call(method_find, {S("Prog"), S("Start")});
    ASSERT_NE(found, nullptr);
    Value t = *found;
    Value expected{};
    ASSERT_TRUE(method_index_find("prog", "start", &expected));
    EXPECT_EQ(t.datum(), expected.datum());
    EXPECT_EQ(t.file(), prog);
    EXPECT_EQ(call(method_find, {S("prog"), S("nothing")}), nullptr);
    // A method of the root class is found for any class.
    ASSERT_TRUE(add({"show", "  x"}));
    EXPECT_NE(call(method_find, {S("prog"), S("show")}), nullptr);
    // One argument: a structure naming the class and the method.
    Value s = structure_with({{"classat", "alpha"}, {"wordat", "first"}});
    Value* by_struct = call(method_find, {V(&s), kMissing});
    ASSERT_NE(by_struct, nullptr);
    ASSERT_TRUE(method_index_find("alpha", "first", &expected));
    EXPECT_EQ(by_struct->datum(), expected.datum());
}

}  // namespace
}  // namespace kelp::testing
