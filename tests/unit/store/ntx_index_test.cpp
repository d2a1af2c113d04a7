// NTX index files: the page layout, the genuine index of the fixtures walked in key order, a
// random sequence of inserts and deletes against a model, numeric keys, damaged files.
#include "store/ntx_index.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "store/dbase_table.h"
#include "support/runtime.h"
#include "support/temp_dir.h"

#ifndef KELP_DBASE_FIXTURES
#define KELP_DBASE_FIXTURES ""
#endif

namespace kelp {
namespace {

using testing::ErrorRecorder;
using testing::TempDir;

// Little-endian read: the bytes 0x2C, 0x01 give 300. The casts to uint8_t keep a char of 0x80 or
// more from being sign-extended over the high byte. There is no range check, so at + 1 must lie
// inside the string.
uint16_t get16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
// The low half comes first. The high half is widened to 32 bits before the shift, since a half of
// 0x8000 or more would otherwise be shifted into the sign bit of an int.
uint32_t get32(const std::string& s, size_t at) { return get16(s, at) | static_cast<uint32_t>(get16(s, at + 2)) << 16; }

class NtxIndexTest : public testing::RuntimeTest {
protected:
    // Closing comes before the base class ends the runtime and before the destructor of dir, so
    // the files are let go while both still exist.
    void TearDown() override {
        for (OpenFile* f : opened) file_close(f);
        RuntimeTest::TearDown();
    }
    // A handle from here belongs to the fixture: a test must not close it itself, or TearDown
    // would close it a second time. A failed open is returned as null and is not recorded.
    OpenFile* open(const std::string& name, const char* mode = "r+b") {
        OpenFile* f = file_open(name.c_str(), mode);
        if (f) opened.push_back(f);
        return f;
    }
    // A new index of that key size, open.
    bool fresh(NtxIndex* ix, const char* name, uint16_t key, const char* expression = "k") {
        OpenFile* f = open(name, "w+b");
        return f && NtxIndex::create(f, key, 0, expression) && ix->open(f);
    }
    // The last entry is passed back as the position to step from, so e is both input and output of
    // next(). The cap of 100000 ends a walk that circles; the list then fails its comparison
    // instead of hanging the test.
    std::vector<std::pair<std::string, uint32_t>> walk(NtxIndex& ix) {
        std::vector<std::pair<std::string, uint32_t>> out;
        NtxEntry e;
        for (bool ok = ix.first(&e); ok && out.size() < 100000; ok = ix.next(e, &e)) out.emplace_back(e.key, e.record);
        return out;
    }
    // Collects through last() and prev() and then reverses, so the result can be compared directly
    // with that of walk().
    std::vector<std::pair<std::string, uint32_t>> walk_back(NtxIndex& ix) {
        std::vector<std::pair<std::string, uint32_t>> out;
        NtxEntry e;
        for (bool ok = ix.last(&e); ok && out.size() < 100000; ok = ix.prev(e, &e)) out.emplace_back(e.key, e.record);
        std::reverse(out.begin(), out.end());
        return out;
    }
    std::vector<OpenFile*> opened;
    TempDir dir;
    ErrorRecorder errors;
};

// Every page reachable from the root, with its depth: a reader must never meet an empty page
// below the root, and every leaf is as deep as every other.
void check_pages(const std::string& file, uint16_t max_items, bool* ok) {
    uint32_t root = get32(file, 4);
    std::vector<std::pair<uint32_t, int>> todo{{root, 0}};
    int leaf_depth = -1;
    *ok = true;
    while (!todo.empty()) {
        auto [at, depth] = todo.back();
        todo.pop_back();
        uint16_t n = get16(file, at);
        if (n > max_items || (n == 0 && at != root)) *ok = false;
        // An item starts with the 4-byte offset of its child page, 0 for none. The first item
        // decides whether the page is a leaf, and the loop below holds the other items to the same
        // answer.
        bool leaf = get32(file, at + get16(file, at + 2)) == 0;
        // Runs to n inclusive: a page of n keys has n + 1 children, the last in a slot that
        // carries no key of its own.
        for (uint16_t i = 0; i <= n; ++i) {
            uint32_t child = get32(file, at + get16(file, at + 2 + 2 * i));
            if ((child == 0) != leaf) *ok = false;
            if (child) todo.emplace_back(child, depth + 1);
        }
        if (leaf) {
            // The first leaf met sets the depth that later leaves are compared with; -1 means none
            // was met yet.
            if (leaf_depth < 0) leaf_depth = depth;
            if (leaf_depth != depth) *ok = false;
        }
    }
}

TEST_F(NtxIndexTest, ItemsPerPageFitThePageForEveryKeySize) {
    for (uint16_t key = 1; key <= kNtxMaxKey; ++key) {
        NtxLayout l = ntx_layout(key);
        EXPECT_EQ(l.max_items % 2, 0) << key;
        // half is checked as exactly half of an even number, so no key size may lose an item to
        // rounding.
        EXPECT_EQ(l.half * 2, l.max_items) << key;
        EXPECT_GE(l.max_items, 2) << key;
        // The count, max + 1 offsets and max + 1 item slots.
        EXPECT_LE(2 + (l.max_items + 1) * (2 + l.item_size), 1024) << key;
    }
    struct Case {
        uint16_t key, max, half;
    };
    // For key size 10 an item takes 18 bytes and its offset 2, so 50 items need 2 + 51 x 20 = 1022
    // bytes. The next even number, 52, would need 2 + 53 x 20 = 1062 and not fit in 1024.
    for (Case c : {Case{10, 50, 25}, Case{78, 10, 5}, Case{8, 54, 27}, Case{256, 2, 1}, Case{1, 90, 45}}) {
        NtxLayout l = ntx_layout(c.key);
        EXPECT_EQ(l.max_items, c.max) << c.key;
        EXPECT_EQ(l.half, c.half) << c.key;
    }
}

TEST_F(NtxIndexTest, NewIndexHeaderAndRoot) {
    NtxIndex ix;
    ASSERT_TRUE(fresh(&ix, "a.ntx", 10, "name"));
    std::string f = dir.read("a.ntx");
    // Two pages of 1024 bytes: the header at 0 and the empty root at 1024, which is the offset the
    // header holds at byte 4.
    ASSERT_EQ(f.size(), 2048u);
    EXPECT_EQ(get16(f, 0), 6);
    EXPECT_EQ(get16(f, 2), 0);
    EXPECT_EQ(get32(f, 4), 1024u);
    EXPECT_EQ(get32(f, 8), 0u);
    EXPECT_EQ(get16(f, 12), 18);
    EXPECT_EQ(get16(f, 14), 10);
    EXPECT_EQ(get16(f, 16), 0);
    EXPECT_EQ(get16(f, 18), 50);
    EXPECT_EQ(get16(f, 20), 25);
    // The length 5 is given so that the closing zero byte is part of the comparison; without it
    // the string would end after "name".
    EXPECT_EQ(f.substr(22, 5), std::string("name\0", 5));
    // An empty page: no items, offsets from 2 x 50 + 4 on, 18 bytes apart.
    EXPECT_EQ(get16(f, 1024), 0);
    // There are 51 offsets for 50 items because of the extra child slot. The last one is 104 + 18
    // x 50 = 1004, and its item ends at 1022, inside the page.
    for (int i = 0; i <= 50; ++i) EXPECT_EQ(get16(f, 1024 + 2 + 2 * i), 104 + 18 * i) << i;
    NtxEntry e;
    EXPECT_FALSE(ix.first(&e));
    // first() is false both for an empty index and for a read error; failed() tells the two apart.
    EXPECT_FALSE(ix.failed());

    // The 51st key splits the root: a new root page is appended and the header points to it.
    for (uint32_t r = 1; r <= 50; ++r) ASSERT_TRUE(ix.insert(std::string(10, static_cast<char>('A' + r % 26)), r));
    EXPECT_EQ(get32(dir.read("a.ntx"), 4), 1024u);
    ASSERT_TRUE(ix.insert(std::string(10, 'Z'), 51));
    f = dir.read("a.ntx");
    // Header, the two halves of the old root and the new root make four pages. The new root is the
    // last of them, at 3072, and holds the one key that parts the halves.
    EXPECT_EQ(f.size(), 4096u);
    EXPECT_EQ(get32(f, 4), 3072u);
    EXPECT_EQ(get16(f, 3072), 1);
    EXPECT_EQ(walk(ix).size(), 51u);
}

TEST_F(NtxIndexTest, TheGenuineIndexIsWalkedInKeyOrder) {
    std::string fixtures = KELP_DBASE_FIXTURES;
    // Without the fixture files the test is skipped and not failed, so the suite also runs where
    // they are absent.
    if (fixtures.empty() || !std::ifstream(fixtures + "/ntx-char.ntx")) GTEST_SKIP() << "no dBASE fixtures";
    OpenFile* tf = open(fixtures + "/ntx-char.dbf", "rb");
    OpenFile* xf = open(fixtures + "/ntx-char.ntx", "rb");
    ASSERT_TRUE(tf && xf);
    DbTable t;
    t.file = tf;
    ASSERT_TRUE(dbf_read_header(&t, tf->name));
    NtxIndex ix;
    ASSERT_TRUE(ix.open(xf));
    EXPECT_EQ(ix.key_size(), 78);
    EXPECT_EQ(ix.expression(), "ntx_char->v1");
    std::vector<std::pair<std::string, uint32_t>> table;
    // The buffer takes its size from the header, so the header must have been read before this.
    std::vector<uint8_t> rec(t.header.record_length);
    for (uint32_t n = 1; n <= t.header.records; ++n) {
        ASSERT_TRUE(dbf_read_record(&t, n, rec.data()));
        // The first byte of a dBASE record is its deletion mark, so the key text starts at 1. Its
        // length of 78 is the key size checked above.
        table.emplace_back(std::string(reinterpret_cast<char*>(rec.data() + 1), 78), n);
    }
    std::vector<std::pair<std::string, uint32_t>> walked = walk(ix);
    ASSERT_EQ(walked.size(), table.size());
    // Each entry holds its record's key, and the keys come in byte order.
    for (size_t i = 0; i < walked.size(); ++i) {
        // Record numbers start at 1, so record n is at table[n - 1]. This lookup needs the table
        // in record order and so has to come before the sort below.
        EXPECT_EQ(walked[i].first, table[walked[i].second - 1].first) << i;
        if (i) {
            EXPECT_LE(walked[i - 1].first, walked[i].first) << i;
        }
    }
    // Pairs sort by key and then by record number. Equality with the walk therefore also shows
    // that no record is missing or doubled and that equal keys come in record order.
    std::sort(table.begin(), table.end());
    EXPECT_EQ(walked, table);
    EXPECT_EQ(walk_back(ix), walked);
    // Seeking lands on the first key at or after the one given, in the case the index holds.
    NtxEntry e;
    ASSERT_TRUE(ix.seek("3a", &e));
    EXPECT_EQ(e.record, 21u);
    // 'A' is 0x41 and 'a' is 0x61, so "3A" sorts before "3a" and the seek goes forward to the
    // lower-case key.
    ASSERT_TRUE(ix.seek("3A", &e));
    EXPECT_EQ(e.key.substr(0, 2), "3a");
    ASSERT_TRUE(ix.seek("9", &e));
    EXPECT_EQ(e.key.substr(0, 2), "9 ");
    EXPECT_TRUE(errors.codes().empty());
}

TEST_F(NtxIndexTest, RandomInsertsAndDeletesAgreeWithAModel) {
    // Short keys and many equal ones: many splits, many pages emptied and refilled.
    NtxIndex ix;
    ASSERT_TRUE(fresh(&ix, "r.ntx", 3));
    std::set<std::pair<std::string, uint32_t>> model;
    // The fixed seed repeats the same steps on each run, so a failing step number can be found
    // again.
    std::mt19937 rng(39);
    // The key depends on the record number alone, so a later remove names the same pair as the
    // insert did. Record 1 gives 7919 % 150 = 119, "119"; record 2 gives "088". The 2500 records
    // share 150 keys, 16 or 17 to a key.
    auto key_of = [&](uint32_t r) {
        char k[4];
        std::snprintf(k, sizeof k, "%03u", static_cast<unsigned>((r * 7919u) % 150));
        return std::string(k, 3);
    };
    for (int step = 0; step < 6000; ++step) {
        uint32_t r = 1 + rng() % 2500;
        std::string k = key_of(r);
        // The first 2500 steps only insert and let the tree grow; after that about two steps in
        // three remove, so it shrinks again.
        bool add = step < 2500 || rng() % 3 == 0;
        if (add) {
            // The pair may be there already. The insert must still succeed and, like the set, keep
            // one entry for it.
            ASSERT_TRUE(ix.insert(k, r));
            model.insert({k, r});
        } else {
            // Removing a pair that is not there must succeed too and change nothing.
            ASSERT_TRUE(ix.remove(k, r));
            model.erase({k, r});
        }
        if (step % 500 == 499) {
            std::vector<std::pair<std::string, uint32_t>> want(model.begin(), model.end());
            ASSERT_EQ(walk(ix), want) << step;
            ASSERT_EQ(walk_back(ix), want) << step;
            bool pages_ok = false;
            // The walks would not notice an empty page or uneven leaves as long as the order is
            // right, so the pages are checked as well.
            check_pages(dir.read("r.ntx"), ix.layout().max_items, &pages_ok);
            ASSERT_TRUE(pages_ok) << step;
        }
    }
    // Everything removed leaves an empty index that still works.
    for (const auto& e : std::vector<std::pair<std::string, uint32_t>>(model.begin(), model.end()))
        ASSERT_TRUE(ix.remove(e.first, e.second));
    NtxEntry e;
    EXPECT_FALSE(ix.first(&e));
    ASSERT_TRUE(ix.insert("abc", 1));
    EXPECT_EQ(walk(ix).size(), 1u);
    EXPECT_TRUE(errors.codes().empty());
}

TEST_F(NtxIndexTest, StepsFromAGoneEntryGoToItsNeighbours) {
    NtxIndex ix;
    ASSERT_TRUE(fresh(&ix, "g.ntx", 2));
    for (uint32_t r = 1; r <= 9; ++r) ASSERT_TRUE(ix.insert(r % 2 ? "bb" : "aa", r));
    // An entry is a record number and a key, not a place on a page, so it can still serve as a
    // starting point once it is deleted. "bb" holds 1, 3, 5, 7, 9; without 5 its neighbours are 7
    // and 3.
    NtxEntry gone{5, "bb"}, e;
    ASSERT_TRUE(ix.remove("bb", 5));
    ASSERT_TRUE(ix.next(gone, &e));
    EXPECT_EQ(e.record, 7u);
    ASSERT_TRUE(ix.prev(gone, &e));
    EXPECT_EQ(e.record, 3u);
    // Equal keys are all visited, in record order.
    std::vector<uint32_t> order;
    for (bool ok = ix.first(&e); ok; ok = ix.next(e, &e)) order.push_back(e.record);
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 4, 6, 8, 1, 3, 7, 9}));
}

