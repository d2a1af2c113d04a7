// NTX index files: header, pages, searching, stepping, inserting with splits, deleting with
// borrowing and merging.
#include "store/ntx_index.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/errors.h"

namespace kelp {

namespace {

constexpr uint16_t kSignature = 6;
constexpr size_t kMaxCachedPages = 4096;
constexpr uint32_t kHeaderFields = 22;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool write_at(OpenFile* f, uint32_t at, const uint8_t* data, uint32_t n) {
    return file_seek(f, at, 0) && file_write_block(f, n, data);
}

// A fresh page of the layout: the offset table in slot order, no items.
void empty_page(const NtxLayout& l, uint8_t* p) {
    std::memset(p, 0, kNtxPage);
    // The table has one entry more than max_items, because the item after the last holds the
    // rightmost child. With 50 items it fills bytes 2 to 103, so item 0 starts at 104.
    for (uint16_t i = 0; i <= l.max_items; ++i) put16(p + 2 + 2 * i, 2u * l.max_items + 4u + i * l.item_size);
}

}  // namespace

NtxLayout ntx_layout(uint16_t key_size) {
    NtxLayout l;
    l.key_size = key_size;
    l.item_size = static_cast<uint16_t>(key_size + 8);
    // Of the 1,024 bytes, 2 hold the count; each item costs its key, 8 bytes of child and record
    // number and a 2-byte offset, and one slot goes to the rightmost child. Key size 8 gives 1022
    // / 18 = 56, less one 55, made even 54, half 27.
    int most = 1022 / (key_size + 10) - 1;
    if (most % 2) --most;
    l.max_items = static_cast<uint16_t>(most);
    l.half = static_cast<uint16_t>(most / 2);
    return l;
}

std::string ntx_number_key(double value, uint16_t size, uint16_t decimals) {
    if (size == 0) return std::string();
    if (decimals + 2 > size) decimals = 0;
    bool negative = value < 0;
    double magnitude = std::fabs(value);
    char text[400];
    int n = -1;
    if (magnitude == magnitude && magnitude < 1e300 && size < sizeof text)
        n = std::snprintf(text, sizeof text, "%0*.*f", static_cast<int>(size), static_cast<int>(decimals), magnitude);
    std::string key;
    // A number too wide for the key, or not a number, becomes all nines: 1234.5 in width 5 with 2
    // decimals gives 99.99.
    if (n < 0 || n > size) {
        key.assign(size, '9');
        if (decimals) key[size - decimals - 1] = '.';
    } else {
        key.assign(text, static_cast<size_t>(n));
    }
    // Digits of a negative number are mirrored below '0': '0' (48) becomes 44 and '9' (57) becomes
    // 35. Negatives thus sort before positives and -10 before -2. One that rounds to zero, such as
    // -0.001 with 2 decimals, keeps the plain zero key, so both zeros are equal.
    if (negative) {
        bool zero = true;
        for (char c : key)
            if (c >= '1' && c <= '9') zero = false;
        if (!zero)
            for (char& c : key)
                if (c >= '0' && c <= '9') c = static_cast<char>(92 - c);
    }
    return key;
}

// Writes the header and an empty root page, at offset 1,024, in one go; nothing here attaches the
// file, so open must follow. The expression is cut to 255 bytes so that a zero byte still ends it.
bool NtxIndex::create(OpenFile* f, uint16_t key_size, uint16_t decimals, const std::string& expression) {
    NtxLayout l = ntx_layout(key_size);
    uint8_t p[2 * kNtxPage] = {};
    put16(p, kSignature);
    put16(p + 2, 0);
    put32(p + 4, kNtxPage);
    put32(p + 8, 0);
    put16(p + 12, l.item_size);
    put16(p + 14, l.key_size);
    put16(p + 16, decimals);
    put16(p + 18, l.max_items);
    put16(p + 20, l.half);
    size_t n = expression.size() < 255 ? expression.size() : 255;
    std::memcpy(p + kHeaderFields, expression.data(), n);
    empty_page(l, p + kNtxPage);
    return write_at(f, 0, p, sizeof p);
}

bool NtxIndex::open(OpenFile* f, bool quiet) {
    file_ = f;
    return reload(quiet);
}

bool NtxIndex::reload(bool quiet) {
    pages_.clear();
    cursor_valid_ = false;
    failed_ = false;
    uint32_t got = 0;
    const uint8_t* p = file_ && file_seek(file_, 0, 0) ? file_read_block(file_, kNtxPage, &got) : nullptr;
    auto refuse = [&](const char* why) {
        if (!quiet) report_error(226, error_message(226), file_ ? file_->name.c_str() : "", why);
        failed_ = true;
        return false;
    };
    if (!p || got < kHeaderFields) return refuse("(not an index)");
    uint16_t signature = get16(p);
    uint32_t root = get32(p + 4);
    uint16_t item_size = get16(p + 12);
    uint16_t key_size = get16(p + 14);
    uint16_t decimals = get16(p + 16);
    uint16_t max_items = get16(p + 18);
    uint16_t half = get16(p + 20);
    if (signature != kSignature && signature != 3) return refuse("(not an index)");
    // These limits are what later code leans on: store and empty_page write up to max_items + 1
    // items without checking that they fit the page.
    if (key_size < 1 || key_size > kNtxMaxKey || item_size != key_size + 8 || max_items < 2 ||
        static_cast<uint32_t>(max_items + 1) * (item_size + 2u) + 2u > kNtxPage || half > max_items)
        return refuse("(damaged index header)");
    file_seek(file_, 0, 2);   // the length as it is now (another program may have added pages)
    uint32_t length = file_length(file_);
    if (root < kNtxPage || root % kNtxPage || root + kNtxPage > length) return refuse("(damaged index header)");
    layout_.key_size = key_size;
    layout_.item_size = item_size;
    layout_.max_items = max_items;
    layout_.half = half ? half : static_cast<uint16_t>(max_items / 2);
    decimals_ = decimals;
    root_ = root;
    const char* e = reinterpret_cast<const char*>(p + kHeaderFields);
    size_t n = 0;
    while (kHeaderFields + n < got && n < 256 && e[n]) ++n;
    expression_.assign(e, n);
    return true;
}

bool NtxIndex::damaged(uint32_t offset, const char* what) {
    char at[40];
    std::snprintf(at, sizeof at, "(%s at %u)", what, static_cast<unsigned>(offset));
    report_error(140, error_message(140), file_->name.c_str(), at);
    failed_ = true;
    return false;
}

// ---- pages --------------------------------------------------------------------------------------

uint16_t NtxIndex::count(const uint8_t* p) const { return get16(p); }
// Items are reached through the offset table, so key order is the order of the offsets, whatever
// the order of the items in the page. Index count(p) is allowed: that item holds only the
// rightmost child.
const uint8_t* NtxIndex::item(const uint8_t* p, uint16_t i) const { return p + get16(p + 2 + 2 * i); }
uint32_t NtxIndex::left(const uint8_t* p, uint16_t i) const { return get32(item(p, i)); }
uint32_t NtxIndex::record(const uint8_t* p, uint16_t i) const { return get32(item(p, i) + 4); }

bool NtxIndex::check_page(uint32_t offset, const uint8_t* p) {
    uint16_t n = count(p);
    if (n > layout_.max_items) return damaged(offset, "item count");
    uint32_t length = file_length(file_);
    bool learned = false;
    // Runs to n inclusive, for the rightmost child. A page that passes can be read through its
    // offsets without further bounds checks; child 0 means there is none.
    for (uint16_t i = 0; i <= n; ++i) {
        uint16_t at = get16(p + 2 + 2 * i);
        if (at < 2u * layout_.max_items + 4u || at + layout_.item_size > kNtxPage) return damaged(offset, "item offset");
        uint32_t child = get32(p + at);
        if (child && child + kNtxPage > length && !learned) {
            // The page copy is held in the transfer buffer: learning the length reads nothing.
            file_seek(file_, 0, 2);
            length = file_length(file_);
            learned = true;
        }
        if (child && (child % kNtxPage || child + kNtxPage > length)) return damaged(offset, "page pointer");
    }
    return true;
}

// The pointer belongs to the cache and can die at the next call: a miss with 4,096 pages held
// drops them all. Callers copy what they need or ask for the page again.
const uint8_t* NtxIndex::page(uint32_t offset) {
    auto found = pages_.find(offset);
    if (found != pages_.end()) return found->second.get();
    if (offset < kNtxPage || offset % kNtxPage) {
        damaged(offset, "page pointer");
        return nullptr;
    }
    uint32_t got = 0;
    const uint8_t* p = file_seek(file_, offset, 0) ? file_read_block(file_, kNtxPage, &got) : nullptr;
    if (!p || got < kNtxPage) {
        damaged(offset, "page cut short");
        return nullptr;
    }
    if (!check_page(offset, p)) return nullptr;
    if (pages_.size() >= kMaxCachedPages) pages_.clear();
    auto copy = std::make_unique<uint8_t[]>(kNtxPage);
    std::memcpy(copy.get(), p, kNtxPage);
    const uint8_t* kept = copy.get();
    pages_[offset] = std::move(copy);
    return kept;
}

bool NtxIndex::write_page(uint32_t offset, const uint8_t* p) {
    cursor_valid_ = false;
    if (!write_at(file_, offset, p, kNtxPage)) {
        failed_ = true;
        // After a failed write the file's content is unknown, so the cached copy is dropped and
        // the next use reads the page afresh.
        pages_.erase(offset);
        return false;
    }
    auto& slot = pages_[offset];
    if (!slot) slot = std::make_unique<uint8_t[]>(kNtxPage);
    std::memcpy(slot.get(), p, kNtxPage);
    return true;
}

bool NtxIndex::new_page(uint32_t* offset) {
    file_seek(file_, 0, 2);   // after another program's pages, in multi-user mode
    uint32_t length = file_length(file_);
    // Rounds up to a page boundary: a length of 2,500 gives 3,072, with 572 zero bytes to fill
    // first.
    uint32_t at = (length + kNtxPage - 1) / kNtxPage * kNtxPage;
    if (at > UINT32_MAX - 2 * kNtxPage) return damaged(at, "index too long");
    uint8_t p[kNtxPage];
    empty_page(layout_, p);
    if (at > length) {
        // A file that does not end on a page boundary is padded up to one first.
        std::vector<uint8_t> zeros(at - length, 0);
        if (!write_at(file_, length, zeros.data(), static_cast<uint32_t>(zeros.size()))) {
            failed_ = true;
            return false;
        }
    }
    // The empty page is written at once, so the file grows and the next call gets a different
    // place.
    if (!write_page(at, p)) return false;
    *offset = at;
    return true;
}

// Rewrites only the root field of the header. root_ follows once the file has it, so a failed
// write leaves the old tree in use.
bool NtxIndex::write_root(uint32_t root) {
    uint8_t b[4];
    put32(b, root);
    cursor_valid_ = false;
    if (!write_at(file_, 4, b, 4)) {
        failed_ = true;
        return false;
    }
    root_ = root;
    return true;
}

// Copies the entries out so that they outlive the cached page and can be edited as a list. The
// rightmost child is returned apart, as it belongs to no entry.
std::vector<NtxIndex::Item> NtxIndex::items(const uint8_t* p, uint32_t* rightmost) const {
    uint16_t n = count(p);
    std::vector<Item> list(n);
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* it = item(p, i);
        list[i].left = get32(it);
        list[i].record = get32(it + 4);
        list[i].key.assign(reinterpret_cast<const char*>(it + 8), layout_.key_size);
    }
    *rightmost = left(p, n);
    return list;
}

