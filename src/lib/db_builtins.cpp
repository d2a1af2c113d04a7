// The Db built-ins.
#include "lib/db_builtins.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/errors.h"
#include "base/ui_port.h"
#include "lib/db_tables.h"
#include "lib/file_map_builtins.h"
#include "lib/mapped_records.h"
#include "object/elements.h"
#include "object/value_access.h"
#include "persist/progress.h"

namespace kelp {

namespace {

// Variables are followed first, so a variable holding a structure counts as one. A T_STRUCT value
// without an object does not.
bool is_structure(const Value* v) {
    const Value* r = follow_variables(v);
    return r && r->type() == T_STRUCT && object_of(r);
}

// A record argument: a number, or a structure whose "kdbrec" holds one; 0 or none is the
// current record.
uint32_t record_of(MapDetail* m, const Value* v) {
    // Negative numbers become 0, meaning no record. The current record may itself be 0, so callers
    // have to test the result, either directly or through in_table.
    int32_t n = is_structure(v) ? element_int(follow_variables(v), "kdbrec") : int_of(v);
    if (n < 0) return 0;
    return n ? static_cast<uint32_t>(n) : m->current;
}

// The record exists in the table now.
bool in_table(MapDetail* m, uint32_t n) {
    // Records are numbered from 1. The count is asked for on each call rather than remembered, and
    // a count that cannot be had makes the answer false.
    uint32_t count = 0;
    return n > 0 && db_record_count(m, &count) && n <= count;
}

// Any mark but a space counts as deleted here, whereas recalling and packing act on '*' alone.
bool deleted_mark(uint8_t mark) { return mark != ' '; }

// The old record buffer mapped into the structure given, else a new one.
Value* map_old(ProgramFile* pf, MapDetail* m, const Value* target) {
    // Works on whatever old_buf and old_record hold, so a record must have been read with
    // db_read_old before this is called.
    if (!db_memo(pf, m)) return nullptr;
    Value* out = builtin_result();
    if (!read_mapped_record(pf, m->old_buf, m->buf_width, is_structure(target) ? follow_variables(target) : nullptr,
                            m->old_record, out))
        return nullptr;
    return out;
}

Value* read_record(ProgramFile* pf, MapDetail* m, uint32_t n, const Value* target) {
    // The range is tested before the file is touched, so record 0 and numbers past the end give
    // null. The current record is not set here; that is left to the callers that move.
    if (!in_table(m, n)) return nullptr;
    if (!db_read_old(m, n)) return nullptr;
    return map_old(pf, m, target);
}

uint32_t region_offset(MapDetail* m, uint32_t n) { return static_cast<uint32_t>(dbf_record_offset(&m->table, n)); }

bool unlock_region(MapDetail* m, uint32_t n) {
    // The region is exactly one record's bytes. Offset and length must match those Db:Lock uses,
    // or the lock would not be released.
    return file_unlock_region(m->table.file, region_offset(m, n), m->table.header.record_length);
}

// Record 0 means the move ended on no record, which scripts see as null.
Value* result_record(uint32_t n) { return n ? result_int(static_cast<int32_t>(n)) : nullptr; }

// Db:Skip's and Db:Go's landing: deleted records are stepped over (by the same count) unless
// they are to be shown. A damaged index that keeps coming back is stopped after as many
// steps as the table has records.
bool step_over_deleted(MapDetail* m, int32_t count, uint32_t* at) {
    uint32_t total = 0;
    if (!db_record_count(m, &total)) return false;
    // The test reads the mark from old_buf, so it relies on each db_step leaving the record it
    // landed on there. The count must not be 0, or the same deleted record would be met until the
    // guard stops the loop.
    for (uint64_t guard = 0; *at && !(m->flags & MF_SHOW_DELETED) && deleted_mark(m->old_buf[0]); ++guard) {
        // The limit leaves a little slack over the record count. In a table of 10 records, 13
        // steps are taken before the error is reported.
        if (guard > static_cast<uint64_t>(total) + 2) {
            report_error(140, error_message(140), m->table.file->name.c_str(), "(the index goes round)");
            return false;
        }
        if (!db_step(m, 'r', count, *at, at)) return false;
    }
    return true;
}

bool where_is(const Value* where, const char* word) {
    const Value* r = follow_variables(where);
    // Only string values are compared, so a record number is never turned into text and taken for
    // a word.
    return r && r->is_string_type() && name_equal(text_copy(r).c_str(), word);
}

// ---- the built-ins ----------------------------------------------------------------------------------

Value* db_append(Value* const* args) {
    ProgramFile* pf = db_table(args[0], "Db:Append");
    return pf ? db_append_to(pf, args[1]) : nullptr;
}

Value* db_close(Value* const* args) {
    std::string name = text_copy(args[0]);
    // With no name there is nothing to close, and that counts as success; a name without a program
    // file gives null.
    if (name.empty()) return result_true();
    ProgramFile* pf = program_file(name.c_str());
    if (!pf) return nullptr;
    close_program_file(pf, true);
    // The map detail outlives the closed file, so its current record and position flags are
    // cleared here. Otherwise the next use would start from the old place.
    if (MapDetail* m = map_detail(pf)) {
        m->current = 0;
        m->flags &= static_cast<uint16_t>(~(MF_FOUND | MF_EOF | MF_BOF));
    }
    return result_true();
}

Value* db_create(Value* const* args) {
    std::string name = text_copy(args[0]);
    if (name.empty()) {
        raise_error(222, "Db:Create");
        return nullptr;
    }
    ProgramFile* pf = program_file(name.c_str());
    return pf ? db_create_for(pf) : nullptr;
}

// Shared by Db:Delete and Db:Recall. The answer is true only when the mark really changed, so
// deleting a record that is already deleted gives null.
Value* delete_or_recall(Value* const* args, const char* builtin, bool del) {
    ProgramFile* pf = db_table(args[0], builtin);
    if (!pf) return nullptr;
    MapDetail* m = map_detail(pf);
    uint32_t n = record_of(m, args[1]);
    // A lock held through Db:Lock ends here, even when the table then turns out not to be
    // writable. db_write releases it in the same way.
    if (!n || !unlock_region(m, n) || !db_writable(pf, m, builtin)) return nullptr;
    if (!db_lock(m)) return nullptr;
    bool changed = false;
    uint8_t mark = 0;
    bool ok = in_table(m, n) && dbf_read_mark(&m->table, n, &mark);
    if (ok && (del ? mark == ' ' : mark == '*')) {
        ok = dbf_write_mark(&m->table, n, del ? '*' : ' ');
        changed = ok;
        // When the buffer holds this very record its mark is changed too, so that Db:Info and the
        // stepping over deleted records agree with the file.
        if (ok && m->old_record == n) m->old_buf[0] = del ? '*' : ' ';
    }
    db_unlock(m);
    return changed ? result_true() : nullptr;
}

Value* db_delete(Value* const* args) { return delete_or_recall(args, "Db:Delete", true); }
Value* db_recall(Value* const* args) { return delete_or_recall(args, "Db:Recall", false); }

Value* db_go(Value* const* args) {
    ProgramFile* pf = db_table(args[0], "Db:Goto");
    return pf ? db_go_to(pf, args[1]) : nullptr;
}

Value* db_info(Value* const* args) {
    ProgramFile* pf = db_table(args[0], "Db:Info");
    if (!pf) return nullptr;
    MapDetail* m = map_detail(pf);
    uint32_t count = 0;
    if (!db_lock(m)) return nullptr;
    bool ok = db_record_count(m, &count);
    db_unlock(m);
    if (!ok) return nullptr;
    Value head{};
    // Starting from the structure passed keeps its other members in the answer; the five set below
    // are added or replaced.
    if (is_structure(args[1])) copy_value(&head, follow_variables(args[1]));
    else if (!new_structure("kelp", &head)) return nullptr;
    auto set = [&](const char* name, int32_t n) {
        Value v{};
        itok(&v, n);
        set_element_value(&head, name, &v);
    };
    set("lastrec", static_cast<int32_t>(count));
    set("found", (m->flags & MF_FOUND) ? 1 : 0);
    set("eof", (m->flags & MF_EOF) ? 1 : 0);
    set("bof", (m->flags & MF_BOF) ? 1 : 0);
    set("deleted", m->old_record && deleted_mark(m->old_buf[0]) ? 1 : 0);
    Value* out = builtin_result();
    copy_value(out, &head);
    return out;
}

Value* db_lock_builtin(Value* const* args) {
    ProgramFile* pf = db_table(args[0], "Db:Lock");
    if (!pf) return nullptr;
    MapDetail* m = map_detail(pf);
    uint32_t n = record_of(m, args[1]);
    if (!in_table(m, n)) return nullptr;
    // Locking comes before reading, so the values returned are those the record has once it is
    // locked.
    if (!file_lock_region(m->table.file, region_offset(m, n), m->table.header.record_length)) return nullptr;
    return read_record(pf, m, n, args[1]);
}

Value* db_map(Value* const* args) {
    // The type is fixed to dbase, so the caller's second argument is not used; the others go on to
    // file_map_attach unchanged.
    Value type{};
    stoklong_plain("dbase", &type);
    return file_map_attach(args[0], &type, args[2], args[3]);
}

Value* db_ntxord(Value* const* args) {
    ProgramFile* pf = db_table(args[0], "Db:Ntxord");
    if (!pf) return nullptr;
    MapDetail* m = map_detail(pf);
    int32_t n = int_of(args[1]);
    // Clamped because the field has 16 bits: -1 becomes 0 and 70000 becomes 65535, where a plain
    // cast would give 4464.
    m->active = static_cast<uint16_t>(n < 0 ? 0 : (n > 0xFFFF ? 0xFFFF : n));
    // A remembered position belongs to the index that was active before, so it must not be used
    // with the newly chosen one.
    m->position_known = false;
    return result_true();
}

Value* db_read(Value* const* args) {
    ProgramFile* pf = db_table(args[0], "Db:Read");
    if (!pf) return nullptr;
    MapDetail* m = map_detail(pf);
    return read_record(pf, m, record_of(m, args[1]), args[1]);
}

Value* db_seek(Value* const* args) {
    ProgramFile* pf = db_table(args[0], "Db:Seek");
    if (!pf) return nullptr;
    MapDetail* m = map_detail(pf);
    bool failed = false;
    if (!db_lock(m)) return nullptr;
    IndexDef* d = db_active_index(m, &failed);
    // Having no active index is not an error: the key passed is handed back as it came, and
    // nothing moves. Only a failure to get at the index gives null.
    if (!d) {
        db_unlock(m);
        if (failed) return nullptr;
        Value* out = builtin_result();
        copy_value(out, args[1] ? follow_variables(args[1]) : nullptr);
        return out;
    }
    bool whole = false;
    std::string key = db_seek_key(*d, args[1], &whole);
    // When whole is set the entry must equal the key; otherwise the key need only be its
    // beginning, so "SM" matches "SMITH".
    auto matches = [&](const NtxEntry& e, const std::string& k) {
        return whole ? e.key == k : e.key.compare(0, k.size(), k) == 0;
    };
    NtxEntry e;
    bool reached = d->index->seek(key, &e);
    bool found = reached && matches(e, key);
    if (!found && !whole && !d->index->failed()) {
        // Indexes kept in capitals find a key given in any case.
        std::string caps = key;
        for (char& c : caps)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        NtxEntry c;
        // The second search is made only if capitals change the key, and its entry replaces the
        // first only on a match. A failed retry therefore keeps the place the first search
        // reached.
        if (caps != key && d->index->seek(caps, &c) && matches(c, caps)) {
            e = c;
            reached = found = true;
        }
    }
    bool ok = !d->index->failed();
    uint32_t result = 0;
    m->flags = static_cast<uint16_t>(found ? (m->flags | MF_FOUND) : (m->flags & ~MF_FOUND));
    // An entry that was reached without matching is still read and made current, so a record
    // number in the answer does not prove a match; MF_FOUND does.
    if (ok && reached && in_table(m, e.record)) {
        ok = db_read_old(m, e.record);
        if (ok) {
            result = e.record;
            // Record and index position are set together, and only after the record was read, so a
            // failed read leaves the old position standing.
            m->current = e.record;
            m->position = e;
            m->position_known = true;
            m->flags &= static_cast<uint16_t>(~(MF_EOF | MF_BOF));
        }
    }
    db_unlock(m);
    if (!ok) return nullptr;
    Value* out = builtin_result();
    out->clear();
    // No landing comes back as the number 0, unlike Db:Go and Db:Skip, which give null.
    itok(out, static_cast<int32_t>(result));
    return out;
}

Value* db_set(Value* const* args) {
    ProgramFile* pf = db_table(args[0], "Db:Info");
    if (!pf) return nullptr;
    MapDetail* m = map_detail(pf);
    std::string name = text_copy(args[1]);
    uint16_t flag = name_equal(name.c_str(), "deleted") ? MF_SHOW_DELETED
                    : name_equal(name.c_str(), "softseek") ? MF_SOFTSEEK
                                                            : 0;
    if (!flag) return nullptr;
    // The answer is the setting as it was before the call: true for on, null for off. An unknown
    // name also gives null and changes nothing.
    bool was = (m->flags & flag) != 0;
    if (is_null(args[2])) m->flags &= static_cast<uint16_t>(~flag);
    else m->flags |= flag;
    return was ? result_true() : nullptr;
}

Value* db_skip(Value* const* args) {
    ProgramFile* pf = db_table(args[0], "Db:Skip");
    if (!pf) return nullptr;
    MapDetail* m = map_detail(pf);
    int32_t count = int_of(args[2]);
    // A missing or zero count moves by one record, which also gives step_over_deleted the non-zero
    // step it needs.
    if (count == 0) count = 1;
    uint32_t at = 0;
    bool ok;
    if (where_is(args[1], "top")) {
        // The count passed is replaced by a direction, so that deleted records at the top are
        // stepped over forward and those at the bottom backward.
        count = 1;
        ok = db_step(m, 't', count, 1, &at);
    } else if (where_is(args[1], "bottom")) {
        count = -1;
        uint32_t n = 0;
        ok = db_record_count(m, &n) && db_step(m, 'b', count, n, &at);
    } else {
        ok = db_step(m, 'r', count, record_of(m, args[1]), &at);
    }
    if (!ok || !step_over_deleted(m, count, &at)) return nullptr;
    return result_record(at);
}

Value* db_unlock_builtin(Value* const* args) {
    ProgramFile* pf = db_table(args[0], "Db:Unlock");
    if (!pf) return nullptr;
    MapDetail* m = map_detail(pf);
    uint32_t n = record_of(m, args[1]);
    if (!n || !unlock_region(m, n)) return nullptr;
    // The lock is gone by now in any case. The answer is mapped from the record already in
    // old_buf, without reading the file again, so there is none if no record was ever read.
    if (!m->old_record) return nullptr;
    return map_old(pf, m, args[1]);
}

Value* db_write(Value* const* args) {
    ProgramFile* pf = db_table(args[0], "Db:Write");
    if (!pf) return nullptr;
    MapDetail* m = map_detail(pf);
    if (!is_structure(args[1])) return nullptr;
    uint32_t n = record_of(m, args[1]);
    if (!n || !unlock_region(m, n)) return nullptr;
    if (!db_writable(pf, m, "Db:Write") || !db_memo(pf, m)) return nullptr;
    if (!db_lock(m)) return nullptr;
    // The record as stored now is what its old keys and memo blocks are taken from.
    bool ok = in_table(m, n) && db_read_old(m, n);
    // The stored record is passed along as the old state, so it has to be read into old_buf before
    // the new one is built.
    if (ok) ok = build_mapped_record(pf, args[1], m->new_buf, m->buf_width, m->old_buf);
    if (ok) {
        m->new_buf[0] = m->old_buf[0];   // a write changes the fields, not the deletion mark
        // The indexes are updated after the record is written, and from both buffers: the old
        // bytes give the keys to take out, the new ones those to put in.
        ok = dbf_write_record(&m->table, n, m->new_buf) && db_update_indexes(m, n, m->old_buf, m->new_buf);
    }
    if (ok) {
        // Done only after the indexes have used the old bytes. From here on the buffer again
        // matches the file.
        std::memcpy(m->old_buf, m->new_buf, m->buf_width);
        m->old_record = n;
    }
    db_unlock(m);
    if (!ok) return nullptr;
    Value* out = builtin_result();
    copy_value(out, follow_variables(args[1]));
    return out;
}

// ---- packing --------------------------------------------------------------------------------------

// The temporary table's name: the first two characters of the base name become "k$".
std::string temporary_name(const std::string& name) {
    // The extension's dot is searched for after the last separator, so dots in directory names do
    // no harm. "C:\DATA\CUSTOMER.DBF" becomes "C:\DATA\k$STOMER.DBF" with its length unchanged,
    // while a one-letter stem such as "A.DBF" becomes "$.DBF".
    size_t slash = name.find_last_of("\\/:");
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.find('.', base);
    size_t stem = (dot == std::string::npos ? name.size() : dot) - base;
    std::string out = name.substr(0, base);
    out += stem <= 1 ? "$" : "k$";
    out += name.substr(base + (stem <= 1 ? stem : 2));
    return out;
}

struct PackState {
    Progress progress;
    bool show = false;
};

// Copies the live records into a new table beside the old one (their memos into its new memo
// file), which then takes the old table's name.
bool copy_live_records(ProgramFile* pf, MapDetail* m, PackState& ps) {
    uint32_t count = 0;
    if (!db_record_count(m, &count)) return false;
    if (ps.show) ps.progress.start("Copying Records", count);
    DosName table = resolve_file_name(pf->name.c_str());
    DosName temp = resolve_file_name(temporary_name(table.dos).c_str());
    if (!temp.valid()) {
        raise_error(224, table.dos.c_str());
        return false;
    }
    bool memos = m->memo.file != nullptr;
    DosName temp_memo = dos_name_with_extension(temp, ".DBT");
    // Leftovers of the same name are removed before the new files are made.
    file_delete(temp.dos.c_str());
    if (memos) file_delete(temp_memo.dos.c_str());
    OpenFile* out = file_open(temp, "w+b");
    OpenFile* out_memo = memos ? file_open(temp_memo, "w+b") : nullptr;
    // Either file may have failed to open, so whichever did open is closed before giving up.
    if (!out || (memos && !out_memo)) {
        if (out) file_close(out);
        if (out_memo) file_close(out_memo);
        raise_error(224, temp.dos.c_str());
        return false;
    }
    DbTable copy;
    copy.file = out;
    copy.header = m->table.header;
    copy.header.records = 0;
    copy.writable = true;
    MemoFile memo;
    memo.file = out_memo;
    // The header as the table has it, with no records.
    std::vector<uint8_t> header(m->table.header.header_length, 0);
    // The header's bytes are copied whole from the file, which carries the field descriptions over
    // as they are.
    bool ok = file_seek(m->table.file, 0, 0);
    uint32_t got = 0;
    const uint8_t* h = ok ? file_read_block(m->table.file, m->table.header.header_length, &got) : nullptr;
    ok = h && got == header.size();
    if (ok) {
        std::memcpy(header.data(), h, got);
        // Bytes 4 to 7 of a dBASE header hold the record count. They stay 0 until dbf_write_count
        // sets the real number after the copying.
        for (int i = 4; i < 8; ++i) header[i] = 0;
        ok = file_write_block(out, static_cast<uint32_t>(header.size()), header.data());
    }
    if (ok && memos) ok = memo_create(out_memo);
    uint32_t kept = 0;
    std::vector<uint8_t> rec(m->buf_width);
    for (uint32_t n = 1; ok && n <= count; ++n) {
        ok = dbf_read_record(&m->table, n, rec.data());
        if (!ok) break;
        if (ps.show) ps.progress.step(n);
        if (rec[0] == '*') continue;
        for (const MapField& f : m->fields) {
            if (f.type != 'M' || !memos) continue;
            std::string bytes;
            // The block number refers to the old memo file, so the memo is read there, written to
            // the new file, and the field is given its new number.
            uint32_t block = memo_block_of(rec.data() + f.offset, f.length);
            ok = memo_read(&m->memo, block, &bytes);
            uint32_t moved = 0;
            if (ok) ok = memo_write(&memo, 0, bytes, &moved);
            if (!ok) break;
            // The field is blanked first and the digits are then set at its right end: block 12 in
            // a field of 10 becomes eight spaces and "12".
            std::memset(rec.data() + f.offset, ' ', f.length);
            if (moved) {
                char digits[16];
                int k = std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(moved));
                if (k <= f.length) std::memcpy(rec.data() + f.offset + (f.length - k), digits, static_cast<size_t>(k));
            }
        }
        rec[0] = ' ';
        // Live records are numbered without gaps: if record 2 of 3 is deleted, record 3 becomes 2.
        // Old record numbers and index entries are therefore void after a pack.
        if (ok) ok = dbf_append_record(&copy, ++kept, rec.data());
    }
    if (ok) ok = dbf_write_count(&copy, kept);
    // With no live record dbf_append_record was never called, so the end-of-file mark is written
    // here, straight after the header.
    if (kept == 0 && ok) {
        uint8_t eof = 0x1A;
        ok = file_seek(out, copy.header.header_length, 0) && file_write_block(out, 1, &eof);
    }
    file_close(out);
    if (out_memo) file_close(out_memo);
    if (ps.show) ps.progress.end();
    if (!ok) {
        file_delete(temp.dos.c_str());
        if (memos) file_delete(temp_memo.dos.c_str());
        return false;
    }
    // The table is closed before the new file takes its name, which is why rebuild_indexes starts
    // by opening it again.
    close_program_file(pf, false);
    return file_rename(temp.dos.c_str(), table.dos.c_str());
}

// Every index file made anew and given the key of every record.
bool rebuild_indexes(ProgramFile* pf, MapDetail* m, PackState& ps) {
    if (!db_open_table(pf, "Db:Info")) return false;
    uint32_t count = 0;
    if (!db_record_count(m, &count)) return false;
    for (IndexDef& d : m->indexes) {
        // The key's size and form as the index file had them (else as the map asks).
        uint16_t decimals = 0;
        // Width and decimals from the map are only the starting values; an index file that can be
        // read overrides both. Its expression is used only if the map gives none.
        uint16_t size = db_key_width(m, d, &decimals);
        std::string expression = d.expression;
        DosName old = resolve_file_name(d.file_name.c_str(), "NTX");
        OpenFile* of = old.valid() && file_status(old).exists ? file_open(old, "rb") : nullptr;
        NtxIndex was;
        if (of && was.open(of, true)) {
            size = was.key_size();
            decimals = was.decimals();
            if (expression.empty()) expression = was.expression();
        }
        if (of) file_close(of);
        // The index object is dropped before the file it works on is closed, and both are gone
        // before the index file is deleted.
        d.index.reset();
        if (d.file) file_close(d.file);
        d.file = nullptr;
        DosName name = resolve_file_name(d.file_name.c_str(), "NTX");
        if (!file_delete(name.dos.c_str())) return false;
        OpenFile* f = file_open(name, "w+b");
        // The key size may come from the old file or the map, so it is checked before an index is
        // made with it. The file may already be open at this point and is closed first.
        if (!f || size < 1 || size > kNtxMaxKey) {
            if (f) file_close(f);
            raise_error(220, name.dos.c_str());
            return false;
        }
        bool made = NtxIndex::create(f, size, decimals, expression);
        // The new index is closed after it is created and opened again through db_open_index,
        // which sets it up like any other index of the table.
        file_close(f);
        if (!made || !db_open_index(m, d)) return false;
    }
    if (m->indexes.empty()) return true;
    if (ps.show) ps.progress.start("Re-indexing records", count);
    for (uint32_t n = 1; n <= count; ++n) {
        if (!db_read_old(m, n)) return false;
        for (IndexDef& d : m->indexes) {
            std::string key;
            // A record for which db_record_key gives no key is left out of that index and does not
            // stop the rebuild; a failed insert does.
            if (db_record_key(m, d, m->old_buf, &key) && !d.index->insert(key, n)) return false;
        }
        if (ps.show) ps.progress.step(n);
    }
    if (ps.show) ps.progress.end();
    return true;
}

Value* db_pack(Value* const* args) {
    ProgramFile* pf = db_table(args[0], "Db:Info");
    if (!pf) return nullptr;
    MapDetail* m = map_detail(pf);
    if (!db_writable(pf, m, "Db:Info") || !db_memo(pf, m)) return nullptr;
    PackState ps;
    ps.show = !is_null(args[1]);
    std::string shown = "Rebuilding " + canonical_name(pf);
    if (ps.show) ui().open_message(shown.c_str());
    // Packing renumbers the records, so the current record, the active index and the remembered
    // position are all given up before the work starts, even if it fails later.
    m->active = 0;
    m->current = 0;
    m->position_known = false;
    if (!db_lock(m)) {
        if (ps.show) ui().close_message();
        return nullptr;
    }
    bool ok = copy_live_records(pf, m, ps);
    // A successful copy has closed the table, so the lock is released only if the file is still
    // open. The indexes are rebuilt after that, without this lock.
    if (pf->file) db_unlock(m);
    if (ok) ok = rebuild_indexes(pf, m, ps);
    if (ps.show) ui().close_message();
    return ok ? result_true() : nullptr;
}

}  // namespace

