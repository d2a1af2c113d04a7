// Writing the pack file of a record file (pack_format.h has its layout, pack_census.h what it
// carries).
#pragma once

#include <cstdint>
#include <string>

#include "store/dos_name.h"
#include "store/record_file.h"

namespace kelp {

class Progress;

// The pack file of a record file: its name with the extension ".KPK".
DosName pack_file_name(const Extent* x);

struct PackCounts {
    uint32_t records = 0;
    uint32_t referred = 0;
    uint32_t entries = 0;
};

// Writes the pack file of record file x, which is the current file: any old pack file is
// deleted first. False, with the error reported (280 when the pack file cannot be written),
// when the pack file does not hold everything it must.
bool write_pack_file(Extent* x, const DosName& pack, Progress* progress, PackCounts* counts = nullptr);

}  // namespace kelp
