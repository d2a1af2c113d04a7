// Window blocks (Win:Block): a marked block and ten bookmarks in the text field of several rows
// that the current window is editing, one record per window made on first use.
//
// A mark is a line and a column of the edited text (0-based here, 1-based to programs). The
// block is the whole lines from its begin mark's line to its end mark's line; setting a mark
// puts the two in order. Commands, by their first letters in any case, with the Argument naming
// a mark ("0" to "9", "b" the block's begin, "e" its end) or a file:
//   ma, a   set the mark at the cursor          g   go to the mark (its line, 1-based, is the
//   c       copy the block before the cursor line   result; a mark not set leaves the cursor)
//   mo      move it there (refused while the cursor is inside the block); the marks go with it
//   d       delete the block and clear its marks    h   stop showing the block
//   r       read the file's lines in before the cursor line (116 when it cannot be read)
//   w       write the block's lines to the file, replacing it (117, 118)
//   else    error 119
// Nothing happens unless a field of more than one row is active; copy, move, delete and write
// need both marks. Every command first commits the field's current line. Lines inserted or
// deleted in the field shift the marks below them.
#pragma once

#include "object/builtins.h"

namespace kelp {

struct TextWindow;

struct BlockMark {
    bool set = false;
    int line = 0, col = 0;
};

struct WindowBlock {
    BlockMark begin, end;
    bool shown = false;
    BlockMark bookmarks[10];
};

// Lines inserted (n > 0) or deleted (n < 0) at line `at` of the window's field: the marks at or
// below it follow (a mark inside deleted lines goes to their place).
void shift_block_marks(TextWindow& w, int at, int n);

extern const BuiltinEntry kBlockBuiltins[];

}  // namespace kelp
