// What the structure records of the swap file hold, as far as a reference check needs to know:
// the Values in each record that name other records, noted when the record is written, for the
// records that loading and writing back would leave exactly as they are
// (swap_record_references, loading.h).
//
// A check over references searches every structure and array it reaches, and one that is not
// in memory would be loaded only to be searched. With a note the check can tell, without
// reading the record, that nothing in it can match or lead anywhere that matters.
//
// A note describes the bytes the record was written with, and names them by their sum
// (store/record_sums.h): it is used only while the record's sum is still that one, so that any
// other write, a deletion, the file being closed or emptied, or multi-user mode (where sums
// are not kept) leaves the note unused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "object/value_access.h"

namespace kelp {

struct RecordNote {
    uint16_t elements = 0;          // the record's element count
    uint8_t head_flags = 0;         // its byte 4: what a Value loading it must hold in byte 9
    std::vector<Value> references;  // its items that name a record, in item order
};

// The record `ref` names (swap file) was just written in full with these n bytes (write_record
// gave true: the record holds them, and its sum, if it has one, is theirs).
void note_written_record(const Value* ref, const uint8_t* rec, size_t n);
// The note of the record ref names while its bytes are still those it describes; none
// otherwise.
const RecordNote* record_note(const Value* ref);
// How many notes are kept (for tests).
size_t record_note_count();

}  // namespace kelp
