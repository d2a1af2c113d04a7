// The layout of source files: header names, the lines kept, entries and the blocks of a method.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/source_layout.h"

namespace kelp {
namespace {

// Both names come back in lower case and without their quotes, and a header with no colon outside
// quotes gets the class kelp. An unquoted name ends at a blank or an opening bracket, so
// "Class:WinPos row col len" gives class and winpos. A quote left open takes the rest of the
// header, blanks included.
TEST(SourceLayout, HeaderNamesClassAndMethod) {
    struct Case {
        const char* header;
        const char* cls;
        const char* method;
    } cases[] = {
        {"show", "kelp", "show"},
        {"Show(a, b)", "kelp", "show"},
        {"Account:Deposit(amount)", "account", "deposit"},
        {"account:deposit | a comment", "account", "deposit"},
        {"\"my class\":show", "my class", "show"},
        {"\"my class\":\"long name\"(x)", "my class", "long name"},
        {"\"a:b\":c", "a:b", "c"},               // a quoted colon names nothing
        {"a:b:c", "a", "b:c"},                   // the first colon divides
        {"Class:WinPos row col len", "class", "winpos"},
        {"account:", "account", ""},
        {"\"open quote x", "kelp", "open quote x"},
    };
    for (const Case& c : cases) {
        EntryNames n = parse_entry_header(c.header);
        EXPECT_EQ(n.cls, c.cls) << c.header;
        EXPECT_EQ(n.method, c.method) << c.header;
    }
    // Only the word before the colon makes a header a declaration: a method that happens to be
    // named class is an ordinary entry of account.
    EXPECT_TRUE(parse_entry_header("class:account balance parent:base").declaration());
    EXPECT_FALSE(parse_entry_header("account:class").declaration());
}

TEST(SourceLayout, NamesAreCutAt79Characters) {
    // The colon stands after 100 characters, well past the limit, so the header must be divided
    // first and each name cut on its own. Cutting the header first would lose the method.
    std::string cls(100, 'C'), method(90, 'm');
    EntryNames n = parse_entry_header(cls + ":" + method + "(x)");
    EXPECT_EQ(n.cls, std::string(79, 'c'));
    EXPECT_EQ(n.method, std::string(79, 'm'));
}

// Unlike the parsed names, the first word keeps its quotes and its colon. A blank inside quotes
// does not end it, and leading blanks are passed over.
TEST(SourceLayout, FirstWordOfAHeader) {
    EXPECT_EQ(header_first_word("account:deposit(amount)"), "account:deposit");
    EXPECT_EQ(header_first_word("\"my class\":show x"), "\"my class\":show");
    EXPECT_EQ(header_first_word("  x = 1"), "x");
    EXPECT_EQ(header_first_word(""), "");
}

TEST(SourceLayout, LinesFollowTheLineTextRulesAndStopAt511) {
    // The tab fills up to the next multiple of eight columns: after "ab" that is six blanks.
    // Blanks at the end of the line go, while those at the start stay.
    EXPECT_EQ(source_line("ab\tc   "), "ab      c");
    EXPECT_EQ(source_line("  x = 1\r"), "  x = 1");
    std::string longer(600, 'x');
    EXPECT_EQ(source_line(longer).size(), 511u);
}

// Feeds the lines one at a time to SourceEntries through the callback and collects entries until
// next gives false. The lambda holds file and next by reference, so both must outlive entries.
std::vector<std::vector<std::string>> entries_of(const std::vector<std::string>& file) {
    size_t next = 0;
    SourceEntries entries([&](std::string* line) {
        // False is the end of the input; the line is left untouched then.
        if (next >= file.size()) return false;
        *line = file[next++];
        return true;
    });
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> e;
    while (entries.next(&e)) out.push_back(e);
    return out;
}

TEST(SourceLayout, EntriesRunToTheNextHeader) {
    using Lines = std::vector<std::string>;
    auto entries = entries_of({
        "| a comment at the top",
        "",
        "class:account balance",
        "",
        "account:deposit(amount)",
        "  balance = balance + amount",
        "",
        "| a comment inside a method is dropped",
        "  Return(balance)",
        "",
        "",
        "show",
        "\tKelp:Say(\"x\")   ",
    });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (Lines{"class:account balance"}));
    // The comment line vanishes without leaving a blank, the empty line between two kept lines
    // stays, and the empty lines before the next header are dropped.
    EXPECT_EQ(entries[1], (Lines{"account:deposit(amount)", "  balance = balance + amount", "", "  Return(balance)"}));
    EXPECT_EQ(entries[2], (Lines{"show", "        Kelp:Say(\"x\")"}));
}

TEST(SourceLayout, CommentsAndEmptyLinesAloneMakeNoEntry) {
    EXPECT_TRUE(entries_of({"| one", "|two", "", "   ", ""}).empty());
    EXPECT_TRUE(entries_of({}).empty());
}

TEST(SourceLayout, IndentedLinesBeforeTheFirstHeaderAreAnEntryOfTheirOwn) {
    auto entries = entries_of({"  stray line", "start", "  x"});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], std::vector<std::string>{"  stray line"});
    // The header parser takes such a line like any other: its first word becomes the method name.
    EXPECT_EQ(parse_entry_header(entries[0][0]).method, "stray");
    EXPECT_EQ(entries[1][0], "start");
}

TEST(SourceLayout, MethodBlocksCloseBeforeALineThatPasses2047Bytes) {
    // 18 header bytes, then each line with its carriage return and line feed. A line fits
    // while the bytes so far plus its length stay at 2,047.
    struct Case {
        // Only the lengths matter to the block rule, so the texts are made up from them; starts
        // holds the index of the line that opens each block.
        std::vector<size_t> lengths;
        std::vector<size_t> starts;
    } cases[] = {
        {{}, {}},
        {{0}, {0}},
        {{1000, 1027}, {0}},          // 18 + 1,002 + 1,027 = 2,047
        {{1000, 1028}, {0, 1}},       // 2,048
        {{1000, 1027, 0}, {0, 2}},    // 2,049 + 0
        {{3000, 5}, {0, 1}},          // one long line fills a block by itself
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        for (size_t n : c.lengths) lines.emplace_back(n, 'x');
        EXPECT_EQ(method_block_starts(lines), c.starts);
    }
    // Lines of 100 characters: 18 + 19 x 102 = 1,956, and a twentieth would make 2,056.
    std::vector<std::string> lines(50, std::string(100, 'y'));
    // The third block takes the 12 lines left over, 18 + 12 x 102 = 1,242 bytes, so no further
    // start follows 38.
    EXPECT_EQ(method_block_starts(lines), (std::vector<size_t>{0, 19, 38}));
}

}  // namespace
}  // namespace kelp
