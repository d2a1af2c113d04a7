// The Rule and Key built-ins on a real class file: entry bytes against the entry layout, finds
// by prefix and probability, walks forward and backward, adds that store one entry or two,
// deletes one per call, keys by their first 19 characters, arguments that are not structures,
// the system's own kinds, walks that survive the file being closed and the objects their
// entries name being deleted, and damaged entry bytes that no key can hold.
#include "persist/rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/btree.h"
#include "support/rule_store.h"

namespace kelp {
namespace {

using testing::EntryBytes;
using testing::I;
using testing::kMissing;
using testing::S;
using testing::V;

struct Fact {
    const char* obj;
    const char* att;
    const char* val;
    int prob;
    int ptr;
};

class RulesTest : public testing::RuleStoreTest {
protected:
    // A new structure of class `rule` with the given members (null texts and 0 stay unset).
    Value rule(const Fact& f, int type = 7, int klen = 0) {
        Value r = testing::ref_of(testing::new_structure("rule", 10));
        if (f.obj) set_element_text(&r, "obj", f.obj);
        if (f.att) set_element_text(&r, "att", f.att);
        if (f.val) set_element_text(&r, "val", f.val);
        if (f.prob) set_element_int(&r, "prob", f.prob);
        if (f.ptr) set_element_int(&r, "ptr", f.ptr);
        set_element_int(&r, "type", type);
        if (klen) set_element_int(&r, "klen", klen);
        return r;
    }
    Value key(const char* obj, const char* str, int ptr, int type = 7, int klen = 0) {
        Value r = testing::ref_of(testing::new_structure("rule", 10));
        set_element_text(&r, "obj", obj);
        if (str) set_element_text(&r, "str", str);
        if (ptr) set_element_int(&r, "ptr", ptr);
        set_element_int(&r, "type", type);
        if (klen) set_element_int(&r, "klen", klen);
        return r;
    }
    void add_rules(const std::vector<Fact>& facts, int type = 7) {
        for (const Fact& f : facts) {
            Value r = rule(f, type);
            builtin("rule", "add", {V(&r)});
        }
    }
    static std::string member(const Value& r, const char* name) {
        const char* t = element_text(&r, name);
        return t ? t : "_";
    }
    // The entry a rule structure holds, as "obj att val prob ptr".
    static std::string fact_of(const Value& r) {
        return member(r, "obj") + " " + member(r, "att") + " " + member(r, "val") + " " + member(r, "prob") + " " +
               member(r, "ptr");
    }
    static std::string key_of(const Value& r) { return member(r, "obj") + " " + member(r, "str") + " " + member(r, "ptr"); }
    static bool found(const Value& r) { return element_int(&r, "fnd") == 1; }