// Rebuilds the page from the list. The list may hold at most max_items entries with keys of full
// key size, since neither is checked here.
bool NtxIndex::store(uint32_t offset, const std::vector<Item>& list, uint32_t rightmost) {
    uint8_t p[kNtxPage];
    empty_page(layout_, p);
    uint16_t n = static_cast<uint16_t>(list.size());
    put16(p, n);
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t* it = p + get16(p + 2 + 2 * i);
        put32(it, list[i].left);
        put32(it + 4, list[i].record);
        std::memcpy(it + 8, list[i].key.data(), layout_.key_size);
    }
    put32(p + get16(p + 2 + 2 * n), rightmost);
    return write_page(offset, p);
}

// ---- searching ------------------------------------------------------------------------------------

int NtxIndex::compare(const uint8_t* p, uint16_t i, const std::string& k, uint32_t rec) const {
    int c = std::memcmp(key(p, i), k.data(), layout_.key_size);
    if (c) return c;
    uint32_t r = record(p, i);
    return r < rec ? -1 : (r > rec ? 1 : 0);
}

// The path down to the first entry not below (key, record) (with by_record false: the first
// whose key is not below, ignoring records; `key` may then be shorter, compared as a prefix).
bool NtxIndex::descend(const std::string& k, uint32_t rec, bool by_record, std::vector<Step>* path) {
    path->clear();
    uint32_t at = root_;
    std::string padded = k;
    size_t n = k.size() < layout_.key_size ? k.size() : layout_.key_size;
    if (by_record) padded.resize(layout_.key_size, ' ');
    while (at) {
        // Page pointers that form a circle would otherwise keep the descent going forever.
        if (path->size() >= static_cast<size_t>(kNtxMaxDepth)) return damaged(at, "index too deep");
        const uint8_t* p = page(at);
        if (!p) return false;
        // Finds the first entry not below the key: for 10, 20, 30 and key 20 it probes 20, then
        // 10, and ends at position 1. If all are below, lo is the count and the rightmost child
        // comes next.
        uint16_t lo = 0, hi = count(p);
        while (lo < hi) {
            uint16_t mid = static_cast<uint16_t>((lo + hi) / 2);
            int c = by_record ? compare(p, mid, padded, rec) : std::memcmp(key(p, mid), k.data(), n);
            if (c < 0) lo = static_cast<uint16_t>(mid + 1);
            else hi = mid;
        }
        path->push_back({at, lo});
        // Goes on down even after an equal entry, as the subtree before it may hold an earlier
        // match. The path therefore ends at a leaf, which insert relies on.
        at = left(p, lo);
    }
    return true;
}

