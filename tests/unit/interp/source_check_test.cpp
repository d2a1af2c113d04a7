// The source checker on the forms a correct program uses (nothing to report) and on the places
// where a fault is easy to miss. The faults one by one, through kelp --check, are in
// tests/check/faults.k.
#include "interp/source_check.h"

#include <gtest/gtest.h>

#include "interp/source_outline.h"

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
        // A brace group is a line of its own: its pairs close inside it.
        {{"p:start", "  x = {f(1} )"}, "2:9 '(' is not closed in this line\n"},
        {{"p:start", "  x = {Str:Len(\"a)}"}, "2:16 the quote \" is not closed in this line\n"},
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
        // A parent named in another letter case is the same class; a class with methods but no
        // declaration is no parent (the method lookup reports 708 for it).
        {{"class:a parent:B", "class:b"}, ""},
        {{"class:a parent:b", "b:go"},
         "1:9 parent:b names no class declared in this file, in the source files beside it or built in\n"},
        // Parents on the declaration's later lines count too.
        {{"class:a x", "  parent:nowhere"},
         "2:3 parent:nowhere names no class declared in this file, in the source files beside it or built in\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(check_source(c.lines)), c.expected) << c.lines[0];
}

// Line, column, width and code of each problem.
std::string codes(const std::vector<SourceProblem>& problems) {
    std::string out;
    for (const SourceProblem& p : problems)
        out += std::to_string(p.line) + ":" + std::to_string(p.column) + ":" + std::to_string(p.width) + " " +
               std::to_string(p.code()) + "\n";
    return out;
}

TEST(SourceCheck, CallsAreFoundWhereTheMethodLookupLooks) {
    struct Case {
        std::vector<std::string> lines;
        std::string expected;
    } cases[] = {
        {{"p:start", "  x = Str:Lenn(1)"}, "2:7:8 745\n"},
        // Every class has the root class's built-ins; names in any letter case.
        {{"p:start", "  Str:Say(1) + str:LEN(\"a\")"}, ""},
        // A method of the file, of the root class, or of a parent of a declared built-in class.
        {{"str:mine", "helper", "p:start", "  Str:Mine + File:Helper + Kelp:helper"}, ""},
        {{"class:num parent:extra", "class:extra", "extra:twice", "p:start", "  Num:Twice(2)"}, ""},
        // Classes that are not built in may get their methods from class files not in view.
        {{"p:start", "  Shape:Area(1) + Win:Add"}, ""},
        // The block after a call is data (a window definition); a keyword's block is code.
        {{"p:start", "  Win:Add", "    Text:Hello Str:Nope", "  Str:Nope2"}, "4:3:9 745\n"},
        {{"p:start", "  If x", "    Str:Nope", "  Else", "    Str:Nope"}, "3:5:8 745\n5:5:8 745\n"},
        // New's names, comments, quoted strings, poly and labelled numbers call nothing.
        {{"p:start", "  New Str:nope", "  x = 1 | Str:Nope", "  y = \"Str:Nope\" + poly:nope(x) + Row:1"}, ""},
        // A brace group is a line of its own.
        {{"p:start", "  x = {Str:Nope(1)}"}, "2:8:8 745\n"},
        // Arguments are the values between commas at the call's own level.
        {{"p:start", "  p:m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10) + p:m((1, 2), f(3, 4), 5, 6, 7, 8, 9, 10, 11, 12, 13)",
          "  Str:Len(p:m(1; 2; 3; 4; 5; 6; 7; 8; 9; 10; 11)) + p:m(, , 1) + p:m()"},
         "2:40:3 743\n3:11:3 743\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(codes(check_source(c.lines)), c.expected) << c.lines.back();
}

TEST(SourceCheck, TheOtherFilesOfTheProgramCount) {
    std::vector<std::string> lines = {"class:a parent:base", "p:start", "  Str:Extra(1) + a:go"};
    EXPECT_EQ(codes(check_source(lines)), "1:9:11 708\n3:3:9 745\n");
    std::string path = "lib.k";
    SourceOutline other = outline_source({"class:base", "str:extra(x)"});
    SourceSet beside;
    beside.add(&path, &other);
    EXPECT_EQ(codes(check_source(lines, beside)), "");
}

}  // namespace
}  // namespace kelp
