#include "store/record_blocks.h"

#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "store/node_cache.h"
#include "store/record_io.h"
#include "store/record_pages.h"

namespace kelp {

namespace {

void mark_changed(Extent* x) { x->state |= EX_CHANGED; }

// The fatal report of a large first block off its 16-unit grid.
void report_off_grid(Extent* x, uint32_t rec) {
    char text[200];
    std::snprintf(text, sizeof text, "Illegal record flag at %lx in %s", static_cast<unsigned long>(rec) * kUnitSize,
                  x->name.c_str());
    report_error(10111, text);
}

bool in_used_space(const Extent* x, uint32_t u, bool large) {
    uint32_t units = large ? kLargeUnits : 1;
    // Compared by subtraction so that a huge u cannot wrap: with next_free at 40, a large block
    // fits at 24 but not at 32.
    return u >= 1 && u < x->header.next_free() && units <= x->header.next_free() - u;
}

// Takes units from the end of the used space; 0 when the file would pass its size limit.
uint32_t take_from_end(Extent* x, uint32_t units) {
    uint32_t u = x->header.next_free();
    if (u >= kMaxUnits || units > kMaxUnits - u) {
        raise_error(142, x->name.c_str());
        return 0;
    }
    // Only the header moves; the units have no contents until the caller writes them.
    x->header.set_next_free(u + units);
    mark_changed(x);
    return u;
}

}  // namespace

bool read_unit(Extent* x, uint32_t u, size_t n, uint8_t* out) {
    if (!x->file) return false;
    uint64_t at = static_cast<uint64_t>(u) * kUnitSize;
    if (x->pages ? pages_read(x, at, n, out) : record_io_read(x->file, at, n, out)) return true;
    // Bytes of the used space its own header gives a class or data file, which the file is too
    // short to hold: it was cut short. (The swap file's header and the header of a file being
    // filled run ahead of what is written; they are not what the file holds.)
    if (u >= 1 && x->number != 1 && x->on_disk_known && u < x->on_disk.next_free() && at + n > pages_length(x))
        report_damage(x);
    return false;
}

bool write_unit(Extent* x, uint32_t u, const uint8_t* data, size_t n, uint32_t blocks) {
    if (refuse_damaged_write(x)) return false;
    if (!x->file) return false;
    uint64_t at = static_cast<uint64_t>(u) * kUnitSize;
    return x->pages ? pages_write(x, at, data, n, blocks) : record_io_write(x->file, at, data, n, blocks);
}

bool try_write_units(Extent* x, uint32_t u, const uint8_t* data, size_t n, uint32_t blocks) {
    if (x->state & (EX_DAMAGED | EX_READ_ONLY)) return false;
    // Written into pages, a write cannot fail half-way.
    if (x->pages) return x->file && pages_write(x, static_cast<uint64_t>(u) * kUnitSize, data, n, blocks);
    return x->file && record_io_try_write(x->file, static_cast<uint64_t>(u) * kUnitSize, data, n, blocks);
}

// Foretells, without changing anything, that allocate_block will simply extend the file. A small
// request needs the large chain empty too, since a free large block would be split first.
bool allocation_from_end(const Extent* x, uint8_t type) {
    const FileHeader& h = x->header;
    bool large = type & BF_LARGE;
    uint32_t units = large ? kLargeUnits : 1;
    uint32_t u = h.next_free();
    return h.small_free() == 0 && h.large_free() == 0 && u < kMaxUnits && units <= kMaxUnits - u &&
           (!large || u % kLargeUnits == 0);
}

// Turns the units from u up to the next grid line, kLargeUnits - k of them, into free small
// blocks. Each links to the one before it and the first to the old head, so the last unit becomes
// the new head.
bool break_up_units(Extent* x, uint32_t u, uint32_t k) {
    uint8_t* buf = block_buffer();
    uint32_t n = kLargeUnits - k;
    std::memset(buf, 0, n * kUnitSize);
    uint32_t head = x->header.small_free();
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* b = buf + i * kUnitSize;
        put_u32(b, head);
        b[4] = BF_FIRST;
        std::memcpy(b + kBlockHeaderSize, kFreedMark, 4);
        head = u + i;
    }
    x->header.set_small_free(head);
    mark_changed(x);
    return write_unit(x, u, buf, n * kUnitSize);
}

