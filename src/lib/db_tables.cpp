// dBASE tables for the Db built-ins: opening, memo and index files, keys, index upkeep, stepping.
#include "lib/db_tables.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/calendar.h"
#include "base/config.h"
#include "base/errors.h"
#include "object/interpreter_link.h"
#include "object/value_access.h"

namespace kelp {

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

bool is_identifier(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    size_t z = s.find_last_not_of(' ');
    return s.substr(a, z - a + 1);
}

int field_named(const MapDetail* m, const std::string& name) {
    for (size_t i = 0; i < m->fields.size(); ++i)
        if (name_equal(m->fields[i].dbname, name.c_str())) return static_cast<int>(i);
    return -1;
}

// Opens a file of the table (memo, index) for reading and writing, else for reading: errors 225
// (not there) and 226 (cannot be opened, also after every program file was closed).
OpenFile* open_table_file(const DosName& name, bool writable) {
    if (!name.valid() || !file_status(name).exists) {
        raise_error(225, name.valid() ? name.dos.c_str() : "");
        return nullptr;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (writable)
            if (OpenFile* f = file_open(name, "r+b")) return f;
        if (OpenFile* f = file_open(name, "rb")) return f;
        if (attempt == 0) close_all_files();
    }
    raise_error(226, name.dos.c_str());
    return nullptr;
}

// A file made anew: an older one of the name is deleted first.
OpenFile* create_file(const DosName& name) {
    if (!file_delete(name.dos.c_str())) return nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (OpenFile* f = file_open(name, "w+b")) return f;
        if (attempt == 0) close_all_files();
    }
    return nullptr;
}

DosName index_name(const IndexDef& d) { return resolve_file_name(d.file_name.c_str(), "NTX"); }

DosName memo_name(ProgramFile* pf) {
    DosName table = resolve_file_name(pf->name.c_str());
    return table.valid() ? dos_name_with_extension(table, ".DBT") : table;
}

std::string date_key(const Value* v) {
    CalendarDate c = calendar_date(v->as_int());
    char b[16];
    std::snprintf(b, sizeof b, "%04d%02d%02d", static_cast<int>(c.year), c.month, c.day);
    return b;
}

std::string fit_key(std::string k, uint16_t size) {
    k.resize(size, ' ');
    return k;
}

// How an index makes its keys, found once it is open: the field it names, or the fields its
// expression uses.
void prepare_keys(MapDetail* m, IndexDef& d) {
    std::string e = trim(d.expression);
    if (e.empty() && d.index) {
        e = d.index->expression();
        size_t arrow = e.find("->");
        if (arrow != std::string::npos) e = e.substr(arrow + 2);
        e = trim(e);
        d.expression = e;
    }
    d.key_field = is_identifier(e) ? field_named(m, e) : -1;
    d.kind = 'C';
    if (d.key_field >= 0) {
        char t = m->fields[static_cast<size_t>(d.key_field)].type;
        if (t == 'N' || t == 'F') d.kind = 'N';
        else if (t == 'D') d.kind = 'D';
    }
    d.used_fields.clear();
    if (d.key_field >= 0) return;
    // The words of the expression that name fields (a word followed by ":" names a class).
    for (size_t i = 0; i < e.size();) {
        if (!std::isalnum(static_cast<unsigned char>(e[i])) && e[i] != '_') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < e.size() && (std::isalnum(static_cast<unsigned char>(e[j])) || e[j] == '_')) ++j;
        bool quoted = false;
        for (size_t k = 0; k < i; ++k)
            if (e[k] == '"' || e[k] == '\'') quoted = !quoted;
        if (!quoted && (j >= e.size() || e[j] != ':')) {
            int f = field_named(m, e.substr(i, j - i));
            if (f >= 0) {
                bool seen = false;
                for (int u : d.used_fields) seen = seen || u == f;
                if (!seen) d.used_fields.push_back(f);
            }
        }
        i = j;
    }
}

uint16_t key_width_over(const std::vector<DbField>& fields, const IndexDef& d, uint16_t* decimals) {
    std::string e = trim(d.expression);
    uint16_t w = d.width;
    *decimals = 0;
    if (!is_identifier(e)) return w;
    for (const DbField& f : fields)
        if (name_equal(f.name, e.c_str())) {
            if (!w) w = f.length;
            if (f.type == 'N' || f.type == 'F') *decimals = f.decimals;
        }
    return w;
}

}  // namespace

