/*
 * Turns a pack file back into a record file that takes the old one's place only when all has gone
 * well. PackIn hands out lines and counted bytes, next_item() makes them into records and entries,
 * and Loader builds record images and index entries from those. load() runs three sweeps over the
 * same input: one writes the large records, one the small ones, and the last writes each record
 * again with its references translated. The sweeps share the Loader, whose table of new numbers
 * must be complete before translating is set. The index is loaded last, into nodes set aside
 * between the first two sweeps.
 */
#include "persist/pack_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/run_state.h"
#include "object/item_text.h"
#include "object/record_format.h"
#include "object/structure.h"
#include "object/text_block.h"
#include "store/btree.h"
#include "store/os_file.h"
#include "persist/pack_census.h"
#include "persist/pack_format.h"
#include "persist/progress.h"

namespace kelp {

namespace {


// No line the pack writer makes is longer (an element line of two strings in hexadecimal).
constexpr size_t kMaxLine = 4096;
// Index entries of this kind are gathered in Loader::methods, and load() passes their attribute
// texts to mark_method once the index is in place.
constexpr uint8_t kMethodKind = 'y';

// The pack file, read line by line or by byte counts, up to its trailer.
class PackIn {
public:
    // The open may fail, so opened() has to be asked before trailer(), which uses the handle at
    // once.
    explicit PackIn(const DosName& name) : f_(file_open(name, "rb")) {}
    ~PackIn() {
        if (f_) file_close(f_);
    }
    bool opened() const { return f_ != nullptr; }

    // The trailer's counts; the pack's lines end where it begins.
    bool trailer(uint32_t* referred, uint32_t* records) {
        uint32_t length = file_length(f_);
        // The size test comes first because the subtraction is unsigned and would wrap for a file
        // shorter than a trailer.
        if (length < kPackTrailerSize || !file_seek(f_, length - kPackTrailerSize, 0)) return false;
        uint32_t got = 0;
        const uint8_t* p = file_read_block(f_, kPackTrailerSize, &got);
        if (!p || got != kPackTrailerSize || p[kPackCountWidth] != kPackEnd) return false;
        char first[kPackCountWidth];
        std::memcpy(first, p, sizeof first);
        // Until this is set end_ is 0 and fill() delivers nothing, so trailer() must succeed
        // before the first line is read. From here on the trailer itself can't be taken for a
        // line.
        end_ = length - kPackTrailerSize;
        return parse_trailer(first, referred, records);
    }
    // Readies the next sweep. end_ stays, since the trailer is read only once, and so does bad_,
    // since a pack that failed to read is not tried again.
    void rewind() {
        pos_ = 0;
        win_.clear();
        cur_ = 0;
    }
    // The next line without its line end; false at the end or when the line is too long.
    bool line(std::string* s) {
        for (;;) {
            // The search starts again from cur_ after each fill, so a line or a CR LF pair split
            // between two transfers is still found whole.
            size_t lf = win_.find('\n', cur_);
            if (lf != std::string::npos) {
                s->assign(win_, cur_, lf - cur_);
                cur_ = lf + 1;
                if (!s->empty() && s->back() == '\r') s->pop_back();
                return true;
            }
            // Without this a pack with no line ends would be drawn into the window whole while
            // looking for one.
            if (win_.size() - cur_ > kMaxLine) {
                bad_ = true;
                return false;
            }
            // When nothing more comes, what is left in the window counts as a last line without a
            // line end. Only an empty rest makes line() return false.
            if (!fill()) {
                if (cur_ >= win_.size()) return false;
                s->assign(win_, cur_, std::string::npos);
                cur_ = win_.size();
                if (!s->empty() && s->back() == '\r') s->pop_back();
                return true;
            }
        }
    }
    // Takes exactly n bytes, whatever they are: line ends and tags inside a record's contents are
    // plain data here. When the pack ends too soon nothing is consumed and out is left alone.
    bool bytes(size_t n, std::string* out) {
        while (win_.size() - cur_ < n)
            if (!fill()) return false;
        out->assign(win_, cur_, n);
        cur_ += n;
        return true;
    }
    // Where the next byte comes from.
    uint64_t offset() const { return pos_ - (win_.size() - cur_); }
    bool bad() const { return bad_; }

private:
    // Adds one transfer to the window. False has two meanings that bad_ tells apart: the end of
    // the lines leaves it alone, a failed or empty read sets it.
    bool fill() {
        if (pos_ >= end_) return false;
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kTransferBytes, end_ - pos_));
        uint32_t got = 0;
        const uint8_t* p = file_seek(f_, static_cast<int64_t>(pos_), 0) ? file_read_block(f_, n, &got) : nullptr;
        if (!p || got == 0) {
            bad_ = true;
            return false;
        }
        // The used bytes go before the new ones are added, so the window holds just the unread
        // rest plus one transfer, and cur_ must return to 0 with them.
        win_.erase(0, cur_);
        cur_ = 0;
        win_.append(reinterpret_cast<const char*>(p), got);
        pos_ += got;
        return true;
    }

