// Parsing window definitions: the records of the lines at the head of a window's text (each
// item, menu entry or setting with its elements and submenu) and where the rest of the text
// begins.
#include "ui/window_definition.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kelp::testing {
namespace {

// The mark lets a plain string comparison check the kind as well as the value: a bare flag holding
// 1 shows as "1", the number 1 as "1#" and the quoted text 1 as 1 followed by a quote mark.
const char* kind_mark(DefValueKind k) {
    switch (k) {
    case DefValueKind::Flag: return "";
    case DefValueKind::Quoted: return "\"";
    case DefValueKind::Number: return "#";
    case DefValueKind::Word: return "~";
    }
    // Reached only if the kind is none of the listed ones. No expected string holds a "?", so such
    // a record fails its comparison.
    return "?";
}

// A record as "keyword=value(kind) name=value(kind) ... {sub; sub}": quoted values are marked
// ", numbers #, words ~, flags with nothing.
std::string show(const ParseRecord& r) {
    // An item without a value still gets its kind's mark, which is why a bare "Hline:" is expected
    // as "hline=~": an empty word.
    std::string s = r.keyword + "=" + r.value + kind_mark(r.kind);
    // Elements are written in stored order with repeats kept, so a change in their order fails the
    // test too.
    for (const DefElement& e : r.elements) s += " " + e.name + "=" + e.value + kind_mark(e.kind);
    if (!r.submenu.empty()) {
        s += " {";
        // Each entry is itself a record, so the recursion shows nested submenus as nested braces,
        // as in "mline=A" {menu=B" {menu=C"}; menu=D"}".
        for (size_t i = 0; i < r.submenu.size(); ++i) s += (i ? "; " : "") + show(r.submenu[i]);
        s += "}";
    }
    return s;
}

// getline drops the line ends, and a final newline adds no extra line, but an empty line in the
// middle stays as an empty string. The parser needs that one, since it can end the definition.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(WindowDefinition, LinesParseIntoRecordsAndTheRestOfTheText) {
    struct Case {
        const char* what;
        const char* text;
        // Leading blanks in the text decide the nesting, so keep them when editing a case. With
        // File at 0 and its first entry Open at 4, a Check at 2 is deeper than File but short of
        // the entries, so it becomes an element of File. With Open at 2, a Check at 2 is an entry
        // of its own.
        std::vector<std::string> records;
        // Zero-based index of the first line that is not part of the definition. Skipped comments
        // and leading empty lines count towards it, so two empty lines, a comment and three
        // settings give 6. An empty line that ends the definition is itself the first line of the
        // rest: 1 after a single item.
        size_t rest;
    } cases[] = {
        {"a first plain line: no items, the whole text is shown",
         "Hello there\nButton:\"Ok\"\n", {}, 0},
        {"lines after the first plain line are text, even when they look like items",
         "Button:\"&Ok\", Row:4\nSome text\nInput:\"Name\"\n", {"button=&Ok\" row=4#"}, 1},
        {"an item, its elements in blanks and commas, a bare flag, a continuation line",
         "Button:\"&Ok\", Row:4, Col:42, Wid:14 Default\n  Action:\"Watch:Done('Add',List)\"\nText\n",
         {"button=&Ok\" row=4# col=42# wid=14# default=1 action=Watch:Done('Add',List)\""}, 2},
        {"names and keywords in any letter case; single quotes; words; numbers with signs",
         "INPUT:'File&name:  ',  WID:24, Row:-2, Field:List->Name, Type:Date\n",
         {"input=File&name:  \" wid=24# row=-2# field=List->Name~ type=Date~"}, 1},
        {"braces, commas and colons inside quotes are the value's",
         "String:\"{x}, a: {\", Col:\"3\"\n", {"string={x}, a: {\" col=3\""}, 1},
        {"a quote without its end runs to the line's end",
         "Prompt:\"open ended, row:3\n", {"prompt=open ended, row:3\""}, 1},
        {"a comment inside a menu is skipped and the menu continues; its entries are a submenu",
         "Menu:\"&File\"\n  Menu:\"&Open\", Action:\"Open\"\n  | a comment\n  Hline:\n  Menu:\"E&xit\"\n"
         "Menu:\"&Edit\", Hotkey:Alt_E_Key\n",
         {"menu=&File\" {menu=&Open\" action=Open\"; hline=~; menu=E&xit\"}", "menu=&Edit\" hotkey=Alt_E_Key~"}, 6},
        {"a menu's own elements come before its submenu; from there on the lines at its depth are entries",
         "Menu:\"&File\"\n  Before:\"Ok\"\n  Menu:\"&Open\"\n     Action:\"Open\"\n  Check:\"x\"\n",
         {"menu=&File\" before=Ok\" {menu=&Open\" action=Open\"; check=x\"}"}, 5},
        {"a line between a submenu's depth and its entry's continues the entry",
         "Menu:\"&File\"\n    Menu:\"&Open\"\n  Check:\"x\"\n",
         {"menu=&File\" check=x\" {menu=&Open\"}"}, 3},
        {"submenus nest", "Mline:\"A\"\n Menu:\"B\"\n  Menu:\"C\"\n Menu:\"D\"\n",
         {"mline=A\" {menu=B\" {menu=C\"}; menu=D\"}"}, 4},
        {"only a menu's menu, mline and hline lines make a submenu",
         "Button:\"x\"\n  Menu:\"y\"\nGroup:\"g\"\n", {"button=x\" menu=y\"", "group=g\""}, 3},
        {"comments, empty lines at the start, settings, and an unknown keyword (parsed; dispatch refuses it)",
         "\n\n| first a comment\nBefore:\"Check:It\"\nBogus:\"line\"\nMagic:1\n", {"before=Check:It\"", "bogus=line\"", "magic=1#"}, 6},
        {"an empty line ends the definition", "String:\"a\"\n\nString:\"b\"\n", {"string=a\""}, 1},
        {"a line indented less than the first is text", "  String:\"a\"\nString:\"b\"\n", {"string=a\""}, 1},
        {"a keyword must be a word right before its colon", "Dear Sir: hello\n", {}, 0},
        {"only a definition", "Hline:\n", {"hline=~"}, 1},
    };
    // The checks inside are EXPECT, not ASSERT, so one failing case doesn't hide the later ones,
    // and the printed description tells which case failed.
    for (const Case& c : cases) {
        Definition d = parse_definition(lines_of(c.text));
        std::vector<std::string> got;
        // Only top-level records become strings of their own; submenu entries appear inside their
        // parent's string.
        for (const ParseRecord& r : d.records) got.push_back(show(r));
        EXPECT_EQ(got, c.records) << c.what;
        EXPECT_EQ(d.rest, c.rest) << c.what;
    }
}