uint16_t db_key_width(const MapDetail* m, const IndexDef& d, uint16_t* decimals) {
    std::vector<DbField> fields;
    for (const MapField& f : m->fields) {
        DbField x;
        std::memcpy(x.name, f.dbname, sizeof x.name);
        x.type = f.type;
        x.length = f.type == 'D' ? 8 : f.length;
        x.decimals = f.decimals;
        fields.push_back(x);
    }
    return key_width_over(fields, d, decimals);
}

// ---- opening --------------------------------------------------------------------------------------

bool db_open_table(ProgramFile* pf, const char* builtin) {
    MapDetail* m = map_detail(pf);
    if (pf->map.type != '3' || !m) {
        report_error(222, "File ", canonical_name(pf).c_str(), " not mapped in ", builtin);
        return false;
    }
    if (m->table_open && pf->file) return true;
    close_program_file(pf, false);
    DosName name = resolve_file_name(pf->name.c_str());
    if (!name.valid() || !file_status(name).exists) {
        report_error(223, error_message(223), name.valid() ? name.dos.c_str() : pf->name.c_str(),
                     " not found. Use Db:Create to create it.");
        return false;
    }
    OpenFile* f = nullptr;
    const char* mode = "r+b";
    for (int attempt = 0; attempt < 2 && !f; ++attempt) {
        if (!(f = file_open(name, "r+b"))) {
            mode = "rb";
            f = file_open(name, "rb");
        }
        if (!f && attempt == 0) close_all_files();
    }
    if (!f) {
        raise_error(224, name.dos.c_str());
        return false;
    }
    pf->file = f;
    bounded_copy(pf->mode, mode, sizeof pf->mode);
    pf->ok = 1;
    m->table.file = f;
    if (!dbf_read_header(&m->table, name.dos)) {
        close_program_file(pf, false);
        return false;
    }
    // The fields are the table's own; a field the map named keeps the map's element name.
    std::vector<MapField> fields;
    for (const DbField& d : m->table.header.fields) {
        MapField f;
        std::memcpy(f.dbname, d.name, sizeof f.dbname);
        f.type = d.type;
        f.length = d.length;
        f.decimals = d.decimals;
        f.offset = d.offset;
        f.element = ascii_lower(d.name);
        for (const MapField& given : m->fields)
            if (name_equal(given.dbname, d.name) && !given.element.empty()) f.element = ascii_lower(given.element);
        fields.push_back(f);
    }
    m->fields = std::move(fields);
    pf->map.header = m->table.header.header_length;
    pf->map.width = m->table.header.record_length;
    if (!map_buffers(m, m->table.header.record_length)) {
        close_program_file(pf, false);
        return false;
    }
    m->table_open = true;
    m->old_record = 0;
    m->position_known = false;
    return true;
}

namespace {

// The entry the last name given found: a loop of Db calls names one table over and over. The
// entry is used again only while it is still in the table of program files.
// (An entry made later at the same address is taken only under the same name.)
struct LastTable {
    std::string given;
    std::string entry_name;
    ProgramFile* pf = nullptr;
} g_last;

ProgramFile* entry_named(const std::string& name) {
    if (g_last.pf && g_last.given == name)
        for (ProgramFile* p = program_files(); p; p = p->next)
            if (p == g_last.pf && p->name == g_last.entry_name) return p;
    g_last.pf = program_file(name.c_str());
    g_last.given = name;
    g_last.entry_name = g_last.pf ? g_last.pf->name : std::string();
    return g_last.pf;
}

}  // namespace

ProgramFile* db_table(const Value* file_arg, const char* builtin) {
    const char* given = text_of(file_arg);
    std::string name = given ? given : "";
    if (name.empty()) {
        raise_error(222, builtin);
        return nullptr;
    }
    ProgramFile* pf = entry_named(name);
    if (!pf) return nullptr;
    return db_open_table(pf, builtin) ? pf : nullptr;
}

bool db_writable(ProgramFile* pf, MapDetail* m, const char* builtin) {
    if (m->table.writable) return true;
    report_error(224, error_message(224), canonical_name(pf).c_str(), "for writing in", builtin);
    return false;
}

