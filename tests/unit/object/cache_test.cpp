/*
 * Checks the string cache and the record cache, hash tables that look for a value along a probe
 * sequence covering part of the table. Strings come in through stok and spadtok, which give back a
 * block already there; record entries are entered, found by their contents and forgotten by their
 * address. A table holds pointers, not copies, so an entry has to stay in place while a slot names
 * it. The caches outlive a single call and are shared by the code under test, so tests that resize
 * the record cache mostly set its size back.
 */
#include "object/caches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/runtime.h"

namespace kelp {
namespace {

class CacheTest : public testing::RuntimeTest {};

// The rows fit 256 slots for each 25 KB, held between 2,048 and 8,192. From 225 to 250 KB is one
// step, 2,048 + 256 = 2,304; from 225 to 825 KB is 24 steps, which add 6,144 and reach the upper
// bound.
TEST_F(CacheTest, SlotCountFromFreeMemory) {
    struct Case {
        uint32_t free_kb;
        uint16_t slots;
    } cases[] = {{0, 2048}, {225, 2048}, {250, 2304}, {825, 8192}, {65535, 8192}};
    for (const Case& c : cases) EXPECT_EQ(c.slots, cache_slot_count(c.free_kb)) << c.free_kb;
}

TEST_F(CacheTest, SameShortTextIsOneBlockAndCountsAHit) {
    Value* a = stok("abcde");
    uint32_t hits = string_cache().hits;
    uint32_t firsts = string_cache().firsts;
    Value* b = stok("abcde");
    EXPECT_EQ(a, b);
    EXPECT_EQ(hits + 1, string_cache().hits);
    EXPECT_EQ(firsts + 1, string_cache().firsts);
}

TEST_F(CacheTest, TypeOneAndTypeFiveAreDifferentEntries) {
    // The text already fills the width of 5, so no padding is added and the two values differ in
    // type alone.
    Value* padded = spadtok(5, ' ', "abcde");   // type 1
    Value* plain = stok("abcde");               // type 5
    EXPECT_NE(padded, plain);
    EXPECT_EQ(T_STRING, padded->type());
    EXPECT_EQ(T_LSTRING, plain->type());
}

TEST_F(CacheTest, OwnFileStringsOnlyMatchTheCurrentFile) {
    Value* s = stok("a rather long string");
    // The file is set after stok has entered the string, and the lookups below still reach it: a
    // string's place does not depend on its file, which is compared just while RF_OWN_FILE is set.
    s->set_file(2);
    run().job().class_file = 2;
    set_run_flag(RF_OWN_FILE);
    EXPECT_EQ(s, find_string(s->block_text(), s->len(), T_LSTRING));
    run().job().class_file = 3;
    EXPECT_EQ(nullptr, find_string(s->block_text(), s->len(), T_LSTRING));
    clear_run_flag(RF_OWN_FILE);
    EXPECT_EQ(s, find_string(s->block_text(), s->len(), T_LSTRING));
}

TEST_F(CacheTest, SwitchedOffCacheCountsNothing) {
    Cache& c = string_cache();
    cache_switch(c, false);
    uint32_t h = c.hits, m = c.misses, cr = c.crashes, f = c.firsts;
    // The length 4 counts the terminating zero of the text.
    EXPECT_EQ(nullptr, find_string("abc", 4, T_LSTRING));
    EXPECT_EQ(h, c.hits);
    EXPECT_EQ(m, c.misses);
    EXPECT_EQ(cr, c.crashes);
    EXPECT_EQ(f, c.firsts);
    cache_switch(c, true);
}

// A cache of 2,048 slots examines at most 1,022 slots and raises flush-wanted once a probe
// steps past 128.
TEST_F(CacheTest, ProbeBoundsAndFlushWanted) {
    Cache& c = record_cache();
    cache_clear_slots(c);
    // The cache keeps the addresses of these elements, so the vector gets its full size at once
    // and must not grow later.
    std::vector<Value> entries(1100);
    // Every entry hashes to the same slot: the same bytes but the record number, with the
    // value hash compensated by the element index (9*w0 + 2*w2 stays constant).
    for (size_t i = 0; i < entries.size(); ++i) {
        Value& v = entries[i];
        v.clear();
        v.set_datum(static_cast<uint32_t>(2 * i + 2));
        // The first entry gives 9 * 2 + 2 * 60000 = 120018 and the second 9 * 4 + 2 * 59991 =
        // 120018. The last element index is 50109, so none wraps around in 16 bits.
        v.set_elem(static_cast<uint16_t>(60000 - 9 * i));
        v.set_file(2);
        v.set_len(32);
        v.set_tf(T_STRUCT | F_HEAD);
    }
    uint16_t h0 = value_hash(&entries[0]);
    for (const Value& v : entries) ASSERT_EQ(h0, value_hash(&v));
    clear_run_flag(RF_FLUSH_WANTED);
    for (int i = 0; i < 60; ++i) enter_record(&entries[i]);
    EXPECT_FALSE(run_flag(RF_FLUSH_WANTED)) << "probe steps stay at or below 128";
    for (int i = 60; i < 70; ++i) enter_record(&entries[i]);
    EXPECT_TRUE(run_flag(RF_FLUSH_WANTED));
    const uint32_t slots = c.slot_count;
    for (size_t i = 70; i < 1022; ++i) enter_record(&entries[i]);
    int stored = 0;
    for (uint32_t i = 0; i < c.slot_count; ++i) stored += c.slots[i] != nullptr;
    // The limit is half the slots less two, 2048 / 2 - 2 = 1022; the other 1,026 slots stay empty
    // although entries are still waiting.
    EXPECT_EQ(1022, stored) << "only the slots of one probe sequence are reachable";
    EXPECT_EQ(slots, c.slot_count);
    uint32_t crashes = c.crashes;
    EXPECT_EQ(nullptr, find_record(&entries[1099]));
    // The missing entry is compared along the whole sequence, and each occupied slot passed counts
    // as one crash.
    EXPECT_EQ(crashes + 1022, c.crashes);
    // An entry that finds every slot of its sequence taken does not stay out of the cache (a
    // changed image out of it would never be written back): the table grows, every entry in it.
    for (size_t i = 1022; i < entries.size(); ++i) enter_record(&entries[i]);
    EXPECT_GT(c.slot_count, slots);
    for (size_t i = 0; i < entries.size(); ++i) ASSERT_EQ(&entries[i], find_record(&entries[i])) << i;
    // The entries die with this test, so the shared cache must let go of their addresses before it
    // gets its old size back.
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_TRUE(forget_record(&entries[i])) << i;
    cache_create(c, static_cast<uint16_t>(slots));
    clear_run_flag(RF_FLUSH_WANTED);
}

// A program may hold more objects than a 16-bit table could name (the arrays of the swap file
// stay in the record cache): the table grows past 65,536 slots, its keys spread over all of it,
// and the status screen reports the grown table.
TEST_F(CacheTest, TheRecordTableGrowsPastSixtyFiveThousandSlotsWithEveryEntryInReach) {
    Cache& c = record_cache();
    const size_t n = 100000;
    std::vector<Value> entries(n);
    std::vector<uint32_t> sizes;
    for (size_t i = 0; i < n; ++i) {
        Value& v = entries[i];
        v.clear();
        v.set_datum(static_cast<uint32_t>(i + 1));
        v.set_file(1);
        v.set_len(32);
        v.set_tf(T_ARRAY | F_HEAD | F_TEMP);
        enter_record(&v);
        // A size is noted when it differs from the last one, so the list shows each growth once,
        // in order.
        if (sizes.empty() || sizes.back() != c.slot_count) sizes.push_back(c.slot_count);
    }
    EXPECT_EQ(0, take_error());
    // Up to 65,280 slots the sizes a 16-bit count allowed, then on.
    EXPECT_EQ((std::vector<uint32_t>{2048, 4096, 8192, 16384, 32768, 65280, 130560}), sizes);
    // Counters are cleared after the filling, so hits and crashes below come from the finds alone.
    cache_stats_clear();
    for (const Value& v : entries) ASSERT_EQ(&v, find_record(&v)) << v.datum();
    EXPECT_EQ(n, c.hits);
    EXPECT_LT(c.crashes, n) << "a find passes fewer than one other entry on average";

    std::vector<std::string> lines;
    cache_report(c, 1, 1, "RECORD CACHE", [](void* ctx, int, int, const char* t) {
        static_cast<std::vector<std::string>*>(ctx)->push_back(t);
    }, &lines);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(" Max Buffers: " + std::to_string(c.slot_count) + "\n", lines[1]);
    // With 130,560 slots this is 10,000,000 / 130,560, cut to 76 percent.
    EXPECT_EQ(" Percent Used: " + std::to_string(n * 100 / c.slot_count) + "%\n", lines[2]);

    for (Value& v : entries) ASSERT_TRUE(forget_record(&v)) << v.datum();
    for (const Value& v : entries) ASSERT_EQ(nullptr, find_record(&v)) << v.datum();
    cache_create(c, 2048);
    clear_run_flag(RF_FLUSH_WANTED);
}

TEST_F(CacheTest, FullCacheWhileBusyIsFatal) {
    // The observer is a plain function pointer and its lambda can capture nothing, so the code
    // goes through a static, which is set to 0 again for a repeated run.
    static int code;
    code = 0;
    set_error_observer([](int c, const char*) { code = c; });
    Cache& c = record_cache();
    cache_create(c, 16);   // examines 6 slots
    std::vector<Value> entries(8);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].clear();
        entries[i].set_datum(static_cast<uint32_t>(i * 16 + 1));
        entries[i].set_len(32);
        entries[i].set_tf(T_STRUCT);
        enter_record(&entries[i]);
    }
    EXPECT_EQ(0, code) << "outside a flush a full cache just leaves the entry out";
    set_run_flag(RF_BUSY);
    Value extra = entries[0];
    extra.set_datum(9999);
    // One value is entered again under record numbers 16 apart, from 10015 on, until the observer
    // sees an error; the bound of 20 keeps the loop finite if none comes.
    for (int i = 0; i < 20 && code == 0; ++i) {
        extra.set_datum(extra.datum() + 16);
        enter_record(&extra);
    }
    clear_run_flag(RF_BUSY);
    EXPECT_EQ(10200, code);
    set_error_observer(nullptr);
    // The fatal state is reset by hand, so that it does not carry over into what runs next.
    run().fatal = 0;
}