    OpenFile* f_;
    uint64_t end_ = 0, pos_ = 0;
    std::string win_;
    size_t cur_ = 0;
    bool bad_ = false;
};

// One record as read from the pack. raw is filled for texts and strings and holds what follows the
// head; s and elements are filled for structures.
struct PackRecord {
    PackDataLine d;
    PackRecordKind kind = PackRecordKind::Uncarried;
    std::string raw;
    PackStructLine s;
    std::vector<std::pair<PackValue, PackValue>> elements;   // label, value
};

// One index entry as read from the pack. Key entries fill text, the others att and val; the fields
// not used keep their defaults.
struct PackEntry {
    uint8_t kind = 0, probability = 0;
    PackValue obj, att, val, ptr, text;
};

// What next_item() found. End is the regular end of the lines, while Bad covers both a failed read
// and a line that does not parse.
enum class Item { Record, Entry, Entries, End, Bad };

bool expect_empty(PackIn& in) {
    std::string l;
    return in.line(&l) && l.empty();
}

// Derives the kind from the head bytes: the low four bits of b4 are the type and the lowest bit of
// b6 must agree with it. Among text blocks l10 tells the first, where it is 0, from the later
// ones. Combinations that fit nothing come out as Uncarried, which read_record_lines() refuses.
PackRecordKind kind_of(const PackDataLine& d) {
    uint8_t type = d.b4 & 0x0F;
    bool text_bit = d.b6 & 0x01;
    if (d.b1 != kRecordMark) return PackRecordKind::Uncarried;
    if ((type == T_STRUCT || type == T_ARRAY) && !text_bit) return PackRecordKind::Structure;
    if (type == T_TEXT && text_bit) return d.l10 == 0 ? PackRecordKind::TextFirst : PackRecordKind::TextLater;
    if ((type == T_STRING || type == T_LSTRING) && !text_bit) return PackRecordKind::String;
    return PackRecordKind::Uncarried;
}

bool read_record_lines(PackIn& in, const std::string& line, PackRecord* r) {
    *r = PackRecord{};
    // Record numbers run from 1 to kMaxUnits - 1. Zero has to be refused because translate() uses
    // it for "not found".
    if (!parse_data_line(line, &r->d) || r->d.record == 0 || r->d.record >= kMaxUnits) return false;
    r->kind = kind_of(r->d);
    switch (r->kind) {
    case PackRecordKind::TextFirst:
    case PackRecordKind::TextLater:
        // The length includes the head, which is not among the raw bytes since the data line
        // carries its fields. Demanding more than the head keeps the subtraction from wrapping and
        // the body from being empty. Two empty lines are expected: the first is the line end after
        // the raw bytes, the second the blank line between records.
        return r->d.length > kTextBlockHead && in.bytes(r->d.length - kTextBlockHead, &r->raw) && expect_empty(in) &&
               expect_empty(in);
    case PackRecordKind::String:
        return r->d.length > kStringRecordHead && in.bytes(r->d.length - kStringRecordHead, &r->raw) &&
               expect_empty(in) && expect_empty(in);
    case PackRecordKind::Structure: {
        std::string l, label, value;
        // The count is checked before the loop, so a wrong one can't make it collect elements
        // without limit.
        if (!in.line(&l) || !parse_struct_line(l, &r->s) || r->s.count > kMaxElements) return false;
        for (int k = 0; k < r->s.count; ++k) {
            PackValue lp, vp;
            if (!in.line(&l) || !split_element_line(l, &label, &value) || !parse_pack_label(label, &lp) ||
                !parse_pack_value(value, &vp))
                return false;
            r->elements.emplace_back(std::move(lp), std::move(vp));
        }
        // One empty line is enough here, because the last element line has already used up its own
        // line end.
        return expect_empty(in);
    }
    default:
        return false;
    }
}