bool db_memo(ProgramFile* pf, MapDetail* m) {
    if (m->memo.file) return true;
    bool memos = false;
    for (const MapField& f : m->fields) memos = memos || f.type == 'M';
    if (!memos) return true;
    OpenFile* f = open_table_file(memo_name(pf), m->table.writable);
    if (!f) return false;
    memo_open(&m->memo, f, !dbf_version_writable(m->table.header.version));
    return true;
}

bool db_open_index(MapDetail* m, IndexDef& d) {
    if (d.index) return true;
    OpenFile* f = open_table_file(index_name(d), m->table.writable);
    if (!f) return false;
    auto index = std::make_unique<NtxIndex>();
    if (!index->open(f)) {
        file_close(f);
        return false;
    }
    d.file = f;
    d.index = std::move(index);
    prepare_keys(m, d);
    return true;
}

IndexDef* db_active_index(MapDetail* m, bool* failed) {
    *failed = false;
    if (m->active == 0) return nullptr;
    if (m->active > m->indexes.size()) {
        raise_error(227);
        *failed = true;
        return nullptr;
    }
    IndexDef& d = m->indexes[m->active - 1];
    if (!db_open_index(m, d)) {
        *failed = true;
        return nullptr;
    }
    return &d;
}

bool db_lock(MapDetail* m) {
    if (!dbf_lock(&m->table)) return false;
    if (config().multiuser() && file_lock_depth(m->table.file) == 1) {
        uint32_t count = 0;
        dbf_record_count(&m->table, &count);
        for (IndexDef& d : m->indexes)
            if (d.index && !d.index->reload()) {
                dbf_unlock(&m->table);
                return false;
            }
    }
    return true;
}

void db_unlock(MapDetail* m) { dbf_unlock(&m->table); }

// ---- keys -----------------------------------------------------------------------------------------

bool db_record_key(MapDetail* m, IndexDef& d, const uint8_t* rec, std::string* key) {
    uint16_t size = d.index->key_size();
    bool empty = true;
    for (uint32_t i = 0; i < m->buf_width && empty; ++i) empty = rec[i] == 0;
    if (empty) return false;
    if (d.key_field >= 0) {
        const MapField& f = m->fields[static_cast<size_t>(d.key_field)];
        std::string bytes(reinterpret_cast<const char*>(rec + f.offset), f.length);
        if (d.kind == 'N') {
            std::string t = trim(bytes);
            *key = ntx_number_key(read_decimal(t.c_str()), size, d.index->decimals());
        } else {
            *key = fit_key(bytes, size);
        }
        return true;
    }
    const InterpreterLink& link = interpreter_link();
    Value result{};
    if (link.evaluate_with_variables) {
        std::vector<std::string> names;
        std::vector<Value> values(d.used_fields.size());
        for (size_t k = 0; k < d.used_fields.size(); ++k) {
            const MapField& f = m->fields[static_cast<size_t>(d.used_fields[k])];
            names.push_back(ascii_lower(f.dbname));
            std::string bytes(reinterpret_cast<const char*>(rec + f.offset), f.length);
            if (const Value* v = stoklong_plain(bytes.c_str(), &values[k])) copy_value(&values[k], v);
        }
        std::vector<const char*> pointers;
        for (const std::string& n : names) pointers.push_back(n.c_str());
        link.evaluate_with_variables(d.expression.c_str(), static_cast<int>(pointers.size()), pointers.data(),
                                     values.data(), &result);
    }
    if (result.type() == T_INT || result.type() == T_FLOAT) {
        d.kind = 'N';
        *key = ntx_number_key(float_of(&result), size, d.index->decimals());
    } else if (result.type() == T_DATE) {
        *key = fit_key(date_key(&result), size);
    } else {
        *key = fit_key(text_copy(&result), size);
    }
    return true;
}

std::string db_seek_key(IndexDef& d, const Value* key, bool* whole) {
    uint16_t size = d.index->key_size();
    const Value* k = follow_variables(key);
    *whole = false;
    if (d.kind == 'N') {
        *whole = true;
        return ntx_number_key(float_of(k), size, d.index->decimals());
    }
    if (k && k->type() == T_DATE) {
        *whole = true;
        return fit_key(date_key(k), size);
    }
    std::string t = text_copy(k);
    if (t.size() > size) t.resize(size);
    return t;
}

