// dBASE III tables: header, descriptors, records and marks.
#include "store/dbase_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/config.h"
#include "base/errors.h"

namespace kelp {

namespace {

// Turns the bytes of a dBASE III table into a DbHeader and records, and back. dbf_read_header has
// to run first on an open table: it fills the header whose lengths give the offset of each record,
// and it resets the read-ahead state. Reads by record number then go through dbf_read_record,
// which outside multi-user mode serves runs of records from a buffer kept in the DbTable. The
// functions that change the file go through write_at, which empties that buffer so that no stale
// record is served. Appending a record and raising the count in the header are separate steps,
// left to the caller.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool is_blank(uint8_t c) { return c == ' ' || c == 0; }

// Offsets above 4,294,967,295 are refused before the file layer sees them, so a record number too
// large for the format fails here instead of reaching a wrong place.
bool seek_to(OpenFile* f, uint64_t at) {
    if (at > UINT32_MAX) return false;
    // Seeking to the end itself is allowed (appending); the file layer refuses beyond it.
    return file_seek(f, static_cast<int64_t>(at), 0);
}

// Writes bytes at an offset; the file may grow by them.
bool write_at(DbTable* t, uint64_t at, const void* data, uint32_t n) {
    OpenFile* f = t->file;
    // The buffer is dropped before the write is tried, so even a failed or partial write can't
    // leave old bytes to be served by read_ahead.
    t->ahead_count = 0;
    // Another program may have made the file longer since its length was learned.
    if (at > file_length(f)) file_seek(f, 0, 2);
    // Still past the end after the length was taken anew: writing here would leave a gap of
    // undefined records, so the write is refused.
    if (at > file_length(f)) {
        raise_error(142, f->name.c_str());
        return false;
    }
    return seek_to(f, at) && file_write_block(f, n, data);
}

}  // namespace

// ---- the header ---------------------------------------------------------------------------------

DbHeaderFault parse_dbf_header(const uint8_t* b, size_t n, DbHeader* out) {
    if (n < kDbfHeaderBytes) return DbHeaderFault::Damaged;
    DbHeader h;
    h.version = b[0];
    // The top bit only tells of a memo file, so it is masked off: 0x83 and 0x03 both give 3 and
    // pass.
    if ((h.version & 0x7F) < 3) return DbHeaderFault::NotDbase;
    std::memcpy(h.date, b + 1, 3);
    h.records = get32(b + 4);
    h.header_length = get16(b + 8);
    h.record_length = get16(b + 10);
    // Tested before the other lengths so that the caller can name the width in its message. This
    // is the one fault that sets anything in `out`; the rest leave it as it was.
    if (h.record_length > kMaxRecordWidth) {
        out->record_length = h.record_length;
        return DbHeaderFault::TooWide;
    }
    // The smallest usable header is 65 bytes: 32, one descriptor of 32 and the 0x0D. A record
    // needs its mark and at least one byte of data. The last test keeps the descriptor loop inside
    // the given bytes.
    if (h.header_length < kDbfHeaderBytes + kDbfDescriptorBytes + 1 || h.record_length < 2 ||
        n < h.header_length)
        return DbHeaderFault::Damaged;
    // Byte 0 of a record is the deletion mark, so the first field starts at 1.
    uint32_t offset = 1;
    for (uint32_t at = kDbfHeaderBytes; at + kDbfDescriptorBytes <= h.header_length; at += kDbfDescriptorBytes) {
        const uint8_t* d = b + at;
        // The descriptors may end before the header length does, as some headers have further
        // bytes after the 0x0D.
        if (d[0] == 0x0D) break;
        DbField f;
        size_t len = 0;
        while (len < 11 && d[len]) ++len;
        while (len > 0 && d[len - 1] == ' ') --len;
        size_t start = 0;
        while (start < len && d[start] == ' ') ++start;
        std::memcpy(f.name, d + start, len - start);
        f.type = static_cast<char>(d[11]);
        if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 32);
        // C fields keep lengths above 255 in both bytes (the decimals byte is then the high one).
        if (f.type == 'C') {
            // Bytes 0x2C 0x01 give 0x012C, a field of 300 bytes.
            f.length = get16(d + 16);
            f.decimals = 0;
        } else {
            f.length = d[16];
            f.decimals = d[17];
        }
        // A field of no bytes would share its offset with the next one, so the header is refused.
        if (f.length == 0) return DbHeaderFault::Damaged;
        f.offset = offset;
        offset += f.length;
        // Keeps each field inside the record, which lets the field functions index a record buffer
        // without checks of their own. A record longer than its fields is accepted.
        if (offset > h.record_length) return DbHeaderFault::Damaged;
        h.fields.push_back(f);
    }
    if (h.fields.empty()) return DbHeaderFault::Damaged;
    *out = std::move(h);
    return DbHeaderFault::None;
}