// ---- what the File built-ins hand over ---------------------------------------------------------

Value* db_read_current(ProgramFile* pf) {
    if (!db_open_table(pf, "Db:Read")) return nullptr;
    MapDetail* m = map_detail(pf);
    // With no current record the number is 0, which read_record refuses, so the answer is null.
    return read_record(pf, m, m->current, nullptr);
}

Value* db_append_to(ProgramFile* pf, const Value* value) {
    if (!db_open_table(pf, "Db:Append")) return nullptr;
    MapDetail* m = map_detail(pf);
    if (!db_writable(pf, m, "Db:Append") || !db_memo(pf, m)) return nullptr;
    if (!db_lock(m)) return nullptr;
    uint32_t count = 0;
    // The count is taken under the table lock, so the new number is worked out from a count read
    // after the lock was won.
    bool ok = db_record_count(m, &count);
    uint32_t n = count + 1;
    if (ok) ok = build_mapped_record(pf, value, m->new_buf, m->buf_width, nullptr);
    // The record is written before the header counts it, so a failed write leaves the count as it
    // was.
    if (ok) ok = dbf_append_record(&m->table, n, m->new_buf) && dbf_write_count(&m->table, n);
    // There are no old bytes for a new record, so null is passed and no earlier keys are involved.
    if (ok) ok = db_update_indexes(m, n, nullptr, m->new_buf);
    db_unlock(m);
    if (!ok) return nullptr;
    if (is_structure(value)) {
        Value rec{};
        itok(&rec, static_cast<int32_t>(n));
        // The number is stored in the caller's own structure, so passing it to Db:Write or Db:Read
        // later finds the same record through record_of.
        set_element_value(follow_variables(value), "kdbrec", &rec);
        Value* out = builtin_result();
        copy_value(out, follow_variables(value));
        return out;
    }
    return result_int(static_cast<int32_t>(n));
}

