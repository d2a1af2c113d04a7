/*
 * Reads the blocks of a record file once into tables indexed by unit, then checks all chains on
 * those tables without going back to the file. walk_file settles how many units to cover,
 * scan_blocks fills the tables, and the two follow functions claim each block they reach by
 * writing its owner. Record chains are followed before the free chains, and the last pass reports
 * blocks still without an owner, so it must come after both. A violation is noted and the walk
 * goes on; only a failed read ends it early.
 */
#include "file_walk.h"

#include <algorithm>
#include <string>

#include "persist/pack_census.h"
#include "store/btree.h"
#include "store/os_file.h"
#include "store/record_blocks.h"
#include "store/record_io.h"
#include "store/record_pages.h"

namespace kelp::store_tool {

namespace {

// Indexed by the value of RecordKind, so the order must be that of the enum.
constexpr const char* kKindNames[kRecordKinds] = {"structure", "array", "text", "text-block",
                                                  "string", "node", "older-structure", "other"};

std::string u(uint32_t n) { return std::to_string(n); }

// The node test comes first and applies to large blocks only. The low four bits of byte 4 part
// arrays from other structures, and a record that pack files do not carry ends as Other.
RecordKind classify(const uint8_t* data, size_t n, bool large) {
    if (large && get_u16(data) == kNodeMark && data[3] == 0) return RecordKind::Node;
    switch (pack_record_kind(data, n)) {
        case PackRecordKind::Structure: return (data[4] & 0x0F) == T_ARRAY ? RecordKind::Array : RecordKind::Structure;
        case PackRecordKind::TextFirst: return RecordKind::Text;
        case PackRecordKind::TextLater: return RecordKind::TextBlock;
        case PackRecordKind::String: return RecordKind::String;
        case PackRecordKind::Older: return RecordKind::Older;
        case PackRecordKind::Uncarried: break;
    }
    return RecordKind::Other;
}

// Reads the used space in unit order and notes every block.
bool scan_blocks(Extent* x, FileMap* m, const std::function<void(uint64_t)>& progress) {
    // Chunks of whole 16-unit groups, so that no large block on the grid spans two chunks. A file
    // opened for reading alone has no pages of changes in memory: what the file holds is read
    // straight from it, in large reads (the record layer's own transfers stop at 10,240 bytes).
    const bool direct = !x->pages;
    // Without direct reads a chunk is the transfer limit rounded down to whole groups: 10,240
    // bytes are 160 units, or 10 groups of 16.
    const uint32_t chunk_units = direct ? 4096 : kTransferBytes / kUnitSize / kLargeUnits * kLargeUnits;
    std::vector<uint8_t> buf(size_t{chunk_units} * kUnitSize);
    uint32_t u0 = 0;
    uint32_t have = 0;   // units in buf from u0
    for (uint32_t at = 1; at < m->end;) {
        if (at >= u0 + have) {
            // The first block is at unit 1, and rounding down makes the first chunk start at unit
            // 0, on the grid.
            u0 = at / kLargeUnits * kLargeUnits;
            have = std::min(chunk_units, m->end - u0);
            size_t n = size_t{have} * kUnitSize;
            // This inner at is a byte offset and hides the unit number of the loop.
            uint64_t at = uint64_t{u0} * kUnitSize;
            if (direct ? !record_io_peek(x->file, at, n, buf.data()) : !read_unit(x, u0, n, buf.data())) return false;
            if (progress) progress(u0);
        }
        const uint8_t* block = buf.data() + size_t{at - u0} * kUnitSize;
        uint8_t flags = block_flags(block);
        uint32_t units = 1;
        if (flags & BF_LARGE) {
            if (at % kLargeUnits != 0) {
                m->note(at, "grid", "large block at unit " + u(at) + " is not on the 16-unit grid");
                // With the flag cleared the block counts as a small one, here and in the chain
                // checks, and the scan resumes at the next unit. Unit 21 is such a case, as 21 %
                // 16 is 5.
                flags = static_cast<uint8_t>(flags & ~BF_LARGE);
            } else if (at + kLargeUnits > m->end) {
                // Cut off: the rest of the used space is this block's, and it is no record.
                m->note(at, "past-end",
                        "large block at unit " + u(at) + " runs past the end of the used space (unit " + u(m->end) + ")");
                // Neither the first nor the freed flag is kept, so live_record refuses the block,
                // and its owner keeps it out of the lost and orphan notes. With the end at unit
                // 40, a large block at 32 would need units up to 47; units 33 to 39 stay 0, as no
                // block starts there.
                m->unit[at] = static_cast<uint8_t>(UM_START | BF_LARGE);
                m->owner[at] = kCutOwner;
                break;
            } else {
                units = kLargeUnits;
            }
        }
        bool freed = block_is_freed(block);
        // The mask keeps other bits of the block's flag byte from being taken for UM_START or
        // UM_FREED.
        m->unit[at] = static_cast<uint8_t>(UM_START | (flags & UM_FLAGS) | (freed ? UM_FREED : 0));
        m->next[at] = block_next(block);
        // The same condition as live_record. For all other units kind stays 0, which is also the
        // value of Structure, so kind may be read only where live_record holds.
        if ((flags & BF_FIRST) && !freed) {
            RecordKind k = classify(block_data(block), data_size_of(flags), flags & BF_LARGE);
            m->kind[at] = static_cast<uint8_t>(k);
            ++m->records[static_cast<int>(k)];
        }
        at += units;
    }
    if (progress) progress(m->end);
    return true;
}

// Follows the chain of the live record r.
void follow_record(FileMap* m, uint32_t r) {
    // r must be a live record. The chain is left at its first bad link: blocks claimed so far stay
    // with r, and those behind the link may turn up later as orphans. Each step claims a block
    // that had no owner, so a loop cannot keep this running.
    uint8_t large = m->unit[r] & BF_LARGE;
    m->owner[r] = r;
    ++m->record_blocks;
    uint32_t from = r;
    for (uint32_t n = m->next[r]; n != 0; from = n, n = m->next[n]) {
        // (Built only for a violation: most links are sound, and this runs once per block.)
        auto where = [&] { return "record " + u(r) + ": block " + u(from) + " links to unit " + u(n); };
        // The range test must precede the table lookups, which n indexes.
        if (n >= m->end) {
            m->note(r, "past-end", where() + ", past the end of the used space (unit " + u(m->end) + ")");
            return;
        }
        uint8_t b = m->unit[n];
        if (!(b & UM_START)) return m->note(r, "not-block", where() + ", which lies inside a large block");
        if ((b & BF_LARGE) != large)
            return m->note(r, "size", where() + ", a " + (large ? "small" : "large") + " block in a chain of " +
                                          (large ? "large" : "small") + " blocks");
        if (b & UM_FREED) return m->note(r, "freed", where() + ", a freed block");
        // Tested before the first-block rule, because a link back to r itself also meets a first
        // block: 5 to 9 to 5 is a loop, not "first".
        if (m->owner[n] == r) return m->note(r, "loop", where() + ", which the chain holds already (a loop)");
        if (b & BF_FIRST) return m->note(r, "first", where() + ", the first block of another record");
        // Records are followed in unit order, so the lower one keeps a shared block and the later
        // one gets the note.
        if (m->owner[n] != 0)
            return m->note(r, "shared", where() + ", which the chain of record " + u(m->owner[n]) + " holds too");
        m->owner[n] = r;
        ++m->record_blocks;
    }
}

// Follows a free chain from the header.
void follow_free_chain(FileMap* m, uint32_t head, bool large, uint32_t* count) {
    // The two marks lie outside the range of unit numbers, so owner can tell a free chain from a
    // record.
    uint32_t mark = large ? kLargeFreeOwner : kSmallFreeOwner;
    const char* name = large ? "large free chain" : "small free chain";
    uint32_t from = 0;
    for (uint32_t n = head; n != 0; from = n, n = m->next[n]) {
        auto where = [&] {
            return std::string(name) + ": " + (from ? "block " + u(from) : std::string("the header")) +
                   " links to unit " + u(n);
        };
        // The note goes to the block that holds the bad link; for a link from the header, to the
        // unit it names.
        uint32_t at = from ? from : n;
        if (n >= m->end)
            return m->note(at, "free", where() + ", past the end of the used space (unit " + u(m->end) + ")");
        uint8_t b = m->unit[n];
        if (!(b & UM_START)) return m->note(at, "free", where() + ", which lies inside a large block");
        if (!(b & UM_FREED)) return m->note(at, "free", where() + ", which is not a freed block");
        if (((b & BF_LARGE) != 0) != large)
            return m->note(at, "free", where() + ", a " + (large ? "small" : "large") + " freed block");
        if (m->owner[n] == mark) return m->note(at, "free", where() + ", which the chain holds already (a loop)");
        if (m->owner[n] != 0) return m->note(at, "free", where() + ", which another chain holds");
        m->owner[n] = mark;
        ++*count;
    }
}

}  // namespace

const char* record_kind_name(RecordKind k) { return kKindNames[static_cast<int>(k)]; }

bool walk_file(Extent* x, FileMap* m, const std::function<void(uint64_t)>& progress) {
    m->header = x->header;
    m->length = pages_length(x);
    const FileHeader& h = m->header;
    if (!h.magic_ok() || h.b[4] != kMagicEnd) m->note(0, "header", "the header does not begin with \"Kelp\" and 0x1A");
    uint64_t file_units = m->length / kUnitSize;
    uint32_t next_free = h.next_free();
    // An impossible end is replaced by the file's own size, kept between 1 and kMaxUnits, so that
    // the blocks can still be walked.
    if (next_free < 1 || next_free > kMaxUnits) {
        m->note(0, "header", "the used space ends at unit " + u(next_free) + ", outside what a record file can hold");
        next_free = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(file_units, 1), kMaxUnits));
    }
    // A file of 1,000 bytes has 15 whole units and 40 bytes over, and is noted at unit 15.
    if (m->length % kUnitSize != 0)
        m->note(static_cast<uint32_t>(file_units), "length",
                "the file is " + std::to_string(m->length) + " bytes long, not a whole number of units");
    if (file_units < next_free)
        m->note(static_cast<uint32_t>(file_units), "length",
                "the file ends at unit " + std::to_string(file_units) + ", before its used space ends (unit " +
                    u(next_free) + ")");
    else if (file_units > next_free)
        m->note(next_free, "length",
                "the file holds " + std::to_string(file_units) + " units, more than its used space (" + u(next_free) + ")");
    // The smaller bound wins: a used space of 100 units in a file of 80 is walked to 80. At least
    // one unit remains, so the tables are never empty.
    m->end = static_cast<uint32_t>(std::min<uint64_t>(next_free, file_units));
    if (m->end < 1) m->end = 1;
    m->unit.assign(m->end, 0);
    m->next.assign(m->end, 0);
    // Owner 0 means unclaimed and next 0 ends a chain; both work because unit 0 is never walked as
    // a block.
    m->owner.assign(m->end, 0);
    m->kind.assign(m->end, 0);
    if (!scan_blocks(x, m, progress)) return false;
    for (uint32_t r = 1; r < m->end; ++r)
        if (m->live_record(r)) follow_record(m, r);
    follow_free_chain(m, h.small_free(), false, &m->small_free);
    follow_free_chain(m, h.large_free(), true, &m->large_free);
    for (uint32_t b = 1; b < m->end; ++b) {
        uint8_t f = m->unit[b];
        // Live records own themselves by now, so what is left here was reached by no chain.
        if (!(f & UM_START) || m->owner[b] != 0) continue;
        if (f & UM_FREED) {
            ++m->lost_free;
            m->note(b, "lost", "freed " + std::string(f & BF_LARGE ? "large" : "small") + " block at unit " + u(b) +
                                   " is on no free chain");
        } else if (!(f & BF_FIRST)) {
            m->note(b, "orphan", "block at unit " + u(b) + " belongs to no record (no chain links to it)");
        }
    }
    return true;
}

}  // namespace kelp::store_tool
