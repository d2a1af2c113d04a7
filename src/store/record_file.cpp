// Opening and closing record files, the header and the file lock, and the record operations.
#include "store/record_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "base/run_state.h"
#include "base/memory.h"
#include "store/node_cache.h"
#include "store/os_file.h"
#include "store/record_blocks.h"
#include "store/record_io.h"
#include "store/record_pages.h"
#include "store/record_sums.h"
#include "host/attention.h"

#include <time.h>

namespace kelp {

namespace {


// The swap file's header stores put off while a flush writes (SwapHeaderDeferral): the header
// as the last store that would have written it left it, and whether such a store is pending.
bool g_defer_swap_header = false;
bool g_swap_header_pending = false;
FileHeader g_swap_header_stored{};

// The file numbers locked by lock_current_file, so that the unlock releases the same file.
constexpr int kMaxLockNesting = 32;
uint16_t g_locked[kMaxLockNesting];
int g_locked_count = 0;

uint64_t now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000 + 1;
}

// Waits for the whole-file lock in multi-user mode, with "File locked . . ." shown while it waits.
// The locks this interpreter keeps go first (two interpreters each waiting for what the other
// keeps would wait for ever), and the holder is told that the lock is wanted.
void wait_for_lock(Extent* x) {
    if (!record_multiuser() || !x->file) return;
    bool fresh = record_io_lock_depth(x->file) == 0;
    bool shown = false;
    for (int tries = 0; !record_io_lock(x->file); ++tries) {
        if (!shown) {
            release_kept_locks(true);
            record_io_locked_message(true);
        }
        shown = true;
        pages_want_lock(x, true);
        // A holder that keeps the lock lets it go at the end of its next operation: short
        // pauses first.
        record_io_pause(tries < 50);
    }
    if (shown) record_io_locked_message(false);
    // Taken afresh, the lock is this interpreter's: a request that it be let go was made to an
    // earlier holder, or by this interpreter itself while it read the header without the lock.
    // Left standing it would keep this one from ever keeping the lock (every operation its own
    // commit); an interpreter still waiting asks again at its next try.
    if (fresh && pages_lock_wanted(x)) pages_want_lock(x, false);
}

void write_header_unit(Extent* x) {
    // The header goes to the file now: no store is put off any more.
    if (x->number == 1) g_swap_header_pending = false;
    // A header the file already holds is not written again: closing a class file that a run
    // only read leaves the file, and its modification time, as they were (that time decides
    // whether the source is compiled again).
    if (x->on_disk_known && std::memcmp(x->on_disk.b, x->header.b, kHeaderSize) == 0) {
        x->state |= EX_LOADED;
        x->state &= static_cast<uint16_t>(~EX_CHANGED);
        return;
    }
    uint8_t* buf = block_buffer();
    std::memset(buf, 0, kUnitSize);
    std::memcpy(buf, x->header.b, kHeaderSize);
    if (write_unit(x, 0, buf, kUnitSize)) {
        x->state |= EX_LOADED;
        x->state &= static_cast<uint16_t>(~EX_CHANGED);
        x->on_disk = x->header;
        x->on_disk_known = true;
    }
}

// Reads the first 30 bytes of the file as its header; false when they are not a record file's.
bool read_header_unit(Extent* x) {
    FileHeader h;
    if (!read_unit(x, 0, kHeaderSize, h.b) || !h.magic_ok()) return false;
    x->header = h;
    x->on_disk = h;
    x->on_disk_known = true;
    x->state |= EX_LOADED;
    return true;
}

// A header that does not cover the file, or that points outside what a record file can be,
// is damage: the units the file holds are never handed out again. A sound file ends where its
// used space ends, in whole units: a file cut short is damage too (what lay past its end is
// gone). Used space that runs past the end of the file by more than a large block is cut back,
// so that no allocation writes far beyond the end.
bool check_header_against_file(Extent* x) {
    uint64_t length = pages_length(x);
    uint64_t units = (length + kUnitSize - 1) / kUnitSize;
    uint32_t next_free = x->header.next_free();
    if (next_free > kMaxUnits || units > kMaxUnits) {
        report_damage(x);
        return false;
    }
    // (The file is read only from here on: the header stays as the file holds it.) A file
    // shorter than its used space, or not in whole units, is damage as well.
    if (next_free < 1 || units > next_free || next_free > units + kLargeUnits || next_free > units ||
        length % kUnitSize != 0)
        report_damage(x);
    return true;
}

bool key_word(const char* w) {
    return w && std::strlen(w) >= 5 && (w[1] == '_') && ((w[2] | 0x20) == 'k') && ((w[3] | 0x20) == 'e') &&
           ((w[4] | 0x20) == 'y');
}

// The blocks of one record, assembled one after another, reach the file in one write wherever
// they follow each other there, and the file ends up as when each block was written at once.
// What is held is written before anything else touches the file: before a block is allocated
// (which reads a free chain's head and may break up a large block), and before the old chain's
// tail is freed. Only taking blocks from the end of the used space (allocation_from_end), which
// neither reads nor writes the file, may happen while blocks are held; should the write of such
// blocks fail, the record write is made again from the first of them with the allocation state
// it had then, one block at a time, so that the same blocks are taken, the same block fails, and
// the failure is reported and counted as it was.
class ChainWriter {
public:
    enum Result { Written, Failed, Again };
    explicit ChainWriter(Extent* x) : x_(x) {}
    ChainWriter(const ChainWriter&) = delete;
    ChainWriter& operator=(const ChainWriter&) = delete;