bool db_update_indexes(MapDetail* m, uint32_t record, const uint8_t* old_rec, const uint8_t* new_rec) {
    for (size_t i = 0; i < m->indexes.size(); ++i) {
        IndexDef& d = m->indexes[i];
        if (!db_open_index(m, d)) return false;
        std::string before, after;
        bool had = old_rec && db_record_key(m, d, old_rec, &before);
        bool has = db_record_key(m, d, new_rec, &after);
        if (had && has && before == after) continue;
        if (had && !d.index->remove(before, record)) return false;
        if (has && !d.index->insert(after, record)) return false;
        if (i + 1 == m->active && record == m->current && has) {
            m->position.key = after;
            m->position.record = record;
            m->position_known = true;
        }
    }
    return true;
}

// ---- records and steps ---------------------------------------------------------------------------

bool db_record_count(MapDetail* m, uint32_t* count) {
    if (!dbf_record_count(&m->table, count)) {
        raise_error(140, m->table.file->name.c_str());
        return false;
    }
    return true;
}

bool db_read_old(MapDetail* m, uint32_t n) {
    // Alone with the table, the old buffer is the record as stored while it holds it: every
    // change this program makes goes through it (Db:Write, Db:Delete, Db:Recall).
    if (m->old_record == n && n && !config().multiuser()) return true;
    if (!dbf_read_record(&m->table, n, m->old_buf)) {
        m->old_record = 0;
        return false;
    }
    m->old_record = n;
    return true;
}

namespace {

// The step under the table's lock (so that in multi-user mode the index and the count are read
// as another program left them).
bool step_locked(MapDetail* m, char mode, int32_t count, int64_t record, uint32_t* result) {
    m->flags &= static_cast<uint16_t>(~(MF_EOF | MF_BOF));
    bool failed = false;
    IndexDef* d = db_active_index(m, &failed);
    if (failed) return false;
    NtxEntry entry;
    int64_t target = record;
    bool indexed = d != nullptr;
    if (indexed) {
        NtxIndex* ix = d->index.get();
        bool found = true;
        if (mode == 't') {
            found = ix->first(&entry);
        } else if (mode == 'b') {
            found = ix->last(&entry);
        } else {
            // Where the step starts: the known position of the record, else its key.
            if (m->position_known && m->position.record == record) {
                entry = m->position;
            } else {
                entry.record = static_cast<uint32_t>(record > 0 && record <= UINT32_MAX ? record : 0);
                if (entry.record && m->old_record != entry.record) {
                    uint32_t n = 0;
                    if (!db_record_count(m, &n)) return false;
                    if (entry.record <= n && !db_read_old(m, entry.record)) return false;
                }
                if (!entry.record || m->old_record != entry.record || !db_record_key(m, *d, m->old_buf, &entry.key))
                    entry.key.assign(ix->key_size(), ' ');
            }
            for (int32_t k = 0; found && k < (count < 0 ? -count : count); ++k) {
                NtxEntry to;
                found = count > 0 ? ix->next(entry, &to) : ix->prev(entry, &to);
                if (found) entry = to;
            }
        }
        if (ix->failed()) return false;
        if (!found) {
            m->flags |= (mode == 'b' || (mode == 'r' && count < 0)) ? MF_BOF : MF_EOF;
            m->current = 0;
            m->position_known = false;
            return true;
        }
        target = entry.record;
    } else if (mode == 'r') {
        target = record + count;
    }
    uint32_t n = 0;
    bool ok = db_record_count(m, &n);
    if (ok && target > static_cast<int64_t>(n)) {
        m->flags |= MF_EOF;
    } else if (ok && target < 1) {
        m->flags |= MF_BOF;
    } else if (ok) {
        ok = db_read_old(m, static_cast<uint32_t>(target));
        if (ok) *result = static_cast<uint32_t>(target);
    }
    m->current = *result;
    m->position_known = indexed && *result;
    if (m->position_known) m->position = entry;
    return ok;
}

}  // namespace

bool db_step(MapDetail* m, char mode, int32_t count, int64_t record, uint32_t* result) {
    *result = 0;
    if (!db_lock(m)) return false;
    bool ok = step_locked(m, mode, count, record, result);
    db_unlock(m);
    return ok;
}

