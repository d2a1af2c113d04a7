// What packing a record file carries: every live record of the file and every entry of its index
// is classified, and what the file's contents reach is marked.
//
// Carried are: every structure and array record; the first block of every text and every long
// string that a structure element, or an index entry of a program or of the method index, names;
// and the entries that belong to a carried record, with what they name: the later blocks of a
// carried text (entries of kind 0x7C), the pages of a carried array (kind "z" under the array's
// record number) and the sharing entry of a carried long string (kind "z" under the word `hash`).
// Every other entry (methods, rules, keys, class indexes) is carried whatever it names. A
// reference to a record that is not carried (freed, or never a record of these kinds) names
// nothing: it is written as null.
//
// A record that cannot be read, a structure record whose item text is damaged, a record of the
// older structure form, and an index that cannot be walked whole make packing fail: a pack file
// that leaves out what the file holds is no pack file.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/index_key.h"
#include "persist/pack_format.h"
#include "store/record_file.h"

namespace kelp {

class Progress;

enum class PackRecordKind : uint8_t { Structure, TextFirst, TextLater, String, Uncarried, Older };

// The kind of a record from its first n bytes (those it lacks of the first 18 read as zero).
PackRecordKind pack_record_kind(const uint8_t* head, size_t n);

// The whole record `rec` of file `file`: false when it cannot be read as the live record its
// first bytes promise (byte 1 0x22 and its own length).
bool read_live_record(uint16_t file, uint32_t rec, std::vector<uint8_t>* out);

enum class EntryRole : uint8_t { Root, TextBlock, ArrayPage, StringShare };

// The role of an index entry (in stored form); for the roles that belong to a record, the record.
EntryRole pack_entry_role(const IndexEntry& e, uint32_t* owner);

struct CensusRecord {
    PackRecordKind kind = PackRecordKind::Uncarried;
    bool referred = false;
    bool kept = false;
};

struct CensusEntry {
    IndexEntry e{};
    EntryRole role = EntryRole::Root;
    uint32_t owner = 0;   // owned roles: the record the entry belongs to
    bool carried = false;
};

struct PackCensus {
    uint32_t units = 0;
    std::unordered_map<uint32_t, CensusRecord> records;
    std::vector<CensusEntry> entries;
    // Later text blocks and array pages that carried entries name: the record they belong to.
    std::unordered_map<uint32_t, uint32_t> owner_of;

    bool kept(uint32_t rec) const;
    // A value with its records that are not carried made null.
    PackValue carried(const PackValue& p) const;
};

// The census of file x (the current file), with the progress of its first pass. False, with the
// error reported, when the file cannot be packed whole; `pack_name` names the pack file in errors.
bool take_census(Extent* x, const std::string& pack_name, Progress* progress, PackCensus* c);

// The value of item i of a structure record's item text (null beyond its end); false when damaged.
bool structure_item(const char* items, size_t len, int i, PackValue* out);

}  // namespace kelp
