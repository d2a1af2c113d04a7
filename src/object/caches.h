// The string cache and the record cache: open-addressed hash tables of memory forms.
//
// The string cache finds memory Values and long string blocks by their bytes; the record cache
// finds the memory form of a stored record by its record reference. Both probe with a growing
// step (6, 8, 10, ...) and never evict on their own: the flush empties and refills them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "object/value_access.h"

namespace kelp {

struct Cache {
    uint32_t slot_count = 0;
    uint8_t state = 0;          // 1 on
    Value** slots = nullptr;    // "Cache"
    uint32_t hits = 0;
    uint32_t misses = 0;
    uint32_t crashes = 0;
    uint32_t firsts = 0;
    // One bit per slot that has held an entry since the table was last emptied, and how many
    // are set: the flush walks these instead of every slot (in slot order, so it visits the
    // entries exactly as a scan of the table would).
    std::vector<uint64_t> filled;
    uint32_t filled_count = 0;

    bool on() const { return state == 1 && slots; }
};

Cache& string_cache();
Cache& record_cache();

// Slot count from free memory: (free KB / 25 - 1) clamped to 8..32, times 256, capped at 16,000.
uint16_t cache_slot_count(uint32_t free_kb);
void cache_create(Cache& c, uint32_t slots);
// Releases the slot array (with the release name given).
void cache_destroy(Cache& c, const char* caller = "Cache");
// Switch a cache on or off without touching its slots.
inline void cache_switch(Cache& c, bool on) { c.state = on ? 1 : 0; }
// Empties every slot (the flush refills the record cache from its keep list).
void cache_clear_slots(Cache& c);
// Empties one slot (the string cache tolerates the entries after it in a probe sequence
// becoming unreachable).
void cache_empty_slot(Cache& c, uint32_t slot);

// The marker a removed record-cache entry leaves in its slot, so that entries placed after it
// in a probe sequence stay reachable; finds step over it, enters reuse it.
inline Value g_cache_tombstone{};

// The first slot at or after `from` that has held an entry since the table was last emptied,
// or -1. The table may change between calls: slots filled meanwhile are seen when they lie
// ahead, as in a scan. (Inline: the flush calls it once for every entry it visits.)
inline int32_t next_filled_slot(const Cache& c, uint32_t from) {
    if (!c.slots) return -1;
    size_t words = c.filled.size();
    uint32_t w = from / 64;
    if (w >= words) return -1;
    uint64_t word = c.filled[w] & (~uint64_t{0} << (from % 64));
    while (!word) {
        if (++w >= words) return -1;
        word = c.filled[w];
    }
    uint32_t slot = w * 64 + static_cast<uint32_t>(__builtin_ctzll(word));
    return slot < c.slot_count ? static_cast<int32_t>(slot) : -1;
}
// The entry of a slot, or none for an empty slot or the marker a removed entry leaves.
inline Value* cache_entry(const Cache& c, uint32_t slot) {
    if (!c.slots || slot >= c.slot_count) return nullptr;
    Value* e = c.slots[slot];
    return e == &g_cache_tombstone ? nullptr : e;
}

// Calls visit(slot, entry) for every slot that has held an entry since the table was last
// emptied, in slot order, with the slot's entry or none (as cache_entry gives it). Only for a
// walk during which the table changes in no other slot than the one being visited; a walk that
// may fill slots ahead uses next_filled_slot.
template <typename Visit>
void for_each_filled_slot(Cache& c, Visit visit) {
    if (!c.slots) return;
    for (size_t w = 0; w < c.filled.size(); ++w) {
        for (uint64_t word = c.filled[w]; word; word &= word - 1) {
            uint32_t slot = static_cast<uint32_t>(w * 64) + static_cast<uint32_t>(__builtin_ctzll(word));
            if (slot >= c.slot_count) return;
            Value* e = c.slots[slot];
            visit(slot, e == &g_cache_tombstone ? nullptr : e);
        }
    }
}

Value* find_string(const char* bytes, uint8_t n, uint8_t type);
Value* find_record(const Value* key);
void enter_string(Value* entry);
// The same pair for a string whose n bytes (its NUL the last) were hashed once for both:
// hash = text_hash(bytes, n), the hash enter_string works out from the block made of them.
Value* find_string_hashed(const char* bytes, uint8_t n, uint8_t type, uint32_t hash);
void enter_string_hashed(Value* entry, uint32_t hash);
void enter_record(Value* entry);
// Enters the n entries into the record cache one after another, with exactly the outcome of
// enter_record for each (the flush's refill of the emptied cache; null entries are skipped).
// The caller has read every entry already: hashes[k] is record_hash(entries[k]), and none_dead
// says that no entry has a long head with datum 0 (the kind enter_record gives the slot of away).
void reenter_records(Value* const* entries, const uint32_t* hashes, size_t n, bool none_dead);
// Called instead of error 10200 when an entry finds no free slot while the busy flag is set
// (the flush sets it for its duration and decides what a left-out entry means). None: 10200.
using CacheFullFn = void (*)(Value* entry);
void set_cache_full_handler(CacheFullFn fn);
// Makes the record cache's table twice as large (at most kMostRecordSlots), every entry placed
// again; false, with the table as it was, when it cannot. Not while a walk over the table runs.
constexpr uint32_t kMostRecordSlots = 1u << 28;
bool grow_record_cache();
// The hash a record-cache key probes from. Its low 16 bits are the Value hash, all that a table
// of up to 65,536 slots uses; a larger table, which the Value hash would reach only in its first
// 65,536 slots, uses all 32: the bits above are mixed from the bytes the key is compared by.
uint32_t record_hash(const Value* key);
// Removes exactly this entry from the record cache if it is there (deletion of a record's image).
bool forget_record(Value* entry);

// Whether the flush must leave the entry in memory.
bool keep_entry(const Value* entry);

// Kelp:StatusClear for both caches.
void cache_stats_clear();

// The cache report of the status screen.
using CacheLineFn = void (*)(void* ctx, int line, int col, const char* text);
void cache_report(const Cache& c, int line, int col, const char* title, CacheLineFn fn, void* ctx);

}  // namespace kelp