// "  name:value" for the field of that name.
bool read_field(PackIn& in, const char* name, PackValue* out) {
    // The name must match, so fields are accepted only in the order in which read_entry_lines()
    // asks for them. Blanks before the name are skipped, those after it are not.
    std::string l, label, value;
    if (!in.line(&l) || !split_element_line(l, &label, &value)) return false;
    size_t a = label.find_first_not_of(' ');
    return a != std::string::npos && label.substr(a) == name && parse_pack_value(value, out);
}

bool read_entry_lines(PackIn& in, const std::string& line, PackEntry* e) {
    *e = PackEntry{};
    if (!parse_index_line(line, &e->kind, &e->probability) || !read_field(in, "obj", &e->obj)) return false;
    // The kind decides the layout: obj, text, ptr for a key entry and obj, att, val, ptr for the
    // others. write_entry() in the pack writer keeps the same order.
    if (e->kind & kKeyEntryBit) {
        if (!read_field(in, "text", &e->text)) return false;
    } else if (!read_field(in, "att", &e->att) || !read_field(in, "val", &e->val)) {
        return false;
    }
    return read_field(in, "ptr", &e->ptr) && expect_empty(in);
}

// Fills r, e or entries according to the Item returned; the other two are not to be used. A
// record's raw bytes are consumed along with its data line, so text that looks like a tag inside
// them is not seen here.
Item next_item(PackIn& in, PackRecord* r, PackEntry* e, uint32_t* entries) {
    std::string line;
    for (;;) {
        if (!in.line(&line)) return in.bad() ? Item::Bad : Item::End;
        if (line.compare(0, std::strlen(kPackDataTag), kPackDataTag) == 0)
            return read_record_lines(in, line, r) ? Item::Record : Item::Bad;
        if (line.compare(0, std::strlen(kPackIndexTag), kPackIndexTag) == 0)
            return read_entry_lines(in, line, e) ? Item::Entry : Item::Bad;
        if (line.compare(0, std::strlen(kPackEntriesTag), kPackEntriesTag) == 0)
            return parse_entries_line(line, entries) ? Item::Entries : Item::Bad;
        // Any other line is none of the pack's: it is passed over.
    }
}

// Both passes build every record and entry the same way; the first learns the new record
// numbers (and names each old one as itself), the second translates through them.
class Loader {
public:
    explicit Loader(Extent* x) : x_(x) {}

    // Switched on by load() once all records have a number. It changes what translate() returns
    // and which side effects build_record() and build_entry() have.
    bool translating = false;
    std::unordered_map<uint32_t, uint32_t> table;        // old record number -> new
    std::unordered_map<uint32_t, uint32_t> page_owner;   // old page record -> old array record
    std::unordered_set<uint32_t> needed;                 // old records named by what was read
    std::unordered_set<uint32_t> seen;                   // old records read by the first sweep
    std::vector<std::string> methods;                    // method words of the method index

