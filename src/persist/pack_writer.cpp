/*
 * Writes the live contents of a record file as a pack file. take_census() first decides which
 * records and entries are carried, of what kind they are and who owns them. write_pack_file() then
 * walks the file again, writing the kept records, the carried entries, the line with their number
 * and last the trailer. PackOut gathers the output and remembers the first failure, so the writing
 * methods need no checks of their own and callers ask ok() or close().
 */
#include "persist/pack_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "base/run_state.h"
#include "object/record_format.h"
#include "object/text_block.h"
#include "store/os_file.h"
#include "persist/pack_census.h"
#include "persist/pack_format.h"
#include "persist/progress.h"

namespace kelp {

namespace {


// The pack file being written, collected and written in transfers of at most 10,240 bytes. The
// first failure is reported (280) and ends every later write.
class PackOut {
public:
    explicit PackOut(const DosName& name) : name_(name) {
        // Whatever stood under this name is gone as soon as a PackOut is made, before it is known
        // whether the pack can be finished.
        file_delete(name);
        f_ = file_open(name, "wb+");
        if (!f_ || !file_resize(f_, 0)) fail();
    }
    ~PackOut() {
        if (f_) file_close(f_);
    }
    void line(const std::string& s) {
        raw(s.data(), s.size());
        raw("\r\n", 2);
    }
    void raw(const void* p, size_t n) {
        if (!ok_) return;
        buf_.append(static_cast<const char*>(p), n);
        // Only whole transfers go out here; the rest stays in buf_ until more arrives or close()
        // is called.
        if (buf_.size() >= kTransferBytes) flush(false);
    }
    bool close() {
        // The last bytes are still in memory until this flush, so a pack is complete only when
        // close() has returned true. f_ is cleared even after a failed close, or the destructor
        // would close it again.
        flush(true);
        if (f_ && !file_close(f_) && ok_) fail();
        f_ = nullptr;
        return ok_;
    }
    bool ok() const { return ok_; }
    void fail() {
        // ok_ is still true only for the first failure, so one message appears at most. When the
        // operation was stopped none is added.
        if (ok_ && !long_operation_stopped()) raise_error(280, name_.dos.c_str());
        ok_ = false;
    }

private:
    void flush(bool all) {
        size_t at = 0;
        // With 25,000 bytes gathered, flush(false) writes two transfers of 10,240 and keeps 4,520;
        // flush(true) writes those as well. Testing ok_ on each round ends the loop at the first
        // failure and keeps a file that did not open from being written to.
        while (ok_ && (buf_.size() - at >= kTransferBytes || (all && at < buf_.size()))) {
            uint32_t n = static_cast<uint32_t>(std::min<size_t>(kTransferBytes, buf_.size() - at));
            if (!file_write_block(f_, n, buf_.data() + at)) fail();
            at += n;
        }
        buf_.erase(0, at);
    }

