#include "store/record_journal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "store/file_calls.h"
#include "store/record_file_format.h"

namespace kelp {

namespace {

constexpr uint32_t kRunHead = 8;
constexpr uint32_t kRunSum = 4;

void put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
uint64_t get64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

bool read_all(int fd, uint8_t* p, size_t n, uint64_t at) { return read_some(fd, p, n, at) == static_cast<ssize_t>(n); }

void build_header(uint8_t* h, uint32_t state, uint32_t salt, uint64_t length, uint64_t counter, uint32_t runs) {
    std::memset(h, 0, kJournalHeaderSize);
    std::memcpy(h, kJournalMagic, 8);
    put_u32(h + 8, state);
    put_u32(h + 12, salt);
    put64(h + 16, length);
    put64(h + 24, counter);
    put_u32(h + 32, runs);
    put_u32(h + 36, journal_sum(2166136261u, h, 36));
}

bool put_header(Journal& j, const uint8_t* h, bool sync) {
    if (j.map) {
        // The byte that says another interpreter waits stays as it is.
        std::memcpy(j.map, h, kJournalWantedByte);
        std::memcpy(j.map + kJournalWantedByte + 1, h + kJournalWantedByte + 1,
                    kJournalHeaderSize - kJournalWantedByte - 1);
        return !sync || msync(j.map, kJournalHeaderSize, MS_SYNC) == 0;
    }
    return write_all(j.fd, h, kJournalHeaderSize, 0);
}

bool write_header(Journal& j, uint32_t state, bool sync = false) {
    uint8_t h[kJournalHeaderSize];
    build_header(h, state, j.salt, j.original_length, j.counter, 0);
    return put_header(j, h, sync);
}

bool parse_header(const uint8_t* h, JournalHeader* out) {
    if (std::memcmp(h, kJournalMagic, 8) != 0 || get_u32(h + 36) != journal_sum(2166136261u, h, 36)) return false;
    out->state = get_u32(h + 8);
    out->salt = get_u32(h + 12);
    out->original_length = get64(h + 16);
    out->counter = get64(h + 24);
    out->runs = get_u32(h + 32);
    return true;
}

// Writes the units of the runs back into the record file; false when a write failed.
bool apply_runs(const uint8_t* p, size_t n, int record_fd) {
    size_t at = 0;
    while (at + kRunHead <= n) {
        uint32_t first = get_u32(p + at), count = get_u32(p + at + 4);
        size_t bytes = static_cast<size_t>(count) * kUnitSize;
        if (!write_all(record_fd, p + at + kRunHead, bytes, static_cast<uint64_t>(first) * kUnitSize)) return false;
        at += kRunHead + bytes + kRunSum;
    }
    return true;
}


}  // namespace

// A 32-bit sum of the bytes: eight at a time, each multiplied in (FNV's mixing on 64-bit words),
// then the rest one by one, folded to 32 bits.
uint32_t journal_sum(uint32_t start, const uint8_t* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull ^ start;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t journal_run_sum_start(uint32_t salt) {
    uint8_t s[4];
    put_u32(s, salt);
    return journal_sum(2166136261u, s, 4);
}

std::string journal_path_of(const std::string& record_host) { return record_host + "-journal"; }

void JournalRuns::add(uint32_t first, uint32_t n, const uint8_t* data) {
    while (n > 0) {
        uint32_t k = n < kJournalRunUnits ? n : kJournalRunUnits;
        size_t at = bytes_.size();
        size_t bytes = static_cast<size_t>(k) * kUnitSize;
        bytes_.resize(at + kRunHead + bytes + kRunSum);
        uint8_t* p = bytes_.data() + at;
        put_u32(p, first);
        put_u32(p + 4, k);
        std::memcpy(p + kRunHead, data, bytes);
        put_u32(p + kRunHead + bytes, journal_sum(journal_run_sum_start(salt_), p, kRunHead + bytes));
        ++count_;
        first += k;
        n -= k;
        data += bytes;
    }
}

bool journal_open(Journal& j, const std::string& record_host, bool sync) {
    if (j.fd >= 0) return true;
    j.path = journal_path_of(record_host);
    j.fd = file_calls().open(j.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (j.fd < 0) return false;
    j.hot = false;
    j.end = kJournalHeaderSize;
    JournalHeader h;
    if (journal_read_header(j.fd, &h)) j.counter = h.counter;
    // A journal made now must be found after a power cut: its directory entry goes to the disk.
    if (sync && !j.created_synced) {
        size_t slash = j.path.find_last_of('/');
        std::string dir = slash == std::string::npos ? std::string(".") : j.path.substr(0, slash ? slash : 1);
        int dfd = file_calls().open(dir.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (dfd >= 0) {
            file_calls().sync(dfd);
            file_calls().close(dfd);
        }
        j.created_synced = true;
    }
    return true;
}

void journal_close(Journal& j, bool remove) {
    if (j.map) munmap(j.map, kJournalHeaderSize);
    j.map = nullptr;
    if (j.fd >= 0) file_calls().close(j.fd);
    if (remove && !j.path.empty()) file_calls().unlink(j.path.c_str());
    j.fd = -1;
    j.hot = false;
}

uint32_t journal_new_salt(const Journal& j) {
    static const uint64_t pid = static_cast<uint64_t>(getpid());
    uint64_t t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    uint64_t x = t ^ (pid << 32) ^ (j.counter * 0x9E3779B97F4A7C15ull) ^ j.salt;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return static_cast<uint32_t>(x) | 1u;
}

bool journal_append(Journal& j, const JournalRuns& runs, uint64_t original_length, bool sync) {
    if (j.fd < 0) {
        errno = EBADF;
        return false;
    }
    const std::vector<uint8_t>& b = runs.bytes();
    if (!j.hot && j.map) {
        // The runs, then the header in the mapping (it names them once they are there).
        j.original_length = original_length;
        j.end = kJournalHeaderSize;
        if (!b.empty() && !write_all(j.fd, b.data(), b.size(), kJournalHeaderSize)) return false;
        if (sync && !b.empty() && file_calls().sync(j.fd) != 0) return false;
        uint8_t h[kJournalHeaderSize];
        build_header(h, 1, j.salt, j.original_length, j.counter, runs.count());
        if (!put_header(j, h, sync)) return false;
        j.hot = true;
        j.end += b.size();
        return true;
    } else if (!j.hot) {
        // The first write of a transaction: the header and its runs at once.
        j.original_length = original_length;
        j.end = kJournalHeaderSize;
        static std::vector<uint8_t> all;
        all.resize(kJournalHeaderSize + b.size());
        build_header(all.data(), 1, j.salt, j.original_length, j.counter, runs.count());
        if (!b.empty()) std::memcpy(all.data() + kJournalHeaderSize, b.data(), b.size());
        if (!write_all(j.fd, all.data(), all.size(), 0)) return false;
        j.hot = true;
    } else if (!b.empty() && !write_all(j.fd, b.data(), b.size(), j.end)) {
        // Later runs go behind those written; the header is not written again (a rollback reads
        // runs up to the first whose sum is wrong), so no write can spoil what it holds.
        return false;
    }
    j.end += b.size();
    if (sync && file_calls().sync(j.fd) != 0) return false;
    return true;
}

bool journal_spend(Journal& j, bool sync) {
    if (j.fd < 0) return false;
    ++j.counter;
    if (!write_header(j, 0, sync && j.map)) {
        --j.counter;
        return false;
    }
    j.hot = false;
    // A long journal gives its room back to the disk.
    if (j.end > (1u << 20)) file_calls().ftruncate(j.fd, kJournalHeaderSize);
    j.end = kJournalHeaderSize;
    if (sync && !j.map) file_calls().sync(j.fd);
    return true;
}

bool journal_count_change(Journal& j, bool sync) {
    if (j.fd < 0 || j.hot) return false;
    ++j.counter;
    if (write_header(j, 0, sync && j.map)) {
        if (sync && !j.map) file_calls().sync(j.fd);
        return true;
    }
    --j.counter;
    return false;
}

bool journal_map(Journal& j, bool make) {
    if (j.fd < 0) return false;
    if (j.map) return true;
    struct statfs fs {};
    constexpr long kNfsMagic = 0x6969;
    if (fstatfs(j.fd, &fs) == 0 && fs.f_type == kNfsMagic) return false;
    // The header must be there before it is mapped (a mapping past the end of a file cannot
    // be touched): a journal made now gets a spent header, its counter started anywhere so that
    // no interpreter takes it for one it saw before.
    JournalHeader h;
    if (!journal_read_header(j.fd, &h)) {
        if (!make) return false;
        j.counter = static_cast<uint64_t>(journal_new_salt(j)) << 16;
        j.salt = 0;
        j.original_length = 0;
        uint8_t spent[kJournalHeaderSize];
        build_header(spent, 0, 0, 0, j.counter, 0);
        if (!write_all(j.fd, spent, sizeof spent, 0)) return false;
    }
    void* p = mmap(nullptr, kJournalHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, j.fd, 0);
    if (p == MAP_FAILED) return false;
    j.map = static_cast<uint8_t*>(p);
    return true;
}

bool journal_read_header(int fd, JournalHeader* out) {
    uint8_t h[kJournalHeaderSize];
    if (fd < 0 || !read_all(fd, h, sizeof h, 0)) return false;
    return parse_header(h, out);
}

bool journal_read_header(const Journal& j, JournalHeader* out) {
    if (!j.map) return journal_read_header(j.fd, out);
    uint8_t h[kJournalHeaderSize];
    std::memcpy(h, j.map, sizeof h);
    return parse_header(h, out);
}

Recovery journal_roll_back(int journal_fd, int record_fd, bool sync) {
    JournalHeader h;
    if (!journal_read_header(journal_fd, &h) || h.state != 1) return Recovery::Nothing;
    // The file is cut back first: what the transaction added goes, which gives its room back
    // to a disk that filled up; the originals then go back over units that had room before.
    if (file_calls().ftruncate(record_fd, static_cast<off_t>(h.original_length)) != 0) return Recovery::Failed;
    uint64_t at = kJournalHeaderSize;
    std::vector<uint8_t> run;
    for (;;) {
        uint8_t head[kRunHead];
        if (!read_all(journal_fd, head, sizeof head, at)) break;
        uint32_t count = get_u32(head + 4);
        if (count == 0 || count > kJournalRunUnits) break;
        size_t bytes = static_cast<size_t>(count) * kUnitSize;
        run.resize(kRunHead + bytes + kRunSum);
        if (!read_all(journal_fd, run.data(), run.size(), at)) break;
        if (get_u32(run.data() + kRunHead + bytes) != journal_sum(journal_run_sum_start(h.salt), run.data(), kRunHead + bytes)) break;
        if (!apply_runs(run.data(), run.size(), record_fd)) return Recovery::Failed;
        at += run.size();
    }
    if (sync && file_calls().sync(record_fd) != 0) return Recovery::Failed;
    uint8_t spent[kJournalHeaderSize];
    build_header(spent, 0, h.salt, h.original_length, h.counter + 1, 0);
    if (!write_all(journal_fd, spent, sizeof spent, 0)) return Recovery::Failed;
    if (sync) file_calls().sync(journal_fd);
    return Recovery::RolledBack;
}


}  // namespace kelp
