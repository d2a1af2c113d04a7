// Packing and rebuilding the current record file: Kelp:Pack writes its live contents to its
// pack file ("NAME.KPK", pack_format.h); Kelp:Rebuild does the same and then rebuilds the file
// from the pack file with new record numbers (pack_reader.h) and deletes the pack file.
//
// Neither runs on the swap file (error 283) nor on a file whose methods a frame of either job is
// running (284). First every changed object is written back and the caches emptied (the flush);
// a rebuild also clears the references that stack frames, global variables and windows hold to
// records of the file, since those records get new numbers. A rebuild is refused (284) while
// anything kept in memory still names a record of the file. The file keeps its multi-user lock
// from the checks to the end.
//
// A rebuild that fails leaves the record file as it was and keeps the pack file.
#pragma once

#include "object/builtins.h"

namespace kelp {

// Kelp:Pack and Kelp:Rebuild: true, or null after an error.
bool pack_current_file();
bool rebuild_current_file();

extern const BuiltinEntry kPackBuiltins[];


}  // namespace kelp
