// Class indexes on a real class file: the order of a class's indexes through its parents, the
// entry bytes against the entry layout, entries kept as structures are written, changed and
// deleted, the structures that have none, and Struct:Find, Next and Prev with error 501.
#include "object/class_indexes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "store/btree.h"
#include "support/rule_store.h"

namespace kelp {
namespace {

using testing::Arg;
using testing::EntryBytes;
using testing::kMissing;
using testing::S;
using testing::V;

using Members = std::vector<std::pair<const char*, const char*>>;

class ClassIndexTest : public testing::RuleStoreTest {
protected:
    void SetUp() override {
        RuleStoreTest::SetUp();
        declare("person", {"class:person name index:name city"});
    }
    // A structure of class cls with members (name, text), written into the current file.
    Value stored(const char* cls, const Members& members) {
        Value s = testing::ref_of(testing::new_structure(cls, 8));
        for (const auto& [name, text] : members) set_element_text(&s, name, text);
        write_value(&s);
        return s;
    }
    void change(Value& s, const char* member, const char* text) {
        set_element_text(&s, member, text);
        write_value(&s);
    }
    // Deletes a stored structure as object deletion does: its entries first, then its record.
    void remove(Value& s) {
        Image* im = object_of(&s);
        ASSERT_NE(nullptr, im);
        maintain_class_indexes(im, 'd');
        delete_record(&s);
    }
    Value* search(const char* method, const char* cls, const char* index, const Arg& x) {
        return builtin("struct", method, {S(cls), index ? S(index) : kMissing, x});
    }
    // The member of what a search gave ("<null>" when it gave nothing).
    static std::string member_of(const Value* found, const char* member = "name") {
        if (!found) return "<null>";
        Value v = *found;
        const char* t = element_text(&v, member);
        return t ? t : "_";
    }
    // Every structure of the class index, from Struct:Next (or Prev) with none to the end.
    std::vector<std::string> walk(const char* method, const char* cls, const char* index, const char* member) {
        std::vector<std::string> seen;
        Value* f = search(method, cls, index, kMissing);
        for (int guard = 0; f && guard < 50; ++guard) {
            Value at = *f;
            seen.push_back(member_of(&at, member));
            f = search(method, cls, index, V(&at));
        }
        return seen;
    }
    std::vector<std::string> forward(const char* cls, const char* index, const char* member = "name") {
        return walk("next", cls, index, member);
    }
    std::vector<std::string> backward(const char* cls, const char* index, const char* member = "name") {
        return walk("prev", cls, index, member);
    }
    uint32_t root_of(uint16_t file) {
        CurrentFile current(file);
        Value r;
        index_root_get(&r);
        return r.datum();
    }
};

TEST_F(ClassIndexTest, IndexesCountTheClassFirstThenItsParentsInLookupOrder) {
    declare("emp", {"class:emp name index:name parent:boss parent:tagged index:dept", "index:salary | index:ignored , index:x"});
    declare("boss", {"class:boss index:city parent:thing"});
    declare("tagged", {"class:tagged index:tag parent:boss parent:kelp"});
    declare("thing", {"class:thing index:id parent:emp parent:nosuch"});
    declare("plain", {"class:plain a b c"});
    struct Case {
        const char* cls;
        std::vector<std::string> names;
    } cases[] = {
        {"emp", {"name", "dept", "salary", "city", "tag", "id"}},
        {"EMP", {"name", "dept", "salary", "city", "tag", "id"}},
        {"thing", {"id", "name", "dept", "salary", "city", "tag"}},   // the cycle back ends
        {"tagged", {"tag", "city", "id", "name", "dept", "salary"}},
        {"plain", {}},
        {"kelp", {}},
        {"nosuch", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.names, class_index_names(c.cls)) << c.cls;
}

TEST_F(ClassIndexTest, AnEntryHoldsKindClassWordTextAndStructure) {
    Value s = stored("person", {{"name", "Smith Of A Very Long Name"}, {"city", "York"}});
    ASSERT_FALSE(s.memlink());
    EXPECT_TRUE(errors.take().empty());
    // The structure's long name lives in its record's item text, so the index's only entry is
    // the class index entry: kind 0x81, obj "person", the text's first 19 characters lower-cased
    // (over the probability byte), ptr the structure's record (length 32, type 2), found mark.
    EntryBytes e;
    e.kind(0x81).short_string(1, "person").text("smith of a very lon").record(32, s.datum(), 32, 2).found();
    std::string node = root_node();
    EXPECT_EQ(1, node[2]);
    EXPECT_EQ(e.b, node.substr(8, 48));
}

TEST_F(ClassIndexTest, EntriesFollowStructuresWrittenChangedAndDeleted) {
    Value smith = stored("person", {{"name", "smith"}});
    Value jones = stored("person", {{"name", "jones"}});
    Value brown = stored("person", {{"name", "brown"}});
    EXPECT_EQ((std::vector<std::string>{"brown", "jones", "smith"}), forward("person", "name"));

    // Changed: the old entry gone, the new one present.
    change(jones, "name", "adams");
    EXPECT_EQ((std::vector<std::string>{"adams", "brown", "smith"}), forward("person", "name"));
    // Written again unchanged, or changed in a member that is not indexed: nothing moves.
    change(jones, "city", "york");
    change(jones, "name", "ADAMS");
    EXPECT_EQ((std::vector<std::string>{"ADAMS", "brown", "smith"}), forward("person", "name"));

    remove(brown);
    EXPECT_EQ((std::vector<std::string>{"ADAMS", "smith"}), forward("person", "name"));
    change(smith, "name", "");
    EXPECT_EQ((std::vector<std::string>{"ADAMS"}), forward("person", "name"));

    // Read back from the file after the caches were emptied and the files closed.
    drop_cached_objects();
    sync_record_files();
    close_all_record_files();
    EXPECT_EQ("ADAMS", member_of(search("find", "person", "name", S("a"))));
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(ClassIndexTest, AChangeTakesBackOnlyTheStructuresOwnEntry) {
    // Of two equal texts the later structure's entry comes second; taking back its old entry
    // must not take the first one's.
    Value lee1 = stored("person", {{"name", "lee"}, {"city", "one"}});
    Value lee2 = stored("person", {{"name", "lee"}, {"city", "two"}});
    stored("person", {{"name", "leeds"}, {"city", "three"}});
    stored("person", {{"name", "le"}, {"city", "four"}});
    change(lee2, "name", "zed");
    EXPECT_EQ((std::vector<std::string>{"four", "one", "three", "two"}), forward("person", "name", "city"));
    remove(lee1);
    EXPECT_EQ((std::vector<std::string>{"four", "three", "two"}), forward("person", "name", "city"));
}

TEST_F(ClassIndexTest, StructuresThatHaveNoEntries) {
    declare("noindex", {"class:noindex name"});
    struct Case {
        const char* what;
        const char* cls;
        Members members;
        uint16_t file;   // 0: the class file
        bool frame;
    } cases[] = {
        {"the root class", "kelp", {{"name", "x"}}, 0, false},
        {"a class without index", "noindex", {{"name", "x"}}, 0, false},
        {"an empty indexed member", "person", {{"city", "x"}}, 0, false},
        {"a structure of the swap file", "person", {{"name", "x"}}, 1, false},
        {"a stack frame", "person", {{"name", "x"}}, 0, true},
    };
    for (const Case& c : cases) {
        Value s = testing::ref_of(testing::new_structure(c.cls, 8));
        for (const auto& [name, text] : c.members) set_element_text(&s, name, text);
        if (c.frame) object_of(&s)->iflags |= IF_FRAME;
        if (c.file) make_stored(c.file, &s);
        else write_value(&s);
        EXPECT_FALSE(s.memlink()) << c.what;
        EXPECT_EQ(0u, root_of(class_file)) << c.what;
        EXPECT_EQ(0u, root_of(1)) << c.what;
    }
    EXPECT_EQ(nullptr, search("find", "person", "name", kMissing));
}

TEST_F(ClassIndexTest, FindIsAPositionedSearchAndNextAndPrevWalkTheIndex) {
    for (const char* name : {"baker", "smith", "carter", "smith", "adams", "smith"}) stored("person", {{"name", name}});
    struct Case {
        const char* method;
        const char* value;
        const char* expected;
    } cases[] = {
        {"find", "carter", "carter"},
        {"find", "CARTER", "carter"},
        {"find", "bz", "carter"},      // between two: the next higher
        {"find", "smith", "smith"},    // equal texts: the first of them, not the one after
        {"find", "zz", "<null>"},
        {"find", nullptr, "adams"},
        {"next", nullptr, "adams"},    // none: the first
        {"prev", nullptr, "smith"},    // none: the last
        {"prev", "b", "adams"},
        {"next", "b", "baker"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, member_of(search(c.method, "person", "name", c.value ? S(c.value) : kMissing)))
            << c.method << " " << (c.value ? c.value : "none");
    std::vector<std::string> order = {"adams", "baker", "carter", "smith", "smith", "smith"};
    EXPECT_EQ(order, forward("person", "name"));
    EXPECT_EQ(std::vector<std::string>(order.rbegin(), order.rend()), backward("person", "name"));
    // The index member may be omitted: the class's first index.
    EXPECT_EQ("carter", member_of(search("find", "person", nullptr, S("c"))));
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(ClassIndexTest, OnlyTheWholeClassWordMatches) {
    declare("pers", {"class:pers index:name"});
    stored("person", {{"name", "a"}});
    stored("person", {{"name", "b"}});
    Value x = stored("pers", {{"name", "x"}});
    EXPECT_EQ("<null>", member_of(search("find", "pers", "name", S("y"))));
    EXPECT_EQ("<null>", member_of(search("next", "pers", "name", V(&x))));
    EXPECT_EQ((std::vector<std::string>{"x"}), forward("pers", "name"));
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), backward("person", "name"));
}

TEST_F(ClassIndexTest, ParentIndexesAreNumberedAfterTheClassesOwn) {
    declare("emp", {"class:emp index:dept parent:person"});
    stored("emp", {{"name", "kay"}, {"dept", "sales"}});
    stored("person", {{"name", "kay"}});
    EXPECT_EQ("sales", member_of(search("find", "emp", "name", S("kay")), "dept"));
    EXPECT_EQ("kay", member_of(search("find", "emp", "dept", S("s"))));
    EXPECT_EQ((std::vector<std::string>{"kay"}), forward("person", "name"));
    EXPECT_EQ((std::vector<std::string>{"sales"}), forward("emp", "name", "dept"));
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(ClassIndexTest, AnUndeclaredIndexIsError501AndTheSearchUsesTheFirstIndex) {
    stored("person", {{"name", "ann"}});
    EXPECT_EQ("ann", member_of(search("find", "person", "city", S("a"))));
    EXPECT_EQ("Class  person  does not contain index  city", errors.last_message());
    EXPECT_EQ((std::vector<int>{501}), errors.take());
    EXPECT_EQ("<null>", member_of(search("find", "nosuch", "name", S("a"))));
    EXPECT_EQ((std::vector<int>{501}), errors.take());
}

TEST_F(ClassIndexTest, ChangingTheClassMovesTheEntries) {
    declare("place", {"class:place index:name"});
    Value s = stored("person", {{"name", "york"}});
    Image* im = object_of(&s);
    stoklong_plain("place", &im->elements[0].label);
    mark_changed(im);
    write_value(&s);
    EXPECT_EQ("<null>", member_of(search("find", "person", "name", kMissing)));
    EXPECT_EQ("york", member_of(search("find", "place", "name", kMissing)));
    remove(s);
    EXPECT_EQ("<null>", member_of(search("find", "place", "name", kMissing)));
}

}  // namespace
}  // namespace kelp