    bool build_record(const PackRecord& r, std::vector<uint8_t>* out, int* flags) {
        *flags = 0;
        out->clear();
        switch (r.kind) {
        case PackRecordKind::TextFirst:
        case PackRecordKind::TextLater: {
            // A later block keeps the record number of its text's first block.
            bool later = r.kind == PackRecordKind::TextLater;
            // A first block's l14 is copied as it stands; only in a later block is it a record
            // number. Passing it through translate() in the early sweeps also demands that the
            // first block is in the pack.
            uint32_t link = later ? translate(r.d.l14) : r.d.l14;
            if (later && link == 0) return false;
            head(r.d, kTextBlockKind, kTextBlockHead, out);
            put_u16(out->data() + 8, r.d.w8);
            put_u32(out->data() + 10, r.d.l10);
            put_u32(out->data() + 14, link);
            out->insert(out->end(), r.raw.begin(), r.raw.end());
            // This bit asks for large blocks even when the text is short, so flags and not size
            // alone decide in which sweep the record is written.
            if (r.d.b6 & 0x02) *flags = RW_LARGE;
            TextBlockView view;
            // The finished image is parsed as a whole, so fields that are each in range but don't
            // fit together are refused before anything is written.
            return parse_text_block(out->data(), out->size(), &view);
        }
        case PackRecordKind::String:
            head(r.d, kKindString, kStringRecordHead, out);
            out->insert(out->end(), r.raw.begin(), r.raw.end());
            return check_string_record(out->data(), out->size()) == 0;
        case PackRecordKind::Structure: {
            ItemTextBuilder items;
            // Items alternate value and label, the reverse of the order in an element line.
            // Element 3 becomes item 6 for its value and item 7 for its label.
            for (size_t k = 0; k < r.elements.size(); ++k)
                if (!put_item(items, static_cast<int>(2 * k), r.elements[k].second) ||
                    !put_item(items, static_cast<int>(2 * k + 1), r.elements[k].first))
                    return false;
            // The length comes from the items just built and not from the data line. It is
            // compared with the limit while still a size_t, before the cast to 16 bits could cut
            // it.
            size_t length = structure_record_length(items.text().size());
            if (length > kMaxRecordLength) return false;
            PackDataLine d = r.d;
            d.length = static_cast<uint16_t>(length);
            PackStructLine s = r.s;
            auto page = page_owner.find(r.d.record);
            // A page names its array in both l14 and line_count, and the two must change together.
            // Page owners are learned from index entries, which the writer puts after the records,
            // so this waits until a whole sweep has filled page_owner.
            if (translating && page != page_owner.end()) d.l14 = s.line_count = translate(page->second);
            head(d, kKindStructure, kStructureRecordHead, out);
            put_u16(out->data() + 8, d.w8);
            put_u32(out->data() + 10, d.l10);
            put_u32(out->data() + 14, d.l14);
            // These fields lie at bytes 18 to 33 of the record, where write_structure() in the
            // pack writer reads them: count at 18, line_count at 30.
            uint8_t* f = out->data() + 18;
            put_u16(f, s.count);
            put_u16(f + 2, s.cursor);
            put_u16(f + 4, s.capacity);
            put_u16(f + 6, s.flags);
            put_u16(f + 8, s.line);
            put_u16(f + 10, s.indentation);
            put_u32(f + 12, s.line_count);
            out->insert(out->end(), items.text().begin(), items.text().end());
            out->push_back(0);
            StructureRecordView view;
            return check_structure_record(out->data(), out->size(), &view) == 0 && view.count == r.elements.size();
        }
        default:
            return false;
        }
    }