TEST(WindowDefinition, ElementsAreLookedUpByNameTheLastOneGivenCounting) {
    ParseRecord r;
    // The row is given twice, in different letter case, to show that both spellings name the same
    // element. ASSERT stops the test here on failure, as the lookups below read the record this
    // call fills.
    ASSERT_TRUE(parse_item_line("Input:\"Name\", Row:2, row:5, Flags:w", &r));
    EXPECT_EQ(r.number("row"), 5);
    EXPECT_EQ(r.text("flags"), "w");
    EXPECT_FALSE(r.has("col"));
    // A missing element reads as 0, the same as one given as 0, so only has() can tell the two
    // apart.
    EXPECT_EQ(r.number("col"), 0);
    // Numbers past any size a window has are held to 32767 (sums of them must not overflow).
    ASSERT_TRUE(parse_item_line("Marker:\"m\" Row:99999999999999999999 Col:-4000000000 Wid:12abc", &r));
    EXPECT_EQ(r.number("row"), 32767);
    // The lower limit mirrors the upper one: it is -32767, not -32768.
    EXPECT_EQ(r.number("col"), -32767);
    // The leading digits count and the letters after them are dropped, so "12abc" reads as 12.
    EXPECT_EQ(r.number("wid"), 12);
    EXPECT_FALSE(parse_item_line("| Input:\"x\"", &r));
    // A colon right after the first characters isn't enough: "12" is no keyword, so text that
    // starts with a time of day stays text.
    EXPECT_FALSE(parse_item_line("12:30 today", &r));
}

}  // namespace
}  // namespace kelp::testing