void dbf_today(uint8_t date[3]) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    date[0] = static_cast<uint8_t>(tm.tm_year % 256);
    date[1] = static_cast<uint8_t>(tm.tm_mon + 1);
    date[2] = static_cast<uint8_t>(tm.tm_mday);
}

// Fills in the offsets, version, lengths and date of `h` as well as giving the bytes, so the
// caller's header matches the file once they are written. The record count is taken from `h` as it
// stands.
std::vector<uint8_t> dbf_header_bytes(DbHeader* h) {
    uint32_t count = static_cast<uint32_t>(h->fields.size());
    // The 2 are the closing 0x0D 0x00: with three fields the length is 32 + 96 + 2 = 130, the 0x0D
    // stands at 128 and the first record starts at 130.
    uint32_t length = kDbfHeaderBytes + kDbfDescriptorBytes * count + 2;
    std::vector<uint8_t> b(length, 0);
    uint32_t width = 1;
    bool memo = false;
    for (uint32_t i = 0; i < count; ++i) {
        DbField& f = h->fields[i];
        f.offset = width;
        width += f.length;
        if (f.type == 'M') memo = true;
        uint8_t* d = b.data() + kDbfHeaderBytes + kDbfDescriptorBytes * i;
        // At most ten characters are copied, so byte 10 stays zero and ends the name.
        for (int k = 0; k < 10 && f.name[k]; ++k) {
            char c = f.name[k];
            d[k] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        d[11] = static_cast<uint8_t>(f.type);
        if (f.type == 'C') {
            put16(d + 16, f.length);
        } else {
            d[16] = static_cast<uint8_t>(f.length);
            d[17] = static_cast<uint8_t>(f.decimals);
        }
    }
    // A single M field is enough to mark the table as having a memo file.
    h->version = memo ? kDbfWithMemo : kDbfPlain;
    h->header_length = static_cast<uint16_t>(length);
    h->record_length = static_cast<uint16_t>(width);
    b[0] = h->version;
    dbf_today(h->date);
    std::memcpy(b.data() + 1, h->date, 3);
    put32(b.data() + 4, h->records);
    put16(b.data() + 8, h->header_length);
    put16(b.data() + 10, h->record_length);
    b[length - 2] = 0x0D;
    return b;
}

// ---- field forms ----------------------------------------------------------------------------------

std::string trimmed_field(const uint8_t* rec, const DbField& f) {
    const uint8_t* p = rec + f.offset;
    size_t a = 0, z = f.length;
    while (a < z && is_blank(p[a])) ++a;
    while (z > a && is_blank(p[z - 1])) --z;
    return std::string(reinterpret_cast<const char*>(p + a), z - a);
}

// Prints the number first and touches `out` only when the text fits. With length 8 and 2 decimals,
// 3.14159 becomes four blanks and "3.14". Infinities and NaN have no N form and are refused.
bool format_number_field(double value, uint16_t length, uint16_t decimals, char* out) {
    if (!std::isfinite(value)) return false;
    // Room for the longest case: a double has up to 309 digits before the point, and the sign, the
    // point and at most 30 decimals bring that to 341.
    char text[400];
    int n = std::snprintf(text, sizeof text, "%.*f", decimals > 30 ? 30 : decimals, value);
    // A negative zero after rounding is written as zero.
    if (n > 1 && text[0] == '-') {
        // With 2 decimals, -0.001 prints as "-0.00". No digit from 1 to 9 is in it, so the sign
        // goes and "0.00" is left, which also fits a field of 4.
        bool zero = true;
        for (int i = 1; i < n; ++i)
            if (text[i] >= '1' && text[i] <= '9') zero = false;
        if (zero) {
            // Moves n bytes, one more than the digits left, so that the closing zero byte comes
            // along.
            std::memmove(text, text + 1, static_cast<size_t>(n));
            --n;
        }
    }
    if (n < 0 || n > length) return false;
    std::memset(out, ' ', length);
    std::memcpy(out + (length - n), text, static_cast<size_t>(n));
    return true;
}

// The first byte that isn't blank decides; what follows it is not looked at.
char logical_of(const uint8_t* rec, const DbField& f) {
    for (uint16_t i = 0; i < f.length; ++i) {
        uint8_t c = rec[f.offset + i];
        if (is_blank(c)) continue;
        switch (c) {
        case 'T': case 't': case 'Y': case 'y': return 'T';
        case 'F': case 'f': case 'N': case 'n': return 'F';
        default: return '?';
        }
    }
    return '?';
}

// ---- an open table ----------------------------------------------------------------------------------

bool dbf_read_header(DbTable* t, const std::string& shown_name) {
    OpenFile* f = t->file;
    uint8_t head[kDbfHeaderBytes] = {};
    uint32_t got = 0;
    const uint8_t* p = nullptr;
    if (seek_to(f, 0)) p = file_read_block(f, kDbfHeaderBytes, &got);
    if (p) std::memcpy(head, p, got);
    // The header is reported as cut short before any of its values are used.
    if (!p || got < kDbfHeaderBytes) {
        report_error(221, error_message(221), shown_name.c_str(), "is not dBASE III", "(header cut short)");
        return false;
    }
    if ((head[0] & 0x7F) < 3) {
        report_error(221, error_message(221), shown_name.c_str(), "is not dBASE III");
        return false;
    }
    uint16_t hl = get16(head + 8);
    std::vector<uint8_t> bytes(hl < kDbfHeaderBytes ? kDbfHeaderBytes : hl, 0);
    std::memcpy(bytes.data(), head, kDbfHeaderBytes);
    got = kDbfHeaderBytes;
    if (hl > kDbfHeaderBytes) {
        uint32_t more = 0;
        // A header length beyond one transfer isn't read at all. `got` then stays at 32, and
        // parse_dbf_header finds fewer bytes than the header claims and calls it damaged.
        const uint8_t* q = hl <= kTransferBytes ? file_read_block(f, hl - kDbfHeaderBytes, &more) : nullptr;
        if (q) std::memcpy(bytes.data() + kDbfHeaderBytes, q, more);
        got += more;
    }
    DbHeader h;
    DbHeaderFault fault = parse_dbf_header(bytes.data(), got, &h);
    if (fault == DbHeaderFault::TooWide) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "Map width %d is too long, limit %d in file", h.record_length,
                      static_cast<int>(kMaxRecordWidth));
        report_error(313, msg, shown_name.c_str());
        return false;
    }
    if (fault != DbHeaderFault::None) {
        report_error(221, error_message(221), shown_name.c_str(),
                     fault == DbHeaderFault::NotDbase ? "is not dBASE III" : "is not dBASE III (damaged header)");
        return false;
    }
    t->header = std::move(h);
    // Both must hold: the file was opened for writing, and the version is one this program writes.
    t->writable = f->writable && dbf_version_writable(t->header.version);
    t->dated = false;
    t->ahead_count = 0;
    t->last_read = 0;
    return true;
}