TEST_F(CacheTest, DeadRecordEntryIsReused) {
    Cache& c = record_cache();
    cache_clear_slots(c);
    Value* dead = static_cast<Value*>(far_alloc(10, "dead"));
    dead->set_datum(5);
    dead->set_file(2);
    dead->set_len(9);
    dead->set_tf(T_LSTRING | F_HEAD);
    enter_record(dead);
    ASSERT_EQ(dead, find_record(dead));
    // The key is copied while the record number is still there, because the dead entry loses it on
    // the next line and is released further down.
    Value key = *dead;
    dead->set_datum(0);   // its record was dropped
    // An entry that probes the same first slot replaces it and releases the dead block.
    Value* fresh = static_cast<Value*>(far_alloc(10, "fresh"));
    *fresh = key;
    // Counted after fresh was allocated, so the drop by one can come from the dead block alone.
    uint32_t before = memory_stats().far_count;
    enter_record(fresh);
    EXPECT_EQ(before - 1, memory_stats().far_count);
    EXPECT_EQ(fresh, find_record(&key));
    // The slots are emptied first, or the cache would name a freed block.
    cache_clear_slots(c);
    far_free("T", fresh);
}

TEST_F(CacheTest, ForgettingAnEntryEmptiesEverySlotThatHoldsItWhateverItsKeyIsNow) {
    // What happens to the entry between being entered and being forgotten; the others entered
    // around it must stay reachable.
    enum Step {
        kNothing,
        kNewKey,
        kNewKeyEnteredAgain,
        kNewKeysEnteredTwiceMore,
        kEnteredTwiceSameKey,
        kSlotGivenAway,
        kNeverEntered
    };
    struct Case {
        const char* what;
        Step step;
        bool removed;
    };
    const Case cases[] = {
        {"key unchanged", kNothing, true},
        {"key changed after entry", kNewKey, true},
        {"key changed and entered again", kNewKeyEnteredAgain, true},
        {"key changed twice, entered each time", kNewKeysEnteredTwiceMore, true},
        {"entered twice under one key", kEnteredTwiceSameKey, true},
        {"its slot emptied and given to another entry", kSlotGivenAway, false},
        {"never entered", kNeverEntered, false},
    };
    auto head = [](Value& v, uint32_t datum) {
        v.clear();
        v.set_datum(datum);
        v.set_file(2);
        v.set_len(32);
        v.set_tf(T_STRUCT | F_HEAD);
    };
    Cache& c = record_cache();
    for (const Case& k : cases) {
        cache_create(c, 64);
        std::vector<Value> others(20);
        for (size_t i = 0; i < others.size(); ++i) head(others[i], static_cast<uint32_t>(100 + i));
        Value entry;
        head(entry, 7);
        // Ten others go in before the entry and ten after it, so some may have been placed around
        // its slot; emptying that slot must not cut a find short of them.
        for (size_t i = 0; i < 10; ++i) enter_record(&others[i]);
        if (k.step != kNeverEntered) enter_record(&entry);
        for (size_t i = 10; i < others.size(); ++i) enter_record(&others[i]);
        Value old_key = entry;
        switch (k.step) {
        case kNewKey: entry.set_datum(500); break;
        case kNewKeyEnteredAgain:
            entry.set_datum(500);
            enter_record(&entry);
            break;
        // The entry ends up entered under record numbers 7, 500 and 900, and one call has to
        // remove it from wherever those keys placed it.
        case kNewKeysEnteredTwiceMore:
            for (uint32_t datum : {500u, 900u}) {
                entry.set_datum(datum);
                enter_record(&entry);
            }
            break;
        case kEnteredTwiceSameKey: enter_record(&entry); break;
        // The cache may still have a note of where the entry was, but that slot can now belong to
        // another. Forgetting must answer false and leave the other in place.
        case kSlotGivenAway:
            cache_clear_slots(c);
            for (Value& o : others) enter_record(&o);
            break;
        default: break;
        }
        EXPECT_EQ(k.removed, forget_record(&entry)) << k.what;
        int holding = 0;
        // The slots are scanned directly, since a find goes by the present key and would miss a
        // slot filled under an earlier one.
        for (uint32_t i = 0; i < c.slot_count; ++i) holding += c.slots[i] == &entry;
        EXPECT_EQ(0, holding) << k.what;
        EXPECT_EQ(nullptr, find_record(&old_key)) << k.what;
        for (Value& o : others) EXPECT_EQ(&o, find_record(&o)) << k.what;
        EXPECT_FALSE(forget_record(&entry)) << k.what << ": a second time";
    }
    cache_create(c, 2048);
}