    bool holds() const { return blocks_ != 0; }
    // A block was taken from the end of the file while blocks are held.
    void taken_while_held() { taken_ = true; }
    // Whether a block of size bytes for unit u goes with the blocks held (directly after them,
    // within one transfer).
    bool fits(uint32_t u, uint32_t size) const {
        return !blocks_ || (u == first_ + bytes_ / kUnitSize && bytes_ + size <= sizeof g_run);
    }
    // Adds the block assembled in `block` (size bytes) for unit u, which fits.
    void add(uint32_t u, const uint8_t* block, uint32_t size) {
        if (!blocks_) first_ = u;
        std::memcpy(g_run + bytes_, block, size);
        bytes_ += size;
        ++blocks_;
    }
    // Writes the blocks held; Again when they must be written again one by one.
    Result write_out() {
        if (!blocks_) return Written;
        uint32_t bytes = bytes_, blocks = blocks_;
        bool taken = taken_;
        bytes_ = blocks_ = 0;
        taken_ = false;
        if (!taken) return write_unit(x_, first_, g_run, bytes, blocks) ? Written : Failed;
        return try_write_units(x_, first_, g_run, bytes, blocks) ? Written : Again;
    }

private:
    static uint8_t g_run[kTransferBytes];
    Extent* x_;
    uint32_t first_ = 0;
    uint32_t bytes_ = 0;
    uint32_t blocks_ = 0;
    bool taken_ = false;
};
uint8_t ChainWriter::g_run[kTransferBytes];


bool deferring(const Extent* x) {
    return g_defer_swap_header && x->number == 1 && (x->state & EX_TEMPORARY) && (x->state & EX_LOADED) &&
           x->on_disk_known && x->file && !record_multiuser();
}

// The header store that ends a record write or delete; false when the commit that releasing
// the multi-user lock makes failed.
bool store_header_after_change(Extent* x) {
    if (!deferring(x)) return store_header(x, true);
    // Without the deferral this store would write the header when it differs from what the
    // last store wrote: it is counted as that write.
    if (!(x->state & EX_CHANGED)) return true;
    const FileHeader& last = g_swap_header_pending ? g_swap_header_stored : x->on_disk;
    if (std::memcmp(last.b, x->header.b, kHeaderSize) == 0) return true;
    ++memory_stats().file_writes;
    g_swap_header_stored = x->header;
    g_swap_header_pending = true;
    return true;
}

// The message of a file that another interpreter holds: its name (or, when the whole name
// leaves no room, its last part) and the setting that lets interpreters share files.
void report_in_use(const Extent* x) {
    constexpr const char* kMessage = "In use by another interpreter:";
    constexpr const char* kHint = "(INI Multiuser=Yes shares it)";
    std::string name = x->name;
    if (std::strlen(kMessage) + name.size() + std::strlen(kHint) + 2 > 79) {
        size_t slash = name.find_last_of('\\');
        if (slash != std::string::npos) name = name.substr(slash + 1);
    }
    report_error(10158, kMessage, name.c_str(), kHint);
}

Extent* locked_extent_for(Value* ref) {
    Extent* x = file_of(ref);
    if (!x || !open_extent(x)) return nullptr;
    load_header(x, true);
    return x;
}

// Rewrites (or, with rec 0, creates) the record; true when every byte was written. Everything
// about the existing record is checked before the first byte is written.
bool write_chain(Extent* x, Value* ref, const uint8_t* data, size_t m, int flags) {
    uint8_t t = (m >= kLargeRecordThreshold || (flags & RW_LARGE)) ? (BF_LARGE | BF_FIRST) : BF_FIRST;
    std::vector<uint32_t> blocks;
    uint32_t rec = ref->datum();
    // A whole record written again with the bytes it holds already is left as it is (the
    // file would not change); its sum is trusted only outside multi-user mode.
    bool whole = !(flags & (RW_NODE | RW_SLOT)) && !record_multiuser();
    if (rec != 0 && whole && record_sum_matches(x->number, rec, data, m)) return true;
    if (rec != 0) forget_record_sum(x->number, rec);
    const uint8_t* all = data;
    size_t length = m;
    if (rec != 0 && (flags & (RW_NODE | RW_SLOT))) {
        // A node is one large block rewritten in place; its chain is not followed. A cached node
        // only takes the data.
        if ((flags & RW_NODE) && node_cache_update(ref, data, m)) return true;
        uint8_t old_flags = 0;
        ChainCheck c = check_first_block(x, rec, &old_flags);
        if (c == ChainCheck::Failed) return false;
        if (c != ChainCheck::Ok || !(old_flags & BF_LARGE)) {
            report_damage(x);
            return false;
        }
        t = static_cast<uint8_t>(BF_LARGE | BF_FIRST | (old_flags & BF_LOCKED));
        m = std::min<size_t>(m, kLargeDataSize);
    } else if (rec != 0) {
        uint8_t old_flags = 0;
        ChainCheck c = check_first_block(x, rec, &old_flags);
        if (c == ChainCheck::Ok) c = collect_chain(x, rec, old_flags, blocks);
        if (c == ChainCheck::Failed) return false;
        if (c != ChainCheck::Ok) {
            report_damage(x);
            return false;
        }
        t = old_flags;
    } else {
        rec = allocate_block(x, t);
        if (rec == 0) return false;
        ref->set_datum(rec);
        ref->set_file(x->number);
        ref->set_elem(0);
    }
    blocks.insert(blocks.begin(), rec);
    if ((flags & RW_NODE) && (t & BF_LARGE)) node_cache_offer(ref, data, m);
    uint32_t block = (t & BF_LARGE) ? kLargeBlockSize : kSmallBlockSize;
    uint32_t q = block - kBlockHeaderSize;
    uint8_t* buf = block_buffer();
    ChainWriter out(x);
    // Where the record write stood when the first of the blocks held was added.
    struct Resume {
        size_t i, m, count;
        const uint8_t* data;
        uint8_t t;
        FileHeader header;
        uint16_t changed;
    } resume{};
    bool one_by_one = false;
    size_t i = 0;
    ChainWriter::Result r = ChainWriter::Written;
    for (;;) {
        while (m > 0) {
            if (i + 1 >= blocks.size() && m > q) {
                if (!one_by_one && out.holds() && allocation_from_end(x, t)) {
                    out.taken_while_held();
                } else if ((r = out.write_out()) != ChainWriter::Written) {
                    break;
                }
                uint32_t more = allocate_block(x, t);
                if (more == 0) return false;
                blocks.push_back(more);
            }
            size_t part = std::min<size_t>(m, q);
            std::memset(buf, 0, block);
            put_u32(buf, m > q ? blocks[i + 1] : 0);
            buf[4] = t;
            std::memcpy(buf + kBlockHeaderSize, data, part);
            if (!out.fits(blocks[i], block) && (r = out.write_out()) != ChainWriter::Written) break;
            if (!out.holds()) resume = {i, m, blocks.size(), data, t, x->header, static_cast<uint16_t>(x->state & EX_CHANGED)};
            out.add(blocks[i], buf, block);
            t &= static_cast<uint8_t>(~BF_FIRST);
            m -= part;
            data += part;
            ++i;
        }
        if (r == ChainWriter::Written) r = out.write_out();
        if (r == ChainWriter::Written) break;
        if (r == ChainWriter::Failed) return false;
        // Again: from the first block held, with the allocation state of then, one by one.
        i = resume.i;
        m = resume.m;
        data = resume.data;
        t = resume.t;
        blocks.resize(resume.count);
        x->header = resume.header;
        x->state = static_cast<uint16_t>((x->state & ~EX_CHANGED) | resume.changed);
        one_by_one = true;
        r = ChainWriter::Written;
    }
    // The old chain was longer: its tail is freed, the blocks after its first one first.
    if (i < blocks.size()) {
        bool large = t & BF_LARGE;
        for (size_t j = i + 1; j < blocks.size(); ++j) free_block(x, blocks[j], large);
        free_block(x, blocks[i], large);
    }
    if (whole) note_record_sum(x->number, rec, all, length);
    return true;
}

}  // namespace


