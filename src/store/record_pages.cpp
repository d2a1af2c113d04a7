// Pending pages of a record file, its commits and the rollback of its journal.
#include "store/record_pages.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/errors.h"
#include "base/memory.h"
#include "base/run_state.h"
#include "store/file_calls.h"
#include "store/os_file.h"
#include "store/record_io.h"
#include "store/record_journal.h"

namespace kelp {

namespace {

constexpr uint32_t kPageUnits = 64;
constexpr uint32_t kPageBytes = kPageUnits * kUnitSize;
// A commit writes the pending units in runs of adjacent units of up to this many bytes, each
// one system call.
constexpr size_t kCommitRunBytes = size_t{1} << 20;

// The bits of units [first, end) of a page (0 <= first < end <= 64).
uint64_t unit_mask(uint32_t first, uint32_t end) {
    uint64_t high = end >= kPageUnits ? ~uint64_t{0} : (uint64_t{1} << end) - 1;
    return high & ~((uint64_t{1} << first) - 1);
}

struct PendingPage {
    uint64_t dirty = 0;   // one bit per unit: the unit's 64 bytes here are the file's to be
    uint8_t bytes[kPageBytes];
};

}  // namespace

struct RecordPages {
    // Written back without a journal (the swap file): a commit writes the pending units in file
    // order and nothing else.
    bool write_back = false;
    Journal journal;
    uint64_t disk_length = 0;        // the file's length on disk
    uint64_t disk_valid = 0;         // bytes below this that are not pending are the disk's
    uint64_t length = 0;             // the length the record layer sees
    uint64_t committed_length = 0;   // the length at the start of the transaction
    std::unordered_map<uint32_t, std::unique_ptr<PendingPage>> pages;
    size_t pending_units = 0;
    // Units below committed_length whose originals the journal holds (after a spill).
    std::vector<uint64_t> journaled;
    bool spilled = false;
    bool lost = false;               // a failed commit after a spill: the file is written no more
    uint64_t counter_seen = 0;       // multi-user: the change counter when this file was last current
    bool counter_known = false;
    bool map_tried = false;          // multi-user: the journal's header was offered to the mapping
    uint8_t header_seen[kJournalHeaderSize] = {};   // multi-user: the mapped header as last seen
    uint64_t keep_again_at = 0;      // multi-user: the lock is not kept before then (ms)
    PendingPage* last = nullptr;     // the page found last, and its number
    uint32_t last_number = 0;