// Moves a path that ended past the last entry of a page up to the entry that follows; an empty
// path means the end of the index.
bool NtxIndex::settle(std::vector<Step>* path) {
    while (!path->empty()) {
        const uint8_t* p = page(path->back().page);
        if (!p) return false;
        if (path->back().pos < count(p)) return true;
        // The parent's position is that of the child taken, and its entry at the same position
        // follows that child, so it needs no adjusting.
        path->pop_back();
    }
    return true;
}

bool NtxIndex::leftmost(uint32_t at, std::vector<Step>* path) {
    while (at) {
        if (path->size() >= static_cast<size_t>(kNtxMaxDepth)) return damaged(at, "index too deep");
        const uint8_t* p = page(at);
        if (!p) return false;
        path->push_back({at, 0});
        at = left(p, 0);
    }
    // Needed for a leaf without entries, such as the root of an empty index, where the path must
    // end up empty.
    return settle(path);
}

bool NtxIndex::rightmost(uint32_t at, std::vector<Step>* path) {
    while (at) {
        if (path->size() >= static_cast<size_t>(kNtxMaxDepth)) return damaged(at, "index too deep");
        const uint8_t* p = page(at);
        if (!p) return false;
        uint16_t n = count(p);
        path->push_back({at, n});
        at = left(p, n);
    }
    // Stand on the last entry: the nearest page on the path with an entry before its position.
    while (!path->empty()) {
        // An inner page's position names the child gone into; the entry just before that child is
        // one lower.
        if (path->back().pos > 0) {
            --path->back().pos;
            return true;
        }
        path->pop_back();
    }
    return true;
}