    // Calls `first` and then `step` while fnd stays true; what the structure held after each
    // call that found an entry.
    std::vector<std::string> walk(const char* cls, Value r, const char* first, const char* step, bool keys = false) {
        std::vector<std::string> seen;
        builtin(cls, first, {V(&r)});
        for (int guard = 0; found(r) && guard < 50; ++guard) {
            seen.push_back(keys ? key_of(r) : fact_of(r));
            builtin(cls, step, {V(&r)});
        }
        return seen;
    }
};

TEST_F(RulesTest, EntriesHoldTheirPartsInTheEntryLayout) {
    Value r = rule({"Apple", "color", "red", 90, 258}, 7);
    EXPECT_EQ(builtin("rule", "add", {V(&r)})->datum(), r.datum());
    // Kind 7, obj and att and val lower-cased short strings, probability byte 127 - 90, ptr an
    // integer most significant byte first, found mark 1.
    EntryBytes rule_entry;
    rule_entry.kind(7).short_string(1, "apple").short_string(11, "color").probability_byte(37).short_string(22, "red");
    rule_entry.integer(32, 258).found();
    EXPECT_EQ(rule_entry.b, root_node().substr(8, 48));

    Value k = key("ab", "Some Text", 3, 9);
    builtin("rule", "del", {V(&r)});   // the rule goes (fnd 1), so the key is the only entry
    EXPECT_TRUE(found(r));
    builtin("key", "add", {V(&k)});
    // Kind 9 + 0x80, obj, the text lower-cased at 11 (no probability), ptr.
    EntryBytes key_entry;
    key_entry.kind(0x89).short_string(1, "ab").text("some text").integer(32, 3).found();
    std::string node = root_node();
    EXPECT_EQ(1, node[2]);
    EXPECT_EQ(key_entry.b, node.substr(8, 48));
}

TEST_F(RulesTest, FindByPrefixWalksInKeyOrderAndHigherProbabilityComesFirst) {
    add_rules({{"apple", "color", "red", 50, 1},
               {"apple", "color", "green", 90, 2},
               {"apricot", "color", "orange", 0, 3},
               {"banana", "color", "yellow", 0, 4},
               {"ap", "size", "small", 0, 5}});
    add_rules({{"apple", "taste", "sweet", 0, 6}}, 8);   // another kind

    // A short obj matches as a prefix of longer ones.
    Value r = rule({"ap", nullptr, nullptr, 0, 0}, 7, 1);
    builtin("rule", "find", {V(&r)});
    EXPECT_EQ("ap size small _ 5", fact_of(r));
    r = rule({"apr", nullptr, nullptr, 0, 0}, 7, 1);
    builtin("rule", "find", {V(&r)});
    EXPECT_EQ("apricot color orange _ 3", fact_of(r));
    // Every call builds its key from the entry found last: from "apple" the walk stays with it.
    std::vector<std::string> apples = {"apple color green 90 2", "apple color red 50 1"};
    EXPECT_EQ(apples, walk("rule", rule({"apple", nullptr, nullptr, 0, 0}, 7, 1), "find", "next"));
    // Next with fnd false starts like Find.
    EXPECT_EQ(apples, walk("rule", rule({"apple", nullptr, nullptr, 0, 0}, 7, 1), "next", "next"));
    EXPECT_EQ(apples, walk("rule", rule({"apple", "color", nullptr, 0, 0}, 7, 2), "find", "next"));
    EXPECT_EQ((std::vector<std::string>{"apple color red 50 1"}),
              walk("rule", rule({"apple", "color", "red", 50, 0}, 7, 3), "find", "next"));
    // klen 3 takes the probability in too.
    EXPECT_TRUE(walk("rule", rule({"apple", "color", "red", 0, 0}, 7, 3), "find", "next").empty());

    // klen 0: the whole kind, in key order, forward and backward.
    std::vector<std::string> all = {"ap size small _ 5", "apple color green 90 2", "apple color red 50 1",
                                    "apricot color orange _ 3", "banana color yellow _ 4"};
    EXPECT_EQ(all, walk("rule", rule({nullptr, nullptr, nullptr, 0, 0}, 7, 0), "find", "next"));
    EXPECT_EQ((std::vector<std::string>(all.rbegin(), all.rend())),
              walk("rule", rule({"banana", nullptr, nullptr, 0, 0}, 7, 0), "find", "prev"));
    EXPECT_EQ(1u, walk("rule", rule({nullptr, nullptr, nullptr, 0, 0}, 8, 0), "find", "next").size());

    // Nothing further: fnd 0, and the members keep the last entry found.
    r = rule({"apricot", nullptr, nullptr, 0, 0}, 7, 1);
    builtin("rule", "find", {V(&r)});
    builtin("rule", "next", {V(&r)});
    EXPECT_EQ(0, element_int(&r, "fnd"));
    EXPECT_EQ("apricot color orange _ 3", fact_of(r));

    Value none = rule({"cherry", nullptr, nullptr, 0, 0}, 7, 1);
    builtin("rule", "find", {V(&none)});
    EXPECT_FALSE(found(none));
    EXPECT_EQ("cherry _ _ _ _", fact_of(none));
}

TEST_F(RulesTest, AddingTheSameEntryTwiceStoresOneAndAnotherPtrStoresTwo) {
    struct Case {
        std::vector<Fact> facts;
        size_t stored;
    } cases[] = {
        {{{"x", "a", "v", 10, 1}, {"x", "a", "v", 10, 1}}, 1},
        {{{"x", "a", "v", 10, 1}, {"x", "a", "v", 10, 2}}, 2},
        {{{"x", "a", "v", 10, 1}, {"x", "a", "v", 20, 1}}, 2},
    };
    int type = 20;
    for (const Case& c : cases) {
        add_rules(c.facts, type);
        EXPECT_EQ(c.stored, walk("rule", rule({"x", nullptr, nullptr, 0, 0}, type, 1), "find", "next").size())
            << "type " << type;
        ++type;
    }
}

TEST_F(RulesTest, DeleteRemovesTheFirstMatchingEntryOnePerCall) {
    add_rules({{"b", "k", "2", 0, 1}, {"a", "k", "1", 0, 2}, {"b", "j", "3", 0, 3}, {"b", "k", "2", 0, 0}});
    Value d = rule({"b", nullptr, nullptr, 0, 0});
    std::vector<std::string> left;
    for (int i = 0; i < 4; ++i) {
        builtin("rule", "del", {V(&d)});
        left.push_back(std::to_string(element_int(&d, "fnd")) + ":" +
                       std::to_string(walk("rule", rule({nullptr, nullptr, nullptr, 0, 0}), "find", "next").size()));
    }
    // Three entries have obj "b"; the fourth call finds nothing.
    EXPECT_EQ((std::vector<std::string>{"1:3", "1:2", "1:1", "0:1"}), left);
    // The one left is the other obj; the first removed was b j 3 (key order: att "j" < "k").
    EXPECT_EQ((std::vector<std::string>{"a k 1 _ 2"}), walk("rule", rule({nullptr, nullptr, nullptr, 0, 0}), "find", "next"));

    // With obj, att and val given, of two entries differing only in ptr the smaller ptr goes.
    add_rules({{"c", "k", "v", 0, 9}, {"c", "k", "v", 0, 4}});
    Value exact = rule({"c", "k", "v", 0, 0});
    builtin("rule", "del", {V(&exact)});
    EXPECT_EQ((std::vector<std::string>{"c k v _ 9"}), walk("rule", rule({"c", nullptr, nullptr, 0, 0}, 7, 1), "find", "next"));
}

TEST_F(RulesTest, KeysMatchTheirFirstNineteenCharactersWithoutCase) {
    for (auto [str, ptr] : std::vector<std::pair<const char*, int>>{
             {"Nineteen characters long", 1}, {"alpha", 2}, {"Alphabet", 3}, {"beta", 4}}) {
        Value k = key("w", str, ptr);
        builtin("key", "add", {V(&k)});
    }
    // A text agreeing in its first 19 characters, apart from case, is the same key text.
    Value same = key("w", "NINETEEN CHARACTERS-differs later", 1, 7, 3);
    builtin("key", "find", {V(&same)});
    EXPECT_TRUE(found(same));
    EXPECT_EQ("w nineteen characters 1", key_of(same));

    // klen 2: the text as a prefix; walked forward and backward.
    EXPECT_EQ((std::vector<std::string>{"w alpha 2", "w alphabet 3"}), walk("key", key("w", "alp", 0, 7, 2), "find", "next", true));
    Value back = key("w", "beta", 4, 7, 1);
    std::vector<std::string> seen = walk("key", back, "find", "prev", true);
    EXPECT_EQ((std::vector<std::string>{"w beta 4", "w alphabet 3", "w alpha 2"}), seen);
    // klen 1 from the first: every key of obj "w", in text order.
    EXPECT_EQ(4u, walk("key", key("w", nullptr, 0, 7, 1), "find", "next", true).size());
    // A key never finds a rule of the same type, nor a key of another.
    add_rules({{"w", "alpha", nullptr, 0, 5}});
    EXPECT_EQ(4u, walk("key", key("w", nullptr, 0, 7, 1), "find", "next", true).size());
    EXPECT_TRUE(walk("key", key("w", nullptr, 0, 8, 1), "find", "next", true).empty());

    Value del = key("w", "ALPHA", 0);
    builtin("key", "del", {V(&del)});
    EXPECT_TRUE(found(del));
    EXPECT_EQ((std::vector<std::string>{"w alphabet 3"}), walk("key", key("w", "alp", 0, 7, 2), "find", "next", true));
}

TEST_F(RulesTest, HighTypesKeepTheirLayout) {
    // A key of type 0x90 stays a key entry (0x90 | 0x80) and keeps its text.
    Value k = key("hi", "text kept", 1, 0x90, 2);
    builtin("key", "add", {V(&k)});
    EXPECT_EQ(0x90, static_cast<uint8_t>(root_node()[8]));
    Value kf = key("hi", "text", 0, 0x90, 2);
    builtin("key", "find", {V(&kf)});
    EXPECT_EQ("hi text kept 1", key_of(kf));

    // A rule of type 200 is laid out as a key entry: att stands as its text, and a walk over
    // several such rules ends.
    add_rules({{"r", "first", "dropped", 0, 1}, {"r", "second", nullptr, 0, 2}, {"r", "third", nullptr, 0, 3}}, 200);
    EXPECT_EQ((std::vector<std::string>{"r first _ _ 1", "r second _ _ 2", "r third _ _ 3"}),
              walk("rule", rule({"r", nullptr, nullptr, 0, 0}, 200, 1), "find", "next"));
}

TEST_F(RulesTest, AnArgumentThatIsNoStructureGivesNullAndChangesNothing) {
    Value text_arg;
    stoklong_plain("obj", &text_arg);
    for (const char* method : {"add", "del", "find", "next", "prev"}) {
        EXPECT_EQ(nullptr, builtin("rule", method, {kMissing})) << method;
        EXPECT_EQ(nullptr, builtin("key", method, {I(5)})) << method;
        EXPECT_EQ(nullptr, builtin("rule", method, {V(&text_arg)})) << method;
    }
    Value root;
    index_root_get(&root);
    EXPECT_EQ(0u, root.datum());
    EXPECT_TRUE(errors.take().empty());

    // A structure without the members: everything reads as null or 0 (kind 0, no parts).
    Value bare = testing::ref_of(testing::new_structure("kelp"));
    builtin("rule", "add", {V(&bare)});
    builtin("rule", "find", {V(&bare)});
    EXPECT_EQ(1, element_int(&bare, "fnd"));
}

TEST_F(RulesTest, TheSystemsOwnKindsCanBeSearchedButNotChanged) {
    // A long string placed in the class file as a key has its sharing entry (kind "z").
    add_rules({{"a string long enough to be shared", nullptr, nullptr, 0, 0}});
    Value z = rule({nullptr, nullptr, nullptr, 0, 0}, 'z');
    builtin("rule", "find", {V(&z)});
    EXPECT_TRUE(found(z));
    for (int kind : {0x79, 0x7A, 0x7C}) {
        Value r = rule({"hash", nullptr, nullptr, 0, 0}, kind);
        EXPECT_EQ(nullptr, builtin("rule", "del", {V(&r)}));
        EXPECT_EQ(nullptr, builtin("rule", "add", {V(&r)}));
        EXPECT_EQ((std::vector<int>{502, 502}), errors.take()) << kind;
    }
    Value again = rule({nullptr, nullptr, nullptr, 0, 0}, 'z');
    builtin("rule", "find", {V(&again)});
    EXPECT_TRUE(found(again));
}

TEST_F(RulesTest, WalksGoOnWhenWhatTheEntriesNameIsGoneAndAfterTheFileWasClosed) {
    // Entries whose ptr is a structure of the file, and a long obj text.
    std::vector<Value> targets;
    for (int i = 0; i < 3; ++i) {
        Value t = testing::ref_of(testing::new_structure("target"));
        set_element_int(&t, "n", i + 1);
        write_value(&t);
        targets.push_back(t);
        Value r = rule({"a rather long object name", "n", nullptr, 0, 0});
        set_element_value(&r, "ptr", &t);
        builtin("rule", "add", {V(&r)});
    }
    // The middle structure is deleted, the caches emptied, and every file closed.
    Value gone = targets[1];
    delete_record(&gone);
    drop_cached_objects();
    sync_record_files();
    close_all_record_files();
    errors.take();

    Value r = rule({"a rather long object name", nullptr, nullptr, 0, 0}, 7, 1);
    builtin("rule", "find", {V(&r)});
    int steps = 0;
    for (; found(r) && steps < 10; ++steps) builtin("rule", "next", {V(&r)});
    EXPECT_EQ(3, steps);
    EXPECT_EQ("a rather long object name", member(r, "obj"));
}

TEST_F(RulesTest, BytesOfADamagedEntryThatNoKeyHoldsReadAsNull) {
    add_rules({{"obj", nullptr, nullptr, 0, 5}});
    Value root;
    index_root_get(&root);
    sync_record_files();
    close_all_record_files();
    const std::string sound = disk("class.klp");
    // The type byte of the entry's ptr (node data offset 8 + 41, after the 5-byte block header):
    // a variable reference, a memory link to a structure, a stored string.
    for (uint8_t type : {0x0B, 0x12, 0x09}) {
        std::string f = sound;
        f[root.datum() * 64 + 5 + 8 + 41] = static_cast<char>(type);
        release_file_list(true);
        dir.write("class.klp", f);
        reset_file_list();
        use_file("class.klp");
        Value r = rule({"obj", nullptr, nullptr, 0, 0}, 7, 1);
        builtin("rule", "find", {V(&r)});
        EXPECT_TRUE(found(r));
        EXPECT_EQ("obj", member(r, "obj"));
        Value name;
        stoklong_plain("ptr", &name);
        Element* ptr = seek_element(&r, &name, nullptr);
        ASSERT_NE(nullptr, ptr);
        EXPECT_TRUE(is_null(&ptr->value)) << static_cast<int>(type);
    }
}

}  // namespace
}  // namespace kelp
