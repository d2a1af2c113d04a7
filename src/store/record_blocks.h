// Blocks of a record file: allocation from the free chains and the end of the file, breaking a
// large block into small ones, freeing, and the checks made on a record's chain before it is
// rewritten or deleted.
#pragma once

#include <cstdint>
#include <vector>

#include "store/record_file.h"

namespace kelp {

// Allocates a block of the size of type's large bit; the header's allocation state changes.
// 0 when none could be had.
uint32_t allocate_block(Extent* x, uint8_t type);
// Turns units u .. the end of its 16-unit group (from position k) into small freed blocks,
// highest at the head of the small free chain, in one write.
bool break_up_units(Extent* x, uint32_t u, uint32_t k);
// Marks the block freed and puts it at the head of the free chain of its size.
void free_block(Extent* x, uint32_t unit, bool large);

enum class ChainCheck {
    Ok,
    NotRecord,   // no live first block there (freed, or the middle of another record)
    Freed,       // a freed block inside the chain
    Damaged,     // outside the used space, a loop, a block of the other size, off the grid
    Failed,      // a read failed (reported by the file layer) or a fatal error was reported
};
// Reads and checks the first block of record rec; its flag byte goes to flags.
ChainCheck check_first_block(Extent* x, uint32_t rec, uint8_t* flags);
// The units of the blocks after the first, each checked.
ChainCheck collect_chain(Extent* x, uint32_t rec, uint8_t flags, std::vector<uint32_t>& rest);
// Reads n bytes at unit u of the Extent's open file.
bool read_unit(Extent* x, uint32_t u, size_t n, uint8_t* out);
// Writes n bytes at unit u: `blocks` blocks that follow each other (counted as that many writes).
bool write_unit(Extent* x, uint32_t u, const uint8_t* data, size_t n, uint32_t blocks = 1);
// The same, neither counted nor reported when it fails (record_io_try_write).
bool try_write_units(Extent* x, uint32_t u, const uint8_t* data, size_t n, uint32_t blocks);
// Whether allocating a block of that type takes it from the end of the used space without
// reading or writing the file and without a report: both free chains empty, room left in the
// file, and for a large block the end already on the 16-unit grid.
bool allocation_from_end(const Extent* x, uint8_t type);

}  // namespace kelp