bool NtxIndex::forward(std::vector<Step>* path) {
    const uint8_t* p = page(path->back().page);
    if (!p) return false;
    // The child at the next position lies between this entry and the next one, so its first entry
    // comes first. The path must not be empty.
    uint16_t next = static_cast<uint16_t>(path->back().pos + 1);
    path->back().pos = next;
    if (uint32_t child = left(p, next)) return leftmost(child, path);
    return settle(path);
}

bool NtxIndex::backward(std::vector<Step>* path) {
    const uint8_t* p = page(path->back().page);
    if (!p) return false;
    // The subtree before the entry holds its predecessor; without one, it is found at the nearest
    // position on the path that can be lowered.
    if (uint32_t child = left(p, path->back().pos)) return rightmost(child, path);
    while (!path->empty()) {
        if (path->back().pos > 0) {
            --path->back().pos;
            return true;
        }
        path->pop_back();
    }
    return true;
}

bool NtxIndex::entry_at(const std::vector<Step>& path, NtxEntry* e) {
    // The end of the index also returns false, but leaves failed_ unset; that is how it differs
    // from a damaged page.
    if (path.empty()) {
        cursor_valid_ = false;
        return false;
    }
    const uint8_t* p = page(path.back().page);
    if (!p) return false;
    e->record = record(p, path.back().pos);
    e->key.assign(reinterpret_cast<const char*>(key(p, path.back().pos)), layout_.key_size);
    cursor_ = path;
    cursor_entry_ = *e;
    cursor_valid_ = true;
    return true;
}