void consistency_report(int code, const char* extra) {
    if (record_mem_status()) raise_error(code, extra);
}

namespace {
// The canonical names of the files found damaged in this run. Never destroyed: files are still
// closed (and asked whether they are damaged) by handlers that run at exit, after the destructors
// of statics made later than they were registered.
std::vector<std::string>& damaged_names() {
    static auto* names = new std::vector<std::string>;
    return *names;
}
}  // namespace

void report_damage(Extent* x) {
    raise_error(107, x ? x->name.c_str() : "");
    mark_damaged(x);
    note_storage_failure();
}

void mark_damaged(Extent* x) {
    if (!x || (x->state & EX_DAMAGED)) return;
    x->state |= EX_DAMAGED;
    if (!record_file_damaged(x->name)) damaged_names().push_back(x->name);
}

bool refuse_damaged_write(Extent* x) {
    if (x && (x->state & EX_READ_ONLY) && !(x->state & EX_DAMAGED)) {
        raise_error(142, x->name.c_str());
        return true;
    }
    if (!x || !(x->state & EX_DAMAGED)) return false;
    raise_error(107, x->name.c_str());
    return true;
}

namespace {
bool g_read_only = false;
}  // namespace

void set_record_files_read_only(bool on) { g_read_only = on; }
bool record_files_read_only() { return g_read_only; }

