// The text block record: how the lines of a stored text are laid out in its blocks.
//
// A stored text is a chain of blocks. Block 0 is the text's own record; every later block has an
// entry of kind 0x7C in the index of its file (obj the record number of block 0, att the block
// number, val the number of lines in the block, ptr the block's record).
//
// Text block record (little-endian):
//    0  1  1
//    1  1  0x22
//    2  2  record length: 18 + the bytes of the lines + 1
//    4  1  the text Value's byte 9 masked with 0x2F
//    5  1  the text Value's length byte (32)
//    6  1  1; 3 when the blocks are created as large blocks
//    7  1  0
//    8  2  number of lines in the block
//   10  4  block number: 0 in the first block, then 1, 2, ... in line order
//   14  4  block 0: the index of the text's last line; other blocks: the record number of block 0
//   18  n  the lines, each followed by a carriage return and a line feed; then a NUL
//
// The last line of a block runs to the final carriage return and line feed, so a line that
// holds a carriage return of its own (a long value made a text) is always written as the last
// line of its block and comes back whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "object/value_access.h"

namespace kelp {

constexpr size_t kTextBlockHead = 18;
constexpr uint8_t kTextBlockKind = 1;
constexpr uint8_t kTextBlockMark = 0x22;
constexpr uint8_t kTextBlockPlain = 1;
constexpr uint8_t kTextBlockLarge = 3;
// A block is filled while it stays within 2,048 bytes; past that it ends where it had passed
// 1,024 bytes.
constexpr size_t kTextBlockLimit = 2048;
constexpr size_t kTextBlockHalf = 1024;
// The index entry kind of the blocks after the first.
constexpr uint8_t kTextBlockIndexKind = 0x7C;

// The number of lines, from `start` on, that go into the next block.
size_t lines_in_block(const std::vector<std::string_view>& lines, size_t start);

struct TextBlockFields {
    uint8_t type_flags = 0;   // byte 4
    uint8_t length = 32;      // byte 5
    bool large = false;       // byte 6: 3 instead of 1
    uint32_t number = 0;      // block number
    uint32_t link = 0;        // block 0: the last line index; others: block 0's record number
};
// Builds the record of a block holding lines[first, first + count).
std::vector<uint8_t> build_text_block(const TextBlockFields& f, const std::vector<std::string_view>& lines,
                                      size_t first, size_t count);

// What a block record read back holds.
struct TextBlockView {
    TextBlockFields fields;
    uint16_t line_count = 0;                 // as the header says
    std::vector<std::string_view> lines;     // into the record bytes
};
// Reads a block record of `have` bytes: false when it is not a text block (mark, kind, length
// outside what was read). The lines are split at each carriage return (a line feed after it is
// skipped); the last of the header's count runs to the end of the lines. A header that counts
// more lines than there are gives the lines there are.
bool parse_text_block(const uint8_t* rec, size_t have, TextBlockView* out);

}  // namespace kelp
