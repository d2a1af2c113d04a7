// The string cache and the record cache.
#include "object/caches.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "base/errors.h"
#include "base/run_state.h"
#include "object/image.h"
#include "base/memory.h"

namespace kelp {

namespace {
Cache g_string_cache;
Cache g_record_cache;

Value* const kTombstone = &g_cache_tombstone;
CacheFullFn g_full_handler = nullptr;

// Where the record cache placed each entry, so that forgetting an image looks at its own slots
// instead of every slot: the slot it was placed in last, or kMany once it was placed in a second
// slot while the first still held it (it was entered again, for example under a changed key);
// the slots of such an entry are listed apart. A slot emptied or given to another entry since no
// longer holds it; the slot is compared with the entry before it is trusted. Every placement is
// noted, so an entry missing here is in no slot.
//
// An open-addressed table keyed by the entry's address (linear probing, deletion by shifting
// back): noting allocates nothing once the table has grown to the cache, and emptying it with
// the cache is one step (notes of an older generation count as empty). Only the lists of entries
// placed more than once are allocated.
constexpr uint32_t kMany = UINT32_MAX;

class Placements {
public:
    uint32_t* find(const Value* e) {
        if (notes_.empty()) return nullptr;
        for (size_t i = home(e);; i = (i + 1) & mask()) {
            Note& n = notes_[i];
            if (n.gen != gen_) return nullptr;
            if (n.entry == e) return &n.slot;
        }
    }
    void note(const Cache& c, const Value* e, uint32_t slot) {
        if (uint32_t* was = find(e)) {
            if (*was == slot) return;
            if (*was == kMany) {
                // The slots given to other entries since leave the list.
                std::vector<uint32_t>& slots = many_[e];
                std::erase_if(slots, [&](uint32_t s) { return s >= c.slot_count || c.slots[s] != e; });
                slots.push_back(slot);
            } else if (*was < c.slot_count && c.slots[*was] == e) {
                many_[e] = {*was, slot};
                *was = kMany;
            } else {
                *was = slot;
            }
            return;
        }
        if ((count_ + 1) * 2 > notes_.size()) grow();
        size_t i = home(e);
        while (notes_[i].gen == gen_) i = (i + 1) & mask();
        notes_[i] = Note{e, slot, gen_};
        ++count_;
    }
    void erase(const Value* e) {
        if (notes_.empty()) return;
        size_t i = home(e);
        for (;; i = (i + 1) & mask()) {
            if (notes_[i].gen != gen_) return;
            if (notes_[i].entry == e) break;
        }
        if (notes_[i].slot == kMany) many_.erase(e);
        // The notes after the hole that would not be found past it move back into it.
        for (size_t j = (i + 1) & mask(); notes_[j].gen == gen_; j = (j + 1) & mask()) {
            size_t k = home(notes_[j].entry);
            bool movable = i <= j ? (k <= i || k > j) : (k <= i && k > j);
            if (movable) {
                notes_[i] = notes_[j];
                i = j;
            }
        }
        notes_[i].gen = 0;
        --count_;
    }
    // The slots listed for an entry noted as placed more than once.
    const std::vector<uint32_t>& slots_of(const Value* e) const {
        static const std::vector<uint32_t> kNone;
        auto it = many_.find(e);
        return it != many_.end() ? it->second : kNone;
    }
    void clear() {
        if (!many_.empty()) many_.clear();
        count_ = 0;
        if (++gen_ == 0) {
            for (Note& n : notes_) n.gen = 0;
            gen_ = 1;
        }
    }

private:
    struct Note {
        const Value* entry;
        uint32_t slot;
        uint32_t gen;   // live while it equals the table's; 0 never does
    };
    size_t mask() const { return notes_.size() - 1; }
    size_t home(const Value* e) const {
        uint64_t h = (reinterpret_cast<uintptr_t>(e) >> 3) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & mask();
    }
    void grow() {
        std::vector<Note> old;
        old.swap(notes_);
        notes_.assign(old.empty() ? 1024 : old.size() * 2, Note{nullptr, 0, 0});
        uint32_t live = gen_;
        gen_ = 1;
        count_ = 0;
        for (const Note& n : old) {
            if (n.gen != live) continue;
            size_t i = home(n.entry);
            while (notes_[i].gen == gen_) i = (i + 1) & mask();
            notes_[i] = Note{n.entry, n.slot, gen_};
            ++count_;
        }
    }

