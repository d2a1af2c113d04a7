// The outline of a source file and calls resolved in a set of files the way the method lookup
// resolves them.
#include "interp/source_outline.h"

#include <gtest/gtest.h>

namespace kelp {
namespace {

// Where a call goes: "file:line cls:method", "builtin cls:method" or "none".
std::string where(const SourceSet& set, const char* cls, const char* method) {
    SourceSet::Resolution r = set.resolve(cls, method);
    switch (r.kind) {
    case SourceSet::Resolution::Source:
        return *r.place.path + ":" + std::to_string(r.place.entry->line) + " " + r.cls + ":" + r.method;
    case SourceSet::Resolution::Builtin:
        return "builtin " + r.cls + ":" + r.method;
    default:
        return "none";
    }
}

TEST(SourceOutline, EntriesLinesAndParents) {
    SourceOutline o = outline_source({"\xEF\xBB\xBF| a comment", "  stray line", "class:Shape Sides PARENT:base",
                                      "  parent:named | parent:not", "", "Shape:Area(a)", "  Return 1", "", "",
                                      "\"my class\":go"});
    ASSERT_EQ(o.entries.size(), 3u);
    EXPECT_EQ(o.entries[0].names.method, "shape");
    EXPECT_TRUE(o.entries[0].declaration());
    EXPECT_EQ(o.entries[0].line, 3);
    EXPECT_EQ(o.entries[0].last_line, 4);
    ASSERT_EQ(o.entries[0].parents.size(), 2u);
    EXPECT_EQ(o.entries[0].parents[0].name, "base");
    EXPECT_EQ(o.entries[0].parents[0].column, 25);
    EXPECT_EQ(o.entries[0].parents[1].written, "named");
    EXPECT_EQ(o.entries[0].parents[1].line, 4);
    EXPECT_EQ(o.entries[1].word, "Shape:Area");
    EXPECT_EQ(o.entries[1].line, 6);
    EXPECT_EQ(o.entries[1].last_line, 7);
    EXPECT_EQ(o.entries[2].names.cls, "my class");
}

TEST(SourceOutline, ResolvesThroughParentsAndTheRootClass) {
    std::string main = "main.k", lib = "lib.k";
    SourceOutline a = outline_source({"class:a parent:p1 parent:p2", "a:own", "helper"});
    SourceOutline b = outline_source({"class:p1 parent:g", "class:p2", "class:g", "g:m", "p2:m", "g:n",
                                      "class:x parent:y", "class:y parent:x", "a:own", "class:w parent:undeclared",
                                      "undeclared:m"});
    SourceSet set;
    set.add(&main, &a);
    set.add(&lib, &b);
    const struct {
        const char* cls;
        const char* method;
        const char* expected;
    } cases[] = {
        {"a", "own", "main.k:2 a:own"},   // the first file that has it
        {"A", "M", "lib.k:5 p2:m"},       // every direct parent before a grandparent
        {"a", "n", "lib.k:6 g:n"},
        {"a", "say", "builtin kelp:say"},  // then the built-ins and the root class
        {"a", "helper", "main.k:3 kelp:helper"},
        {"a", "len", "none"},              // Str:Len is not on a's way
        {"x", "z", "none"},                // a class that is its own ancestor ends the search
        // A parent without a declaration is passed over among the direct parents (error 708), and
        // its own methods are still found when the lookup goes deeper.
        {"w", "m", "lib.k:11 undeclared:m"},
        {"str", "len", "builtin str:len"},
        {"win", "row", "none"},            // a built-in class's parents (winpos) have no methods here
    };
    for (const auto& c : cases) EXPECT_EQ(where(set, c.cls, c.method), c.expected) << c.cls << ":" << c.method;
    EXPECT_TRUE(set.declared("winpos"));
    EXPECT_FALSE(set.declared("kelp"));
    EXPECT_EQ(set.methods_of("a").size(), 2u);
}

}  // namespace
}  // namespace kelp