// The path to (key, record), or to the first entry after where it would stand.
bool NtxIndex::locate(const NtxEntry& at, std::vector<Step>* path, bool* exact) {
    *exact = false;
    // Any page or root write clears cursor_valid_, so a path that is still valid fits the pages as
    // they stand.
    if (cursor_valid_ && cursor_entry_.record == at.record && cursor_entry_.key == at.key) {
        *path = cursor_;
        *exact = true;
        return true;
    }
    if (!descend(at.key, at.record, true, path) || !settle(path)) return false;
    if (path->empty()) return true;
    const uint8_t* p = page(path->back().page);
    if (!p) return false;
    std::string k = at.key;
    k.resize(layout_.key_size, ' ');
    if (compare(p, path->back().pos, k, at.record) == 0) {
        *exact = true;
        return true;
    }
    // Equal keys that another program did not keep in record order: look through them all.
    std::vector<Step> scan;
    if (!descend(k, 0, false, &scan) || !settle(&scan)) return false;
    for (uint32_t guard = 0; !scan.empty(); ++guard) {
        const uint8_t* q = page(scan.back().page);
        if (!q) return false;
        if (std::memcmp(key(q, scan.back().pos), k.data(), layout_.key_size) != 0) break;
        if (record(q, scan.back().pos) == at.record) {
            *path = scan;
            *exact = true;
            return true;
        }
        if (guard > 1000000 || !forward(&scan)) return false;
    }
    return true;
}

void NtxIndex::begin() { failed_ = false; }

bool NtxIndex::first(NtxEntry* e) {
    begin();
    std::vector<Step> path;
    return leftmost(root_, &path) && entry_at(path, e);
}

bool NtxIndex::last(NtxEntry* e) {
    begin();
    std::vector<Step> path;
    return rightmost(root_, &path) && entry_at(path, e);
}

bool NtxIndex::seek(const std::string& prefix, NtxEntry* e) {
    begin();
    std::vector<Step> path;
    // The entry found is the first not below the prefix and need not begin with it.
    return descend(prefix, 0, false, &path) && settle(&path) && entry_at(path, e);
}

bool NtxIndex::next(const NtxEntry& from, NtxEntry* e) {
    begin();
    std::vector<Step> path;
    bool exact = false;
    if (!locate(from, &path, &exact)) return false;
    if (path.empty()) return entry_at(path, e);
    // If the starting entry is gone, the path already stands on its successor and a step would
    // skip one.
    if (exact && !forward(&path)) return false;
    return entry_at(path, e);
}

bool NtxIndex::prev(const NtxEntry& from, NtxEntry* e) {
    begin();
    std::vector<Step> path;
    bool exact = false;
    if (!locate(from, &path, &exact)) return false;
    if (path.empty()) {
        // Past the end: the last entry comes before.
        if (!rightmost(root_, &path)) return false;
        return entry_at(path, e);
    }
    // Right in both cases: found or not, the wanted entry is the one before the path's place.
    if (!backward(&path)) return false;
    return entry_at(path, e);
}

