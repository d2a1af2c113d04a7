// Rebuilding a record file from its pack file (pack_format.h has the layout).
//
// The pack file is untrusted input and the record file is never emptied in place: the records
// are written into a new file beside it (record_file.h, Replacement), which takes the record
// file's place only when all of the pack file is in it. The pack file is read twice. The first
// pass checks every line (numbers in range, lengths that agree with the bytes that follow,
// element counts, records that hold together), writes every record into the new file with its
// final length and learns the new number of every old record; after it the counts of the
// trailer and of the entries line must agree with what was read, and every record that a value,
// a later text block or an index entry names must be in the pack. The second pass writes every
// record again, in place, with its references translated. Then the index is built from the
// entries, translated the same way (the record numbers that text block and page entries keep as
// integers too), and the content flags of the header are set from the method entries.
#pragma once

#include "store/dos_name.h"
#include "store/record_file.h"

namespace kelp {

class Progress;

// Rebuilds record file x (the current file) from the pack file. False, with the error reported
// (281 when the pack file cannot be opened or is not what a pack file holds, 282 when its counts
// are missing or disagree with what it holds), when the record file was left as it was.
bool rebuild_from_pack(Extent* x, const DosName& pack, Progress* progress);

}  // namespace kelp