TEST_F(CacheTest, ForgettingManyEntriesInAnyOrderEmptiesEachOnesSlot) {
    // Enough entries that the notes of where they were placed collide and move when others are
    // forgotten; half are forgotten in a scattered order, some re-entered, some of the others
    // entered again under new keys, then all the rest.
    Cache& c = record_cache();
    cache_create(c, 4096);
    std::vector<Value> entries(1800);
    for (size_t i = 0; i < entries.size(); ++i) {
        Value& v = entries[i];
        v.clear();
        v.set_datum(static_cast<uint32_t>(3 * i + 1));
        v.set_file(2);
        v.set_len(32);
        v.set_tf(T_STRUCT | F_HEAD);
        enter_record(&v);
    }
    auto holders = [&](const Value* e) {
        int n = 0;
        for (uint32_t i = 0; i < c.slot_count; ++i) n += c.slots[i] == e;
        return n;
    };
    std::vector<bool> gone(entries.size(), false);
    for (size_t k = 0; k < entries.size() / 2; ++k) {
        // 7919 shares no factor with 1800, so the steps land on 900 different entries: 0, 719,
        // 1438, 357 and so on.
        size_t i = (k * 7919) % entries.size();
        if (gone[i]) continue;
        // The expected answer is read from the slots themselves, not taken from the cache's own
        // notes, which are what is being tested.
        bool held = holders(&entries[i]) > 0;
        EXPECT_EQ(held, forget_record(&entries[i])) << i;
        gone[i] = true;
    }
    for (size_t i = 0; i < entries.size(); i += 5) {
        if (!gone[i]) continue;
        enter_record(&entries[i]);
        gone[i] = false;
    }
    // Some that are still held are entered again under a new key: they hold two slots.
    for (size_t i = 1; i < entries.size(); i += 7) {
        if (gone[i]) continue;
        // The first keys end at 5398, so adding 100000 cannot give an entry the key of another.
        entries[i].set_datum(entries[i].datum() + 100000);
        enter_record(&entries[i]);
        ASSERT_EQ(2, holders(&entries[i])) << i;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (gone[i]) continue;
        bool held = holders(&entries[i]) > 0;
        EXPECT_EQ(held, forget_record(&entries[i])) << i;
        // Entries that held two slots must have lost both in the one call.
        EXPECT_EQ(0, holders(&entries[i])) << i;
    }
    for (const Value& v : entries) EXPECT_EQ(nullptr, find_record(&v));
    cache_create(c, 2048);
}

// The second stok of the same text gives the counters something to lose. The block count stays as
// it was, so the cached strings themselves are not released.
TEST_F(CacheTest, StatusClearZeroesCountersOnly) {
    stok("counted");
    stok("counted");
    uint32_t far_before = memory_stats().far_count;
    cache_stats_clear();
    EXPECT_EQ(0u, string_cache().hits + string_cache().misses + string_cache().crashes + string_cache().firsts);
    EXPECT_EQ(0u, record_cache().hits + record_cache().misses);
    EXPECT_EQ(far_before, memory_stats().far_count);
}

TEST_F(CacheTest, ReportOfAnOffCache) {
    std::vector<std::string> out;
    // A cache that was never created has no slots, and its report is the one line without any
    // figures.
    Cache off;
    cache_report(off, 1, 1, "RECORD CACHE", [](void* ctx, int, int, const char* t) {
        static_cast<std::vector<std::string>*>(ctx)->push_back(t);
    }, &out);
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ("Cache is OFF", out[0]);
}

}  // namespace
}  // namespace kelp