// ---- changing ---------------------------------------------------------------------------------------

bool NtxIndex::insert(const std::string& k, uint32_t rec) {
    begin();
    std::vector<Step> path;
    if (!descend(k, rec, true, &path)) return false;
    // Already there: some page on the way holds the equal entry at its position.
    for (const Step& s : path) {
        const uint8_t* p = page(s.page);
        if (!p) return false;
        // Entries also live in inner pages, so the whole path is checked, not just the leaf. A
        // duplicate leaves the index unchanged and counts as success.
        if (s.pos < count(p) && compare(p, s.pos, k, rec) == 0) return true;
    }
    Item up;
    up.left = 0;
    up.record = rec;
    up.key = k;
    up.key.resize(layout_.key_size, ' ');
    for (size_t d = path.size(); d-- > 0;) {
        const uint8_t* p = page(path[d].page);
        if (!p) return false;
        uint32_t rm = 0;
        std::vector<Item> list = items(p, &rm);
        uint16_t pos = path[d].pos;
        // A promoted item lands just before the entry (or rightmost child) that points to the
        // split page: its left child is the new lower page, while the old page keeps its offset
        // and the upper half, so that pointer stays right.
        list.insert(list.begin() + pos, up);
        if (list.size() <= layout_.max_items) return store(path[d].page, list, rm);
        // Split: the lower half goes to a new page, the middle item up to the parent.
        uint16_t h = layout_.half;
        // With max_items 50 and half 25 the list has 51 entries: 25 go to the new page, entry 25
        // moves up and 25 stay.
        if (h == 0 || h >= list.size()) h = static_cast<uint16_t>(list.size() / 2);
        Item middle = list[h];
        std::vector<Item> lower(list.begin(), list.begin() + h);
        std::vector<Item> upper(list.begin() + h + 1, list.end());
        uint32_t fresh = 0;
        if (!new_page(&fresh)) return false;
        // The middle item's left child becomes the rightmost child of the lower page. That page is
        // written first, so that if this fails the old page is still whole.
        if (!store(fresh, lower, middle.left) || !store(path[d].page, upper, rm)) return false;
        middle.left = fresh;
        up = middle;
    }
    // The root split: a new root over the promoted item and the old root.
    uint32_t top = 0;
    if (!new_page(&top)) return false;
    std::vector<Item> one{up};
    // The header names the new root only after that page is filled.
    return store(top, one, root_) && write_root(top);
}

bool NtxIndex::remove(const std::string& k, uint32_t rec) {
    begin();
    std::vector<Step> path;
    bool exact = false;
    NtxEntry at;
    at.key = k;
    at.record = rec;
    cursor_valid_ = false;
    if (!locate(at, &path, &exact)) return false;
    if (!exact || path.empty()) return true;
    const uint8_t* p = page(path.back().page);
    if (!p) return false;
    uint16_t pos = path.back().pos;
    if (uint32_t child = left(p, pos)) {
        // An entry with a subtree before it takes its predecessor: the last key of that subtree.
        size_t entry_depth = path.size() - 1;
        std::vector<Step> down = path;
        if (!rightmost(child, &down)) return false;
        // The climb in rightmost came back to the entry's page or above, so the subtree has no key
        // to give.
        if (down.size() <= entry_depth + 1) return damaged(child, "page pointer");
        const uint8_t* leaf = page(down.back().page);
        if (!leaf) return false;
        // The predecessor must have no child on either side; taking it out would lose a subtree.
        if (left(leaf, down.back().pos) || left(leaf, static_cast<uint16_t>(down.back().pos + 1)))
            return damaged(down.back().page, "page pointer");
        uint32_t lr = 0;
        std::vector<Item> leaf_items = items(leaf, &lr);
        Item pred = leaf_items[down.back().pos];
        // The entry's page as it is now: copy the predecessor into it, keeping its left child.
        p = page(path.back().page);
        if (!p) return false;
        uint32_t rm = 0;
        std::vector<Item> list = items(p, &rm);
        list[pos].record = pred.record;
        list[pos].key = pred.key;
        // The copy is stored before the leaf gives up the original, so a failed write can leave
        // the predecessor twice but not lose it.
        if (!store(path.back().page, list, rm)) return false;
        leaf_items.erase(leaf_items.begin() + down.back().pos);
        if (!store(down.back().page, leaf_items, lr)) return false;
        // The path from the root to the leaf descends through the entry's left child.
        down[entry_depth].pos = pos;
        return leaf_items.empty() ? fix_empty(down, down.size() - 1) : true;
    }
    uint32_t rm = 0;
    std::vector<Item> list = items(p, &rm);
    list.erase(list.begin() + pos);
    if (!store(path.back().page, list, rm)) return false;
    // Only a page left without entries is rebalanced; one that is less than half full stays as it
    // is.
    return list.empty() ? fix_empty(path, path.size() - 1) : true;
}

