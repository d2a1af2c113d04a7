// The notes the editor support shows: one for every entry of the built-in table, none for a
// built-in the table does not have.
#include "interp/builtin_notes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "interp/builtin_table.h"
#include "interp/source_layout.h"
#include "interp/source_outline.h"

namespace kelp {
namespace {

TEST(BuiltinNotes, OneForEachEntryOfTheTable) {
    std::set<std::string> table;
    for (const BuiltinEntry* const* t = kBuiltinTables; *t; ++t)
        for (const BuiltinEntry* e = *t; e->method; ++e) {
            std::string name = std::string(e->cls ? e->cls : "") + ":" + e->method;
            table.insert(name);
            const BuiltinNote* n = builtin_note(e->cls ? e->cls : "", e->method);
            EXPECT_TRUE(n && *n->note) << name << " has no note";
        }
    std::set<std::string> notes;
    for (const BuiltinNote* n = kBuiltinNotes; n->method; ++n) {
        std::string name = fold_name(n->cls) + ":" + fold_name(n->method);
        EXPECT_TRUE(notes.insert(name).second) << name << " has two notes";
        EXPECT_TRUE(table.count(name)) << name << " is not in the built-in table";
        EXPECT_NE(builtin_entry(n->cls, n->method), nullptr) << name;
    }
}

}  // namespace
}  // namespace kelp