    bool clean() const { return pages.empty() && length == disk_length && disk_valid == disk_length && !spilled; }
    PendingPage* find(uint32_t number) {
        if (last && last_number == number) return last;
        auto it = pages.find(number);
        if (it == pages.end()) return nullptr;
        last = it->second.get();
        last_number = number;
        return last;
    }
    PendingPage* make(uint32_t number) {
        if (PendingPage* p = find(number)) return p;
        std::unique_ptr<PendingPage> page;
        if (!spare.empty()) {
            page = std::move(spare.back());
            spare.pop_back();
            page->dirty = 0;
        } else {
            page = std::make_unique<PendingPage>();
        }
        PendingPage* p = page.get();
        pages.emplace(number, std::move(page));
        last = p;
        last_number = number;
        return p;
    }
    void drop_pages() {
        // A few pages are kept for the next changes (most commits in multi-user mode are of a
        // page or two).
        for (auto& entry : pages) {
            if (spare.size() >= kSparePages) break;
            spare.push_back(std::move(entry.second));
        }
        pages.clear();
        pending_units = 0;
        last = nullptr;
    }
    static constexpr size_t kSparePages = 8;
    std::vector<std::unique_ptr<PendingPage>> spare;
    bool is_journaled(uint32_t u) const {
        size_t w = u / 64;
        return w < journaled.size() && (journaled[w] >> (u % 64) & 1);
    }
    void set_journaled(uint32_t u) {
        size_t w = u / 64;
        if (w >= journaled.size()) journaled.resize(w + 1, 0);
        journaled[w] |= uint64_t{1} << (u % 64);
    }
};

namespace {

bool multiuser_outside_lock(Extent* x) { return record_multiuser() && record_io_lock_depth(x->file) == 0; }

void report_write_failure(const Extent* x, int err) {
    set_os_error(err);
    raise_error(142, x->name.c_str());
    note_storage_failure();
}

// The current bytes of unit u as the record layer sees it, when it is not pending.
bool unit_from_disk(Extent* x, RecordPages* p, uint32_t u, uint8_t* out) {
    uint64_t at = static_cast<uint64_t>(u) * kUnitSize;
    std::memset(out, 0, kUnitSize);
    if (at >= p->disk_valid) return true;
    size_t n = static_cast<size_t>(std::min<uint64_t>(kUnitSize, p->disk_valid - at));
    return record_io_peek(x->file, at, n, out);
}

// The units to journal: those below the committed length that will be overwritten (pending) or
// cut off or zeroed (at or past disk_valid), whose originals the journal does not hold yet.
const std::vector<uint32_t>& units_to_journal(RecordPages* p) {
    static std::vector<uint32_t> out;
    out.clear();
    uint32_t committed_units = static_cast<uint32_t>((p->committed_length + kUnitSize - 1) / kUnitSize);
    for (const auto& [number, page] : p->pages) {
        uint64_t bits = page->dirty;
        while (bits) {
            int b = __builtin_ctzll(bits);
            bits &= bits - 1;
            uint32_t u = number * kPageUnits + static_cast<uint32_t>(b);
            if (u < committed_units && !p->is_journaled(u)) out.push_back(u);
        }
    }
    if (p->disk_valid < p->committed_length) {
        for (uint32_t u = static_cast<uint32_t>(p->disk_valid / kUnitSize); u < committed_units; ++u) {
            if (p->is_journaled(u)) continue;
            PendingPage* page = p->find(u / kPageUnits);
            if (!page || !(page->dirty >> (u % kPageUnits) & 1)) out.push_back(u);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Writes the originals of what the commit (or spill) will change to the journal, and the
// journal's header, hot.
bool write_journal(Extent* x, RecordPages* p, bool sync) {
    Journal& j = p->journal;
    if (!journal_open(j, x->host, sync)) return false;
    if (!j.hot) j.salt = journal_new_salt(j);
    static JournalRuns runs;
    runs.start(j.salt);
    const std::vector<uint32_t>& units = units_to_journal(p);
    static std::vector<uint8_t> original;
    for (size_t i = 0; i < units.size();) {
        size_t k = i + 1;
        while (k < units.size() && units[k] == units[k - 1] + 1 && k - i < kJournalRunUnits) ++k;
        uint32_t first = units[i], n = static_cast<uint32_t>(k - i);
        original.assign(static_cast<size_t>(n) * kUnitSize, 0);
        uint64_t at = static_cast<uint64_t>(first) * kUnitSize;
        uint64_t avail = p->disk_length > at ? p->disk_length - at : 0;
        size_t want = static_cast<size_t>(std::min<uint64_t>(avail, original.size()));
        if (want > 0 && !record_io_peek(x->file, at, want, original.data())) return false;
        runs.add(first, n, original.data());
        i = k;
    }
    if (!journal_append(j, runs, p->committed_length, sync)) return false;
    for (uint32_t u : units) p->set_journaled(u);
    return true;
}

// Writes the pending units into the file (cutting or growing it first); the journal holds the
// originals.
bool write_file(Extent* x, RecordPages* p) {
    if (p->disk_length > p->disk_valid) {
        if (!record_io_resize(x->file, static_cast<uint32_t>(p->disk_valid))) return false;
        p->disk_length = p->disk_valid;
    }
    static std::vector<uint32_t> numbers;
    numbers.clear();
    for (const auto& entry : p->pages) numbers.push_back(entry.first);
    std::sort(numbers.begin(), numbers.end());
    static std::vector<uint8_t> run;
    uint64_t run_at = 0;
    run.clear();
    auto put_run = [&]() -> bool {
        if (run.empty()) return true;
        size_t n = static_cast<size_t>(std::min<uint64_t>(run.size(), p->length - run_at));
        bool ok = n == 0 || record_io_put(x->file, run_at, run.data(), n);
        if (ok && run_at + n > p->disk_length) p->disk_length = run_at + n;
        run.clear();
        return ok;
    };
    for (uint32_t number : numbers) {
        PendingPage* page = p->pages[number].get();
        for (uint32_t b = 0; b < kPageUnits; ++b) {
            if (!(page->dirty >> b & 1)) continue;
            uint64_t at = (static_cast<uint64_t>(number) * kPageUnits + b) * kUnitSize;
            if (at >= p->length) continue;
            if (!run.empty() && (at != run_at + run.size() || run.size() + kUnitSize > kCommitRunBytes) && !put_run())
                return false;
            if (run.empty()) run_at = at;
            run.insert(run.end(), page->bytes + b * kUnitSize, page->bytes + (b + 1) * kUnitSize);
        }
    }
    if (!put_run()) return false;
    // Units past the last one written that the file never held read as zeros.
    if (p->length > p->disk_length && !record_io_resize(x->file, static_cast<uint32_t>(p->length))) return false;
    p->disk_length = p->length;
    return true;
}

// Undoes, from the journal, what a failed commit or spill wrote.
void roll_back_now(Extent* x, RecordPages* p, bool sync) {
    Recovery r = journal_roll_back(p->journal.fd, record_io_handle(x->file), sync);
    record_io_changed_behind(x->file);
    p->journal.hot = false;
    p->disk_length = p->disk_valid = p->committed_length;
    if (r != Recovery::RolledBack || p->spilled) {
        // What was written early is gone from memory, or the file could not be put back: the
        // file is written no more in this run (a hot journal left behind is rolled back by
        // the next opener).
        p->lost = true;
        p->drop_pages();
    }
    p->journaled.clear();
    p->spilled = false;
}

// A commit that only overwrites units of one page of the file (a node, the header) is one write
// of at most a page, which a process that is killed leaves whole or not at all: without "Sync"
// it needs no journal. (With it, a power cut could leave half of it.)
enum class InPlace { No, Done, Failed };
InPlace write_in_place(Extent* x, RecordPages* p) {
    if (p->pages.size() != 1 || p->length != p->committed_length || p->length != p->disk_length ||
        p->disk_valid != p->disk_length)
        return InPlace::No;
    uint32_t number = p->pages.begin()->first;
    PendingPage* page = p->pages.begin()->second.get();
    uint64_t bits = page->dirty;
    if (bits == 0) return InPlace::No;
    uint32_t first = static_cast<uint32_t>(__builtin_ctzll(bits));
    uint32_t last = 63u - static_cast<uint32_t>(__builtin_clzll(bits));
    if (bits != unit_mask(first, last + 1)) return InPlace::No;
    uint64_t at = static_cast<uint64_t>(number) * kPageBytes + static_cast<uint64_t>(first) * kUnitSize;
    size_t n = static_cast<size_t>(last - first + 1) * kUnitSize;
    if (at + n > p->length) return InPlace::No;
    static std::vector<uint8_t> original;
    original.resize(n);
    if (!record_io_peek(x->file, at, n, original.data())) return InPlace::No;
    if (!record_io_put(x->file, at, page->bytes + first * kUnitSize, n)) {
        int err = errno;
        // What a failed write may have left of itself goes: the bytes that were there go back.
        record_io_put(x->file, at, original.data(), n);
        report_write_failure(x, err);
        return InPlace::Failed;
    }
    p->drop_pages();
    // The other interpreters learn that the file changed.
    if (record_multiuser() && journal_count_change(p->journal, false)) {
        p->counter_seen = p->journal.counter;
        p->counter_known = true;
        if (p->journal.map) std::memcpy(p->header_seen, p->journal.map, kJournalHeaderSize);
    }
    return InPlace::Done;
}

// A file written back without a journal: the pending units go to the file in file order. When a
// write fails (reported) the units stay pending, still read from memory, for the next commit.
bool write_back(Extent* x, RecordPages* p) {
    if (!write_file(x, p)) {
        report_write_failure(x, errno);
        return false;
    }
    p->drop_pages();
    p->disk_valid = p->disk_length = p->committed_length = p->length;
    return true;
}

// Writes the pending changes into the file under the journal. With finish the transaction
// ends (the journal is spent); otherwise it goes on (a spill).
bool write_out(Extent* x, RecordPages* p, bool finish) {
    if (p->write_back) return write_back(x, p);
    bool sync = record_sync();
    if (finish && !sync && !p->spilled && !p->journal.hot) {
        InPlace done = write_in_place(x, p);
        if (done != InPlace::No) return done == InPlace::Done;
    }
    if (!write_journal(x, p, sync)) {
        int err = errno;
        report_write_failure(x, err);
        return false;
    }
    bool ok = write_file(x, p);
    if (ok && sync && !record_io_sync(x->file)) ok = false;
    if (!ok) {
        int err = errno;
        roll_back_now(x, p, sync);
        report_write_failure(x, err);
        return false;
    }
    p->drop_pages();
    p->disk_valid = p->disk_length = p->length;
    if (!finish) {
        p->spilled = true;
        return true;
    }
    if (!journal_spend(p->journal, sync)) {
        // The file holds the new state but the journal still says hot: the transaction goes
        // on as after a spill (the next commit ends it; should none, the next opener rolls the
        // file back to the last commit that ended).
        p->spilled = true;
        report_write_failure(x, errno);
        return false;
    }
    p->counter_seen = p->journal.counter;
    p->counter_known = true;
    if (p->journal.map) std::memcpy(p->header_seen, p->journal.map, kJournalHeaderSize);
    p->committed_length = p->length;
    p->journaled.clear();
    p->spilled = false;
    return true;
}

}  // namespace

bool journaled_extent(const Extent* x) { return x && !(x->state & EX_TEMPORARY); }

bool written_back_extent(const Extent* x) {
    return x && x->number == 1 && (x->state & EX_TEMPORARY) && !record_multiuser();
}

bool pages_attach(Extent* x) {
    if (!x->file || x->pages) return true;
    if (written_back_extent(x)) {
        auto* p = new RecordPages;
        p->write_back = true;
        p->disk_length = p->disk_valid = p->length = p->committed_length = record_io_length(x->file);
        x->pages = p;
        return true;
    }
    if (!journaled_extent(x)) return true;
    auto* p = new RecordPages;
    p->disk_length = p->disk_valid = p->length = p->committed_length = record_io_length(x->file);
    // A journal left beside the file: rolled back before anything reads the file. In multi-user
    // mode the journal stays open for the whole run (its change counter is read at every lock)
    // and is looked at under the file lock (pages_lock_taken).
    bool multiuser = record_multiuser();
    int fd = file_calls().open(journal_path_of(x->host).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0 && multiuser) {
        if (!journal_open(p->journal, x->host, record_sync())) {
            report_write_failure(x, errno);
            delete p;
            return false;
        }
        // Shared at once when it has its header, so that this interpreter can ask a holder that
        // keeps the lock for it.
        journal_map(p->journal, false);
    } else if (fd >= 0) {
        p->journal.path = journal_path_of(x->host);
        p->journal.fd = fd;
        JournalHeader h;
        if (journal_read_header(fd, &h)) p->journal.counter = h.counter;
        if (multiuser) journal_map(p->journal, false);
        if (!multiuser) {
            Recovery r = journal_roll_back(fd, record_io_handle(x->file), record_sync());
            if (r == Recovery::Failed) {
                report_write_failure(x, errno);
                journal_close(p->journal, false);
                delete p;
                return false;
            }
            if (r == Recovery::RolledBack) {
                record_io_changed_behind(x->file);
                p->disk_length = p->disk_valid = p->length = p->committed_length = record_io_length(x->file);
                ++p->journal.counter;
            }
        }
    }
    x->pages = p;
    return true;
}

void pages_detach(Extent* x, bool remove_journal) {
    RecordPages* p = x ? x->pages : nullptr;
    if (!p) return;
    // A journal still hot (a failed commit that could not be put back) stays for the next opener.
    journal_close(p->journal, remove_journal && !p->journal.hot);
    x->pages = nullptr;
    delete p;
}

bool pages_read(Extent* x, uint64_t offset, size_t n, uint8_t* out) {
    RecordPages* p = x->pages;
    if (!p || p->clean()) return x->file && record_io_read(x->file, offset, n, out);
    if (p->lost || !x->file || n == 0 || offset + n > p->length || n > kTransferBytes) return false;
    uint64_t end = offset + n;
    // Whether every unit the disk would give is pending (then the disk is not read at all).
    bool from_disk = false;
    for (uint64_t at = offset; at < end && at < p->disk_valid && !from_disk;) {
        uint32_t number = static_cast<uint32_t>(at / kPageBytes);
        uint64_t start = static_cast<uint64_t>(number) * kPageBytes;
        uint64_t stop = std::min({end, start + kPageBytes, p->disk_valid});
        PendingPage* page = p->find(number);
        uint64_t want = unit_mask(static_cast<uint32_t>((at - start) / kUnitSize),
                                  static_cast<uint32_t>((stop - start + kUnitSize - 1) / kUnitSize));
        if (!page || (page->dirty & want) != want) from_disk = true;
        at = stop;
    }
    if (from_disk) {
        size_t disk_part = static_cast<size_t>(std::min(end, p->disk_valid) - offset);
        if (!record_io_read(x->file, offset, disk_part, out)) return false;
        if (disk_part < n) std::memset(out + disk_part, 0, n - disk_part);
    } else {
        std::memset(out, 0, n);
        ++memory_stats().file_reads;
    }
    // The pending units laid over what was read.
    for (uint64_t at = offset; at < end;) {
        uint32_t number = static_cast<uint32_t>(at / kPageBytes);
        uint64_t start = static_cast<uint64_t>(number) * kPageBytes;
        uint64_t stop = std::min(end, start + kPageBytes);
        if (PendingPage* page = p->find(number)) {
            if (page->dirty == ~uint64_t{0}) {
                std::memcpy(out + (at - offset), page->bytes + (at - start), static_cast<size_t>(stop - at));
            } else {
                for (uint64_t u = at - at % kUnitSize; u < stop; u += kUnitSize) {
                    if (!(page->dirty >> ((u - start) / kUnitSize) & 1)) continue;
                    uint64_t lo = std::max(u, at), hi = std::min(u + kUnitSize, stop);
                    std::memcpy(out + (lo - offset), page->bytes + (lo - start), static_cast<size_t>(hi - lo));
                }
            }
        }
        at = stop;
    }
    return true;
}

bool pages_write(Extent* x, uint64_t offset, const uint8_t* data, size_t n, uint32_t blocks) {
    RecordPages* p = x->pages;
    if (!p || (!p->write_back && multiuser_outside_lock(x))) return x->file && record_io_write(x->file, offset, data, n, blocks);
    if (p->lost || !x->file) return false;
    if (n == 0) return true;
    uint64_t end = offset + n;
    if (end > UINT32_MAX) {
        report_write_failure(x, EFBIG);
        return false;
    }
    for (uint64_t at = offset; at < end;) {
        uint32_t number = static_cast<uint32_t>(at / kPageBytes);
        uint64_t start = static_cast<uint64_t>(number) * kPageBytes;
        uint64_t stop = std::min(end, start + kPageBytes);
        PendingPage* page = p->make(number);
        uint32_t first = static_cast<uint32_t>((at - start) / kUnitSize);
        uint32_t last = static_cast<uint32_t>((stop - start + kUnitSize - 1) / kUnitSize);
        // A unit written in part takes its other bytes from what it holds now.
        for (uint32_t u : {first, last - 1}) {
            uint64_t ustart = start + static_cast<uint64_t>(u) * kUnitSize;
            bool part = at > ustart || stop < ustart + kUnitSize;
            if (part && !(page->dirty >> u & 1)) {
                if (!unit_from_disk(x, p, number * kPageUnits + u, page->bytes + u * kUnitSize)) return false;
                page->dirty |= uint64_t{1} << u;
                ++p->pending_units;
            }
        }
        std::memcpy(page->bytes + (at - start), data + (at - offset), static_cast<size_t>(stop - at));
        uint64_t mask = unit_mask(first, last);
        p->pending_units += static_cast<size_t>(__builtin_popcountll(mask & ~page->dirty));
        page->dirty |= mask;
        at = stop;
    }
    if (end > p->length) p->length = end;
    memory_stats().file_writes += blocks;
    if (p->pending_units * kUnitSize > (p->write_back ? kWriteBackBytes : kSpillBytes)) return write_out(x, p, false);
    return true;
}

bool pages_resize(Extent* x, uint64_t length) {
    RecordPages* p = x->pages;
    if (!p || (!p->write_back && multiuser_outside_lock(x))) return x->file && record_io_resize(x->file, static_cast<uint32_t>(length));
    if (p->lost) return false;
    if (length < p->length) {
        for (auto it = p->pages.begin(); it != p->pages.end();) {
            PendingPage* page = it->second.get();
            uint64_t start = static_cast<uint64_t>(it->first) * kPageBytes;
            for (uint32_t b = 0; b < kPageUnits; ++b) {
                uint64_t at = start + static_cast<uint64_t>(b) * kUnitSize;
                if (!(page->dirty >> b & 1) || at + kUnitSize <= length) continue;
                if (at >= length) {
                    page->dirty &= ~(uint64_t{1} << b);
                    --p->pending_units;
                } else {
                    std::memset(page->bytes + b * kUnitSize + (length - at), 0, static_cast<size_t>(at + kUnitSize - length));
                }
            }
            if (page->dirty == 0) {
                if (p->last == page) p->last = nullptr;
                it = p->pages.erase(it);
            } else {
                ++it;
            }
        }
        p->disk_valid = std::min(p->disk_valid, length);
    }
    p->length = length;
    return true;
}

uint64_t pages_length(Extent* x) {
    if (x->pages) return x->pages->length;
    return record_io_length(x->file);
}

bool pages_commit(Extent* x) {
    RecordPages* p = x ? x->pages : nullptr;
    if (!p || !x->file) return true;
    if (p->lost) return false;
    if (p->clean()) return true;
    return write_out(x, p, true);
}

void pages_abandon(Extent* x) {
    RecordPages* p = x ? x->pages : nullptr;
    if (!p || !x->file) return;
    // What is written back has no earlier state to go back to: it is written.
    if (p->write_back) {
        pages_commit(x);
        return;
    }
    if (p->spilled) {
        Recovery r = journal_roll_back(p->journal.fd, record_io_handle(x->file), record_sync());
        record_io_changed_behind(x->file);
        p->journal.hot = false;
        if (r != Recovery::RolledBack) p->lost = true;
    }
    p->drop_pages();
    p->journaled.clear();
    p->spilled = false;
    p->disk_length = p->disk_valid = p->length = p->committed_length = record_io_length(x->file);
}

bool pages_pending(const Extent* x) { return x && x->pages && !x->pages->clean(); }

bool pages_may_keep_lock(const Extent* x, uint64_t now_ms) {
    const RecordPages* p = x ? x->pages : nullptr;
    return p && p->journal.map && !p->lost && !journal_lock_wanted(p->journal) && now_ms >= p->keep_again_at;
}

void pages_lock_was_wanted(Extent* x, uint64_t now_ms) {
    if (x && x->pages) x->pages->keep_again_at = now_ms + kKeepAgainAfterMs;
}

bool pages_lock_wanted(const Extent* x) { return x && x->pages && journal_lock_wanted(x->pages->journal); }

void pages_want_lock(Extent* x, bool wanted) {
    if (x && x->pages) journal_want_lock(x->pages->journal, wanted);
}

bool pages_lock_taken(Extent* x) {
    RecordPages* p = x ? x->pages : nullptr;
    if (!p || p->journal.fd < 0) return false;
    Journal& j = p->journal;
    // The header is mapped once, under the lock (a journal without one gets it here).
    if (!j.map && !p->map_tried) {
        p->map_tried = true;
        journal_map(j, true);
    }
    // The header as this interpreter last saw or wrote it: nobody changed the file since.
    if (j.map && p->counter_known && std::memcmp(j.map, p->header_seen, kJournalHeaderSize) == 0) return true;
    JournalHeader h;
    bool have = journal_read_header(j, &h);
    if (have && h.state == 1) {
        // An interpreter ended inside a commit: its changes are undone before anyone reads.
        Recovery r = journal_roll_back(j.fd, record_io_handle(x->file), record_sync());
        if (r == Recovery::Failed) report_write_failure(x, errno);
        have = journal_read_header(j, &h);
    }
    if (have) j.counter = h.counter;
    if (have && j.map) std::memcpy(p->header_seen, j.map, kJournalHeaderSize);
    bool current = have && p->counter_known && h.counter == p->counter_seen;
    if (!current) {
        // Another interpreter changed the file: nothing held of it is current.
        record_io_changed_behind(x->file);
        p->disk_length = p->disk_valid = p->length = p->committed_length = record_io_length(x->file);
        p->counter_seen = have ? h.counter : 0;
        p->counter_known = have;
    }
    return current;
}

}  // namespace kelp