// ---- creating ------------------------------------------------------------------------------------

bool db_create_table(ProgramFile* pf, const char* builtin) {
    MapDetail* m = map_detail(pf);
    if (pf->map.type != '3' || !m) {
        report_error(222, "File ", canonical_name(pf).c_str(), " not mapped in ", builtin);
        return false;
    }
    close_program_file(pf, true);
    DbHeader h;
    for (MapField& f : m->fields) {
        DbField d;
        std::string name = upper(trim(f.dbname));
        if (name.size() > 10) name.resize(10);
        std::memcpy(d.name, name.data(), name.size());
        d.type = f.type;
        switch (d.type) {
        case 'C': d.decimals = 0; d.length = f.length; break;
        case 'N':
        case 'F':
            d.length = f.length;
            d.decimals = f.decimals;
            if (d.length > 20 || (d.decimals && d.decimals + 2 > d.length)) d.length = 0;
            break;
        case 'L': d.length = 1; break;
        case 'D': d.length = 8; break;
        case 'M': d.length = 10; break;
        default: {
            char t[2] = {d.type, 0};
            report_error(310, error_message(310), t, "for field", name.c_str());
            return false;
        }
        }
        if (d.length == 0 || name.empty()) {
            char len[16];
            std::snprintf(len, sizeof len, "%u", static_cast<unsigned>(f.length));
            report_error(310, error_message(310), "length", len, "for field", name.empty() ? f.element.c_str() : name.c_str());
            return false;
        }
        h.fields.push_back(d);
    }
    if (h.fields.empty()) {
        raise_error(312, canonical_name(pf).c_str());
        return false;
    }
    std::vector<uint8_t> header = dbf_header_bytes(&h);
    if (h.record_length > kMaxRecordWidth || header.size() > 0xFFFF) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "Map width %d is too long, limit %d in file", static_cast<int>(h.record_length),
                      static_cast<int>(kMaxRecordWidth));
        report_error(313, msg, canonical_name(pf).c_str());
        return false;
    }
    // Index definitions are checked before any file is touched.
    std::vector<uint16_t> widths, decimals;
    for (IndexDef& d : m->indexes) {
        uint16_t dec = 0;
        uint16_t w = key_width_over(h.fields, d, &dec);
        if (w < 1 || w > kNtxMaxKey) {
            char wid[16];
            std::snprintf(wid, sizeof wid, "%u", static_cast<unsigned>(w));
            report_error(220, error_message(220), index_name(d).dos.c_str(), "(key width", wid, ")");
            return false;
        }
        widths.push_back(w);
        decimals.push_back(dec);
    }
    DosName name = resolve_file_name(pf->name.c_str());
    OpenFile* f = name.valid() ? create_file(name) : nullptr;
    if (!f) {
        raise_error(224, name.valid() ? name.dos.c_str() : pf->name.c_str());
        return false;
    }
    uint8_t eof = 0x1A;
    bool ok = file_write_block(f, static_cast<uint32_t>(header.size()), header.data()) && file_write_block(f, 1, &eof);
    file_close(f);
    if (!ok) return false;
    if (h.version == kDbfWithMemo) {
        DosName memo = memo_name(pf);
        OpenFile* mf = create_file(memo);
        if (!mf) {
            raise_error(226, memo.dos.c_str());
            return false;
        }
        ok = memo_create(mf);
        file_close(mf);
        if (!ok) return false;
    }
    for (size_t i = 0; i < m->indexes.size(); ++i) {
        IndexDef& d = m->indexes[i];
        d.index.reset();
        if (d.file) file_close(d.file);
        d.file = nullptr;
        DosName in = index_name(d);
        OpenFile* xf = in.valid() ? create_file(in) : nullptr;
        if (!xf) {
            raise_error(220, in.valid() ? in.dos.c_str() : d.file_name.c_str());
            return false;
        }
        ok = NtxIndex::create(xf, widths[i], decimals[i], trim(d.expression));
        file_close(xf);
        if (!ok) return false;
    }
    m->current = 0;
    m->flags &= static_cast<uint16_t>(~(MF_FOUND | MF_EOF | MF_BOF));
    return true;
}

}  // namespace kelp
