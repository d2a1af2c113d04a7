// What each record of the open record files was last written with, so that a rewrite with the
// same bytes is left out.
//
// Every object the flush finds marked changed is written back, and an object loaded from its
// record is marked changed by the reading of its own items; so most rewrites carry exactly the
// bytes the record already holds. The record writer notes a 128-bit sum of the bytes and the
// length of every record it writes in full, and a later write of the same record with the same
// length and sum does nothing: the file stays byte for byte what the write would have made it.
//
// A sum is only trusted while nothing else can have changed the record: it is dropped when the
// record is deleted or written another way (a node, a cache slot write-back), when its file is
// closed (another program may change it then) or emptied, and never kept in multi-user mode.
//
// The sum also names the bytes for others: a fact worked out from bytes a record was written
// with holds exactly while the record's sum is still theirs (object/record_notes.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp {

struct RecordSum {
    uint32_t length = 0;
    uint64_t a = 0;
    uint64_t b = 0;
    bool operator==(const RecordSum&) const = default;
};
// The sum of the bytes the record holds as last written in full; false when it has none.
bool record_sum(uint16_t file, uint32_t record, RecordSum* out);

// Whether record `record` of file `file` holds exactly these n bytes as last written.
bool record_sum_matches(uint16_t file, uint32_t record, const uint8_t* data, size_t n);
// The record now holds these bytes (its whole content, written by this process).
void note_record_sum(uint16_t file, uint32_t record, const uint8_t* data, size_t n);
void forget_record_sum(uint16_t file, uint32_t record);
void forget_file_sums(uint16_t file);
// How many records have a sum (for tests).
size_t record_sum_count();

}  // namespace kelp