bool record_file_damaged(const std::string& canonical) {
    for (const std::string& n : damaged_names())
        if (n == canonical) return true;
    return false;
}

void forget_damaged_record_files() { damaged_names().clear(); }

// ---- header and lock -------------------------------------------------------------------------

void load_header(Extent* x, bool take_lock) {
    if (!x->file) return;
    int depth = record_io_lock_depth(x->file);
    if (take_lock) wait_for_lock(x);
    if (!record_multiuser()) {
        if (x->state & EX_LOADED) return;
    } else if (depth > 0) {
        return;
    } else if (!take_lock) {
        // Read without the lock, the header waits while another interpreter holds it: one that
        // keeps it lets it go when asked.
        pages_want_lock(x, true);
    } else if (take_lock && record_io_lock_depth(x->file) > 0) {
        // The lock taken afresh: when no other interpreter changed the file since this one last
        // held it, the header and the nodes it holds are the file's; otherwise they go.
        if (pages_lock_taken(x) && (x->state & EX_LOADED)) return;
        node_cache_forget_file(x->number);
    }
    FileHeader h;
    if (read_unit(x, 0, kHeaderSize, h.b) && h.magic_ok()) {
        x->header = h;
        x->on_disk = h;
        x->on_disk_known = true;
        x->state |= EX_LOADED;
    }
}

namespace {

// In multi-user mode what was changed under the lock (nodes in the node cache included) reaches
// the file before the lock goes; a commit that failed leaves nothing of itself in memory either,
// since other interpreters may change the file from then on.
bool commit_before_unlock(Extent* x) {
    node_cache_write_back_all(x->number);
    if (x->state & EX_CHANGED) write_header_unit(x);
    if (pages_commit(x)) return true;
    pages_abandon(x);
    x->state &= static_cast<uint16_t>(~EX_LOADED);
    return false;
}

// Commits and lets go the lock kept on the file; when another interpreter asked for it, the
// lock is not kept again for a while.
void release_kept_lock(Extent* x) {
    if (!x->lock_kept_since) return;
    x->lock_kept_since = 0;
    if (!x->file) return;
    if (pages_lock_wanted(x)) pages_lock_was_wanted(x, now_ms());
    commit_before_unlock(x);
    pages_want_lock(x, false);
    record_io_unlock(x->file);
}

}  // namespace

bool release_kept_locks(bool all) {
    static int calls = 0;
    bool look_at_time = all || ++calls % 32 == 0;
    uint64_t now = look_at_time ? now_ms() : 0;
    bool kept = false;
    for (Extent* x = file_list_head(); x; x = x->next) {
        if (!x->lock_kept_since) continue;
        if (all || pages_lock_wanted(x) || (look_at_time && now - x->lock_kept_since >= kKeptLockMs)) release_kept_lock(x);
        else kept = true;
    }
    return kept;
}

