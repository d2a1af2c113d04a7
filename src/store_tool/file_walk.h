// The walk of a record file that every command shares: the used space read once in unit order,
// each block noted by its unit, every record's chain and both free chains followed, and every
// violation of the record-file rules found on the way noted with its unit number.
//
// Rules checked here (the index has its own walk, index_walk.h):
//   header    the magic and 0x1A; the used space (next free unit) within what a record file
//             can hold
//   length    the file ends where its used space ends, in whole units
//   grid      a large block starts at a multiple of 16 units
//   past-end  a block, or the link of a chain, runs past the used space
//   not-block a link names a unit inside a large block
//   size      a chain mixes small and large blocks
//   first     a chain links to the first block of a record
//   freed     a chain of a record links to a freed block
//   loop      a chain comes back to one of its own blocks
//   shared    two chains hold the same block
//   free      a free chain links to a block that is not a freed block of its size
//   lost      a freed block that neither free chain holds
//   orphan    a block that is neither a first block, nor freed, nor held by any chain
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/record_file.h"

namespace kelp::store_tool {

struct Violation {
    uint32_t unit = 0;
    std::string rule;      // the short name of the rule (above, and index_walk.h)
    std::string message;
};

// What a first block holds, from its first bytes.
enum class RecordKind : uint8_t { Structure, Array, Text, TextBlock, String, Node, Older, Other };
const char* record_kind_name(RecordKind k);
constexpr int kRecordKinds = 8;

// Per unit: the block that starts there.
constexpr uint8_t UM_START = 0x80;   // a block starts at this unit
constexpr uint8_t UM_FREED = 0x40;   // a freed block
constexpr uint8_t UM_FLAGS = 0x07;   // the block's own flags (large, first, locked)

struct FileMap {
    FileHeader header{};
    uint64_t length = 0;           // bytes of the file
    uint32_t end = 0;              // units walked: the used space, or less when the file is shorter
    std::vector<uint8_t> unit;     // UM_* per unit
    std::vector<uint32_t> next;    // the next field of the block starting at each unit
    std::vector<uint32_t> owner;   // the record (or free chain) whose chain holds the block
    std::vector<uint8_t> kind;     // RecordKind of each live first block
    std::vector<Violation> violations;
    // Counts.
    uint32_t records[kRecordKinds] = {};
    uint64_t record_blocks = 0;
    uint32_t small_free = 0, large_free = 0;     // blocks on the free chains
    uint32_t lost_free = 0;                      // freed blocks on no chain

    bool live_record(uint32_t u) const {
        return u >= 1 && u < end && (unit[u] & UM_START) && (unit[u] & BF_FIRST) && !(unit[u] & UM_FREED);
    }
    uint64_t free_bytes() const {
        return uint64_t{small_free} * kSmallBlockSize + uint64_t{large_free} * kLargeBlockSize;
    }
    void note(uint32_t u, const char* rule, const std::string& message) { violations.push_back({u, rule, message}); }
};

// The owners of blocks on the free chains.
constexpr uint32_t kSmallFreeOwner = 0xFFFFFFFFu;
constexpr uint32_t kLargeFreeOwner = 0xFFFFFFFEu;
// A large block cut off by the end of the used space (reported once, as past-end).
constexpr uint32_t kCutOwner = 0xFFFFFFFDu;

// Walks file x (open, the current file). `progress` sees the units read so far of m->end. False
// when the file could not be read (the library reported why).
bool walk_file(Extent* x, FileMap* m, const std::function<void(uint64_t)>& progress = {});

}  // namespace kelp::store_tool