TEST_F(NtxIndexTest, NumericKeysSortAsTheirNumbers) {
    std::vector<double> numbers = {0, 1, -1, 2.5, -2.5, 10, -10, 99.99, -99.99, 0.01, -0.01, 1234.5, -1234.5, 7, -7.25};
    std::vector<std::pair<std::string, double>> keys;
    for (double d : numbers) keys.emplace_back(ntx_number_key(d, 8, 2), d);
    std::sort(keys.begin(), keys.end());
    // Sorting went by the key text, so a rising number at each step shows that byte order is
    // number order.
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1].second, keys[i].second) << keys[i].first;
    EXPECT_EQ(ntx_number_key(42, 5, 0), "00042");
    // Padded, 5.5 is "0005.5". For a negative number each digit d becomes the character ',' minus
    // d: 0 gives ',' and 5 gives the apostrophe. A larger amount thus sorts lower, and these
    // characters all come before '0'.
    EXPECT_EQ(ntx_number_key(-5.5, 6, 1), ",,,'.'");
    // Minus zero must take the plain form, or zero would have two different keys.
    EXPECT_EQ(ntx_number_key(-0.0, 4, 0), "0000");
    // A number too large for the width becomes the largest that fits, so the key keeps its length.
    EXPECT_EQ(ntx_number_key(1e9, 5, 1), "999.9");
}

