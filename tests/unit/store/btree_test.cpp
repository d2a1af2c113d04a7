// The B-tree index on real record files: node bytes, splits, ordering of key kinds, match
// lengths, next and previous, deletion, damaged nodes, and a randomized model test against a
// std::set with the occupancy and equal-depth invariants.
#include "store/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <set>
#include <vector>

#include "store/index_key.h"
#include "store/record_file.h"
#include "support/record_files.h"
#include "store/object_model_link.h"

namespace kelp {
namespace {

using testing::put32;
using testing::unit_of;

// The kind is byte 0 of a stored key, so entries of one kind lie together in the tree.
constexpr uint8_t kRule = 'r';
// Stored as 127 - 100 = 27. The subtraction makes a higher probability a smaller byte, which
// therefore sorts earlier.
constexpr uint16_t kProb = 100;

Value int_value(int32_t n) {
    Value v{};
    itok(&v, n);
    return v;
}
Value text_value(const char* s) {
    Value v{};
    stoklong_plain(s, &v);
    return v;
}

using Key = std::array<uint8_t, kKeySize>;

// The stored form of a rule entry (obj, att, val, ptr integers), written from the entry layout:
// kind, obj at 1, att at 11, probability byte at 21, val at 22, ptr at 32; integers most
// significant byte first, length 4, type 12.
void put_int_field(Key& k, size_t at, int32_t n) {
    // Zero leaves all ten bytes of the field zero, length and type included. The index stores
    // integer 0 the same way, and also a part passed as null, so the tests can use 0 for "no value
    // here".
    if (n == 0) return;
    // The shifts work on an unsigned copy, so negative numbers keep their bit pattern: 256 becomes
    // 00 00 01 00 and -256 becomes FF FF FF 00. Compared byte by byte, negatives therefore land
    // after 7F FF FF FF.
    uint32_t u = static_cast<uint32_t>(n);
    k[at] = static_cast<uint8_t>(u >> 24);
    k[at + 1] = static_cast<uint8_t>(u >> 16);
    k[at + 2] = static_cast<uint8_t>(u >> 8);
    k[at + 3] = static_cast<uint8_t>(u);
    k[at + 8] = 4;
    k[at + 9] = 12;
}
// Builds the 42 bytes (1 + 10 + 10 + 1 + 10 + 10) that the index should hold for the same
// arguments given to add(). std::array compares unsigned bytes from the left, so a std::set of
// these keys has the order the tree must have. The probability byte is fixed to kProb, so entries
// added with another probability can't be compared with it.
Key rule_key(int32_t obj, int32_t att, int32_t val, int32_t ptr, uint8_t kind = kRule) {
    Key k{};
    k[0] = kind;
    put_int_field(k, 1, obj);
    put_int_field(k, 11, att);
    k[21] = 127 - kProb;
    put_int_field(k, 22, val);
    put_int_field(k, 32, ptr);
    return k;
}

// Tests change the index through add() and remove(), which use the public calls, and check it
// through shape(), which reads raw node bytes and never searches. A search and an insert that are
// wrong in the same way therefore can't hide each other.
class BTree : public testing::RecordFileTest {
protected:
    void SetUp() override {
        RecordFileTest::SetUp();
        use_file("ix.klp");
    }
    // index_add takes the key parts in reverse of their stored order: ptr, val, text, att, obj. An
    // integer 0 is passed as a real value here, not as null, and still ends up as a zero field.
    void add(int32_t obj, int32_t att, int32_t val, int32_t ptr, uint8_t kind = kRule) {
        Value o = int_value(obj), a = int_value(att), v = int_value(val), p = int_value(ptr);
        index_add(kind, kProb, nullptr, &p, &v, nullptr, &a, &o);
    }
    // With ptr 0 the delete gets no ptr at all, so the first entry with the same obj, att and val
    // is taken, whatever its ptr. The outcome is read from the cursor that index_delete fills in.
    // Only entries of kind kRule can be removed this way.
    bool remove(int32_t obj, int32_t att, int32_t val, int32_t ptr = 0) {
        Value o = int_value(obj), a = int_value(att), v = int_value(val), p = int_value(ptr);
        IndexEntry c{};
        index_delete(kRule, kProb, &c, ptr ? &p : nullptr, &v, nullptr, &a, &o);
        return cursor_found(&c) == 1;
    }
    // The record number of the root node, or 0 while the index has no entries.
    uint32_t root() {
        Value r;
        index_root_get(&r);
        return r.datum();
    }
    // A node as it stands in the file, after the dirty cached nodes were written.
    std::string node_bytes(uint32_t rec) {
        sync_record_files();
        Value r = ref(rec, current_file_number());
        // A node takes 8 bytes of header plus 20 entries of 48, 968 in all, so it fits whole.
        std::string b(1024, '\0');
        read_record(&r, b.data(), b.size());
        return b;
    }
    // Walks the whole tree from the file: every node's mark and count, equal leaf depth, and
    // the keys in order.
    struct Shape {
        // Starts true and is only ever cleared. Once it is false the walk stops descending, so
        // keys and nodes may be incomplete; tests look at it before relying on the rest.
        bool sound = true;
        // Stays -1 until the walk reaches its first leaf, whose depth all later leaves must share.
        int leaf_depth = -1;
        int nodes = 0;
        std::vector<Key> keys;
    };
    // An index without a root gives a sound shape with no nodes and no keys. The comparison of
    // neighbours is strict, so a key stored twice counts as unsound, just like a wrong order.
    Shape shape() {
        Shape s;
        if (root()) walk_inorder(root(), 0, true, s);
        for (size_t i = 1; i < s.keys.size(); ++i)
            if (!(s.keys[i - 1] < s.keys[i])) s.sound = false;
        return s;
    }
    void walk_inorder(uint32_t rec, int depth, bool is_root, Shape& s) {
        std::string b = node_bytes(rec);
        ++s.nodes;
        // Where char is signed, a count byte of 255 would read as -1 without the cast.
        int count = static_cast<uint8_t>(b[2]);
        // A node other than the root must hold 10 to 20 entries, the root 1 to 20. This is tested
        // before any child is read, because a larger count would lead past the end of the buffer.
        // The depth limit ends the recursion if child links form a loop.
        if (b[0] != 17 || b[1] != 0 || count > 20 || count < (is_root ? 1 : 10) || depth > 12) {
            s.sound = false;
            return;
        }
        auto child = [&](int d) {
            // Child -1, the subtree before the first entry, is in the node header at offset 4. The
            // others sit in the last four bytes of their entry: child 0 at 52, child 19 at 964.
            size_t at = d < 0 ? 4 : 8 + 48 * static_cast<size_t>(d) + 44;
            return get_u32(reinterpret_cast<const uint8_t*>(b.data()) + at);
        };
        // The first child link decides whether the node is a leaf; the loop below then demands
        // that all its other links agree, either all zero or all set.
        bool leaf = child(-1) == 0;
        if (leaf && s.leaf_depth < 0) s.leaf_depth = depth;
        if (leaf && s.leaf_depth != depth) s.sound = false;
        // Starting at -1 visits the subtree before entry 0 first, then alternates entry d and the
        // subtree after it, which yields the keys in order.
        for (int d = -1; d < count && s.sound; ++d) {
            if (d >= 0) {
                Key k;
                std::memcpy(k.data(), b.data() + 8 + 48 * d, kKeySize);
                s.keys.push_back(k);
                // Stored entries carry 1 in the byte right after the key, the same byte that tells
                // a cursor it holds an entry.
                if (b[8 + 48 * d + 42] != 1) s.sound = false;
            }
            if ((child(d) == 0) != leaf) s.sound = false;
            else if (!leaf) walk_inorder(child(d), depth + 1, false, s);
        }
    }
};

TEST_F(BTree, EmptyIndexFindsNothingAndTheFirstAddMakesARootNode) {
    IndexEntry c{};
    for (char mode : {IX_FIND, IX_NEXT, IX_PREVIOUS}) {
        c.set_found(0);
        // With no root each mode must return null and leave the cursor marked as not found. The
        // zero key parts mean that any entry of the kind would do.
        EXPECT_EQ(index_search(kRule, 0, mode, 0, &c, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(cursor_found(&c), 0);
    }
    Value obj = text_value("ABC"), val = int_value(5), ptr = int_value(1);
    index_add(kRule, kProb, nullptr, &ptr, &val, nullptr, nullptr, &obj);
    ASSERT_EQ(root(), 16u);
    // The root's record number is kept in bytes 20 to 23 of the file's first unit, least
    // significant byte first, unlike the integers inside keys.
    EXPECT_EQ(unit_of(disk("ix.klp"), 0).substr(20, 4), std::string("\x10\0\0\0", 4));
    // The whole node is compared, so the 19 unused entry slots must be zero as well.
    std::string expected(968, '\0');
    expected[0] = 17;
    expected[2] = 1;
    // The text was given as "ABC" and is stored in lower case. Its length of 4 counts the closing
    // zero byte.
    const uint8_t entry[48] = {'r', 'a', 'b', 'c', 0, 0, 0, 0, 0, 4, 5,   // kind, obj "abc"
                               0,   0,   0,   0,   0, 0, 0, 0, 0, 0,      // att
                               27,                                        // 127 - 100
                               0,   0,   0,   5,   0, 0, 0, 0, 4, 12,     // val 5
                               0,   0,   0,   1,   0, 0, 0, 0, 4, 12,     // ptr 1
                               1,   0,   0,   0,   0, 0};                 // found, child
    expected.replace(8, 48, reinterpret_cast<const char*>(entry), 48);
    EXPECT_EQ(node_bytes(16).substr(0, 968), expected);
    // The cursor of a find holds the entry with its fields turned back.
    c.set_found(0);
    // One key part is given, so only kind and obj have to match; att, val and ptr are filled into
    // the cursor from the entry.
    Value* got = index_search(kRule, kProb, IX_FIND, 1, &c, nullptr, nullptr, nullptr, nullptr, &obj);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->as_int(), 1);
    EXPECT_EQ(cursor_val(&c)->as_int(), 5);
    EXPECT_STREQ(cursor_obj(&c)->inline_text(), "abc");
    EXPECT_EQ(cursor_probability(&c), 100);
}

// Twenty entries fill a node. With the 21st, entries 1 to 10 stay in the old record, 11 moves up
// as the only entry of a new root, and 12 to 21 go to a new right node. The old root's record thus
// becomes the left child.
TEST_F(BTree, TwentyFirstEntrySplitsTheRootIntoTenOneAndTen) {
    for (int i = 1; i <= 20; ++i) add(i, 0, 0, 0);
    uint32_t leaf = root();
    EXPECT_EQ(node_bytes(leaf)[2], 20);
    add(21, 0, 0, 0);
    uint32_t top = root();
    ASSERT_NE(top, leaf);
    std::string r = node_bytes(top);
    EXPECT_EQ(r[2], 1);
    EXPECT_EQ(get_u32(reinterpret_cast<const uint8_t*>(r.data()) + 4), leaf);
    Key sep;
    std::memcpy(sep.data(), r.data() + 8, kKeySize);
    EXPECT_EQ(sep, rule_key(11, 0, 0, 0));
    uint32_t right = get_u32(reinterpret_cast<const uint8_t*>(r.data()) + 8 + 44);
    EXPECT_EQ(node_bytes(leaf)[2], 10);
    EXPECT_EQ(node_bytes(right)[2], 10);
    Shape s = shape();
    EXPECT_TRUE(s.sound);
    EXPECT_EQ(s.keys.size(), 21u);
}

TEST_F(BTree, SplitPutsTheNewEntryInItsPlaceWhereverItFalls) {
    // The stored values are 10, 12 up to 48, and the new one falls between two of them. Position
    // 10 gives 29, which is the middle of the 21 and goes up itself; 9 gives 27 and sends 28 up;
    // 11 gives 31 and sends 30 up. Positions 0 and 20 are the two ends.
    for (int position : {0, 5, 9, 10, 11, 15, 20}) {
        SCOPED_TRACE(position);
        empty_current_file();
        std::set<Key> model;
        for (int i = 0; i < 20; ++i) {
            int v = 10 + 2 * i;
            add(v, 0, 0, 0);
            model.insert(rule_key(v, 0, 0, 0));
        }
        int x = 9 + 2 * position;   // falls before entry `position`
        add(x, 0, 0, 0);
        model.insert(rule_key(x, 0, 0, 0));
        Shape s = shape();
        EXPECT_TRUE(s.sound);
        EXPECT_EQ(std::set<Key>(s.keys.begin(), s.keys.end()), model);
        // One root and two leaves: exactly one split took place.
        EXPECT_EQ(s.nodes, 3);
    }
}

TEST_F(BTree, DuplicateAddChangesNothing) {
    // Thirty entries make a tree with more than one level, so the duplicate has to be found below
    // the root or in it rather than in a lone node.
    for (int i = 1; i <= 30; ++i) add(i, 2, 3, 4);
    // Closing writes out what is still cached, so the two snapshots compare complete files,
    // bookkeeping bytes included.
    close_all_record_files();
    std::string before = disk("ix.klp");
    add(17, 2, 3, 4);
    close_all_record_files();
    EXPECT_EQ(disk("ix.klp"), before);
}

TEST_F(BTree, EntriesDifferingOnlyInPtrAreBothStoredAndDeleteTakesTheSmallerPtr) {
    // The larger ptr is added first, so the expected order can only come from the keys.
    add(1, 2, 3, 9);
    add(1, 2, 3, 7);
    EXPECT_EQ(shape().keys, (std::vector<Key>{rule_key(1, 2, 3, 7), rule_key(1, 2, 3, 9)}));
    EXPECT_TRUE(remove(1, 2, 3));
    EXPECT_EQ(shape().keys, (std::vector<Key>{rule_key(1, 2, 3, 9)}));
}

// A find returns the smallest entry that matches, not the first one added: "ab" matches both "abd"
// and "abc" and must give "abc". Both the stored and the searched text are lower-cased, except for
// kind 'z'.
TEST_F(BTree, KeyPartsOrderAndMatchAsStored) {
    struct Case {
        const char* what;
        std::vector<const char*> stored;   // obj texts, added in this order
        uint8_t kind;
        const char* search;                // find with one key part
        const char* expected;              // obj found, none for a miss
    } cases[] = {
        {"short string matches as a prefix", {"abd", "abc", "b", "a"}, kRule, "ab", "abc"},
        {"strings match without regard to case", {"Hello", "world"}, kRule, "HELLO", "hello"},
        {"kind z keeps case", {"Hello", "hello"}, 'z', "Hello", "Hello"},
        {"kind z: other case is another key", {"Hello"}, 'z', "hello", nullptr},
        {"no prefix", {"abc"}, kRule, "abd", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        empty_current_file();
        int n = 1;
        for (const char* s : c.stored) {
            // Each entry gets its own ptr, so two texts that were folded to the same form would
            // still be separate entries.
            Value o = text_value(s), p = int_value(n++);
            index_add(c.kind, kProb, nullptr, &p, nullptr, nullptr, nullptr, &o);
        }
        Value o = text_value(c.search);
        IndexEntry cur{};
        Value* got = index_search(c.kind, kProb, IX_FIND, 1, &cur, nullptr, nullptr, nullptr, nullptr, &o);
        if (!c.expected) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(cursor_obj(&cur)->inline_text(), c.expected);
    }
}

TEST_F(BTree, IntegersSortFromZeroUpAndNegativesLast) {
    for (int32_t n : {256, -1, 1, 0x7FFFFFFF, -256, 65536}) add(n, 0, 0, 0);
    std::vector<int32_t> order;
    // A zeroed cursor makes IX_NEXT start at the first entry of the kind; the loop ends when the
    // search returns null.
    IndexEntry c{};
    while (index_search(kRule, 0, IX_NEXT, 0, &c, nullptr, nullptr, nullptr, nullptr, nullptr))
        order.push_back(cursor_obj(&c)->as_int());
    EXPECT_EQ(order, (std::vector<int32_t>{1, 256, 65536, 0x7FFFFFFF, -256, -1}));
}

TEST_F(BTree, HigherProbabilityComesFirst) {
    Value o = int_value(1), p1 = int_value(1), p2 = int_value(2);
    // The less probable entry is added first and has the smaller ptr, so neither of these can
    // explain the result: 127 - 90 = 37 sorts before 127 - 10 = 117, and the probability byte
    // comes before ptr in the key.
    index_add(kRule, 10, nullptr, &p1, nullptr, nullptr, nullptr, &o);
    index_add(kRule, 90, nullptr, &p2, nullptr, nullptr, nullptr, &o);
    IndexEntry c{};
    ASSERT_TRUE(index_search(kRule, 0, IX_FIND, 1, &c, nullptr, nullptr, nullptr, nullptr, &o));
    EXPECT_EQ(cursor_probability(&c), 90);
    // With one key part and no key given, the step compares obj with the one already in the
    // cursor.
    ASSERT_TRUE(index_search(kRule, 0, IX_NEXT, 1, &c, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(cursor_probability(&c), 10);
}

TEST_F(BTree, KeyEntriesHoldTheirTextLowerCasedAndCut) {
    const uint8_t kind = 0xFD;
    Value p = int_value(1);
    // The text has 22 characters; 19 of them are kept, which cuts it after "characte".
    index_add(kind, kProb, nullptr, &p, nullptr, "Twenty-Two Characters!", nullptr, nullptr);
    IndexEntry c{};
    // The ten characters given match as a prefix of the longer stored text.
    ASSERT_TRUE(index_search(kind, 0, IX_FIND, 2, &c, nullptr, nullptr, "twenty-two", nullptr, nullptr));
    EXPECT_STREQ(cursor_text(&c), "twenty-two characte");
    EXPECT_EQ(cursor_att(&c)->b[0], 't');
}

TEST_F(BTree, DeletingTheOnlyEntryDeletesTheRoot) {
    add(1, 0, 0, 0);
    uint32_t r = root();
    EXPECT_TRUE(remove(1, 0, 0));
    // An empty index has no root at all, rather than a root with a count of 0. The handle in the
    // file header goes back to zero along with it.
    EXPECT_EQ(root(), 0u);
    EXPECT_EQ(unit_of(disk("ix.klp"), 0).substr(20, 4), std::string(4, '\0'));
    EXPECT_EQ(node_bytes(r).substr(0, 4), std::string(4, '\0'));   // a freed record reads as zeros
    EXPECT_FALSE(remove(1, 0, 0));
}

// Over a three-level tree, from every entry: next gives the following one and previous the
// one before, also across the first entry of a leaf that is child 0 of its parent.
TEST_F(BTree, NextAndPreviousStepThroughEveryEntry) {
    // Adding in rising order leaves each split leaf with ten entries, about 36 leaves here. A root
    // has at most 21 children, so the tree needs a third level, which the assertion on the leaf
    // depth confirms.
    const int n = 400;
    for (int i = 1; i <= n; ++i) add(i, 0, 0, 0);
    Shape s = shape();
    ASSERT_TRUE(s.sound);
    ASSERT_GE(s.leaf_depth, 2);
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        Value o = int_value(i);
        IndexEntry c{};
        ASSERT_TRUE(index_search(kRule, 0, IX_FIND, 1, &c, nullptr, nullptr, nullptr, nullptr, &o));
        // The step forward overwrites the cursor, so the step back needs its own copy of the
        // starting point.
        IndexEntry back = c;
        Value* next = index_search(kRule, 0, IX_NEXT, 0, &c, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (i < n) {
            ASSERT_TRUE(next && cursor_obj(&c)->as_int() == i + 1);
        } else {
            EXPECT_EQ(cursor_found(&c), 0);
        }
        Value* prev = index_search(kRule, 0, IX_PREVIOUS, 0, &back, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (i > 1) {
            ASSERT_TRUE(prev && cursor_obj(&back)->as_int() == i - 1);
        } else {
            EXPECT_EQ(cursor_found(&back), 0);
        }
    }
}

TEST_F(BTree, NextStopsAtTheLastMatch) {
    for (int obj = 1; obj <= 3; ++obj)
        for (int att = 1; att <= 3; ++att) add(obj, att, 0, 0);
    Value o = int_value(2);
    IndexEntry c{};
    std::vector<int> atts;
    // Only the find names obj 2. Each step then passes null keys and stays with the obj held in
    // the cursor, so the walk ends before obj 3 though more entries follow.
    for (Value* p = index_search(kRule, 0, IX_FIND, 1, &c, nullptr, nullptr, nullptr, nullptr, &o); p;
         p = index_search(kRule, 0, IX_NEXT, 1, &c, nullptr, nullptr, nullptr, nullptr, nullptr))
        atts.push_back(cursor_att(&c)->as_int());
    EXPECT_EQ(atts, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(cursor_found(&c), 0);
    // A walk that has run out leaves no entry in the cursor, so its fields can no longer be read.
    EXPECT_EQ(cursor_obj(&c), nullptr);
}

TEST_F(BTree, NextAndPreviousFromAnEntryRemovedInBetween) {
    for (int i = 1; i <= 60; ++i) add(i, 0, 0, 0);
    // The choices cover the first and last entries and, in the freshly built tree, the end of the
    // first leaf (10) and the entry the first split moved up to the root (11).
    for (int removed : {1, 10, 11, 30, 60}) {
        SCOPED_TRACE(removed);
        Value o = int_value(removed);
        IndexEntry c{};
        ASSERT_TRUE(index_search(kRule, 0, IX_FIND, 1, &c, nullptr, nullptr, nullptr, nullptr, &o));
        IndexEntry back = c;
        // Both cursors were filled before this removal, which may also move entries between nodes.
        // The steps must therefore work from the key in the cursor and not from a remembered place
        // in a node.
        ASSERT_TRUE(remove(removed, 0, 0));
        bool has_next = index_search(kRule, 0, IX_NEXT, 0, &c, nullptr, nullptr, nullptr, nullptr, nullptr);
        bool has_prev = index_search(kRule, 0, IX_PREVIOUS, 0, &back, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(has_next, removed < 60);
        if (has_next) {
            EXPECT_EQ(cursor_obj(&c)->as_int(), removed + 1);
        }
        EXPECT_EQ(has_prev, removed > 1);
        if (has_prev) {
            EXPECT_EQ(cursor_obj(&back)->as_int(), removed - 1);
        }
        // Puts the entry back so that each round starts with the same sixty keys, though perhaps
        // not with the same nodes.
        add(removed, 0, 0, 0);
    }
}

// ---- keys that name records -------------------------------------------------------------

struct Placed {
    // Lets the test show that the hook ran once, for the one key that needed a record.
    static inline int calls = 0;
    // Stands in for the object model: it writes an object into the current file and rewrites the
    // key to name that record. On false the key has not been touched.
    static bool place(Value* key, uint16_t file, bool) {
        ++calls;
        Value r{};
        write_record(&r, "placed object", 13, 0);   // the object written into the index's file
        if (r.file() != file) return false;
        key->set_datum(r.datum());
        key->set_file(file);
        // The key now names a record in a file, so the flag that marks its number as a memory
        // handle has to go.
        key->set_tf(static_cast<uint8_t>(key->tf() & ~F_MEMLINK));
        return true;
    }
};

TEST_F(BTree, ReferenceKeysMustNameRecordsOfTheIndexFile) {
    uint16_t file = current_file_number();
    // A reference that already names a record of the index's own file. The two copies below differ
    // from it in one respect each: one is still an object in memory, the other lies in another
    // file.
    Value in_file{};
    in_file.set_datum(5);
    in_file.set_file(file);
    in_file.set_len(32);
    in_file.set_tf(T_STRUCT);
    Value never_written = in_file;
    never_written.set_datum(1234);   // a block handle
    never_written.set_file(0);
    never_written.set_tf(T_STRUCT | F_MEMLINK);
    Value other_file = in_file;
    other_file.set_file(1);
    Value p = int_value(1);

    index_add(kRule, kProb, nullptr, &p, nullptr, nullptr, nullptr, &in_file);
    EXPECT_TRUE(errors.take().empty());
    IndexEntry c{};
    ASSERT_TRUE(index_search(kRule, 0, IX_FIND, 1, &c, nullptr, nullptr, nullptr, nullptr, &in_file));
    EXPECT_EQ(cursor_obj(&c)->datum(), 5u);
    EXPECT_EQ(cursor_obj(&c)->file(), file);   // the stored field holds file 0; handed back it names the file
    // Entry 0 starts at byte 8, its obj field one byte later, and the file number sits at byte 6
    // of that field.
    EXPECT_EQ(node_bytes(root())[8 + 1 + 6], 0);

    // Without a hook to place the object, both keys are refused with 231. The tree keeps its
    // single entry and the caller's ten bytes stay as they were.
    for (Value* v : {&never_written, &other_file}) {
        errors.take();
        Value before[1] = {*v};
        index_add(kRule, kProb, nullptr, &p, nullptr, nullptr, nullptr, v);
        EXPECT_EQ(errors.take(), std::vector<int>{231});
        EXPECT_EQ(shape().keys.size(), 1u);
        EXPECT_EQ(std::memcmp(before, v, 10), 0);
    }

    // The same memory key that was refused above is accepted once a hook can give it a record.
    link_object_model({.sweep_file_references = nullptr, .place_key_object = &Placed::place});
    index_add(kRule, kProb, nullptr, &p, nullptr, nullptr, nullptr, &never_written);
    // The link is shared by the whole program, so the hook is taken out again before anything else
    // uses the index.
    link_object_model({});
    EXPECT_EQ(Placed::calls, 1);
    EXPECT_EQ(shape().keys.size(), 2u);
    IndexEntry all{};
    std::vector<uint32_t> records;
    while (index_search(kRule, 0, IX_NEXT, 0, &all, nullptr, nullptr, nullptr, nullptr, nullptr))
        records.push_back(cursor_obj(&all)->datum());
    ASSERT_EQ(records.size(), 2u);
    // The order of the two entries depends on the record number the object was given, so the new
    // one is recognised by not being 5.
    uint32_t placed = records[0] == 5 ? records[1] : records[0];
    EXPECT_EQ(read_back(placed, 13), "placed object");
}

// A stored reference holds neither file nor element number; one that does (damage) is handed back
// with them and given back without, so the next step would start below it and find it again,
// step after step. Walks either way stop there with 232.
TEST_F(BTree, AWalkStopsAtAnEntryThatWouldBeFoundAgain) {
    uint16_t file = current_file_number();
    Value p = int_value(1);
    for (uint32_t rec : {5u, 6u, 7u}) {
        Value r{};
        r.set_datum(rec);
        r.set_file(file);
        r.set_len(32);
        r.set_tf(T_STRUCT);
        index_add(kRule, kProb, nullptr, &p, nullptr, nullptr, nullptr, &r);
    }
    uint32_t leaf = root();
    close_all_record_files();
    std::string f = dir.read("ix.klp");
    // The offset adds up from 5 bytes before the record's data, 8 of node header (13 together),
    // one entry of 48, the kind byte, and byte 4 of the obj field.
    f[leaf * 64 + 13 + 48 * 1 + 1 + 4] = 1;   // the element number of the middle entry's object
    // The store lets go of the file before its bytes are replaced, and the file is then opened
    // anew. Otherwise a cached node could be used in place of the damaged one.
    release_file_list(true);
    dir.write("ix.klp", f);
    reset_file_list();
    use_file("ix.klp");
    errors.take();
    for (char mode : {IX_NEXT, IX_PREVIOUS}) {
        SCOPED_TRACE(mode == IX_NEXT ? "next" : "previous");
        IndexEntry c{};
        std::vector<uint32_t> records;
        // Walking forward can start from an empty cursor; walking back is started from the last
        // entry, which is found first and counted as the first record.
        if (mode == IX_PREVIOUS) {
            Value last = ref(7, file);
            last.set_len(32);
            last.set_tf(T_STRUCT);
            ASSERT_TRUE(index_search(kRule, 0, IX_FIND, 1, &c, nullptr, nullptr, nullptr, nullptr, &last));
            records.push_back(cursor_obj(&c)->datum());
        }
        // The limit of ten makes a walk that keeps finding the same entry fail the test instead of
        // running for ever.
        while (records.size() < 10 && index_search(kRule, 0, mode, 0, &c, nullptr, nullptr, nullptr, nullptr, nullptr))
            records.push_back(cursor_obj(&c)->datum());
        EXPECT_EQ(records, std::vector<uint32_t>{mode == IX_NEXT ? 5u : 7u}) << "neither the damaged entry nor beyond";
        EXPECT_EQ(errors.take(), std::vector<int>{232});
        // Cleared so that the failure of the first walk has no effect on the second.
        run().storage_failed = 0;
    }
}

TEST_F(BTree, LongStringKeysNeedTheirRecord) {
    // A key field has eight bytes for text, so at most seven characters and the closing zero fit.
    // A longer string has to be stored as a reference to a record, and this one exists only in
    // memory.
    Value* longer = stok("a string longer than seven");
    Value p = int_value(1);
    index_add(kRule, kProb, nullptr, &p, nullptr, nullptr, nullptr, longer);
    EXPECT_EQ(errors.take(), std::vector<int>{231});
    // The refusal comes before a root node is made.
    EXPECT_EQ(root(), 0u);
}

TEST_F(BTree, OlderFilesHandStructureReferencesToTextsBackAsTexts) {
    std::string old = testing::header_unit(1, 0, 0);
    // This header byte is what makes the store treat the file as an older one.
    old[6] = 20;
    dir.write("old.klp", old);
    use_file("old.klp");
    std::string text_record(18, '\0'), struct_record(18, '\0');
    text_record[6] = 0x01;   // the record marks itself as a text
    Value t{}, s{};
    write_record(&t, text_record.data(), text_record.size(), 0);
    write_record(&s, struct_record.data(), struct_record.size(), 0);
    // Both keys go in as structure references. Only what the record says about itself can tell
    // them apart when they are handed back.
    for (Value* v : {&t, &s}) {
        v->set_len(32);
        v->set_tf(T_STRUCT);
        index_add(kRule, kProb, nullptr, nullptr, nullptr, nullptr, nullptr, v);
    }
    IndexEntry c{};
    std::vector<std::pair<uint32_t, uint8_t>> seen;
    while (index_search(kRule, 0, IX_NEXT, 0, &c, nullptr, nullptr, nullptr, nullptr, nullptr))
        seen.push_back({cursor_obj(&c)->datum(), cursor_obj(&c)->type()});
    // Entries come in order of record number, and the text record was written first.
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint8_t>>{{t.datum(), T_TEXT}, {s.datum(), T_STRUCT}}));
    EXPECT_EQ(cursor_found(&c), 0);
}

// ---- damaged index nodes ------------------------------------------------------------------------

TEST_F(BTree, DamagedNodesStopTheOperation) {
    // Gives the smallest tree with two levels: a root with one entry and two leaves of ten.
    for (int i = 1; i <= 21; ++i) add(i, 0, 0, 0);
    close_all_record_files();
    const std::string sound = disk("ix.klp");
    std::string r = node_bytes(root());
    uint32_t top = root(), left = get_u32(reinterpret_cast<const uint8_t*>(r.data()) + 4);
    struct Case {
        const char* what;
        uint32_t node;
        size_t offset;   // within the node's data
        std::string bytes;
        int code;
    } cases[] = {
        {"count above 20", left, 2, std::string("\x15", 1), 230},
        {"count of 255", top, 2, std::string("\xFF", 1), 230},
        {"not a node", left, 0, std::string("\x05\x00", 2), 230},
        {"child links back to the root", top, 4, std::string("\0\0\0\0", 4), 230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = sound;
        std::string bytes = c.bytes;
        // The table holds only four placeholder bytes for this case; here they become the root's
        // own number, so a descent to the left would arrive at the root again.
        if (std::string(c.what) == "child links back to the root") put32(bytes, 0, top);
        // A record's data begins 5 bytes into its first 64-byte unit.
        f.replace(c.node * 64 + 5 + c.offset, bytes.size(), bytes);
        release_file_list(true);
        dir.write("ix.klp", f);
        reset_file_list();
        use_file("ix.klp");
        errors.take();
        // 3 is smaller than the root's entry 11, so the search goes down on the left, where the
        // damage is.
        Value o = int_value(3);
        IndexEntry cur{};
        EXPECT_EQ(index_search(kRule, 0, IX_FIND, 1, &cur, nullptr, nullptr, nullptr, nullptr, &o), nullptr);
        EXPECT_EQ(errors.take(), std::vector<int>{c.code});
        // After the failed search an add and a delete are tried as well. The file must still hold
        // exactly the damaged bytes, so neither may write anything.
        add(2, 5, 0, 0);
        remove(3, 0, 0);
        close_all_record_files();
        EXPECT_EQ(disk("ix.klp"), f);
    }
}

TEST_F(BTree, ANodeThatDoesNotHoldTogetherIsRefusedWhenItIsRead) {
    // The left leaf of a root with two leaves of ten: each way of spoiling it is found the first
    // time it is read from the file (230), before any change is made on it.
    struct Case {
        const char* what;
        void (*spoil)(std::string& f, uint32_t leaf);
    } cases[] = {
        {"it claims 7 entries", [](std::string& f, uint32_t leaf) { f[leaf * 64 + 5 + 2] = 7; }},
        {"it claims 12 (two are empty)", [](std::string& f, uint32_t leaf) { f[leaf * 64 + 5 + 2] = 12; }},
        {"two entries out of order",
         [](std::string& f, uint32_t leaf) {
             // Swaps entries 0 and 1 in full, so the leaf begins with 2, 1, 3.
             for (int i = 0; i < 48; ++i) std::swap(f[leaf * 64 + 13 + i], f[leaf * 64 + 13 + 48 + i]);
         }},
        {"a leaf entry with a child", [](std::string& f, uint32_t leaf) { f[leaf * 64 + 13 + 48 * 3 + 44] = 16; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "ix" + std::to_string(++n) + ".klp";
        use_file(name.c_str());
        for (int i = 1; i <= 21; ++i) add(i, 0, 0, 0);
        close_all_record_files();
        std::string f = dir.read(name);
        uint32_t left = get_u32(reinterpret_cast<const uint8_t*>(node_bytes(root()).data()) + 4);
        c.spoil(f, left);
        release_file_list(true);
        dir.write(name, f);
        reset_file_list();
        use_file(name.c_str());
        errors.take();
        std::string before = dir.read(name);
        // 2 lies in the spoiled left leaf. A delete is used because it would change that node, and
        // possibly its neighbour, if the node were accepted.
        remove(2, 0, 0);
        char expected[96];
        // The message gives the node's byte position in the file, in hexadecimal, which is its
        // record number times 64.
        std::snprintf(expected, sizeof expected, "Bad index node at %x in", left * 64);
        EXPECT_EQ(errors.last_message().substr(0, std::strlen(expected)), expected);
        EXPECT_EQ(errors.take(), std::vector<int>{230});
        EXPECT_TRUE(run().storage_failed);
        EXPECT_EQ(disk(name.c_str()), before) << "nothing changed";
        run().storage_failed = 0;
        release_file_list(true);
        reset_file_list();
    }
}

// ---- the model test -----------------------------------------------------------------------------

TEST_F(BTree, RandomAddsAndDeletesAgreeWithASet) {
    // The seed is fixed and pick() uses a plain remainder rather than a library distribution, so a
    // failure at some operation can be repeated on any platform.
    std::mt19937 rng(20240611);
    std::set<Key> model;
    std::vector<std::array<int32_t, 4>> pool;   // (obj, att, val, ptr) of entries added
    auto pick = [&](int n) { return static_cast<int32_t>(rng() % static_cast<unsigned>(n)); };
    auto random_int = [&]() {
        // Mixes small numbers that often repeat, negatives from -1 to -50, multiples of 4096
        // across the full 32-bit range, and numbers up to 999. The multiplication is unsigned
        // because products from 2^31 up would overflow an int32_t; they turn into negative keys.
        switch (pick(4)) {
        case 0: return pick(50);
        case 1: return -1 - pick(50);
        case 2: return static_cast<int32_t>(static_cast<uint32_t>(pick(1 << 20)) * 4096u);
        default: return pick(1000);
        }
    };
    const int operations = 100000;
    for (int op = 1; op <= operations; ++op) {
        // Slightly more adds than deletes, so the set tends to grow while nodes keep being split
        // and emptied.
        if (pool.empty() || pick(100) < 55) {
            // The braces fix the order of the random calls from left to right, which keeps the
            // sequence repeatable.
            std::array<int32_t, 4> e = {random_int(), pick(8), random_int(), pick(3)};
            add(e[0], e[1], e[2], e[3]);
            // Only entries new to the model go into the pool, so both hold the same entries and a
            // drawn entry is known to be in the tree.
            if (model.insert(rule_key(e[0], e[1], e[2], e[3])).second) pool.push_back(e);
        } else {
            size_t i = static_cast<size_t>(pick(static_cast<int>(pool.size())));
            std::array<int32_t, 4> e = pool[i];
            // The last element fills the gap, which avoids shifting the vector; the pool's order
            // has no meaning.
            pool[i] = pool.back();
            pool.pop_back();
            if (model.erase(rule_key(e[0], e[1], e[2], e[3])) == 0) continue;
            // For ptr 0 this deletes by obj, att and val alone. That still takes the right entry,
            // because a zero ptr field sorts before the ptrs 1 and 2.
            ASSERT_TRUE(remove(e[0], e[1], e[2], e[3])) << op;
        }
        // Reading the whole tree from the file is slow, so it is done a hundred times in the run
        // and not after each operation.
        if (op % 1000 != 0) continue;
        SCOPED_TRACE(op);
        Shape s = shape();
        ASSERT_TRUE(s.sound);
        ASSERT_EQ(s.keys, std::vector<Key>(model.begin(), model.end()));
        // Searches from random keys: find, next and previous over the whole key.
        for (int probe = 0; probe < 20 && !model.empty(); ++probe) {
            std::array<int32_t, 4> e = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
            Key k = rule_key(e[0], e[1], e[2], e[3]);
            auto it = model.find(k);
            ASSERT_NE(it, model.end());
            Value o = int_value(e[0]), a = int_value(e[1]), v = int_value(e[2]), p = int_value(e[3]);
            IndexEntry c{};
            // All four key parts are given, so the find must land on exactly this entry even if
            // others differ only in ptr.
            ASSERT_TRUE(index_search(kRule, kProb, IX_FIND, 4, &c, &p, &v, nullptr, &a, &o));
            IndexEntry back = c;
            bool has_next = index_search(kRule, 0, IX_NEXT, 0, &c, nullptr, nullptr, nullptr, nullptr, nullptr);
            auto after = std::next(it);
            ASSERT_EQ(has_next, after != model.end());
            if (has_next) {
                Value got = *cursor_obj(&c);
                int32_t obj = got.as_int();
                Key expected = *after;
                // The fields come back as integers, so they are turned into stored form again for
                // the comparison with the model. A zero field reads as 0 and becomes a zero field
                // once more.
                Key seen = rule_key(obj, cursor_att(&c)->as_int(), cursor_val(&c)->as_int(), cursor_ptr(&c)->as_int());
                ASSERT_EQ(seen, expected);
            }
            bool has_prev = index_search(kRule, 0, IX_PREVIOUS, 0, &back, nullptr, nullptr, nullptr, nullptr, nullptr);
            ASSERT_EQ(has_prev, it != model.begin());
            if (has_prev) {
                Key seen = rule_key(cursor_obj(&back)->as_int(), cursor_att(&back)->as_int(),
                                    cursor_val(&back)->as_int(), cursor_ptr(&back)->as_int());
                ASSERT_EQ(seen, *std::prev(it));
            }
        }
    }
}

// Entries in stored form, for the whole-index passes.
std::vector<IndexEntry> stored_entries(int n) {
    std::vector<IndexEntry> out;
    for (int i = 1; i <= n; ++i) {
        IndexEntry e{};
        // obj rises with i and is compared before att, so the entries are already in key order
        // although i % 7 jumps back to 0.
        Key k = rule_key(i, i % 7, 0, 0);
        // Only the key bytes are filled in; the found byte and the child link stay zero.
        std::memcpy(e.b, k.data(), kKeySize);
        out.push_back(e);
    }
    return out;
}

TEST_F(BTree, BulkLoadMakesASoundTreeWithFullerNodesThanAddingInOrder) {
    // The sizes lie around the points where the tree must grow: 20 fill one node, 41 fill a root
    // and two leaves (1 + 2 * 20), and 440 fill two levels (20 + 21 * 20), so 441 is the first to
    // need a third. 0 must succeed as well and leave no keys.
    for (int n : {0, 1, 20, 21, 41, 42, 441, 1000}) {
        SCOPED_TRACE(n);
        std::string name = "bulk" + std::to_string(n) + ".klp";
        use_file(name.c_str());
        std::vector<IndexEntry> entries = stored_entries(n);
        ASSERT_TRUE(index_bulk_load(entries));
        Shape bulk = shape();
        ASSERT_TRUE(bulk.sound);
        std::vector<Key> expected;
        for (const IndexEntry& e : entries) {
            Key k;
            std::memcpy(k.data(), e.b, kKeySize);
            expected.push_back(k);
        }
        ASSERT_EQ(bulk.keys, expected);
        // The same entries added one by one in key order.
        std::string other = "add" + std::to_string(n) + ".klp";
        use_file(other.c_str());
        for (int i = 1; i <= n; ++i) add(i, i % 7, 0, 0);
        Shape added = shape();
        ASSERT_EQ(added.keys, expected);
        // Small trees can come out equal: for 42 entries both ways need a root and three leaves.
        // Only the larger sizes must show a real saving.
        if (n > 100) {
            EXPECT_LT(bulk.nodes, added.nodes);
        }
        EXPECT_LE(bulk.nodes, added.nodes);
        // The loaded tree takes further adds and deletes like any other.
        use_file(name.c_str());
        if (n > 0) {
            // Looks up an entry near the middle; its att has to be worked out as in
            // stored_entries(), for example 501 % 7 = 4 when n is 1000.
            Value o = int_value(n / 2 + 1), a = int_value((n / 2 + 1) % 7), z = int_value(0);
            IndexEntry c{};
            EXPECT_TRUE(index_search(kRule, kProb, IX_FIND, 2, &c, &z, &z, nullptr, &a, &o));
        }
        for (int i = 1; i <= n; i += 3) remove(i, i % 7, 0);
        // For n = 0 this add makes the first root, so the index exists for that size too when the
        // second load is refused below.
        add(-5, 1, 0, 0);
        EXPECT_TRUE(shape().sound);
        // An index that exists already is left alone.
        EXPECT_FALSE(index_bulk_load(entries));
    }
}

TEST_F(BTree, WalkAllVisitsEveryEntryInKeyOrderAndStopsAtADamagedNode) {
    std::vector<IndexEntry> entries = stored_entries(300);
    std::mt19937 rng(7);
    // Entries go in shuffled, while the expected list is in key order. The result doesn't depend
    // on which shuffle the library produces.
    std::vector<int> order(300);
    for (int i = 0; i < 300; ++i) order[i] = i + 1;
    std::shuffle(order.begin(), order.end(), rng);
    for (int i : order) add(i, i % 7, 0, 0);
    std::vector<std::string> seen;
    ASSERT_TRUE(index_walk_all([&](const IndexEntry& e) {
        // The visitor sees entries without their child link, including those that come from inner
        // nodes, where the stored link is not zero.
        EXPECT_EQ(e.child(), 0u);
        seen.emplace_back(reinterpret_cast<const char*>(e.b), kKeySize);
        return true;
    }));
    std::vector<std::string> expected;
    for (const IndexEntry& e : entries) expected.emplace_back(reinterpret_cast<const char*>(e.b), kKeySize);
    EXPECT_EQ(seen, expected);
    // The visitor can stop the walk.
    int visits = 0;
    // The fifth call returns false. The walk must make no further call and pass the false on as
    // its own result.
    EXPECT_FALSE(index_walk_all([&](const IndexEntry&) { return ++visits < 5; }));
    EXPECT_EQ(visits, 5);

    // A child that is no node ends the walk with error 230.
    std::string r = node_bytes(root());
    uint32_t left = get_u32(reinterpret_cast<const uint8_t*>(r.data()) + 4);
    close_all_record_files();
    std::string f = disk("ix.klp");
    // Overwrites the two bytes that mark a record as a node, in the root's first child.
    f.replace(left * 64 + 5, 2, std::string("\x05\x00", 2));
    release_file_list(true);
    dir.write("ix.klp", f);
    reset_file_list();
    use_file("ix.klp");
    errors.take();
    // This visitor never asks to stop, so a false result can only come from the damaged node.
    EXPECT_FALSE(index_walk_all([](const IndexEntry&) { return true; }));
    EXPECT_EQ(errors.take(), std::vector<int>{230});
}

}  // namespace
}  // namespace kelp