    DosName name_;
    OpenFile* f_ = nullptr;
    std::string buf_;
    bool ok_ = true;
};

// Takes the head fields out of a record image, which must have at least seven bytes. The first
// byte is left out because the reader sets it from the kind.
PackDataLine data_line(uint32_t n, const std::vector<uint8_t>& rec, bool referred) {
    PackDataLine d;
    d.record = n;
    d.b1 = rec[1];
    d.length = get_u16(rec.data() + 2);
    d.b4 = rec[4];
    d.b5 = rec[5];
    d.b6 = rec[6];
    // A short record, such as a small string, may end before these fields, so they are read only
    // when the image reaches that far.
    if (rec.size() >= kTextBlockHead) {
        d.w8 = get_u16(rec.data() + 8);
        d.l10 = get_u32(rec.data() + 10);
        d.l14 = get_u32(rec.data() + 14);
    }
    d.referred = referred;
    return d;
}

// The element lines of a structure record; false when it is damaged.
bool write_structure(PackOut& out, const PackCensus& c, const std::vector<uint8_t>& rec, uint32_t owner,
                     PackDataLine& d) {
    StructureRecordView view;
    // Must come before the fields from byte 18 on are read, as it is what vouches for the record's
    // layout.
    if (check_structure_record(rec.data(), rec.size(), &view) != 0) return false;
    PackStructLine s;
    const uint8_t* f = rec.data() + 18;
    s.count = get_u16(f);
    s.cursor = get_u16(f + 2);
    s.capacity = get_u16(f + 4);
    s.flags = get_u16(f + 6);
    s.line = get_u16(f + 8);
    s.indentation = get_u16(f + 10);
    s.line_count = get_u32(f + 12);
    // A page keeps its array's record number in its line count.
    if (owner) d.l14 = s.line_count = owner;
    out.line(format_data_line(d));
    out.line(format_struct_line(s));
    for (int k = 0; k < view.count; ++k) {
        PackValue value, label;
        // Items alternate value and label, so element k has its value at 2k and its label at 2k +
        // 1. The lines already written don't matter when this fails, since the whole pack is then
        // given up.
        if (!structure_item(view.items, view.item_len, 2 * k, &value) ||
            !structure_item(view.items, view.item_len, 2 * k + 1, &label))
            return false;
        out.line(format_element_line(format_pack_label(c.carried(label)), format_pack_value(c.carried(value))));
    }
    return true;
}

// One carried record; false when it is damaged.
bool write_record_lines(PackOut& out, const PackCensus& c, uint32_t n, const CensusRecord& cr,
                        const std::vector<uint8_t>& rec) {
    auto owned = c.owner_of.find(n);
    // Zero stands for no owner. For a page the owner is its array, for a later text block the
    // first block of its text.
    uint32_t owner = owned == c.owner_of.end() ? 0 : owned->second;
    PackDataLine d = data_line(n, rec, cr.referred);
    switch (cr.kind) {
    case PackRecordKind::Structure:
        if (!write_structure(out, c, rec, owner, d)) return false;
        break;
    case PackRecordKind::TextFirst:
    case PackRecordKind::TextLater: {
        TextBlockView view;
        if (!parse_text_block(rec.data(), rec.size(), &view)) return false;
        // The link is written as the first block's number, which the reader translates to find the
        // text again.
        if (cr.kind == PackRecordKind::TextLater) d.l14 = owner;
        out.line(format_data_line(d));
        out.raw(rec.data() + kTextBlockHead, rec.size() - kTextBlockHead);
        out.raw("\r\n", 2);
        break;
    }
    case PackRecordKind::String:
        if (check_string_record(rec.data(), rec.size()) != 0) return false;
        // In a string these bytes belong to no head field that the reader puts back, so whatever
        // data_line() picked up there is cleared.
        d.w8 = 0;
        d.l10 = d.l14 = 0;
        out.line(format_data_line(d));
        out.raw(rec.data() + kStringRecordHead, rec.size() - kStringRecordHead);
        out.raw("\r\n", 2);
        break;
    default:
        return false;
    }
    // Gives the blank line the reader demands after each record. After a text or string it follows
    // the line end added to the raw bytes, so the reader meets two empty lines.
    out.line("");
    return true;
}

void write_entry(PackOut& out, const PackCensus& c, const IndexEntry& e) {
    bool key = e.is_key_entry();
    // A key entry is given probability 0, and the reader ignores the number for such entries.
    out.line(format_index_line(e.kind(), key ? 0 : e.b[EO_PROB]));
    auto field = [&](const char* name, size_t off) {
        out.line(format_element_line(name, format_pack_value(c.carried(pack_value_of_field(*e.field(off))))));
    };
    field("obj", EO_OBJ);
    if (key) {
        out.line(format_element_line("text", format_pack_value(pack_value_of_key_text(e))));
    } else {
        field("att", EO_ATT);
        field("val", EO_VAL);
    }
    field("ptr", EO_PTR);
    out.line("");
}

}  // namespace

DosName pack_file_name(const Extent* x) { return dos_name_with_extension(DosName{x->name, x->host}, ".KPK"); }

bool write_pack_file(Extent* x, const DosName& pack, Progress* progress, PackCounts* counts) {
    // Made before the census, so a name that can't be written fails before the file is walked.
    PackOut out(pack);
    if (!out.ok()) return false;
    PackCensus c;
    if (!take_census(x, pack.dos, progress, &c)) return false;

    PackCounts written;
    progress->start("Writing to temporary file", c.units);
    Value r{};
    uint8_t first[kLargeDataSize];
    std::vector<uint8_t> rec;
    while (out.ok() && next_record(&r, first)) {
        uint32_t n = r.datum();
        progress->step(n);
        auto it = c.records.find(n);
        if (it == c.records.end()) {
            // A record that appeared after the census: the file changed under the pack.
            raise_error(107, x->name.c_str(), "record", std::to_string(n).c_str());
            note_storage_failure();
            return false;
        }
        const CensusRecord& cr = it->second;
        // Records the census left out are passed over without counting, so the trailer agrees with
        // what is in the pack.
        if (!cr.kept) continue;
        // The record is read again in full and must still be of the kind the census found, because
        // its layout in the pack is chosen by that kind.
        if (!read_live_record(x->number, n, &rec) || pack_record_kind(rec.data(), rec.size()) != cr.kind ||
            !write_record_lines(out, c, n, cr, rec)) {
            if (!long_operation_stopped()) {
                raise_error(107, x->name.c_str(), "record", std::to_string(n).c_str());
                note_storage_failure();
            }
            return false;
        }
        if (long_operation_stopped()) return false;
        ++written.records;
        if (cr.referred) ++written.referred;
    }
    progress->end();
    // The loop also ends when a write fails, so reaching this point does not yet mean that all
    // records were written.
    if (!out.ok() || long_operation_stopped()) return false;
    for (const CensusEntry& ce : c.entries) {
        if (!ce.carried) continue;
        write_entry(out, c, ce.e);
        ++written.entries;
    }
    // Follows the entries because their number is counted while writing. It is written even for 0
    // entries, as the reader refuses a pack without it.
    out.line(format_entries_line(written.entries));
    out.line("");
    std::string trailer = format_trailer(written.referred, written.records);
    // An empty trailer means the counts could not be put in its form. After fail() the raw() below
    // does nothing and close() returns false.
    if (trailer.empty()) out.fail();
    out.raw(trailer.data(), trailer.size());
    if (!out.close()) return false;
    // Set only after a successful close, so the caller's counts stay untouched on failure.
    if (counts) *counts = written;
    return true;
}

}  // namespace kelp