Value* db_go_to(ProgramFile* pf, const Value* where) {
    if (!db_open_table(pf, "Db:Goto")) return nullptr;
    MapDetail* m = map_detail(pf);
    uint32_t at = 0;
    bool ok;
    if (where_is(where, "top")) {
        // All three moves use a count of 0, which lands on the place itself. Deleted records are
        // not stepped over here; db_skip does that.
        ok = db_step(m, 't', 0, 1, &at);
    } else if (where_is(where, "bottom")) {
        uint32_t n = 0;
        ok = db_record_count(m, &n) && db_step(m, 'b', 0, n, &at);
    } else {
        ok = db_step(m, 'r', 0, record_of(m, where), &at);
    }
    return ok ? result_record(at) : nullptr;
}

Value* db_create_for(ProgramFile* pf) { return db_create_table(pf, "Db:Create") ? result_true() : nullptr; }

// The number is how many arguments the function reads. Db:Lock and Db:Unlock map to functions
// ending in _builtin because db_lock and db_unlock are the table locking calls used throughout.
const BuiltinEntry kDbBuiltins[] = {
    {"db", "append", db_append, 2},  {"db", "close", db_close, 1},        {"db", "create", db_create, 1},
    {"db", "delete", db_delete, 2},  {"db", "go", db_go, 2},              {"db", "info", db_info, 2},
    {"db", "lock", db_lock_builtin, 2}, {"db", "map", db_map, 4},         {"db", "ntxord", db_ntxord, 2},
    {"db", "pack", db_pack, 2},      {"db", "read", db_read, 2},          {"db", "recall", db_recall, 2},
    {"db", "seek", db_seek, 2},      {"db", "set", db_set, 3},            {"db", "skip", db_skip, 3},
    {"db", "unlock", db_unlock_builtin, 2}, {"db", "write", db_write, 2},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