    bool build_entry(const PackEntry& p, IndexEntry* e) {
        // Cleared first, since the fields filled below depend on the kind and the rest must not
        // hold leftovers.
        std::memset(e->b, 0, sizeof e->b);
        e->b[EO_KIND] = p.kind;
        bool key = p.kind & kKeyEntryBit;
        if (!key) e->b[EO_PROB] = p.probability;
        if (!field(p.obj, e->field(EO_OBJ)) || !field(p.ptr, e->field(EO_PTR))) return false;
        if (key) {
            if (!key_text_of_pack_value(p.text, e)) return false;
        } else if (!field(p.att, e->field(EO_ATT)) || !field(p.val, e->field(EO_VAL))) {
            return false;
        }
        uint32_t owner = 0;
        // The role is found from the entry as built so far, with owner still the old number; the
        // obj field is then overwritten with the new one.
        EntryRole role = pack_entry_role(*e, &owner);
        if (role == EntryRole::TextBlock || role == EntryRole::ArrayPage) {
            // The record number the entry keeps as an integer.
            uint32_t n = translate(owner);
            // The number is stored as a signed 32-bit integer, so anything above 0x7FFFFFFF would
            // turn negative.
            if (n == 0 || n > 0x7FFFFFFFu) return false;
            PackValue i;
            i.kind = PackValue::Kind::Integer;
            itok(&i.v, static_cast<int32_t>(n));
            field_of_pack_value(i, e->field(EO_OBJ));
            // Both numbers are kept as the pack has them, because build_record() looks a page up
            // by its old number and translates the owner itself.
            if (role == EntryRole::ArrayPage && !translating) page_owner[p.ptr.v.datum()] = owner;
        }
        // Each sweep builds the entries anew, so collecting only in the last one keeps each method
        // entry from being listed several times.
        if (p.kind == kMethodKind && translating)
            methods.push_back(p.att.kind == PackValue::Kind::Text ? p.att.text : std::string());
        return true;
    }

private:
    // The first pass names every record as itself and notes that it must be in the pack.
    uint32_t translate(uint32_t old) {
        if (!translating) {
            needed.insert(old);
            return old;
        }
        // Zero means that the number is not in the table. By now load() has checked that each
        // number noted in needed is there.
        auto it = table.find(old);
        return it == table.end() ? 0 : it->second;
    }

    // Lays down a zeroed head of the given size and fills its first seven bytes; the callers add
    // what their kind keeps from byte 8 on. It replaces the contents of out, so it must come
    // before any insert.
    static void head(const PackDataLine& d, uint8_t kind, size_t size, std::vector<uint8_t>* out) {
        out->assign(size, 0);
        (*out)[0] = kind;
        (*out)[1] = d.b1;
        put_u16(out->data() + 2, d.length);
        (*out)[4] = d.b4;
        (*out)[5] = d.b5;
        (*out)[6] = d.b6;
    }

    // A record value: the record's new number, in this file.
    bool record_value(const PackValue& p, Value* v) {
        bool string = p.v.type() == T_STRING || p.v.type() == T_LSTRING;
        // Only references to strings or objects that are not memory links name a record; anything
        // else in record form makes the pack bad.
        if (!p.v.is_reference() || !(string || p.v.is_object_type()) || p.v.memlink()) return false;
        uint32_t n = translate(p.v.datum());
        if (n == 0) return false;
        // Built up from a cleared value, so nothing but element, length and type comes from the
        // pack. The file number is that of the file being rebuilt.
        v->clear();
        v->set_datum(n);
        v->set_elem(p.v.elem());
        v->set_file(x_->number);
        v->set_len(p.v.len());
        v->set_tf(p.v.tf());
        return true;
    }

    bool put_item(ItemTextBuilder& b, int i, const PackValue& p) {
        switch (p.kind) {
        case PackValue::Kind::Null:
            b.put(i, nullptr, 0);
            return true;
        case PackValue::Kind::Text:
            // The writer gives a text that would not read back as itself in reference form.
            if (p.text.size() >= 255 || p.text.find('\0') != std::string::npos || text_needs_reference_form(p.text.c_str()))
                return false;
            b.put(i, p.text.data(), p.text.size());
            return true;
        case PackValue::Kind::Integer:
            b.put_reference(i, &p.v);
            return true;
        case PackValue::Kind::Exact: {
            // Records are named only in the record form, which is translated.
            bool string = p.v.type() == T_STRING || p.v.type() == T_LSTRING;
            if (p.v.memlink() || (p.v.is_reference() && (string || p.v.is_object_type()))) return false;
            b.put_reference(i, &p.v);
            return true;
        }
        case PackValue::Kind::Record: {
            Value v;
            if (!record_value(p, &v)) return false;
            b.put_reference(i, &v);
            return true;
        }
        }
        return false;
    }

