// The source checker on the forms a correct program uses (nothing to report) and on the places
// where a fault is easy to miss. The faults one by one, through kelp --check, are in
// tests/check/faults.k.
#include "interp/source_check.h"

#include <gtest/gtest.h>

namespace kelp {
namespace {

std::string shown(const std::vector<SourceProblem>& problems) {
    std::string out;
    for (const SourceProblem& p : problems)
        out += std::to_string(p.line) + ":" + std::to_string(p.column) + " " + p.message + "\n";
    return out;
}

TEST(SourceCheck, CorrectFormsGiveNothing) {
    const std::vector<std::vector<std::string>> sources = {
        {"p:start(a, *b)   | a comment with a \" quote", "  x = \"it's | not a comment\" + 'say \"hi\"'"},
        {"p:pair a b", "  Return a + b"},                           // parameters without parentheses
        {"\"my class\":start", "  Str:PutLine(\"[\" + \"]\")"},   // a quoted class name
        {"class:a parent:b parent:rule", "class:b", "a:go"},       // parents declared later, built in
        {"c:m", "  If (x)", "\t\ty = 1", "\t\tz = 2"},              // tabs alone, whatever their width
        {"  an indented line first", "p:start"},
        {"\xEF\xBB\xBFp:start", "  x = 1"},                          // a byte-order mark
        {"p:start", "| a comment in column 1 inside a method", "  x = 1", ""},
    };
    for (const auto& lines : sources) EXPECT_EQ(shown(check_source(lines)), "") << lines[0];
}

TEST(SourceCheck, WhereEachFaultIsReported) {
    struct Case {
        std::vector<std::string> lines;
        std::string expected;
    } cases[] = {
        // The column of the quote or parenthesis that does not pair up.
        {{"p:start", "  s = \"abc"}, "2:7 the quote \" is not closed in this line\n"},
        {{"p:start", "  f(a, g(b)"}, "2:4 '(' is not closed in this line\n"},
        // A comment line does not count: the numbers are those of the file.
        {{"| x", "p:start", "| y", "  )"}, "4:3 ')' closes nothing\n"},
        // The line after a byte-order mark is still line 2.
        {{"\xEF\xBB\xBFp:start", "  x = (1"}, "2:7 '(' is not closed in this line\n"},
        // A keyword in a header without parentheses, or passed by reference.
        {{"p:m a *while"}, "1:0 the parameter while is a keyword\n"},
        // A call of a built-in with values in column 1.
        {{"p:start", "  x = 1", "Kelp:Exit(0)"},
         "3:1 this line begins in column 1, so it starts a new method, but it reads as a statement: indent it\n"},
        // Mixed indentation that a tab of 4 columns would read otherwise.
        {{"p:start", "    If x", "\ty = 1"},
         "3:0 tabs and spaces mixed: with tabs of 8 columns, as Kelp reads them, this line is inside the block of "
         "line 2; with tabs of 4 it would be at its level\n"},
        // A parent named in another letter case is the same class.
        {{"class:a parent:B", "b:go"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(check_source(c.lines)), c.expected) << c.lines[0];
}

}  // namespace
}  // namespace kelp