// Outside multi-user mode the count in memory is current, since dbf_write_count updates it. In
// multi-user mode another program may have appended, so bytes 4-7 are read again.
bool dbf_record_count(DbTable* t, uint32_t* count) {
    if (config().multiuser()) {
        uint32_t got = 0;
        const uint8_t* p = seek_to(t->file, 4) ? file_read_block(t->file, 4, &got) : nullptr;
        if (!p || got < 4) return false;
        t->header.records = get32(p);
    }
    *count = t->header.records;
    return true;
}

bool dbf_write_count(DbTable* t, uint32_t count) {
    uint8_t b[8];
    dbf_today(b + 1);
    b[0] = t->header.version;
    put32(b + 4, count);
    bool ok;
    // The first write of an opening covers version, date and count in one go, 8 bytes from offset
    // 0. `dated` is set only when it succeeds, so after a failure the next call tries the date
    // again.
    if (!t->dated) {
        ok = write_at(t, 0, b, 8);
        t->dated = ok;
        if (ok) std::memcpy(t->header.date, b + 1, 3);
    } else {
        ok = write_at(t, 4, b + 4, 4);
    }
    // The count in memory follows the file only after a good write.
    if (ok) t->header.records = count;
    return ok;
}

namespace {

constexpr uint32_t kReadAheadBytes = 8192;

// Record n from the records read ahead, reading the next run of them when n follows the
// record read last.
bool read_ahead(DbTable* t, uint32_t n, uint8_t* rec) {
    uint32_t width = t->header.record_length;
    // The first test keeps the subtraction from wrapping below zero.
    if (n >= t->ahead_first && n - t->ahead_first < t->ahead_count) {
        std::memcpy(rec, t->ahead.data() + static_cast<size_t>(n - t->ahead_first) * width, width);
        return true;
    }
    // Records of 100 bytes are read 81 at a time. Above 4096 bytes fewer than two fit, and the
    // caller reads a single record instead.
    uint32_t want = kReadAheadBytes / width;
    // `last_read` starts at 0, so reading record 1 first already counts as reading in order.
    if (n != t->last_read + 1 || want < 2 || n > t->header.records) return false;
    // Stops the run at the last record: with 90 records and n = 82, 81 becomes 9.
    if (want > t->header.records - n + 1) want = t->header.records - n + 1;
    uint32_t got = 0;
    const uint8_t* p = seek_to(t->file, dbf_record_offset(t, n)) ? file_read_block(t->file, want * width, &got) : nullptr;
    if (!p || got < width) return false;
    t->ahead.assign(p, p + got);
    t->ahead_first = n;
    // Counts whole records only, so a record cut off by a short read isn't served from the buffer.
    t->ahead_count = got / width;
    std::memcpy(rec, t->ahead.data(), width);
    return true;
}

}  // namespace

