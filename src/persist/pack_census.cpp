/*
 * Sorts the records and index entries of a record file into those a pack file carries and those it
 * drops. take_census works in three passes over one PackCensus: it classifies each record and
 * gathers the record numbers that structures name, then gives each index entry a role and adds
 * what the Root entries name, then settles the kept marks. The last step needs both earlier passes
 * finished, since an index entry can be the only thing that names a text or string.
 * PackCensus::kept and carried answer from the marks it leaves.
 */
#include "persist/pack_census.h"

#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "base/run_state.h"
#include "object/item_text.h"
#include "object/record_format.h"
#include "object/text_block.h"
#include "store/btree.h"
#include "persist/progress.h"

namespace kelp {

namespace {

// One kind serves two roles: an array page has the array's record number in its obj field, a
// string share has the word "hash" there. pack_entry_role tells them apart by that field.
constexpr uint8_t kPageKind = 'z';


std::string number(uint32_t n) { return std::to_string(n); }

void report_damaged(const Extent* x, uint32_t rec) {
    raise_error(107, x->name.c_str(), "record", number(rec).c_str());
    note_storage_failure();
}

// Every record a value names.
void mark(const PackValue& p, std::unordered_set<uint32_t>& referenced) {
    if (p.kind == PackValue::Kind::Record) referenced.insert(p.v.datum());
}

// Every record the elements of a structure record name; false when the record is damaged.
bool mark_elements(const std::vector<uint8_t>& rec, std::unordered_set<uint32_t>& referenced) {
    StructureRecordView view;
    if (check_structure_record(rec.data(), rec.size(), &view) != 0) return false;
    // Labels and values are both items, so a structure of 3 elements has items 0 to 5, and a
    // record named only by a label is marked too. An item beyond the end of the text comes back as
    // null and marks nothing.
    for (int i = 0; i < 2 * view.count; ++i) {
        PackValue p;
        if (!structure_item(view.items, view.item_len, i, &p)) return false;
        mark(p, referenced);
    }
    return true;
}

}  // namespace

PackRecordKind pack_record_kind(const uint8_t* head, size_t n) {
    // The copy is filled up with zeros, so a head shorter than kTextBlockHead can be tested at
    // every offset below without reading past the caller's n bytes.
    uint8_t h[kTextBlockHead] = {};
    std::memcpy(h, head, std::min(n, sizeof h));
    if (h[1] != kRecordMark) return PackRecordKind::Uncarried;
    // Only the low four bits of byte 4 are the type; comparing the whole byte would miss records
    // that have other bits set there.
    uint8_t type = h[4] & 0x0F;
    bool text_bit = h[6] & 0x01;
    if (h[0] == kKindStructure && (type == T_STRUCT || type == T_ARRAY) && !text_bit) return PackRecordKind::Structure;
    if (h[0] != 1) return PackRecordKind::Uncarried;
    // The long at offset 10 separates the blocks of a text: 0 marks the first block and any other
    // number a later one. Only first blocks are kept for being named; later ones follow their
    // owner.
    if (type == T_TEXT && text_bit) return get_u32(h + 10) == 0 ? PackRecordKind::TextFirst : PackRecordKind::TextLater;
    if (type == T_STRING || type == T_LSTRING) return PackRecordKind::String;
    if (type == T_STRUCT && text_bit) return PackRecordKind::Older;
    return PackRecordKind::Uncarried;
}

bool read_live_record(uint16_t file, uint32_t rec, std::vector<uint8_t>* out) {
    // The record is read twice: first its head, to learn the length, then that many bytes. The
    // head starts as zeros, so a read that stores nothing fails the test of byte 1.
    uint8_t head[kTextBlockHead] = {};
    Value r{};
    r.set_datum(rec);
    r.set_file(file);
    read_record(&r, head, sizeof head);
    uint16_t length = get_u16(head + 2);
    if (head[1] != kRecordMark || length < kStringRecordHead) return false;
    out->assign(length, 0);
    // read_record gets r by pointer, so the address is set anew before the second read rather than
    // trusted to be unchanged.
    r.set_datum(rec);
    r.set_file(file);
    read_record(&r, out->data(), out->size());
    // The mark and length must be the same in the full copy as in the head; otherwise the buffer
    // would not have the size the record itself gives.
    return (*out)[1] == kRecordMark && get_u16(out->data() + 2) == length;
}

bool structure_item(const char* items, size_t len, int i, PackValue* out) {
    const char* start;
    size_t n;
    if (!find_item(items, len, i, &start, &n)) {
        *out = PackValue{};
        return true;
    }
    return pack_value_of_item(start, n, out);
}

EntryRole pack_entry_role(const IndexEntry& e, uint32_t* owner) {
    *owner = 0;
    if (e.is_key_entry()) return EntryRole::Root;
    PackValue obj = pack_value_of_field(*e.field(EO_OBJ));
    PackValue ptr = pack_value_of_field(*e.field(EO_PTR));
    // Past this test ptr is known to be a record. take_census relies on that when it takes the
    // datum of ptr for any entry whose role is not Root.
    if (ptr.kind != PackValue::Kind::Record) return EntryRole::Root;
    uint8_t target = ptr.v.type();
    if (obj.kind == PackValue::Kind::Integer && obj.v.as_int() > 0) {
        *owner = static_cast<uint32_t>(obj.v.as_int());
        if (e.kind() == kTextBlockIndexKind && target == T_TEXT) return EntryRole::TextBlock;
        if (e.kind() == kPageKind && target == T_ARRAY) return EntryRole::ArrayPage;
    } else if (e.kind() == kPageKind && obj.kind == PackValue::Kind::Text && obj.text == "hash" &&
               (target == T_STRING || target == T_LSTRING)) {
        *owner = ptr.v.datum();
        // The owner here is the string that ptr names, so owner and target are the same record and
        // the entry is carried exactly when that string is kept.
        return EntryRole::StringShare;
    }
    *owner = 0;
    return EntryRole::Root;
}

bool PackCensus::kept(uint32_t rec) const {
    auto it = records.find(rec);
    return it != records.end() && it->second.kept;
}

// Nulls a reference to a dropped record, so that the pack file never names a record it does not
// hold. Values of other kinds pass through unchanged.
PackValue PackCensus::carried(const PackValue& p) const {
    if (p.kind == PackValue::Kind::Record && !kept(p.v.datum())) return PackValue{};
    return p;
}

bool take_census(Extent* x, const std::string& pack_name, Progress* progress, PackCensus* c) {
    *c = PackCensus{};
    if (x->header.version() < kFormatVersion) {
        raise_error(280, pack_name.c_str(), "format version", number(x->header.version()).c_str());
        return false;
    }
    c->units = count_units();
    std::unordered_set<uint32_t> referenced;
    progress->start("Cross referencing structures", c->units);
    Value r{};
    uint8_t first[kLargeDataSize];
    std::vector<uint8_t> rec;
    while (next_record(&r, first)) {
        uint32_t n = r.datum();
        progress->step(n);
        CensusRecord cr;
        cr.kind = pack_record_kind(first, kLargeDataSize);
        if (cr.kind == PackRecordKind::Older) {
            raise_error(280, pack_name.c_str(), "older structure record", number(n).c_str());
            return false;
        }
        // Only structure records are read whole, because only their items can name other records.
        // For the other kinds the first kLargeDataSize bytes are enough to classify them.
        if (cr.kind == PackRecordKind::Structure &&
            (!read_live_record(x->number, n, &rec) || !mark_elements(rec, referenced))) {
            // A stop can also end the reading early, so damage is reported only when the operation
            // was not stopped.
            if (!long_operation_stopped()) report_damaged(x, n);
            return false;
        }
        if (long_operation_stopped()) return false;
        c->records[n] = cr;
    }
    progress->end();
    if (long_operation_stopped()) return false;

    bool whole = index_walk_all([&](const IndexEntry& e) {
        CensusEntry ce;
        ce.e = e;
        ce.role = pack_entry_role(e, &ce.owner);
        if (ce.role == EntryRole::Root) {
            ce.carried = true;
            bool key = e.is_key_entry();
            // In a key entry only obj and ptr are read as values, since the entry holds its key
            // text in place of att and val; text bytes taken for a reference would mark a wrong
            // record.
            for (size_t off : {EO_OBJ, EO_ATT, EO_VAL, EO_PTR})
                if (!key || off == EO_OBJ || off == EO_PTR) mark(pack_value_of_field(*e.field(off)), referenced);
        }
        c->entries.push_back(ce);
        return true;
    });
    if (!whole || long_operation_stopped()) {
        if (!long_operation_stopped()) {
            raise_error(107, x->name.c_str(), "index");
            note_storage_failure();
        }
        return false;
    }

    // Must run before the loop over entries, which asks whether an owner is kept. Structures are
    // kept even when nothing names them, while first text blocks and strings need a name; later
    // blocks stay dropped for now.
    for (auto& [n, cr] : c->records) {
        bool named = referenced.count(n) != 0;
        cr.referred = named;
        if (cr.kind == PackRecordKind::Structure) cr.kept = true;
        else if (cr.kind == PackRecordKind::TextFirst || cr.kind == PackRecordKind::String) cr.kept = named;
    }
    // Entries that belong to a carried record, and what they name.
    for (CensusEntry& ce : c->entries) {
        if (ce.role == EntryRole::Root) continue;
        auto owner = c->records.find(ce.owner);
        PackRecordKind wanted = ce.role == EntryRole::TextBlock   ? PackRecordKind::TextFirst
                                : ce.role == EntryRole::ArrayPage ? PackRecordKind::Structure
                                                                  : PackRecordKind::String;
        // An entry whose owner is absent, dropped or of another kind is left out, for example a
        // block entry whose text nothing names.
        if (owner == c->records.end() || owner->second.kind != wanted || !owner->second.kept) continue;
        ce.carried = true;
        uint32_t target = pack_value_of_field(*ce.e.field(EO_PTR)).v.datum();
        auto t = c->records.find(target);
        if (t == c->records.end()) continue;
        // With text 40 kept and an entry of owner 40 naming block 41, block 41 becomes kept and
        // referred here and owner_of[41] is 40. One pass in any order is enough, because only
        // later blocks change and a later block is never accepted as an owner.
        if (ce.role == EntryRole::TextBlock && t->second.kind == PackRecordKind::TextLater) t->second.kept = true;
        if (!t->second.kept) continue;
        t->second.referred = true;
        // emplace keeps the first owner when two entries name the same target. A string share is
        // left out because it would make the string its own owner.
        if (ce.role != EntryRole::StringShare) c->owner_of.emplace(target, ce.owner);
    }
    return true;
}

}  // namespace kelp