uint32_t allocate_block(Extent* x, uint8_t type) {
    bool large = type & BF_LARGE;
    FileHeader& h = x->header;
    // The nested call asks for a large block and so cannot enter this branch again. Its units
    // become the small chain, from which the request is then served below.
    if (!large && h.small_free() == 0 && h.large_free() != 0 && h.large_free() < h.next_free()) {
        uint32_t u = allocate_block(x, BF_LARGE | BF_FIRST);
        if (u) break_up_units(x, u, 0);
    }
    uint32_t root = large ? h.large_free() : h.small_free();
    auto set_root = [&](uint32_t v) {
        if (large) h.set_large_free(v);
        else h.set_small_free(v);
        mark_changed(x);
    };
    // A head outside the used space cannot be read as a block, so the chain is dropped and the
    // request is met from the end.
    if (root != 0 && !in_used_space(x, root, large)) {
        root = 0;
        set_root(0);
    }
    if (root != 0) {
        uint8_t b[kBlockHeaderSize + 4];
        if (!read_unit(x, root, sizeof b, b)) return 0;
        // A sound chain head is a freed block of the chain's size, on the grid when large.
        bool sound = block_is_freed(b) && ((block_flags(b) & BF_LARGE) != 0) == large &&
                     (!large || root % kLargeUnits == 0);
        if (sound) {
            set_root(block_next(b));
            return root;
        }
        // The link of an unsound head cannot be relied on, so the whole chain is given up and its
        // blocks are not reused.
        consistency_report(20110, x->name.c_str());
        set_root(0);
    }
    if (!large) return take_from_end(x, 1);
    uint32_t u = h.next_free();
    // With next_free at 35, units 35 to 47 become small free blocks and the large block starts at
    // 48.
    if (u % kLargeUnits != 0) {
        uint32_t k = u % kLargeUnits;
        if (take_from_end(x, kLargeUnits - k) == 0) return 0;
        break_up_units(x, u, k);
    }
    return take_from_end(x, kLargeUnits);
}

// Frees a single block and overwrites its link with the old chain head. The blocks that follow it
// in a record must therefore be collected before the first is freed.
void free_block(Extent* x, uint32_t unit, bool large) {
    uint8_t* buf = block_buffer();
    uint32_t size = large ? kLargeBlockSize : kSmallBlockSize;
    std::memset(buf, 0, size);
    put_u32(buf, large ? x->header.large_free() : x->header.small_free());
    buf[4] = static_cast<uint8_t>((large ? BF_LARGE : 0) | BF_FIRST);
    std::memcpy(buf + kBlockHeaderSize, kFreedMark, 4);
    write_unit(x, unit, buf, size);
    if (large) {
        // Dropped so that a cached copy does not outlive the block once its unit is reused.
        node_cache_forget(x->number, unit);
        x->header.set_large_free(unit);
    } else {
        x->header.set_small_free(unit);
    }
    mark_changed(x);
}

ChainCheck check_first_block(Extent* x, uint32_t rec, uint8_t* flags) {
    uint8_t b[kBlockHeaderSize + 4];
    // Tested as a single unit first, because the size is known only from the flags; a large block
    // is tested again below. On this return and on a failed read, flags is not set.
    if (!in_used_space(x, rec, false)) return ChainCheck::Damaged;
    if (!read_unit(x, rec, sizeof b, b)) return ChainCheck::Failed;
    *flags = block_flags(b);
    // Freed blocks carry BF_FIRST as well, so the flag alone does not prove a record.
    if (!(block_flags(b) & BF_FIRST) || block_is_freed(b)) return ChainCheck::NotRecord;
    if (block_flags(b) & BF_LARGE) {
        if (rec % kLargeUnits != 0) {
            report_off_grid(x, rec);
            return ChainCheck::Failed;
        }
        if (!in_used_space(x, rec, true)) return ChainCheck::Damaged;
    }
    return ChainCheck::Ok;
}

// Gives the blocks after rec, which is itself not included. On any result but Ok, rest holds only
// what was gathered so far, possibly with repeats.
ChainCheck collect_chain(Extent* x, uint32_t rec, uint8_t flags, std::vector<uint32_t>& rest) {
    rest.clear();
    bool large = flags & BF_LARGE;
    uint8_t b[kBlockHeaderSize + 4];
    if (!read_unit(x, rec, sizeof b, b)) return ChainCheck::Failed;
    // No sound chain has more blocks than the used space holds; a loop is caught sooner by
    // comparing each link with a block remembered at doubling distances.
    uint32_t limit = x->header.next_free() / (large ? kLargeUnits : 1);
    uint32_t remembered = rec, power = 1, distance = 0;
    uint32_t next = block_next(b);
    while (next != 0) {
        // Each link is tested before it is read, so a bad one never leads outside the used space.
        if (rest.size() >= limit || next == remembered || !in_used_space(x, next, large) ||
            (large && next % kLargeUnits != 0))
            return ChainCheck::Damaged;
        // For links 5, 6, 7, 8 and back to 6, block 6 is remembered, then 8 two links later; the
        // second arrival at 8 ends the walk.
        if (++distance == power) {
            remembered = next;
            power *= 2;
            distance = 0;
        }
        if (!read_unit(x, next, sizeof b, b)) return ChainCheck::Failed;
        if (block_is_freed(b)) return ChainCheck::Freed;
        // A first block here belongs to another record, and a chain cannot mix sizes.
        if ((block_flags(b) & BF_FIRST) || ((block_flags(b) & BF_LARGE) != 0) != large) return ChainCheck::Damaged;
        rest.push_back(next);
        next = block_next(b);
    }
    return ChainCheck::Ok;
}

}  // namespace kelp