bool store_header(Extent* x, bool release_lock) {
    if (!x->file) return false;
    // A damaged file's header is never written (what the run changed in memory stays there).
    bool skip = (x->state & (EX_DAMAGED | EX_READ_ONLY)) || (!record_multiuser() && (x->state & EX_LOADED) && !(x->state & EX_CHANGED));
    int depth = record_io_lock_depth(x->file);
    if (!skip && !x->lock_kept_since && (depth == 0 || (release_lock && depth == 1))) write_header_unit(x);
    bool committed = true;
    if (release_lock && record_multiuser() && depth == 1 && !(x->state & EX_DAMAGED)) {
        // The lock is kept, and what changed under it waits, while nobody else asks for it.
        uint64_t now = now_ms();
        if (pages_may_keep_lock(x, now)) {
            x->lock_kept_since = now;
            host::raise_attention(host::ATTN_LOCKS);
            return true;
        }
        committed = commit_before_unlock(x);
    }
    if (release_lock && !record_io_unlock(x->file) && record_multiuser()) raise_error(113, x->name.c_str(), "not locked");
    // Another interpreter asked for a lock kept here: it goes at the end of this operation.
    if (release_lock && x->lock_kept_since && depth == 2 && pages_lock_wanted(x)) release_kept_lock(x);
    return committed;
}

// ---- opening and closing ------------------------------------------------------------------------

namespace {

// Gives up a file that cannot be used: closed, and not tried again in this run (so that every
// later operation on it does nothing, without a report of its own).
bool refuse_extent(Extent* x, OpenFile* f) {
    pages_detach(x, false);
    record_io_close(f);
    x->file = nullptr;
    x->state &= static_cast<uint16_t>(~(EX_OPEN | EX_LOADED | EX_CHANGED));
    x->state |= EX_REFUSED;
    return false;
}

}  // namespace

bool open_extent(Extent* x) {
    if (!x) return false;
    if (x->state & EX_OPEN) return true;
    if (x->state & EX_REFUSED) return false;
    // A file found damaged earlier in the run is opened for reading alone.
    if (record_file_damaged(x->name)) x->state |= EX_DAMAGED;
    bool damaged = x->state & EX_DAMAGED;
    if (g_read_only) x->state |= EX_READ_ONLY;
    else x->state &= static_cast<uint16_t>(~EX_READ_ONLY);
    bool read_only = damaged || g_read_only;
    OpenFile* f = record_io_open(*x, read_only ? "rb" : "r+b");
    bool created = false;
    if (!f) {
        f = read_only ? nullptr : record_io_open(*x, "w+b");
        if (!f) {
            raise_error(105, x->name.c_str());
            return false;
        }
        created = true;
    }
    // Another interpreter that writes the file (outside multi-user mode, or this one outside it)
    // keeps this one out: two writers would destroy it.
    // (A file opened for reading alone takes the lock shared: it keeps writers out all the same.)
    if (!file_writer_lock(f, !record_multiuser() && !read_only)) {
        report_in_use(x);
        note_storage_failure();
        return refuse_extent(x, f);
    }
    x->file = f;
    // A hot journal beside the file is rolled back before anything reads it.
    if (!read_only && !pages_attach(x)) return refuse_extent(x, f);
    // (In multi-user mode the header is read under the lock: another interpreter may be writing.)
    if (!created && !record_multiuser() && !read_header_unit(x)) {
        // Not a record file, or its header is gone: never taken for an empty one.
        report_damage(x);
        return refuse_extent(x, f);
    }
    x->state |= EX_OPEN;
    load_header(x, true);
    if (!created && record_multiuser() && !(x->state & EX_LOADED)) {
        // An empty file is one another interpreter has just made and not yet given its header:
        // this one gives it (below). Anything else without a record file's header is damage.
        if (pages_length(x) < kHeaderSize && !read_only) {
            created = true;
        } else {
            report_damage(x);
            record_io_unlock(f);
            return refuse_extent(x, f);
        }
    }
    if (created) {
        // Another instance may have created and used the file between the two opens: only a
        // file that is still empty gets the header of a new file.
        if (pages_length(x) < kHeaderSize || !read_header_unit(x)) {
            x->header.init_new();
            x->on_disk_known = false;
            pages_resize(x, kUnitSize);
            x->state &= static_cast<uint16_t>(~EX_LOADED);
            x->state |= EX_CHANGED;
        }
    }
    if (x->header.version() < kFormatVersion) x->header.set_content(x->header.content() | CF_METHOD | CF_KEY_METHOD);
    if (!check_header_against_file(x)) {
        record_io_unlock(f);
        return refuse_extent(x, f);
    }
    store_header(x, true);
    // A new file holds its header from the start.
    if (created) pages_commit(x);
    return true;
}

