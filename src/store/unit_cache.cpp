// The cache of record files' pages.
#include "store/unit_cache.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/config.h"
#include "store/file_calls.h"
#include "store/os_file.h"
#include "store/record_file_format.h"

namespace kelp {

namespace {

constexpr uint32_t kPageUnits = kCachePageBytes / kUnitSize;   // 128
constexpr uint32_t kWords = kPageUnits / 64;
// 256 pages of 8 KB: 2 MB, indexed directly by file and page number.
constexpr uint32_t kSlots = 256;
static_assert(kCachePageBytes % kUnitSize == 0 && kPageUnits % 64 == 0);
static_assert((kSlots & (kSlots - 1)) == 0);

struct Page {
    uint32_t file = 0;     // serial of the handle whose page it is; 0 = empty
    uint32_t number = 0;   // page number within the file
    uint64_t held[kWords] = {};   // the units whose bytes are the file's
    // Taken when the slot is first filled (none before: a start-up that reads a few units does
    // not pay for clearing or touching 2 MB), never read where a unit is not held.
    std::unique_ptr<uint8_t[]> bytes;
};

// The slot's bytes, taken on first use; none when memory failed (the page then holds nothing).
uint8_t* page_bytes(Page& p) {
    if (!p.bytes) p.bytes.reset(new (std::nothrow) uint8_t[kCachePageBytes]);
    return p.bytes.get();
}

struct Handle {
    const OpenFile* f;
    uint64_t dev;
    uint64_t ino;
    uint32_t serial;
};

std::vector<Page> g_pages;
std::vector<Handle> g_handles;
uint32_t g_serial = 0;
UnitCacheCounts g_counts;

Handle* handle_of(const OpenFile* f) {
    for (Handle& h : g_handles)
        if (h.f == f) return &h;
    return nullptr;
}

Page& slot(uint32_t serial, uint32_t number) {
    return g_pages[(number + serial * 0x9E3779B1u) & (kSlots - 1)];
}

Page* page_of(uint32_t serial, uint32_t number) {
    Page& p = slot(serial, number);
    return p.file == serial && p.number == number ? &p : nullptr;
}

// The bits of units [first, end) that fall in word w.
uint64_t word_mask(uint32_t first, uint32_t end, uint32_t w) {
    uint32_t lo = std::max(first, w * 64), hi = std::min(end, w * 64 + 64);
    if (lo >= hi) return 0;
    uint32_t len = hi - lo;
    uint64_t m = len == 64 ? ~uint64_t{0} : ((uint64_t{1} << len) - 1);
    return m << (lo - w * 64);
}

bool all_held(const Page& p, uint32_t first, uint32_t end) {
    for (uint32_t w = 0; w < kWords; ++w) {
        uint64_t m = word_mask(first, end, w);
        if ((p.held[w] & m) != m) return false;
    }
    return true;
}

void set_held(Page& p, uint32_t first, uint32_t end, bool on) {
    for (uint32_t w = 0; w < kWords; ++w) {
        uint64_t m = word_mask(first, end, w);
        p.held[w] = on ? (p.held[w] | m) : (p.held[w] & ~m);
    }
}

void empty(Page& p) {
    p.file = 0;
    std::memset(p.held, 0, sizeof p.held);
}

void drop_pages_of(uint32_t serial) {
    for (Page& p : g_pages)
        if (p.file == serial) empty(p);
}

// Drops the units of [from, to) from the handle's pages.
void drop_range(const Handle& h, uint64_t from, uint64_t to) {
    if (to <= from) return;
    uint64_t first_page = from / kCachePageBytes, last_page = (to - 1) / kCachePageBytes;
    auto drop_in = [&](Page& p) {
        uint64_t start = static_cast<uint64_t>(p.number) * kCachePageBytes;
        uint64_t lo = std::max(from, start), hi = std::min(to, start + kCachePageBytes);
        if (lo >= hi) return;
        set_held(p, static_cast<uint32_t>((lo - start) / kUnitSize),
                 static_cast<uint32_t>((hi - start + kUnitSize - 1) / kUnitSize), false);
    };
    if (last_page - first_page >= kSlots) {
        for (Page& p : g_pages)
            if (p.file == h.serial) drop_in(p);
        return;
    }
    for (uint64_t n = first_page; n <= last_page; ++n)
        if (Page* p = page_of(h.serial, static_cast<uint32_t>(n))) drop_in(*p);
}

// Loads the whole page from the file; the units read in full are held.
bool load(Page& p, const Handle& h, int fd, uint32_t number) {
    empty(p);
    if (!page_bytes(p)) return false;
    uint64_t at = static_cast<uint64_t>(number) * kCachePageBytes;
    ssize_t got = read_some(fd, p.bytes.get(), kCachePageBytes, at);
    if (got < 0) return false;
    size_t total = static_cast<size_t>(got);
    p.file = h.serial;
    p.number = number;
    set_held(p, 0, static_cast<uint32_t>(total / kUnitSize), true);
    ++g_counts.loads;
    return true;
}

}  // namespace

void unit_cache_attach(OpenFile* f) {
    if (!f || handle_of(f)) return;
    if (g_pages.empty()) g_pages.resize(kSlots);
    if (++g_serial == 0) ++g_serial;
    drop_pages_of(g_serial);
    g_handles.push_back(Handle{f, f->dev, f->ino, g_serial});
}

bool unit_cache_read(OpenFile* f, uint64_t offset, size_t n, uint8_t* out) {
    if (g_handles.empty() || n == 0) return false;
    Handle* h = handle_of(f);
    if (!h) return false;
    uint64_t number = offset / kCachePageBytes;
    uint32_t in = static_cast<uint32_t>(offset % kCachePageBytes);
    if (number > UINT32_MAX || in + n > kCachePageBytes) return false;
    uint32_t first = in / kUnitSize, end = static_cast<uint32_t>((in + n + kUnitSize - 1) / kUnitSize);
    Page& p = slot(h->serial, static_cast<uint32_t>(number));
    bool hit = p.file == h->serial && p.number == number && all_held(p, first, end);
    if (!hit && (!load(p, *h, f->fd, static_cast<uint32_t>(number)) || !all_held(p, first, end))) return false;
    std::memcpy(out, p.bytes.get() + in, n);
    ++g_counts.served;
    return true;
}

void unit_cache_store(OpenFile* f, uint64_t offset, const uint8_t* data, size_t n) {
    if (g_handles.empty() || n == 0) return;
    Handle* h = handle_of(f);
    if (!h) return;
    uint64_t end = offset + n;
    for (uint64_t number = offset / kCachePageBytes; number * kCachePageBytes < end; ++number) {
        if (number > UINT32_MAX) return;
        uint64_t start = number * kCachePageBytes;
        uint64_t lo = std::max(offset, start), hi = std::min(end, start + kCachePageBytes);
        Page& p = slot(h->serial, static_cast<uint32_t>(number));
        if (p.file != h->serial || p.number != number) {
            empty(p);
            if (!page_bytes(p)) continue;
            p.file = h->serial;
            p.number = static_cast<uint32_t>(number);
        }
        std::memcpy(p.bytes.get() + (lo - start), data + (lo - offset), hi - lo);
        // Only whole units are known; a unit written in part stays as held or not as it was.
        uint32_t first = static_cast<uint32_t>((lo - start + kUnitSize - 1) / kUnitSize);
        uint32_t last = static_cast<uint32_t>((hi - start) / kUnitSize);
        if (first < last) set_held(p, first, last, true);
    }
}

void unit_cache_file_changed(const OpenFile* f, uint64_t offset, uint64_t n) {
    if (g_handles.empty() || !f) return;
    // Called between a failed system call and the report of its error: errno stays.
    int saved = errno;
    uint64_t to = n > UINT64_MAX - offset ? UINT64_MAX : offset + n;
    for (const Handle& h : g_handles)
        if (h.f == f || (h.dev == f->dev && h.ino == f->ino)) drop_range(h, offset, to);
    errno = saved;
}

void unit_cache_file_closed(const OpenFile* f) {
    for (size_t i = 0; i < g_handles.size(); ++i) {
        if (g_handles[i].f != f) continue;
        drop_pages_of(g_handles[i].serial);
        g_handles.erase(g_handles.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

const UnitCacheCounts& unit_cache_counts() { return g_counts; }

}  // namespace kelp
