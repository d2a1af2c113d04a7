// Memo files (".dbt") of dBASE III tables: blocks of 512 bytes; block 0 is the header, whose
// first four bytes hold the next free block. A memo field of a record holds the number of its
// memo's first block, right-aligned in blanks (blanks or 0: no memo). A memo's text runs from
// the start of its block to the first 0x1A; this program ends each memo it writes with two
// (0x1A 0x1A), as the older programs do, and pads it with zeros to whole blocks.
//
// Tables of later versions (opened for reading only) may keep dBASE IV memos: a block size in
// header bytes 20-21 and memos that begin with FF FF 08 00 and their length; those are read by
// that length.
#pragma once

#include <cstdint>
#include <string>

#include "store/os_file.h"

namespace kelp {

constexpr uint32_t kMemoBlock = 512;

struct MemoFile {
    OpenFile* file = nullptr;
    uint32_t block_size = kMemoBlock;
};

// Writes the header of a new memo file (next free block 1) into an empty open file.
bool memo_create(OpenFile* f);
// Takes an open memo file into use; `dbase4` reads its block size from the header.
void memo_open(MemoFile* m, OpenFile* f, bool dbase4);
// The block number a memo field holds: its decimal digits, 0 for blanks or anything else.
uint32_t memo_block_of(const uint8_t* field, uint16_t length);
// The memo at `block`: its bytes before the end mark (none for block 0, or a block at or past
// the end of the file). False on a read error (reported).
bool memo_read(MemoFile* m, uint32_t block, std::string* out);
// Writes a memo and gives its block (0, nothing written, for empty bytes). It goes back into
// `old_block` when that block is a memo inside the file (never the header, nor a block at or
// past the header's next free block) whose own blocks hold the new bytes and end marks; else to
// the end of the file, and the header's next free block moves past it. False on a write error
// (reported).
bool memo_write(MemoFile* m, uint32_t old_block, const std::string& bytes, uint32_t* block);
// The blocks a memo of n bytes takes with its two end marks.
inline uint32_t memo_blocks_for(size_t n) { return static_cast<uint32_t>((n + 2 + kMemoBlock - 1) / kMemoBlock); }

}  // namespace kelp