void close_extent(Extent* x) {
    if (x) release_kept_lock(x);
    node_cache_write_back_all_and_clear();
    if (!x || !(x->state & EX_OPEN)) return;
    // While it is closed another program may change it.
    forget_file_sums(x->number);
    load_header(x, true);
    x->state &= static_cast<uint16_t>(~EX_LOADED);
    store_header(x, true);
    pages_commit(x);
    // The journal goes with the last interpreter that holds the file (in multi-user mode, the
    // one that can take the writer lock alone).
    bool last = !record_multiuser() || file_writer_lock(x->file, true);
    pages_detach(x, last);
    record_io_close(x->file);
    x->file = nullptr;
    x->on_disk_known = false;
    x->state &= static_cast<uint16_t>(~(EX_OPEN | EX_CHANGED));
}

void refuse_record_file(Extent* x) {
    if (!x) return;
    close_extent(x);
    x->state |= EX_REFUSED;
}

// ---- records --------------------------------------------------------------------------------------

size_t read_record(Value* ref, void* dest_v, size_t n) {
    uint8_t* dest = static_cast<uint8_t*>(dest_v);
    if (dest) std::memset(dest, 0, std::min<size_t>(n, 4));
    if (!dest || n == 0) return 0;
    Extent* x = file_of(ref);
    if (!x || !open_extent(x)) return 0;
    uint32_t rec = ref->datum();
    if (rec == 0) {
        consistency_report(20115, x->name.c_str());
        return 0;
    }
    // Outside multi-user mode the used space is known; in multi-user mode other instances may
    // have grown the file since the header was read, and the file's end bounds the reads.
    bool bounded = !record_multiuser();
    uint32_t next_free = x->header.next_free();
    uint8_t block[kLargeBlockSize];
    size_t k = 0;
    uint32_t cur = rec;
    bool large = false;
    uint32_t limit = bounded ? next_free : kMaxUnits;
    uint32_t remembered = rec, power = 1, distance = 0, blocks = 0;
    for (;;) {
        if (bounded && cur >= next_free) {
            // Nothing lies beyond the used space, not even a record deleted since (its blocks
            // stay inside it): a reference or a chain that leads there is damage.
            report_damage(x);
            return k;
        }
        if (!read_unit(x, cur, kSmallBlockSize, block)) return k;
        uint8_t f = block_flags(block);
        if (cur == rec) {
            if (block_is_freed(block) || !(f & BF_FIRST)) {
                consistency_report(20112, x->name.c_str());
                return k;
            }
            large = f & BF_LARGE;
            if (large) {
                if (rec % kLargeUnits != 0) {
                    char text[200];
                    std::snprintf(text, sizeof text, "Illegal record flag at %lx in %s",
                                  static_cast<unsigned long>(rec) * kUnitSize, x->name.c_str());
                    report_error(10111, text);
                    return k;
                }
                if (!read_unit(x, cur, kLargeBlockSize, block)) return k;
            }
        } else {
            if (block_is_freed(block) || (f & BF_FIRST)) {
                consistency_report(20112, x->name.c_str());
                return k;
            }
            if (((f & BF_LARGE) != 0) != large) {
                report_damage(x);
                return k;
            }
            if (large && !read_unit(x, cur, kLargeBlockSize, block)) return k;
        }
        size_t p = large ? kLargeDataSize : kSmallDataSize;
        size_t part = std::min(p, n - k);
        std::memcpy(dest + k, block + kBlockHeaderSize, part);
        k += part;
        uint32_t next = block_next(block);
        if (next == 0 || k >= n) return k;
        if (++blocks >= limit || next == remembered || (large && next % kLargeUnits != 0)) {
            report_damage(x);
            return k;
        }
        if (++distance == power) {
            remembered = next;
            power *= 2;
            distance = 0;
        }
        cur = next;
    }
}