    std::vector<Note> notes_;
    uint32_t gen_ = 1;
    size_t count_ = 0;
    std::unordered_map<const Value*, std::vector<uint32_t>> many_;
};

Placements g_record_slots;

void note_record_slot(Cache& c, const Value* entry, uint32_t slot) { g_record_slots.note(c, entry, slot); }

void forget_record_slots(const Cache& c) {
    if (&c == &g_record_cache) g_record_slots.clear();
}

void mark_filled(Cache& c, uint32_t slot) {
    uint64_t bit = uint64_t{1} << (slot % 64);
    uint64_t& word = c.filled[slot / 64];
    if (!(word & bit)) {
        word |= bit;
        ++c.filled_count;
    }
}

bool string_matches(const Value* e, const char* bytes, uint8_t n, uint8_t type) {
    if (e->len() != n) return false;
    if (n <= 8) return e->type() == type && std::memcmp(e->b, bytes, n) == 0;
    if (run_flag(RF_OWN_FILE) && e->file() != current_file_number()) return false;
    return std::memcmp(e->block_text(), bytes, n) == 0;
}

const char* entry_bytes(const Value* e) { return e->len() <= 8 ? e->inline_text() : e->block_text(); }

// The hash a key of the record cache probes this table with: the Value hash while it reaches
// every slot (up to 65,536), record_hash beyond.
inline uint32_t record_hash_for(const Cache& c, const Value* key) {
    uint32_t hash = value_hash(key);
    if (c.slot_count > 0x10000) [[unlikely]] hash = record_hash(key);
    return hash;
}

// Calls visit(slot index) along the probe sequence until it returns true. The hash is the one
// for this table (the text hash, or record_hash_for).
template <typename Visit>
void probe(const Cache& c, uint32_t hash, Visit visit) {
    uint32_t n = c.slot_count;
    if (n == 0) return;
    uint32_t h = hash % n;
    uint32_t step = 0;
    for (uint32_t i = 4; i < n; ++step) {
        if (visit(h, step, i)) return;
        i += 2;
        h += i;
        if (h >= n) h %= n;
    }
}

// (The hash is worked out only once the cache is known to be on.)
Value* find_in(Cache& c, auto hash_of, auto matches) {
    if (!c.on()) return nullptr;
    Value* found = nullptr;
    probe(c, hash_of(), [&](uint32_t h, uint32_t step, uint32_t) {
        Value* e = c.slots[h];
        if (!e) return true;
        if (e != kTombstone && matches(e)) {
            ++c.hits;
            if (step == 0) ++c.firsts;
            found = e;
            return true;
        }
        ++c.crashes;
        return false;
    });
    if (!found) ++c.misses;
    return found;
}

void enter_in(Cache& c, Value* entry, uint32_t hash, bool record, bool may_grow = true) {
    if (!c.on() || !entry) return;
    bool stored = false;
    uint32_t sixteenth = c.slot_count / 16u;
    probe(c, hash, [&](uint32_t h, uint32_t, uint32_t i) {
        Value* e = c.slots[h];
        if (!e || e == kTombstone) {
            c.slots[h] = entry;
            mark_filled(c, h);
            if (record) note_record_slot(c, entry, h);
            stored = true;
        } else if (record && e->len() > 8 && e->datum() == 0 && e != entry) {
            // A dead entry whose record was dropped: its block goes and the new entry takes the slot.
            c.slots[h] = entry;
            g_record_slots.erase(e);
            note_record_slot(c, entry, h);
            far_free("CP", e);
            stored = true;
        }
        if (i > sixteenth) set_run_flag(RF_FLUSH_WANTED);
        return stored;
    });
    if (!stored && run_flag(RF_BUSY)) {
        if (g_full_handler) g_full_handler(entry);
        else raise_error(10200);
    } else if (!stored && record && may_grow) {
        if (grow_record_cache()) enter_in(c, entry, record_hash_for(c, entry), record, false);
        else raise_error(10200);
    } else if (!stored && record) {
        raise_error(10200);
    }
}

}  // namespace

// An image that finds no slot of the record cache outside a flush cannot stay out of it: the
// flush writes back and releases only what the cache holds (its changes would never be written)
// and a reference to its record would load a second image of it. The table is made twice as
// large instead, every entry placed again under its hash; when that cannot be done the table
// stays as it was and the run ends (10200), as it does when the cache is full during a flush.
//
// The table holds what the program holds (the arrays of the swap file stay in memory), so it
// grows as far as memory allows: kMostRecordSlots only keeps the probe arithmetic and the
// table's block size within 32 bits. Its sizes up to 65,280 slots are those it has always had
// (the largest size in steps of 256 that a 16-bit count holds), so that a program that fits in
// them keeps its table, slot for slot.
bool grow_record_cache() {
    constexpr uint32_t kSixteenBitSlots = 65280;
    Cache& c = g_record_cache;
    uint32_t n = c.slot_count;
    if (!c.on() || n >= kMostRecordSlots) return false;
    uint32_t wanted = n * 2 > kMostRecordSlots ? kMostRecordSlots : n * 2;
    if (n < kSixteenBitSlots && wanted > kSixteenBitSlots) wanted = kSixteenBitSlots;
    auto* slots = static_cast<Value**>(far_alloc(sizeof(Value*) * wanted, "Cache"));
    if (!slots) return false;
    Cache grown;
    grown.slot_count = wanted;
    grown.state = 1;
    grown.slots = slots;
    grown.filled.assign((wanted + 63u) / 64u, 0);
    for (int32_t i = next_filled_slot(c, 0); i >= 0; i = next_filled_slot(c, static_cast<uint32_t>(i) + 1)) {
        Value* e = c.slots[i];
        if (!e || e == kTombstone) continue;
        bool placed = false;
        probe(grown, record_hash_for(grown, e), [&](uint32_t h, uint32_t, uint32_t) {
            if (grown.slots[h]) return false;
            grown.slots[h] = e;
            mark_filled(grown, h);
            placed = true;
            return true;
        });
        if (!placed) {
            far_free("Cache", slots);
            return false;
        }
    }
    far_free("Cache", c.slots);
    c.slots = grown.slots;
    c.slot_count = grown.slot_count;
    c.filled.swap(grown.filled);
    c.filled_count = grown.filled_count;
    grown.slots = nullptr;
    // Every entry's place is noted again.
    g_record_slots.clear();
    for (int32_t i = next_filled_slot(c, 0); i >= 0; i = next_filled_slot(c, static_cast<uint32_t>(i) + 1))
        if (c.slots[i] && c.slots[i] != kTombstone) note_record_slot(c, c.slots[i], static_cast<uint32_t>(i));
    return true;
}

uint32_t record_hash(const Value* key) {
    if (!key) return 0;
    uint64_t x;
    std::memcpy(&x, key->b, 8);
    uint16_t w4 = static_cast<uint16_t>((key->b[8] | (key->b[9] << 8)) & kEqualMask);
    x ^= uint64_t{w4} * 0x9E3779B97F4A7C15ull;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<uint32_t>(x >> 48) << 16 | value_hash(key);
}

Cache& string_cache() { return g_string_cache; }
Cache& record_cache() { return g_record_cache; }

uint16_t cache_slot_count(uint32_t free_kb) {
    int32_t m = static_cast<int32_t>(free_kb / 25) - 1;
    if (m < 8) m = 8;
    if (m > 32) m = 32;
    int32_t slots = m * 256;
    return static_cast<uint16_t>(slots > 16000 ? 16000 : slots);
}

void cache_create(Cache& c, uint32_t slots) {
    forget_record_slots(c);
    if (c.slots) far_free("Cache", c.slots);
    c.slot_count = slots;
    c.slots = static_cast<Value**>(far_alloc(sizeof(Value*) * slots, "Cache"));
    c.state = c.slots ? 1 : 0;
    c.filled.assign(c.slots ? (slots + 63u) / 64u : 0u, 0);
    c.filled_count = 0;
}

void cache_destroy(Cache& c, const char* caller) {
    forget_record_slots(c);
    if (c.slots) far_free(caller, c.slots);
    c.slots = nullptr;
    c.slot_count = 0;
    c.state = 0;
    c.filled.clear();
    c.filled_count = 0;
}

void cache_clear_slots(Cache& c) {
    forget_record_slots(c);
    // Only slots that have held an entry can be other than empty.
    for (size_t w = 0; w < c.filled.size(); ++w) {
        uint64_t word = c.filled[w];
        while (word) {
            size_t slot = w * 64 + static_cast<size_t>(__builtin_ctzll(word));
            if (c.slots && slot < c.slot_count) c.slots[slot] = nullptr;
            word &= word - 1;
        }
        c.filled[w] = 0;
    }
    c.filled_count = 0;
}

void cache_empty_slot(Cache& c, uint32_t slot) {
    if (!c.slots || slot >= c.slot_count) return;
    c.slots[slot] = nullptr;
    uint64_t bit = uint64_t{1} << (slot % 64);
    uint64_t& word = c.filled[slot / 64];
    if (word & bit) {
        word &= ~bit;
        --c.filled_count;
    }
}

void set_cache_full_handler(CacheFullFn fn) { g_full_handler = fn; }

Value* find_string(const char* bytes, uint8_t n, uint8_t type) {
    if (!bytes) return nullptr;
    return find_in(g_string_cache, [&] { return uint32_t{text_hash(bytes, n)}; },
                   [&](const Value* e) { return string_matches(e, bytes, n, type); });
}

Value* find_string_hashed(const char* bytes, uint8_t n, uint8_t type, uint32_t hash) {
    if (!bytes) return nullptr;
    return find_in(g_string_cache, [&] { return hash; },
                   [&](const Value* e) { return string_matches(e, bytes, n, type); });
}

Value* find_record(const Value* key) {
    if (!key) return nullptr;
    return find_in(g_record_cache, [&] { return record_hash_for(g_record_cache, key); },
                   [&](const Value* e) { return equal(e, key); });
}

void enter_string(Value* entry) {
    if (!entry) return;
    enter_in(g_string_cache, entry, text_hash(entry_bytes(entry), entry->len()), false);
}

void enter_string_hashed(Value* entry, uint32_t hash) {
    if (entry) enter_in(g_string_cache, entry, hash, false);
}

void enter_record(Value* entry) {
    if (!entry) return;
    enter_in(g_record_cache, entry, record_hash_for(g_record_cache, entry), true);
}

void reenter_records(Value* const* entries, const uint32_t* hashes, size_t n, bool none_dead) {
    Cache& c = g_record_cache;
    // Into an empty table, entries none of which looks dead, an enter only ever stops at a free
    // slot: the slots it passes hold entries of this list, so their blocks need not be read.
    // Otherwise each entry goes in exactly as enter_record puts it.
    if (!none_dead || c.filled_count != 0) {
        for (size_t k = 0; k < n; ++k) enter_record(entries[k]);
        return;
    }
    uint32_t sixteenth = c.slot_count / 16u;
    for (size_t k = 0; k < n; ++k) {
        Value* entry = entries[k];
        if (!entry || !c.on()) continue;
        uint32_t slots = c.slot_count;
        bool stored = false;
        if (slots) {
            uint32_t h = (slots > 0x10000 ? hashes[k] : hashes[k] & 0xFFFF) % slots;
            for (uint32_t i = 4; i < slots;) {
                Value* e = c.slots[h];
                if (!e || e == kTombstone) {
                    c.slots[h] = entry;
                    mark_filled(c, h);
                    note_record_slot(c, entry, h);
                    stored = true;
                }
                if (i > sixteenth) set_run_flag(RF_FLUSH_WANTED);
                if (stored) break;
                i += 2;
                h += i;
                if (h >= slots) h %= slots;
            }
        }
        if (!stored && run_flag(RF_BUSY)) {
            if (g_full_handler) g_full_handler(entry);
            else raise_error(10200);
        }
    }
}

bool forget_record(Value* entry) {
    Cache& c = g_record_cache;
    if (!entry) return false;
    uint32_t* placed = g_record_slots.find(entry);
    if (!placed) return false;
    uint32_t at = *placed;
    auto take = [&](uint32_t s) {
        if (s >= c.slot_count || c.slots[s] != entry) return false;
        c.slots[s] = kTombstone;
        return true;
    };
    if (at != kMany) {
        g_record_slots.erase(entry);
        return c.slots && take(at);
    }
    // Placed more than once: each of its slots that still holds it.
    bool removed = false;
    for (uint32_t s : g_record_slots.slots_of(entry)) removed = (c.slots && take(s)) || removed;
    g_record_slots.erase(entry);
    return removed;
}

bool keep_entry(const Value* e) {
    if (!e) return false;
    if (e->pinned_flag()) return true;
    if (is_object(e)) {
        const Image* im = image_of(e);
        if (im->iflags & IF_FRAME) return true;
        if (!e->memlink() && e->file() == 0) return true;
        if (im->first_line && im->first_line != im && (im->first_line->head.tf() & F_PINNED)) return true;
    }
    return false;
}

void cache_stats_clear() {
    for (Cache* c : {&g_string_cache, &g_record_cache}) c->hits = c->misses = c->crashes = c->firsts = 0;
}

void cache_report(const Cache& c, int r, int x, const char* title, CacheLineFn fn, void* ctx) {
    char buf[80];
    if (!c.on()) {
        fn(ctx, r, x, "Cache is OFF");
        return;
    }
    long used = 0;
    for (uint32_t i = 0; i < c.slot_count; ++i)
        if (c.slots[i] && c.slots[i] != kTombstone) ++used;
    fn(ctx, r, x + 4, title);
    std::snprintf(buf, sizeof buf, " Max Buffers: %ld\n", static_cast<long>(c.slot_count));
    fn(ctx, r + 1, x, buf);
    std::snprintf(buf, sizeof buf, " Percent Used: %ld%%\n", c.slot_count ? used * 100 / c.slot_count : 0L);
    fn(ctx, r + 2, x, buf);
    std::snprintf(buf, sizeof buf, " Hits:         %ld\n", static_cast<long>(c.hits));
    fn(ctx, r + 4, x, buf);
    std::snprintf(buf, sizeof buf, " Misses:       %ld\n", static_cast<long>(c.misses));
    fn(ctx, r + 5, x, buf);
    // A ratio whose divisor is 0 (nothing counted since the last clear) is shown as 0%.
    uint32_t lookups = c.hits + c.misses;
    std::snprintf(buf, sizeof buf, " Hit Ratio:    %ld%%\n",
                  lookups ? static_cast<long>(static_cast<uint32_t>(c.hits * 100u) / lookups) : 0L);
    fn(ctx, r + 6, x, buf);
    std::snprintf(buf, sizeof buf, " Hash Crashes: %ld\n", static_cast<long>(c.crashes));
    fn(ctx, r + 8, x, buf);
    std::snprintf(buf, sizeof buf, " Hash Firsts:  %ld\n", static_cast<long>(c.firsts));
    fn(ctx, r + 9, x, buf);
    uint32_t probes = c.firsts + c.crashes;
    std::snprintf(buf, sizeof buf, " Hash Ratio:   %ld%%\n",
                  probes ? static_cast<long>(static_cast<uint32_t>(c.firsts * 100u) / probes) : 0L);
    fn(ctx, r + 10, x, buf);
}

}  // namespace kelp
