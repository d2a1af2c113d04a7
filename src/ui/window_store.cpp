/*
 * Writes a window's state and cells to swap-file records so that its memory can be released, and
 * rebuilds the window from them. move_out_one_window picks a window, and move_window_out stores
 * any separate cell records before the main record, because the main record carries their
 * references. bring_in and forget_moved_out_record both start from w.moved_out and find those
 * references again through read_record_bytes and decode. w.moved_out is set once everything is
 * written and cleared after the records are deleted. decode reads the fields in the order
 * move_window_out writes them, so the two must change together.
 */
#include "ui/window_store.h"

#include <cstring>
#include <string>
#include <vector>

#include "store/record_file.h"
#include "ui/window_output.h"
#include "ui/window_settings.h"

namespace kelp {

namespace {

constexpr char kWindowMagic[4] = {'K', 'W', 'I', 'N'};
// read_record_bytes refuses a record with another version, so a change to the order or size of the
// fields needs a new number here.
constexpr uint8_t kVersion = 1;
// Cell buffers that together hold fewer bytes than this travel inside the window's record.
constexpr size_t kInlineCells = 2500;
constexpr size_t kHeaderRead = 64;
constexpr uint16_t kSwapFile = 1;

class Writer {
public:
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(int v) {
        u8(static_cast<uint8_t>(v & 0xFF));
        u8(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    void u32(uint32_t v) {
        u16(static_cast<int>(v & 0xFFFF));
        u16(static_cast<int>(v >> 16));
    }
    void text(const std::string& s) {
        // The length goes out in 16 bits, so a longer text is cut to its first 65,535 bytes and
        // length and bytes still agree.
        size_t n = std::min<size_t>(s.size(), 0xFFFF);
        u16(static_cast<int>(n));
        bytes.insert(bytes.end(), s.begin(), s.begin() + static_cast<long>(n));
    }
    void raw(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
    void ref(const Value& v) {
        u32(v.datum());
        u16(v.elem());
        u16(v.file());
    }
    std::vector<uint8_t> bytes;
};

// Reads back what Writer wrote, within the n bytes given. A byte or text read past the end gives 0
// or an empty text and turns ok_ false for good, so decode can read a run of fields and test ok()
// once after them. The bytes are not copied and must outlive the reader.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool ok() const { return ok_; }
    uint8_t u8() {
        if (at_ >= n_) {
            ok_ = false;
            return 0;
        }
        return p_[at_++];
    }
    int u16() {
        int lo = u8();
        return lo | (u8() << 8);
    }
    uint32_t u32() {
        uint32_t lo = static_cast<uint32_t>(u16());
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    std::string text() {
        size_t n = static_cast<size_t>(u16());
        if (at_ + n > n_) {
            ok_ = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p_ + at_), n);
        at_ += n;
        return s;
    }
    bool raw(uint8_t* out, size_t n) {
        if (at_ + n > n_) return ok_ = false;
        std::memcpy(out, p_ + at_, n);
        at_ += n;
        return true;
    }
    size_t remaining() const { return n_ - at_; }
    Value ref() {
        Value v{};
        v.set_datum(u32());
        v.set_elem(static_cast<uint16_t>(u16()));
        v.set_file(static_cast<uint16_t>(u16()));
        return v;
    }

private:
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Stores the bytes as a new record: ref goes in with no record number, and the write counts as
// done only if it comes back with one. Zero bytes count as a failure.
bool write_new_record(const uint8_t* data, size_t n, Value* ref) {
    ref->clear();
    ref->set_file(kSwapFile);
    return n > 0 && write_record(ref, data, n, 0) && ref->datum() != 0;
}

void delete_refs(std::vector<Value>& refs) {
    for (Value& r : refs)
        if (r.datum()) delete_record(&r);
    refs.clear();
}

// What a window's record holds.
struct Saved {
    bool inline_cells = false;
    int top = 0, left = 0, rows = 0, width = 0, menu_rows = 0, type = 0, cursor_row = 0, cursor_col = 0;
    int line_count = 0, row_offset = 0, col_offset = 0, colour_slot = 0, flags = 0;
    char justification = 'l', cursor_style = 'o';
    bool program_colours = false, magic = false, paused = false;
    std::string title, message, attr_text, type_name;
    size_t cells = 0;
    size_t cells_at = 0;          // where the inline cells start
    std::vector<Value> records;   // the cell records otherwise
};

bool decode(const std::vector<uint8_t>& record, Saved* s) {
    Reader r(record.data(), record.size());
    for (int k = 0; k < 5; ++k) r.u8();
    s->inline_cells = r.u8() != 0;
    r.u32();
    int* fields[] = {&s->top,       &s->left,       &s->rows,       &s->width,       &s->menu_rows,
                     &s->type,      &s->cursor_row, &s->cursor_col, &s->line_count,  &s->row_offset,
                     &s->col_offset, &s->colour_slot, &s->flags};
    for (int* f : fields) *f = r.u16();
    s->justification = static_cast<char>(r.u8());
    s->program_colours = r.u8() != 0;
    s->magic = r.u8() != 0;
    s->paused = r.u8() != 0;
    s->cursor_style = static_cast<char>(r.u8());
    s->title = r.text();
    s->message = r.text();
    s->attr_text = r.text();
    s->type_name = r.text();
    s->cells = r.u32();
    // The buffers hold one row more than rows: 10 rows of 40 columns must give 11 * 40 = 440
    // cells. A count that disagrees with the size is stopped here, before bring_in copies by it.
    if (!r.ok() || s->cells != static_cast<size_t>(s->rows + 1) * static_cast<size_t>(s->width)) return false;
    if (s->inline_cells) {
        s->cells_at = record.size() - r.remaining();
        return r.remaining() >= 3 * s->cells;
    }
    for (int k = 0; k < 3; ++k) {
        Value ref = r.ref();
        if (!r.ok() || !ref.datum()) return false;
        s->records.push_back(ref);
    }
    return true;
}

bool read_record_bytes(const Value& ref, std::vector<uint8_t>* out) {
    uint8_t head[kHeaderRead] = {};
    Value r = ref;
    read_record(&r, head, sizeof head);
    if (std::memcmp(head, kWindowMagic, 4) != 0 || head[4] != kVersion) return false;
    uint32_t length = static_cast<uint32_t>(head[6]) | (static_cast<uint32_t>(head[7]) << 8) |
                      (static_cast<uint32_t>(head[8]) << 16) | (static_cast<uint32_t>(head[9]) << 24);
    // Ten bytes is the fixed head alone; the upper bound of 16 MiB keeps a damaged length from
    // asking for a huge buffer.
    if (length < 10 || length > (1u << 24)) return false;
    out->assign(length, 0);
    r = ref;
    read_record(&r, out->data(), length);
    return true;
}

}  // namespace

bool move_window_out(TextWindow& w) {
    if (w.is_moved_out() || w.closing) return true;
    // Output still waiting is drawn while the cell buffers exist, since they are released further
    // down.
    draw_written(w);
    HostWindow& h = w.host;
    size_t n = h.chars.size();
    // Three buffers of 833 cells make 2,499 bytes and stay inside the record; with 834 cells they
    // make 2,502 and get records of their own.
    bool inline_cells = 3 * n < kInlineCells;
    std::vector<Value> cells;
    if (!inline_cells) {
        const CellBuffer* bufs[3] = {&h.chars, &h.attrs, &h.marks};
        for (const CellBuffer* b : bufs) {
            Value ref{};
            if (!write_new_record(b->data(), b->size(), &ref)) {
                delete_refs(cells);
                return false;
            }
            cells.push_back(ref);
        }
    }
    Writer out;
    for (char c : kWindowMagic) out.u8(static_cast<uint8_t>(c));
    out.u8(kVersion);
    out.u8(inline_cells ? 1 : 0);
    out.u32(0);   // the length, below
    for (int v : {h.top, h.left, h.rows, h.width, h.menu_rows, h.type, h.cursor_row, h.cursor_col, w.line_count,
                  w.row_offset, w.col_offset, static_cast<int>(w.colour_slot), static_cast<int>(w.flags)})
        out.u16(v);
    for (int v : {static_cast<int>(w.justification), w.program_colours ? 1 : 0, w.magic ? 1 : 0, h.paused ? 1 : 0,
                  static_cast<int>(h.cursor_style)})
        out.u8(static_cast<uint8_t>(v));
    out.text(h.title);
    out.text(h.message);
    out.text(w.attr_text);
    out.text(w.type_name);
    out.u32(static_cast<uint32_t>(n));
    if (inline_cells) {
        out.raw(h.chars.data(), n);
        out.raw(h.attrs.data(), n);
        out.raw(h.marks.data(), n);
    } else {
        for (const Value& r : cells) out.ref(r);
    }
    uint32_t length = static_cast<uint32_t>(out.bytes.size());
    // The length is known only now, so it replaces the zeros at bytes 6 to 9, behind the magic,
    // the version and the inline flag. A length of 1,500 becomes DC 05 00 00.
    for (int k = 0; k < 4; ++k) out.bytes[6 + k] = static_cast<uint8_t>(length >> (8 * k));
    Value ref{};
    if (!write_new_record(out.bytes.data(), out.bytes.size(), &ref)) {
        // Nothing of the window has been released yet, so deleting the cell records is all the
        // undoing needed.
        delete_refs(cells);
        return false;
    }
    w.moved_out = ref;
    h.chars.release();
    h.attrs.release();
    h.marks.release();
    // Swapping with an empty string gives up the text's memory; clear() could keep it allocated.
    std::string().swap(h.title);
    std::string().swap(h.message);
    std::string().swap(w.attr_text);
    std::string().swap(w.type_name);
    return true;
}

bool bring_in(TextWindow& w) {
    if (!w.is_moved_out()) return true;
    std::vector<uint8_t> record;
    Saved s;
    // The window's fields are set only after both steps succeed, so a bad record leaves its
    // position and size as they were.
    bool ok = read_record_bytes(w.moved_out, &record) && decode(record, &s);
    HostWindow& h = w.host;
    if (ok) {
        h.top = s.top;
        h.left = s.left;
        h.rows = s.rows;
        h.width = s.width;
        h.menu_rows = s.menu_rows;
        h.type = s.type;
        h.cursor_row = s.cursor_row;
        h.cursor_col = s.cursor_col;
        h.paused = s.paused;
        h.cursor_style = s.cursor_style;
        h.title = s.title;
        h.message = s.message;
        w.line_count = s.line_count;
        w.row_offset = s.row_offset;
        w.col_offset = s.col_offset;
        w.colour_slot = static_cast<uint8_t>(s.colour_slot);
        w.flags = static_cast<uint16_t>(s.flags);
        w.justification = s.justification;
        w.program_colours = s.program_colours;
        w.magic = s.magic;
        w.attr_text = s.attr_text;
        w.type_name = s.type_name;
        // The copies below put s.cells bytes into each buffer, so the restored rows and width must
        // be in h before it allocates.
        ok = h.allocate(0);
    }
    if (ok) {
        CellBuffer* bufs[3] = {&h.chars, &h.attrs, &h.marks};
        for (int k = 0; k < 3; ++k) {
            if (s.inline_cells) {
                std::memcpy(bufs[k]->data(), record.data() + s.cells_at + k * s.cells, s.cells);
            } else {
                Value ref = s.records[k];
                read_record(&ref, bufs[k]->data(), s.cells);
            }
        }
    } else {
        // What could not be read back shows as an empty window.
        h.allocate(normal_attribute(w));
    }
    // This runs after a failure too: the record is not kept for another try, and references decode
    // gathered before it gave up are deleted as well.
    delete_refs(s.records);
    delete_record(&w.moved_out);
    w.moved_out.clear();
    return ok;
}

void forget_moved_out_record(TextWindow& w) {
    if (!w.is_moved_out()) return;
    std::vector<uint8_t> record;
    Saved s;
    // The cell records are known only through the main record, so it must be decoded before it is
    // deleted. If it cannot be read, just the main record goes.
    if (read_record_bytes(w.moved_out, &record) && decode(record, &s)) delete_refs(s.records);
    delete_record(&w.moved_out);
    w.moved_out.clear();
}

bool move_out_one_window() {
    int active = active_job();
    // Jobs are numbered 0 and 1, so 1 - active is the other one. Stacks are walked from the
    // bottom: with three windows in the active job the first two may go, while the other job may
    // lose its top window too.
    for (int job : {active, 1 - active}) {
        std::vector<TextWindow*>& stack = job_windows(job);
        for (size_t i = 0; i < stack.size(); ++i) {
            TextWindow* w = stack[i];
            if (job == active && i + 1 == stack.size()) break;   // the current window stays
            // move_window_out answers true for these without releasing memory, so they are skipped
            // here; otherwise the caller would be told that a window had been moved.
            if (w->is_moved_out() || w->closing) continue;
            return move_window_out(*w);
        }
    }
    return false;
}

}  // namespace kelp
