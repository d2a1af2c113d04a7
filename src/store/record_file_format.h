// The byte layout of a record file.
//
// A record file is a sequence of 64-byte units; unit n occupies bytes n*64 .. n*64+63. Unit 0
// holds the 30-byte file header (the other 34 bytes are zero); records use units 1 and up.
//
// File header (little-endian):
//   0  4  magic "Kelp"
//   4  1  0x1A
//   5  1  content flags: 0x01 holds a method, 0x02 holds a one-character key method ("a_key")
//   6  2  format version (21)
//   8  4  next free unit: where the used space ends (1 in a new file)
//  12  4  head of the small free chain (0 = empty)
//  16  4  head of the large free chain (0 = empty)
//  20  4  index root: record number of the B-tree root node (0 = none)
//  24  6  zero
//
// Blocks: a small block is one unit, a large block sixteen units starting at a multiple of 16.
// Every block begins with a 5-byte header:
//   0  4  unit of the next block of the same record, 0 in the last block
//   4  1  flags: 0x01 large, 0x02 first block of a record, 0x04 record locked (first block)
// followed by 59 (small) or 1,019 (large) data bytes.
//
// A record is a chain of blocks of one size; its record number is the unit of its first block.
// A freed block has the first-block bit, data "####" then zeros, and its next field links the
// free chain of its size.
#pragma once

#include <cstdint>
#include <cstring>

namespace kelp {

constexpr uint32_t kUnitSize = 64;
constexpr uint32_t kLargeUnits = 16;
constexpr uint32_t kSmallBlockSize = kUnitSize;
constexpr uint32_t kLargeBlockSize = kUnitSize * kLargeUnits;   // 1,024
constexpr uint32_t kBlockHeaderSize = 5;
constexpr uint32_t kSmallDataSize = kSmallBlockSize - kBlockHeaderSize;   // 59
constexpr uint32_t kLargeDataSize = kLargeBlockSize - kBlockHeaderSize;   // 1,019
// Records of this many bytes or more are created with large blocks.
constexpr uint32_t kLargeRecordThreshold = 512;
// Offsets are kept in 32 bits by the file layer: a record file ends below 4 GiB.
constexpr uint32_t kMaxUnits = 0x04000000u;

constexpr uint32_t kHeaderSize = 30;
constexpr uint16_t kFormatVersion = 21;
constexpr char kMagic[4] = {'K', 'e', 'l', 'p'};
constexpr uint8_t kMagicEnd = 0x1A;

// Content flags (header byte 5).
constexpr uint8_t CF_METHOD = 0x01;
constexpr uint8_t CF_KEY_METHOD = 0x02;

// Block flags (block header byte 4).
constexpr uint8_t BF_LARGE = 0x01;
constexpr uint8_t BF_FIRST = 0x02;
constexpr uint8_t BF_LOCKED = 0x04;

// The mark at the start of a freed block's data.
constexpr char kFreedMark[4] = {'#', '#', '#', '#'};

// Write flags of a record write.
constexpr int RW_NODE = 0x01;    // a B-tree node: may be written through the node cache
constexpr int RW_LARGE = 0x02;   // create with large blocks even below 512 bytes
constexpr int RW_SLOT = 0x04;    // write-back of a cache slot: one large first block in place

inline uint32_t get_u32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline void put_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint16_t get_u16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline void put_u16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The 30 header bytes as they stand in the file.
struct FileHeader {
    uint8_t b[kHeaderSize];

    uint8_t content() const { return b[5]; }
    void set_content(uint8_t v) { b[5] = v; }
    uint16_t version() const { return get_u16(b + 6); }
    void set_version(uint16_t v) { put_u16(b + 6, v); }
    uint32_t next_free() const { return get_u32(b + 8); }
    void set_next_free(uint32_t v) { put_u32(b + 8, v); }
    uint32_t small_free() const { return get_u32(b + 12); }
    void set_small_free(uint32_t v) { put_u32(b + 12, v); }
    uint32_t large_free() const { return get_u32(b + 16); }
    void set_large_free(uint32_t v) { put_u32(b + 16, v); }
    uint32_t index_root() const { return get_u32(b + 20); }
    void set_index_root(uint32_t v) { put_u32(b + 20, v); }
    bool magic_ok() const { return std::memcmp(b, kMagic, 4) == 0; }

    // The header of a new file: magic, 0x1A, version 21, next free unit 1, the rest zero.
    void init_new() {
        std::memset(b, 0, sizeof b);
        std::memcpy(b, kMagic, 4);
        b[4] = kMagicEnd;
        set_version(kFormatVersion);
        set_next_free(1);
    }
};
static_assert(sizeof(FileHeader) == kHeaderSize);

// Fields of a block header in a buffer holding the start of a block.
inline uint32_t block_next(const uint8_t* block) { return get_u32(block); }
inline uint8_t block_flags(const uint8_t* block) { return block[4]; }
inline const uint8_t* block_data(const uint8_t* block) { return block + kBlockHeaderSize; }
inline bool data_is_freed_mark(const uint8_t* block) {
    return std::memcmp(block + kBlockHeaderSize, kFreedMark, 4) == 0;
}
// A freed block: the first-block bit and the "####" mark. A continuation block whose data
// happens to begin with "####" is data.
inline bool block_is_freed(const uint8_t* block) {
    return (block[4] & BF_FIRST) && data_is_freed_mark(block);
}
inline uint32_t block_size_of(uint8_t flags) { return (flags & BF_LARGE) ? kLargeBlockSize : kSmallBlockSize; }
inline uint32_t data_size_of(uint8_t flags) { return (flags & BF_LARGE) ? kLargeDataSize : kSmallDataSize; }

}  // namespace kelp
