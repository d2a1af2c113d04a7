// Class:Read: source files compiled into the method index of the current class file.
#include <gtest/gtest.h>

#include <random>

#include "interp/method_lookup.h"
#include "interp/name_table.h"
#include "store/btree.h"
#include "support/class_files.h"

namespace kelp::testing {
namespace {

class ClassReadTest : public ClassFileTest {
protected:
    void SetUp() override {
        ClassFileTest::SetUp();
        use_file("prog.klp");
        prog = current();
    }
    uint16_t prog = 0;
};

const char kProgram[] =
    "| a small program\r\n"
    "class:prog title\r\n"
    "  parent:base\r\n"
    "\r\n"
    "prog:start(a)\r\n"
    "  Kelp:Say(a)\r\n"
    "\r\n"
    "account:deposit(amount)\r\n"
    "\tbalance = balance + amount\r\n"
    "\r\n"
    "  Return(balance)\r\n"
    "\r\n"
    "\r\n"
    "show\r\n"
    "  Kelp:Say(\"x\")\r\n"
    "\"my class\":greet\r\n"
    "  Kelp:Say(\"hi\")\r\n";

// A method found in a class file is remembered in the file's location table; storing a method
// clears the table, and the next lookup searches the file's index again.
TEST_F(ClassReadTest, MethodsFoundInAClassFileAreRememberedUntilTheFileChanges) {
    dir.write("prog.k", "x:m\r\n  Return 5\r\n");
    ASSERT_TRUE(read("prog"));
    auto remembered = [&] {
        NameValue nv;
        return name_lookup(method_location_table(prog), "x", "m", &nv) && !is_null(&nv.v);
    };
    auto found = [] {
        MethodTarget t = find_method("x", "m");
        return !is_null(&t.text);
    };
    EXPECT_FALSE(remembered());
    EXPECT_TRUE(found());
    EXPECT_TRUE(remembered());
    clear_method_locations(prog);
    EXPECT_FALSE(remembered());
    EXPECT_TRUE(found());
    EXPECT_TRUE(remembered());
}

TEST_F(ClassReadTest, EntriesAreStoredUnderClassAndMethod) {
    dir.write("prog.k", kProgram);
    ASSERT_TRUE(read("prog"));
    drop_cached_objects();
    EXPECT_EQ(method_text("class", "prog"), "class:prog title|  parent:base");
    EXPECT_EQ(method_text("prog", "start"), "prog:start(a)|  Kelp:Say(a)");
    EXPECT_EQ(method_text("account", "deposit"),
              "account:deposit(amount)|        balance = balance + amount||  Return(balance)");
    EXPECT_EQ(method_text("kelp", "show"), "show|  Kelp:Say(\"x\")");
    EXPECT_EQ(method_text("my class", "greet"), "\"my class\":greet|  Kelp:Say(\"hi\")");
    // A class known from its methods alone has the word `kelp` for its declaration.
    EXPECT_EQ(method_text("class", "account"), "<kelp>");
    EXPECT_EQ(method_text("class", "my class"), "<kelp>");
    EXPECT_EQ(method_text("class", "kelp"), "<kelp>");
    EXPECT_EQ(index_listing().size(), 8u);
    EXPECT_EQ(shown().front(), "open Reading \"" + dos("prog.k") + "\"");
    EXPECT_EQ(shown().back(), "close");
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(ClassReadTest, LookupsCompareWholeNames) {
    dir.write("prog.k", "show\r\n  x\r\nprog:showall\r\n  y\r\n");
    ASSERT_TRUE(read("prog"));
    EXPECT_EQ(method_text("kelp", "sho"), "<none>");
    EXPECT_EQ(method_text("kelp", "shows"), "<none>");
    EXPECT_EQ(method_text("pro", "showall"), "<none>");
    EXPECT_EQ(method_text("prog", "showal"), "<none>");
    Value v{};
    EXPECT_TRUE(class_file_find(prog, "PROG", "ShowAll", &v));
    EXPECT_FALSE(class_file_find(prog, "prog", "show", &v));
}

TEST_F(ClassReadTest, CommentsOnlyStoreNothing) {
    dir.write("prog.k", "| one\r\n|two\r\n\r\n");
    ASSERT_TRUE(read("prog"));
    EXPECT_TRUE(index_listing().empty());
    EXPECT_EQ(current_file()->header.index_root(), 0u);
    EXPECT_EQ(current_file()->header.content() & CF_METHOD, 0);
}

TEST_F(ClassReadTest, LongMethodIsStoredInSeveralBlocksAndReadsBackWhole) {
    std::string source = "prog:long\r\n";
    std::string expected = "prog:long";
    for (int i = 0; i < 60; ++i) {
        std::string line = "  " + std::string(98, static_cast<char>('a' + i % 26));
        source += line + "\r\n";
        expected += "|" + line;
    }
    dir.write("prog.k", source);
    ASSERT_TRUE(read("prog"));
    drop_cached_objects();
    EXPECT_EQ(method_text("prog", "long"), expected);

    // The first block: 18 header bytes, then lines of 9 + 2 and 19 x (100 + 2) bytes; the
    // twentieth line of 100 would bring it to 2,067.
    Value text{};
    ASSERT_TRUE(method_index_find("prog", "long", &text));
    std::string head = record_bytes(text, 18);
    std::string want(18, '\0');
    want[0] = 1;
    want[1] = 0x22;
    put16(want, 2, static_cast<uint16_t>(18 + 11 + 19 * 102 + 1));
    want[4] = 0x0A;
    want[5] = 32;
    want[6] = 1;
    put16(want, 8, 20);            // lines in the block
    put32(want, 10, 0);            // block number
    put32(want, 14, 60);           // the text's last line index
    EXPECT_EQ(head, want);
    // The 41 lines left make blocks of 19, 19 and 3 lines, each with its block index entry.
    int blocks = 0;
    IndexEntry c{};
    Value first{};
    itok(&first, static_cast<int32_t>(text.datum()));
    for (char mode = IX_FIND; index_search(0x7C, 100, mode, 1, &c, nullptr, nullptr, nullptr, nullptr, &first);
         mode = IX_NEXT)
        ++blocks;
    EXPECT_EQ(blocks, 3);
}

TEST_F(ClassReadTest, ReadingAgainReplacesMethodsAndKeepsVanishedOnes) {
    dir.write("prog.k", "prog:a\r\n  one\r\nprog:b\r\n  two\r\n");
    ASSERT_TRUE(read("prog"));
    Value old_a{};
    ASSERT_TRUE(method_index_find("prog", "a", &old_a));
    dir.write("prog.k", "prog:c\r\n  three\r\nprog:a\r\n  ONE\r\n");
    ASSERT_TRUE(read("prog"));
    drop_cached_objects();
    EXPECT_EQ(method_text("prog", "a"), "prog:a|  ONE");
    EXPECT_EQ(method_text("prog", "b"), "prog:b|  two");
    EXPECT_EQ(method_text("prog", "c"), "prog:c|  three");
    // One entry per method: the old text was replaced, not kept beside the new one.
    EXPECT_EQ(index_listing().size(), 4u);
    EXPECT_TRUE(errors.take().empty());
    // The old text's storage was given back (and nothing was stored after it).
    EXPECT_EQ(record_bytes(old_a, 4).substr(0, 4), std::string(4, '\0'));
}

TEST_F(ClassReadTest, DeclarationReplacesThePlaceholderWord) {
    dir.write("prog.k", "prog:a\r\n  one\r\n");
    ASSERT_TRUE(read("prog"));
    EXPECT_EQ(method_text("class", "prog"), "<kelp>");
    dir.write("more.k", "class:prog x y\r\n");
    ASSERT_TRUE(read("more"));
    EXPECT_EQ(method_text("class", "prog"), "class:prog x y");
    EXPECT_EQ(index_listing().size(), 2u);
}

TEST_F(ClassReadTest, MethodsAreMarkedInTheFileHeader) {
    dir.write("prog.k", "prog:a\r\n  x\r\n");
    ASSERT_TRUE(read("prog"));
    EXPECT_EQ(current_file()->header.content(), CF_METHOD);
    EXPECT_TRUE(method_may_be_present(prog, "a"));
    EXPECT_FALSE(method_may_be_present(prog, "b_key"));
    dir.write("keys.k", "prog:b_key\r\n  x\r\n");
    ASSERT_TRUE(read("keys"));
    EXPECT_EQ(current_file()->header.content(), CF_METHOD | CF_KEY_METHOD);
    EXPECT_TRUE(method_may_be_present(prog, "b_key"));
}

TEST_F(ClassReadTest, StoringClearsTheMethodLocationsOfTheFile) {
    // A call looked for prog:a in this file and remembered that it is not there.
    name_enter(method_location_table(prog), "prog", "a", NameValue{});
    name_enter(method_location_table(1), "prog", "a", NameValue{});
    dir.write("prog.k", "prog:a\r\n  x\r\n");
    ASSERT_TRUE(read("prog"));
    EXPECT_EQ(name_table_size(method_location_table(prog)), 0);
    EXPECT_EQ(name_table_size(method_location_table(1)), 1);
    name_table_clear(method_location_table(1));
}

TEST_F(ClassReadTest, SourceThatCannotBeReadIsError103) {
    EXPECT_FALSE(read("missing"));
    EXPECT_EQ(errors.last_message(), "Can't read " + dos("missing.k"));
    EXPECT_EQ(errors.take(), std::vector<int>{103});
    EXPECT_EQ(current(), prog);
    EXPECT_TRUE(shown().empty());
}

TEST_F(ClassReadTest, ReadIsRecordedInTheClassDirectory) {
    dir.write("prog.k", "prog:a\r\n");
    dir.write("lib.k", "lib:b\r\n");
    ASSERT_TRUE(read("prog"));
    ASSERT_TRUE(read("LIB.K"));
    ASSERT_TRUE(read("prog"));
    ClassDirEntry* e = class_directory();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->source.dos, dos("prog.k"));
    ASSERT_NE(e->next, nullptr);
    EXPECT_EQ(e->next->source.dos, dos("lib.k"));
    EXPECT_EQ(e->next->file, prog);
    EXPECT_EQ(e->next->next, nullptr);
}

TEST_F(ClassReadTest, NonsenseSourceIsStoredAsEntriesWithoutHarm) {
    // Bytes of every kind, long lines, NULs and end-of-file marks in the middle: whatever is
    // read is stored as entries, and the index stays readable.
    std::mt19937 rng(7);
    for (int round = 0; round < 8; ++round) {
        std::string bytes;
        size_t n = 200 + rng() % 3000;
        for (size_t i = 0; i < n; ++i) {
            uint32_t r = rng() % 100;
            bytes += r < 8 ? '\n' : r < 12 ? ' ' : r < 14 ? ':' : r < 16 ? '"' : static_cast<char>(rng() % 256);
        }
        if (round == 0) bytes += std::string(12000, 'x');   // longer than the line reader takes
        dir.write("junk.k", bytes);
        EXPECT_TRUE(read("junk"));
        for (const std::string& e : index_listing()) EXPECT_EQ(e.find("<unreadable>"), std::string::npos) << e;
    }
    errors.take();
}

TEST_F(ClassReadTest, ClassFileThatIsNoRecordFileOpensWithoutHarm) {
    dir.write("junk.klp", std::string(300, '\x5A'));
    dir.write("junk.k", "junk:start\r\n  x\r\n");
    set_time("junk.k", 0);
    EXPECT_EQ(kelp_file_call("junk"), dos("junk.klp"));
    EXPECT_TRUE(index_listing().empty());
    EXPECT_EQ(text(call(method_arr, {S("junk")})).size(), 0u);
    Value v{};
    EXPECT_FALSE(class_file_find(current(), "junk", "start", &v));
    // The file is left as it was.
    EXPECT_EQ(dir.read("junk.klp"), std::string(300, '\x5A'));
    errors.take();
}

}  // namespace
}  // namespace kelp::testing