    bool field(const PackValue& p, Value* out) {
        // Only the record form needs a new number. It is set in a copy, because the caller still
        // reads the old number from p.
        if (p.kind != PackValue::Kind::Record) return field_of_pack_value(p, out);
        uint32_t n = translate(p.v.datum());
        if (n == 0) return false;
        PackValue t = p;
        t.v.set_datum(n);
        return field_of_pack_value(t, out);
    }

    Extent* x_;
};

// Which records a pass writes. The records that take large blocks go first, then the nodes of
// the index are set aside, then the small records fill the units that aligning the large blocks
// left free: so the rebuilt file leaves no unit unused but at its very start (see load()).
enum class Sweep { Large, Small, Translate };

// What one sweep met. Sweeps count the records they don't write too, so the first alone can be
// held against the trailer. declared_seen is separate because an entries line may rightly declare
// 0.
struct PassCounts {
    uint32_t records = 0, referred = 0, entries = 0, declared = 0;
    bool declared_seen = false;
};

bool takes_large_blocks(const std::vector<uint8_t>& bytes, int flags) {
    return bytes.size() >= kLargeRecordThreshold || (flags & RW_LARGE);
}

// One pass over the pack file: 0, the code to report, or -1 when an error was reported already.
int run_pass(PackIn& in, Loader& L, Extent* x, Progress* progress, Sweep sweep, uint32_t total,
             std::vector<IndexEntry>* entries, PassCounts* counts) {
    in.rewind();
    progress->start(sweep == Sweep::Translate ? "Writing File" : "Building Cross Reference List", total);
    PackRecord r;
    PackEntry pe;
    std::vector<uint8_t> bytes;
    for (;;) {
        uint32_t declared = 0;
        Item item = next_item(in, &r, &pe, &declared);
        if (item == Item::End) break;
        if (item == Item::Bad) return 281;
        if (item == Item::Entries) {
            if (counts->declared_seen) return 281;
            counts->declared_seen = true;
            counts->declared = declared;
            continue;
        }
        if (item == Item::Entry) {
            // Entries are built in each sweep, though kept only in the last: the early ones note
            // which records they name and which array owns a page.
            IndexEntry e;
            if (!L.build_entry(pe, &e)) return 281;
            if (entries) entries->push_back(e);
            ++counts->entries;
            continue;
        }
        int flags = 0;
        // Built even when this sweep will not write it, so the first sweep checks all records and
        // collects all the references they hold.
        if (!L.build_record(r, &bytes, &flags)) return 281;
        ++counts->records;
        if (r.d.referred) ++counts->referred;
        progress->step(counts->records);
        auto known = L.table.find(r.d.record);
        // With datum 0, write_record() has to choose a place, and the number is read back from
        // ref. In the last sweep the known number is set first, so the record is written over its
        // earlier copy.
        Value ref{};
        ref.set_file(x->number);
        if (sweep == Sweep::Translate) {
            if (known == L.table.end()) return 281;
            ref.set_datum(known->second);
        } else {
            // Comes before the size test, so that seen covers small records as well. Only the
            // first sweep inserts; a later one would find each number there already.
            if (sweep == Sweep::Large && !L.seen.insert(r.d.record).second) return 281;   // the same record twice
            if (takes_large_blocks(bytes, flags) != (sweep == Sweep::Large)) continue;
            if (known != L.table.end()) return 281;
        }
        write_record(&ref, bytes.data(), bytes.size(), flags);
        // An error has been reported by this point, hence -1, which failed() turns into a failure
        // without a second message.
        if (long_operation_stopped() || ref.datum() == 0) return -1;
        L.table[r.d.record] = ref.datum();
    }
    progress->end();
    return in.bad() ? 281 : 0;
}