// The page at path[depth] has no keys left: it takes one from a sibling, or is merged into it,
// through the separating entry of its parent.
bool NtxIndex::fix_empty(std::vector<Step>& path, size_t depth) {
    uint32_t self = path[depth].page;
    const uint8_t* p = page(self);
    if (!p) return false;
    // A page without entries can still have one child, in the item at position 0.
    uint32_t self_rm = left(p, 0);
    if (depth == 0) {
        // An empty root over one child: the child becomes the root.
        return self_rm ? write_root(self_rm) : true;
    }
    uint32_t parent = path[depth - 1].page;
    uint16_t q = path[depth - 1].pos;
    const uint8_t* pp = page(parent);
    if (!pp) return false;
    uint32_t parent_rm = 0;
    std::vector<Item> up = items(pp, &parent_rm);
    uint16_t n = static_cast<uint16_t>(up.size());
    if (n == 0) return damaged(parent, "item count");
    if (q < n) {
        // The right sibling and the separator at q.
        uint32_t sib = q + 1 < n ? up[q + 1].left : parent_rm;
        const uint8_t* sp = page(sib);
        if (!sp) return false;
        uint32_t sib_rm = 0;
        std::vector<Item> s = items(sp, &sib_rm);
        Item sep = up[q];
        // Merging right, the separator comes down as the sibling's first entry, with this page's
        // remaining child before it. Erasing it from the parent also removes the pointer to this
        // page.
        sep.left = self_rm;
        if (s.size() < layout_.max_items) {
            s.insert(s.begin(), sep);
            if (!store(sib, s, sib_rm)) return false;
            up.erase(up.begin() + q);
        } else {
            // The sibling is full, so entries rotate instead: with separator 20 and sibling 30, 40
            // and so on, this page gets 20, the parent 30, and the child before 30 becomes this
            // page's rightmost.
            std::vector<Item> mine{sep};
            uint32_t mine_rm = s.front().left;
            up[q].record = s.front().record;
            up[q].key = s.front().key;
            s.erase(s.begin());
            if (!store(sib, s, sib_rm) || !store(self, mine, mine_rm)) return false;
        }
    } else {
        // The last child: the left sibling and the separator before it.
        uint32_t sib = up[n - 1].left;
        const uint8_t* sp = page(sib);
        if (!sp) return false;
        uint32_t sib_rm = 0;
        std::vector<Item> s = items(sp, &sib_rm);
        Item sep = up[n - 1];
        sep.left = sib_rm;
        if (s.size() < layout_.max_items) {
            s.push_back(sep);
            if (!store(sib, s, self_rm)) return false;
            up.erase(up.begin() + (n - 1));
            // This page was the parent's rightmost child; the sibling, whose pointer went with the
            // separator, takes that place.
            parent_rm = sib;
        } else {
            std::vector<Item> mine{sep};
            up[n - 1].record = s.back().record;
            up[n - 1].key = s.back().key;
            uint32_t new_sib_rm = s.back().left;
            s.pop_back();
            if (!store(sib, s, new_sib_rm) || !store(self, mine, self_rm)) return false;
        }
    }
    if (!store(parent, up, parent_rm)) return false;
    // A merge can take the parent's last entry, and the same repair then goes up a level; an
    // emptied root hands over to its one child, so the tree gets lower.
    return up.empty() ? fix_empty(path, depth - 1) : true;
}

}  // namespace kelp
