// Index files in the NTX page layout (".ntx") of dBASE tables.
//
// Page 0 (1,024 bytes) is the header: signature 6, version, the file offset of the root page,
// a next-free field (0), item size (key + 8), key size, key decimals, the most items a page
// holds and half of it, then the key expression's text. Every other page is 1,024 bytes at a
// multiple of 1,024: an item count, a table of max + 1 item offsets within the page, and the
// item slots; an item is the offset of its left child page (0 in a leaf), a record number and
// the key. The item after the last key carries only the right-most child. Entries are ordered
// by key bytes (unsigned), equal keys by record number.
//
// Items per page: the most that fit, max = 1,022 / (key + 10) - 1 made even, half = max / 2.
//
// Deleting never leaves an empty page linked: an emptied page takes an item from a sibling, or
// is merged into it, so every page a reader meets holds keys. Pages given up by a merge stay in
// the file unused (packing the table builds the index anew).
//
// Damage (a page pointer outside the file or not on a page, counts or offsets that do not fit
// the page, a tree deeper than any index can be) is reported as a read error of the index and
// ends the operation; nothing is written from a damaged page.
//
// Pages are kept in memory after they are read (written through at once). In multi-user mode
// the caller drops them whenever it takes the table's lock, since another program may have
// changed the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/os_file.h"

namespace kelp {

constexpr uint32_t kNtxPage = 1024;
constexpr uint16_t kNtxMaxKey = 256;
constexpr int kNtxMaxDepth = 40;

struct NtxLayout {
    uint16_t key_size = 0;
    uint16_t item_size = 0;
    uint16_t max_items = 0;
    uint16_t half = 0;
};
NtxLayout ntx_layout(uint16_t key_size);

// A number as a numeric key of `size` bytes with `decimals` decimals: its magnitude zero-padded
// ("00042.50"), and for a negative number every digit d mirrored to the byte 92 - d (below "0"),
// so that the keys sort as the numbers do. A magnitude too large for the key gives all nines.
std::string ntx_number_key(double value, uint16_t size, uint16_t decimals);

struct NtxEntry {
    uint32_t record = 0;
    std::string key;   // key-size bytes
};

class NtxIndex {
public:
    // Writes a new, empty index into an empty open file: the header page, then an empty root.
    static bool create(OpenFile* f, uint16_t key_size, uint16_t decimals, const std::string& expression);

    // Reads and checks the header of an open index file (error 226 with the name when it is no
    // index this program can use, unless quiet).
    bool open(OpenFile* f, bool quiet = false);
    OpenFile* file() const { return file_; }
    uint16_t key_size() const { return layout_.key_size; }
    uint16_t decimals() const { return decimals_; }
    const std::string& expression() const { return expression_; }
    const NtxLayout& layout() const { return layout_; }
    uint32_t root() const { return root_; }

    // Forgets the pages held in memory and reads the header again (another program may have
    // changed the file).
    bool reload(bool quiet = false);

    // Moves: true with the entry reached; false at either end, or when the index is damaged
    // (then failed() is true; the error was reported).
    bool first(NtxEntry* e);
    bool last(NtxEntry* e);
    // The first entry whose key begins with bytes not below `prefix` (at most key-size bytes).
    bool seek(const std::string& prefix, NtxEntry* e);
    // The entry after or before (key, record). When that entry is gone, the entries on either
    // side of where it stood.
    bool next(const NtxEntry& from, NtxEntry* e);
    bool prev(const NtxEntry& from, NtxEntry* e);

    // Keys are exactly key-size bytes. An entry equal in key and record is not added twice;
    // removing one that is not there does nothing.
    bool insert(const std::string& key, uint32_t record);
    bool remove(const std::string& key, uint32_t record);

    bool failed() const { return failed_; }

private:
    struct Step {
        uint32_t page;
        uint16_t pos;
    };
    struct Item {
        uint32_t left = 0;
        uint32_t record = 0;
        std::string key;
    };

    const uint8_t* page(uint32_t offset);
    bool check_page(uint32_t offset, const uint8_t* p);
    bool write_page(uint32_t offset, const uint8_t* p);
    bool new_page(uint32_t* offset);
    bool write_root(uint32_t root);
    bool damaged(uint32_t offset, const char* what);

    uint16_t count(const uint8_t* p) const;
    const uint8_t* item(const uint8_t* p, uint16_t i) const;
    uint32_t left(const uint8_t* p, uint16_t i) const;
    uint32_t record(const uint8_t* p, uint16_t i) const;
    const uint8_t* key(const uint8_t* p, uint16_t i) const { return item(p, i) + 8; }
    std::vector<Item> items(const uint8_t* p, uint32_t* rightmost) const;
    bool store(uint32_t offset, const std::vector<Item>& list, uint32_t rightmost);

    int compare(const uint8_t* p, uint16_t i, const std::string& key, uint32_t record) const;
    bool descend(const std::string& key, uint32_t record, bool by_record, std::vector<Step>* path);
    bool settle(std::vector<Step>* path);
    bool leftmost(uint32_t page, std::vector<Step>* path);
    bool rightmost(uint32_t page, std::vector<Step>* path);
    bool forward(std::vector<Step>* path);
    bool backward(std::vector<Step>* path);
    bool locate(const NtxEntry& at, std::vector<Step>* path, bool* exact);
    bool entry_at(const std::vector<Step>& path, NtxEntry* e);
    bool fix_empty(std::vector<Step>& path, size_t depth);
    void begin();

    OpenFile* file_ = nullptr;
    NtxLayout layout_;
    uint16_t decimals_ = 0;
    std::string expression_;
    uint32_t root_ = 0;
    bool failed_ = false;
    // The position of the last move, while nothing changed the index since.
    std::vector<Step> cursor_;
    NtxEntry cursor_entry_;
    bool cursor_valid_ = false;
    std::unordered_map<uint32_t, std::unique_ptr<uint8_t[]>> pages_;
};

}  // namespace kelp
