// Moving background windows out to the record file when memory is short, and back.
//
// A window moved out is written to the swap file: its record (position, size, cursor, scroll
// position, settings), title, message and type, and its three cell buffers, in the same record
// while together they hold fewer than 2,500 bytes, otherwise each in a record of its own. Its
// memory is given back; it stays on its stack knowing its record, and is read back (the records
// deleted) whenever the stack is walked to it.
//
// Record layout (little-endian): "KWIN", version 1, the cells-inline flag, the record's length
// (32 bits); 16-bit top, left, rows, width, menu rows, type, cursor row and column, line count,
// row and column offset, colour slot, flags; 8-bit justification, program colouring, magic,
// pause, cursor style; the title, message, attribute choice
// and type name (16-bit length and bytes each); the cell count (32 bits); then the characters,
// attributes and alignment marks, or the references of their three records (record number 32
// bits, element 16, file 16).
#pragma once

#include "ui/text_window.h"

namespace kelp {

// Moves one window out: the first in memory that is not the active job's top window. True when
// one was moved; false when none is left to move (or writing failed).
bool move_out_one_window();
// Moves w out; false when it could not be written (it then stays in memory).
bool move_window_out(TextWindow& w);
// Deletes the records of a moved-out window (it is closing).
void forget_moved_out_record(TextWindow& w);

}  // namespace kelp