TEST_F(NtxIndexTest, DamagedIndexesReportTheirErrors) {
    NtxIndex good;
    ASSERT_TRUE(fresh(&good, "d.ntx", 4));
    // 300 keys are more than one page holds, so the root has child pages for the cases below to
    // spoil.
    for (uint32_t r = 1; r <= 300; ++r) {
        char k[8];
        std::snprintf(k, sizeof k, "%04u", static_cast<unsigned>(r));
        ASSERT_TRUE(good.insert(k, r));
    }
    std::string whole = dir.read("d.ntx");
    uint32_t root = get32(whole, 4);
    struct Case {
        const char* what;
        // A plain function pointer: the lambdas capture nothing and get the root offset as an
        // argument.
        void (*spoil)(std::string&, uint32_t root);
        bool opens;
    };
    // The cases with false damage what open() checks, the others what is met only when pages are
    // read. The bytes 0x2C, 0x01 make 300, and an item offset of 0x0400 is 1024, the first byte
    // after the page.
    const Case cases[] = {
        {"cut to the header", [](std::string& f, uint32_t) { f.resize(1024); }, false},
        {"root past the end", [](std::string& f, uint32_t) { f[5] = 0x7F; }, false},
        {"key size 0", [](std::string& f, uint32_t) { f[14] = 0; f[15] = 0; }, false},
        {"key size 300", [](std::string& f, uint32_t) { f[14] = 0x2C; f[15] = 0x01; }, false},
        {"count above the most", [](std::string& f, uint32_t r) { f[r] = 120; }, true},
        {"child past the end", [](std::string& f, uint32_t r) {
             size_t item = r + get16(f, r + 2);
             // The highest byte of the child offset, which puts it at 0x40000000 or beyond.
             f[item + 3] = 0x40;
         }, true},
        {"child not on a page", [](std::string& f, uint32_t r) {
             size_t item = r + get16(f, r + 2);
             // Pages start at multiples of 1024, and a low byte of 7 cannot belong to one.
             f[item] = 7;
         }, true},
        {"item offset outside the page", [](std::string& f, uint32_t r) { f[r + 2] = 0; f[r + 3] = 0x04; }, true},
        {"child is the page itself", [](std::string& f, uint32_t r) {
             size_t item = r + get16(f, r + 2);
             // Writes the root's own offset, low byte first, as its first child. A descent that
             // did not notice would go round for ever.
             for (int i = 0; i < 4; ++i) f[item + i] = static_cast<char>(r >> (8 * i));
         }, true},
        {"pages cut off", [](std::string& f, uint32_t) { f.resize(f.size() - 2048); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = whole;
        c.spoil(f, root);
        dir.write("bad.ntx", f);
        OpenFile* bad = open("bad.ntx");
        ASSERT_TRUE(bad);
        NtxIndex ix;
        // Cleared for each case, since the checks below look at the first code reported.
        errors.codes().clear();
        bool opened = ix.open(bad);
        EXPECT_EQ(opened, c.opens);
        if (!opened) {
            ASSERT_FALSE(errors.codes().empty());
            EXPECT_EQ(errors.codes()[0], 226);
            continue;
        }
        // Walking, seeking and changing all stop at the damage with a read error.
        NtxEntry e;
        size_t steps = 0;
        for (bool ok = ix.first(&e); ok && steps < 1000; ok = ix.next(e, &e)) ++steps;
        // Kept before the seek and the insert, so that the result of the walk counts whatever
        // those calls leave in failed().
        bool walk_failed = ix.failed();
        ix.seek("0150", &e);
        bool insert_ok = ix.insert("9999", 999);
        // Not every call has to meet the damage: "9999" sorts after the other keys and has no need
        // of the first child, which some cases spoil. One failure among the three is enough.
        bool failed_somewhere = walk_failed || ix.failed() || !insert_ok;
        EXPECT_TRUE(failed_somewhere);
        EXPECT_LT(steps, 1000u);
        ASSERT_FALSE(errors.codes().empty());
        EXPECT_EQ(errors.codes()[0], 140);
        // Nothing was written from a damaged page.
        if (!insert_ok) {
            EXPECT_EQ(dir.read("bad.ntx").substr(0, 1024), f.substr(0, 1024));
        }
    }
}

}  // namespace
}  // namespace kelp