bool dbf_read_record(DbTable* t, uint32_t n, uint8_t* rec) {
    uint32_t width = t->header.record_length;
    // A false from read_ahead is no error, only a record it doesn't serve. The single read below
    // then tries again and reports what fails.
    if (!config().multiuser() && n > 0 && read_ahead(t, n, rec)) {
        t->last_read = n;
        return true;
    }
    // Set before the read, so that the next record in order can start a run.
    t->last_read = n;
    uint32_t got = 0;
    // Record 0 must be stopped here, because dbf_record_offset subtracts 1 from an unsigned number
    // and would wrap.
    const uint8_t* p = n > 0 && seek_to(t->file, dbf_record_offset(t, n)) ? file_read_block(t->file, width, &got)
                                                                        : nullptr;
    if (!p || got < width) {
        char which[16];
        std::snprintf(which, sizeof which, "%u", static_cast<unsigned>(n));
        report_error(140, error_message(140), t->file->name.c_str(), "record", which);
        return false;
    }
    std::memcpy(rec, p, width);
    return true;
}

bool dbf_write_record(DbTable* t, uint32_t n, const uint8_t* rec) {
    if (n == 0) return false;
    return write_at(t, dbf_record_offset(t, n), rec, t->header.record_length);
}

bool dbf_read_mark(DbTable* t, uint32_t n, uint8_t* mark) {
    uint32_t got = 0;
    const uint8_t* p = n > 0 && seek_to(t->file, dbf_record_offset(t, n)) ? file_read_block(t->file, 1, &got)
                                                                        : nullptr;
    if (!p || got < 1) {
        report_error(140, error_message(140), t->file->name.c_str());
        return false;
    }
    *mark = *p;
    return true;
}

bool dbf_write_mark(DbTable* t, uint32_t n, uint8_t mark) {
    return n > 0 && write_at(t, dbf_record_offset(t, n), &mark, 1);
}

// Record and end mark go out in one write. The mark lands where record n + 1 will start, so the
// next append overwrites it. The count in the header is not changed here; that takes
// dbf_write_count.
bool dbf_append_record(DbTable* t, uint32_t n, const uint8_t* rec) {
    uint32_t width = t->header.record_length;
    // One byte more than the widest record, for the end mark.
    uint8_t buf[kMaxRecordWidth + 1];
    std::memcpy(buf, rec, width);
    buf[width] = 0x1A;
    if (n == 0) return false;
    return write_at(t, dbf_record_offset(t, n), buf, width + 1);
}

bool dbf_lock(DbTable* t) { return file_lock_waiting(t->file); }
void dbf_unlock(DbTable* t) { file_unlock(t->file); }

}  // namespace kelp