bool write_record(Value* ref, const void* data, size_t n, int flags) {
    if (!ref || !data || n == 0) return false;
    Extent* x = locked_extent_for(ref);
    if (!x) return false;
    if (refuse_damaged_write(x)) {
        store_header(x, true);
        return false;
    }
    bool written = write_chain(x, ref, static_cast<const uint8_t*>(data), n, flags);
    bool committed = store_header_after_change(x);
    return written && committed;
}

void delete_record(Value* ref) {
    if (!ref || ref->elem() != 0) return;
    Extent* x = file_of(ref);
    if (!x) return;
    if (x->number == 1 && run_flag(RF_SHUTDOWN)) return;
    if (!open_extent(x) || refuse_damaged_write(x)) return;
    load_header(x, true);
    uint32_t rec = ref->datum();
    if (rec != 0) {
        forget_record_sum(x->number, rec);
        uint8_t flags = 0;
        std::vector<uint32_t> rest;
        ChainCheck c = check_first_block(x, rec, &flags);
        if (c == ChainCheck::Ok) c = collect_chain(x, rec, flags, rest);
        switch (c) {
        case ChainCheck::Ok: {
            bool large = flags & BF_LARGE;
            for (uint32_t u : rest) free_block(x, u, large);
            free_block(x, rec, large);
            break;
        }
        case ChainCheck::NotRecord:
            if (flags & BF_FIRST) consistency_report(20109, x->name.c_str());
            else report_damage(x);
            break;
        case ChainCheck::Freed:
            consistency_report(20108, x->name.c_str());
            break;
        case ChainCheck::Damaged:
            report_damage(x);
            break;
        case ChainCheck::Failed:
            break;
        }
    }
    store_header_after_change(x);
}

bool record_lock(Value* ref, char op) {
    Extent* x = file_of(ref);
    if (!x || !open_extent(x)) return false;
    load_header(x, false);
    uint32_t rec = ref->datum();
    uint8_t flags = 0;
    if (rec == 0 || check_first_block(x, rec, &flags) != ChainCheck::Ok) return false;
    bool locked = flags & BF_LOCKED;
    uint8_t now = flags;
    bool ok = false;
    switch (op) {
    case 'l': ok = !locked; now = flags | BF_LOCKED; break;
    case 'u': ok = locked; now = flags & static_cast<uint8_t>(~BF_LOCKED); break;
    case 'c': return locked;
    default: return false;
    }
    if (now != flags) {
        uint8_t head[kBlockHeaderSize];
        if (!read_unit(x, rec, kBlockHeaderSize, head)) return false;
        head[4] = now;
        if (!write_unit(x, rec, head, kBlockHeaderSize)) return false;
    }
    return ok;
}

uint16_t file_version(Value* ref) {
    Extent* x = file_of(ref);
    if (!x || !open_extent(x)) return 0;
    return x->header.version();
}

uint32_t count_units() {
    Extent* x = current_file();
    if (!x || !open_extent(x)) return 0;
    load_header(x, false);
    return x->header.next_free();
}

bool next_record(Value* ref, void* dest_v) {
    uint8_t* dest = static_cast<uint8_t*>(dest_v);
    Extent* x = current_file();
    if (!x || !open_extent(x) || !ref) return false;
    load_header(x, false);
    ref->set_file(x->number);
    ref->set_elem(0);
    uint32_t rec = ref->datum();
    uint8_t block[kSmallBlockSize];
    for (;;) {
        if (rec != 0) {
            if (!read_unit(x, rec, kSmallBlockSize, block)) break;
            // A large block's fifteen further units are its data, never blocks of their own.
            if ((block_flags(block) & BF_LARGE) && rec % kLargeUnits == 0) rec += kLargeUnits - 1;
        }
        ++rec;
        if (rec >= x->header.next_free()) break;
        if (!read_unit(x, rec, kSmallBlockSize, block)) break;
        if ((block_flags(block) & BF_FIRST) && !data_is_freed_mark(block)) {
            ref->set_datum(rec);
            if (dest) {
                std::memset(dest, 0, kLargeDataSize);
                std::memcpy(dest, block + kBlockHeaderSize, kSmallDataSize);
            }
            return true;
        }
    }
    ref->set_datum(0);
    return false;
}

void empty_current_file() {
    Extent* x = current_file();
    if (!x || !open_extent(x) || refuse_damaged_write(x)) return;
    // Cached nodes of the old contents must never reach the emptied file.
    node_cache_forget_file(x->number);
    forget_file_sums(x->number);
    x->header.init_new();
    pages_resize(x, kUnitSize);
    x->on_disk_known = false;
    x->state &= static_cast<uint16_t>(~EX_LOADED);
    x->state |= EX_CHANGED;
    store_header(x, false);
}