// Reports the failure of a pass: its code (281 with where the pack stopped making sense, 282),
// unless an error of its own was reported already.
bool failed(int code, const DosName& pack, const PackIn& in) {
    if (code == 0) return false;
    if (code > 0 && !long_operation_stopped()) {
        std::string at = "at byte " + std::to_string(in.offset());
        raise_error(code, pack.dos.c_str(), code == 281 ? at.c_str() : nullptr);
    }
    return true;
}

// The nodes the index will take, set aside as records of the size of a node.
bool reserve_nodes(Extent* x, size_t n, std::vector<uint32_t>* nodes) {
    // The nodes hold zeros for now; what matters is their numbers, which index_bulk_load() is
    // given later. RW_LARGE puts them among the large blocks.
    std::vector<uint8_t> empty(kNodeSize, 0);
    for (size_t i = 0; i < n; ++i) {
        Value ref{};
        ref.set_file(x->number);
        write_record(&ref, empty.data(), empty.size(), RW_LARGE);
        if (long_operation_stopped() || ref.datum() == 0) return false;
        nodes->push_back(ref.datum());
    }
    return true;
}

bool load(PackIn& in, Extent* x, const DosName& pack, Progress* progress, uint32_t referred, uint32_t total) {
    Loader L(x);
    PassCounts first;
    if (failed(run_pass(in, L, x, progress, Sweep::Large, total, nullptr, &first), pack, in)) return false;
    // The first sweep has counted everything, so a cut or altered pack is found before the small
    // records and nodes are written.
    if (first.records != total || first.referred != referred || !first.declared_seen ||
        first.declared != first.entries) {
        failed(282, pack, in);
        return false;
    }
    std::vector<uint32_t> nodes;
    // Reckoned from the entries as read, including duplicates that are dropped only after the last
    // sweep.
    if (!reserve_nodes(x, index_bulk_nodes(first.entries), &nodes)) return false;
    PassCounts small;
    if (failed(run_pass(in, L, x, progress, Sweep::Small, total, nullptr, &small), pack, in)) return false;
    // Possible only now, because the table lacks the small records until the second sweep is over.
    for (uint32_t n : L.needed)
        if (!L.table.count(n)) {
            raise_error(281, pack.dos.c_str(), "record", std::to_string(n).c_str(), "is not in it");
            return false;
        }
    L.translating = true;
    PassCounts second;
    std::vector<IndexEntry> entries;
    if (failed(run_pass(in, L, x, progress, Sweep::Translate, total, &entries, &second), pack, in)) return false;
    // std::unique drops only neighbours, so the sort has to come first, and both must compare by
    // the same key. One entry is kept for each key.
    std::sort(entries.begin(), entries.end(),
              [](const IndexEntry& a, const IndexEntry& b) { return key_compare(a.b, b.b) < 0; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const IndexEntry& a, const IndexEntry& b) { return key_compare(a.b, b.b) == 0; }),
                  entries.end());
    if (!index_bulk_load(entries, &nodes) || long_operation_stopped()) {
        if (!long_operation_stopped()) raise_error(142, x->name.c_str());
        return false;
    }
    // Done after the index is loaded. The stop test below covers failures here too, so the
    // replacement is not committed when marking went wrong.
    for (const std::string& word : L.methods) mark_method(x->number, word.c_str());
    return !long_operation_stopped();
}

}  // namespace

bool rebuild_from_pack(Extent* x, const DosName& pack, Progress* progress) {
    PackIn in(pack);
    if (!in.opened()) {
        raise_error(281, pack.dos.c_str());
        return false;
    }
    // The trailer is read before the replacement begins, so a pack without a valid one is turned
    // down before any new file is made.
    uint32_t referred = 0, total = 0;
    if (!in.trailer(&referred, &total)) {
        raise_error(282, pack.dos.c_str());
        return false;
    }
    Replacement r;
    // From here on each way out ends the replacement, by abandoning or committing it. load() has
    // reported its own errors.
    if (!begin_replacement(x, &r)) return false;
    if (!load(in, x, pack, progress, referred, total)) {
        abandon_replacement(&r);
        return false;
    }
    return commit_replacement(&r);
}

}  // namespace kelp
