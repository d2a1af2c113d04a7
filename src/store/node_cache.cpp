/*
 * Shares one fixed buffer between whole records, assembled at its bottom, and cached blocks, kept
 * in slots counted down from its top. There are no slots until grow_record_area has set a size
 * after file_buffers_start, and a later growth can only lower their number. All slot state lives
 * in the slot headers, where record number 0 means empty. Lookup, insert and update hand out or
 * fill slots; changed blocks stay dirty there until a write-back passes them to write_record, at
 * the latest when their slot is needed for another block.
 */
#include "store/node_cache.h"

#include <cstring>

#include "base/memory.h"
#include "store/record_file.h"
#include "store/record_file_format.h"

namespace kelp {

namespace {

uint8_t* g_filbuf = nullptr;    // "Kelp Filbuf"
uint8_t* g_blkbuf = nullptr;    // "Kelp Blkbuf"
size_t g_area_size = 0;
int g_slot_count = 0;

// Slots are numbered from the top (slot 0 at 31,729, slot 1 at 30,691), so a growing record area
// swallows the highest numbers and the others keep their place.
uint8_t* slot(int i) { return g_filbuf + kFileBufferSize - kSlotSize * static_cast<size_t>(i + 1); }
uint8_t* slot_data(int i) { return slot(i) + kSlotHeaderSize; }
uint32_t slot_record(const uint8_t* s) { return get_u32(s); }
uint16_t slot_file(const uint8_t* s) { return get_u16(s + 6); }
uint8_t& slot_age(uint8_t* s) { return s[12]; }
uint8_t& slot_flags(uint8_t* s) { return s[13]; }

bool cache_usable() { return g_filbuf && g_slot_count > 0; }

void compute_slot_count() {
    g_slot_count = g_area_size >= kFileBufferSize ? 0 : static_cast<int>((kFileBufferSize - g_area_size) / kSlotSize);
}

// Writes slot i's data back to its record in place and clears its dirty bit. The dirty bit is
// cleared first so that a write-back reached again from inside the write finds nothing to do.
void write_back_slot(int i) {
    uint8_t* s = slot(i);
    slot_flags(s) &= static_cast<uint8_t>(~SLOT_DIRTY);
    Value ref{};
    std::memcpy(ref.b, s, 8);
    ref.set_elem(0);
    write_record(&ref, slot_data(i), kLargeDataSize, RW_SLOT);
}

}  // namespace

bool file_buffers_start() {
    if (!g_filbuf) g_filbuf = static_cast<uint8_t*>(far_alloc(kFileBufferSize, "Kelp Filbuf"));
    if (!g_blkbuf) g_blkbuf = static_cast<uint8_t*>(far_alloc(kLargeBlockSize, "Kelp Blkbuf"));
    return g_filbuf && g_blkbuf;
}

// Writes nothing back, so dirty slots must have been written before this.
void file_buffers_release() {
    if (g_filbuf) far_free("Kelp Filbuf", g_filbuf);
    if (g_blkbuf) far_free("Kelp Blkbuf", g_blkbuf);
    g_filbuf = nullptr;
    g_blkbuf = nullptr;
    g_area_size = 0;
    g_slot_count = 0;
}

uint8_t* block_buffer() { return g_blkbuf; }
uint8_t* record_area() { return g_filbuf; }
size_t record_area_size() { return g_area_size; }
int node_slot_count() { return g_filbuf ? g_slot_count : 0; }

void grow_record_area(size_t n) {
    if (n <= g_area_size || n > kMaxRecordArea) return;
    // Slots about to be swallowed must reach their records now, as no loop goes past the lowered
    // count: going from 7,024 to 11,024 bytes leaves 20 of 24 slots. On the first growth there are
    // none yet.
    if (g_area_size != 0) node_cache_write_back_all();
    g_area_size = n + 1024;
    compute_slot_count();
}

// The record area is a single place: a second buffer taken before the first is released can be the
// same memory. Its size may exceed n, while a block of its own reports exactly n.
RecordBuffer take_record_buffer(size_t n) {
    RecordBuffer rb;
    if (g_filbuf && n <= kMaxRecordArea) {
        grow_record_area(n);
        if (n <= g_area_size) {
            rb.data = g_filbuf;
            rb.size = g_area_size;
            return rb;
        }
    }
    rb.data = static_cast<uint8_t*>(far_alloc(n ? n : 1, "Kelp Recbuf"));
    rb.size = rb.data ? n : 0;
    rb.own = rb.data != nullptr;
    return rb;
}

void release_record_buffer(RecordBuffer& rb) {
    if (rb.own && rb.data) far_free("Kelp Recbuf", rb.data);
    rb = RecordBuffer{};
}

// The pointer leads into the slot itself and shows another block once the slot is reused, unless
// it is pinned meanwhile.
uint8_t* node_cache_lookup(const Value* ref, bool mark_dirty) {
    if (!cache_usable() || !ref || ref->datum() == 0) return nullptr;
    for (int i = 0; i < g_slot_count; ++i) {
        uint8_t* s = slot(i);
        if (slot_record(s) == ref->datum() && slot_file(s) == ref->file()) {
            slot_age(s) = static_cast<uint8_t>(g_slot_count);
            if (mark_dirty) slot_flags(s) |= SLOT_DIRTY;
            return slot_data(i);
        }
    }
    return nullptr;
}

// Does not look for ref among the slots; inserting one already cached would give it two, of which
// a lookup finds only the first.
uint8_t* node_cache_insert(const uint8_t* data, const Value* ref, bool dirty) {
    if (!cache_usable() || !ref || ref->datum() == 0) return nullptr;
    int chosen = -1;
    for (int i = 0; i < g_slot_count; ++i) {
        if (slot_record(slot(i)) == 0) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0) {
        // The age scan: among unpinned slots the youngest-aged topmost one; every slot passed
        // ages by one, and a slot of age 0 ends the scan.
        for (int i = 0; i < g_slot_count; ++i) {
            uint8_t* s = slot(i);
            if (slot_flags(s) & SLOT_PINNED) continue;
            // The slot chosen so far was lowered when passed, so a later one must be below that
            // lowered age: ages 3, 1, 0 turn into 2, 0, 0 and slot 1 is the victim.
            if (chosen < 0 || slot_age(s) < slot_age(slot(chosen))) chosen = i;
            if (slot_age(s) == 0) break;
            --slot_age(s);
        }
        if (chosen < 0) return nullptr;
        if (slot_flags(slot(chosen)) & SLOT_DIRTY) {
            // The write-back goes through the transfer buffer, where the new data may lie.
            uint8_t copy[kLargeDataSize];
            std::memcpy(copy, data, kLargeDataSize);
            write_back_slot(chosen);
            uint8_t* s = slot(chosen);
            std::memset(s, 0, kSlotSize);
            std::memcpy(s, ref->b, 8);
            std::memcpy(s + kSlotHeaderSize, copy, kLargeDataSize);
            slot_age(s) = static_cast<uint8_t>(g_slot_count);
            if (dirty) slot_flags(s) |= SLOT_DIRTY;
            return slot_data(chosen);
        }
    }
    uint8_t* s = slot(chosen);
    // data may already lie in this slot (a node written from its own cached copy).
    if (data != s + kSlotHeaderSize) std::memmove(s + kSlotHeaderSize, data, kLargeDataSize);
    std::memset(s, 0, kSlotHeaderSize);
    std::memset(s + kSlotHeaderSize + kLargeDataSize, 0, kSlotSize - kSlotHeaderSize - kLargeDataSize);
    std::memcpy(s, ref->b, 8);
    put_u16(s + 4, 0);
    slot_age(s) = static_cast<uint8_t>(g_slot_count);
    if (dirty) slot_flags(s) |= SLOT_DIRTY;
    return slot_data(chosen);
}

bool node_cache_update(const Value* ref, const uint8_t* data, size_t n) {
    uint8_t* p = node_cache_lookup(ref, true);
    if (!p) return false;
    // Without this limit the subtraction below would wrap and clear far past the slot.
    if (n > kLargeDataSize) n = kLargeDataSize;
    if (p != data) std::memmove(p, data, n);
    std::memset(p + n, 0, kLargeDataSize - n);
    return true;
}

void node_cache_offer(const Value* ref, const uint8_t* data, size_t n) {
    if (!cache_usable()) return;
    // Insert always copies 1,019 bytes, so shorter data is padded here first rather than read past
    // its end.
    uint8_t block[kLargeDataSize] = {};
    std::memcpy(block, data, n > kLargeDataSize ? kLargeDataSize : n);
    node_cache_insert(block, ref, false);
}

void node_cache_forget_file(uint16_t file) {
    if (!g_filbuf) return;
    for (int i = 0; i < g_slot_count; ++i) {
        uint8_t* s = slot(i);
        if (slot_record(s) != 0 && slot_file(s) == file) std::memset(s, 0, kSlotSize);
    }
}

void node_cache_forget(uint16_t file, uint32_t record) {
    if (!g_filbuf || record == 0) return;
    for (int i = 0; i < g_slot_count; ++i) {
        uint8_t* s = slot(i);
        if (slot_record(s) == record && slot_file(s) == file) std::memset(s, 0, kSlotSize);
    }
}

// Pinning is one bit, not a count: a single unpin undoes any number of pins.
void node_cache_pin(const void* p, bool pinned) {
    if (!cache_usable() || !p) return;
    const uint8_t* q = static_cast<const uint8_t*>(p);
    for (int i = 0; i < g_slot_count; ++i) {
        uint8_t* d = slot_data(i);
        if (q >= d && q < d + (kSlotSize - kSlotHeaderSize)) {
            if (pinned) slot_flags(slot(i)) |= SLOT_PINNED;
            else slot_flags(slot(i)) &= static_cast<uint8_t>(~SLOT_PINNED);
            return;
        }
    }
}

// A written slot is clean afterwards, so repeated calls work through the dirty slots one record at
// a time.
bool node_cache_write_back_one() {
    if (!cache_usable()) return false;
    for (int i = 0; i < g_slot_count; ++i) {
        uint8_t* s = slot(i);
        if (slot_record(s) != 0 && (slot_flags(s) & SLOT_DIRTY)) {
            write_back_slot(i);
            return true;
        }
    }
    return false;
}

void node_cache_write_back_all(uint16_t file) {
    if (!cache_usable()) return;
    for (int i = 0; i < g_slot_count; ++i) {
        uint8_t* s = slot(i);
        if (slot_record(s) != 0 && (slot_flags(s) & SLOT_DIRTY) && (file == 0 || slot_file(s) == file))
            write_back_slot(i);
    }
}

void node_cache_write_back_all_and_clear() {
    if (!g_filbuf) return;
    node_cache_write_back_all();
    // Pins and the record area go as well, so no pointer into the buffer may still be in use.
    std::memset(g_filbuf, 0, kFileBufferSize);
}

const uint8_t* node_slot_header(int i) { return (g_filbuf && i >= 0 && i < g_slot_count) ? slot(i) : nullptr; }

}  // namespace kelp