bool sync_record_files() {
    node_cache_write_back_all();
    bool ok = true;
    for (Extent* x = file_list_head(); x; x = x->next) {
        if (!(x->state & EX_OPEN)) continue;
        if (x->state & EX_CHANGED) {
            load_header(x, true);
            if (!store_header(x, true)) ok = false;
        }
        if (!pages_commit(x)) ok = false;
    }
    return ok;
}

bool commit_record_file(uint16_t number) {
    Extent* x = extent_by_number(number);
    if (!x || !(x->state & EX_OPEN) || !x->pages) return true;
    node_cache_write_back_all(number);
    if (x->state & EX_CHANGED) {
        load_header(x, true);
        store_header(x, true);
    }
    return pages_commit(x);
}

SwapHeaderDeferral::SwapHeaderDeferral() {
    if (g_defer_swap_header) return;
    g_defer_swap_header = true;
    g_swap_header_pending = false;
    active_ = true;
}

void SwapHeaderDeferral::end() {
    if (!active_) return;
    active_ = false;
    g_defer_swap_header = false;
    if (!g_swap_header_pending) return;
    Extent* x = extent_by_number(1);
    if (!x || !(x->state & EX_OPEN)) {
        g_swap_header_pending = false;
        return;
    }
    // The write stands for the last store put off, which was counted when it was made.
    uint32_t writes = memory_stats().file_writes;
    store_header(x, true);
    if (memory_stats().file_writes != writes) --memory_stats().file_writes;
    g_swap_header_pending = false;
}

// ---- index support ---------------------------------------------------------------------------------

void index_root_get(Value* out) {
    out->clear();
    Extent* x = file_list_head();
    if (!x) return;
    out->set_datum(x->header.index_root());
    out->set_file(x->number);
}

void index_root_set(const Value* root) {
    Extent* x = file_list_head();
    if (!x || !x->file) return;
    x->header.set_index_root(root ? root->datum() : 0);
    x->state |= EX_CHANGED;
    store_header(x, false);
}

uint8_t* read_node(Value* ref) {
    Extent* x = file_of(ref);
    if (!x || !open_extent(x)) return nullptr;
    if (uint8_t* p = node_cache_lookup(ref, false)) return p;
    // A node is a live large first block on its grid inside the used space.
    uint32_t rec = ref->datum();
    if (rec == 0 || rec % kLargeUnits != 0 || rec >= x->header.next_free() ||
        x->header.next_free() - rec < kLargeUnits)
        return nullptr;
    uint8_t block[kLargeBlockSize];
    if (!read_unit(x, rec, kLargeBlockSize, block)) return nullptr;
    if ((block_flags(block) & (BF_LARGE | BF_FIRST)) != (BF_LARGE | BF_FIRST) || block_is_freed(block)) return nullptr;
    return node_cache_insert(block + kBlockHeaderSize, ref, false);
}

bool lock_current_file() {
    Extent* x = current_file();
    if (!x || !open_extent(x) || g_locked_count >= kMaxLockNesting) return false;
    load_header(x, true);
    g_locked[g_locked_count++] = x->number;
    return true;
}

void unlock_current_file() {
    if (g_locked_count == 0) return;
    Extent* x = extent_by_number(g_locked[--g_locked_count]);
    if (x && (x->state & EX_OPEN)) store_header(x, true);
}

// ---- the method-presence test --------------------------------------------------------------------------

bool method_may_be_present(uint16_t file, const char* word) {
    Extent* x = extent_by_number(file);
    if (!x || (x->state & EX_CLOSING) || !open_extent(x)) return false;
    load_header(x, false);
    if (!(x->header.content() & CF_METHOD)) return false;
    if (!key_word(word)) return true;
    return x->header.content() & CF_KEY_METHOD;
}

void mark_method(uint16_t file, const char* word) {
    Extent* x = extent_by_number(file);
    if (!x || (x->state & EX_CLOSING) || !open_extent(x)) return;
    load_header(x, true);
    uint8_t content = x->header.content() | CF_METHOD;
    if (word && std::strlen(word) == 5 && key_word(word)) content |= CF_KEY_METHOD;
    if (content != x->header.content()) {
        x->header.set_content(content);
        x->state |= EX_CHANGED;
    }
    store_header(x, true);
}

}  // namespace kelp
