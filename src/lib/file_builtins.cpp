// The File built-ins: plain files read and written by bytes, records and lines, and texts
// loaded from and saved to files.
#include "lib/file_builtins.h"

#include "host/signals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "lib/db_builtins.h"
#include "lib/mapped_records.h"
#include "object/text.h"
#include "store/file_map.h"
#include "store/os_stream.h"
#include "store/program_files.h"
#include "store/record_file.h"

namespace kelp {

namespace {

constexpr uint32_t kCopyBlock = 512;
constexpr uint32_t kLargestRecordBuild = 32767;   // a negative size writes up to this many bytes

// The text of an argument, copied (text_of may hand out a shared conversion buffer).
std::string arg_text(const Value* v) {
    const char* t = text_of(v);
    return t ? std::string(t) : std::string();
}

// The record size of File:Read and File:Write: the argument, or the width of a fixed, SDF or
// Unix-line map.
int32_t record_size(const ProgramFile* pf, int32_t size) {
    if (size == 0 && (pf->map.type == 'f' || pf->map.type == 's' || pf->map.type == 'u')) return pf->map.width;
    return size;
}

// Whether a map with fields turns this file's records into structures.
bool mapped(ProgramFile* pf) {
    MapDetail* m = map_detail(pf);
    return pf->map.type && m && !m->fields.empty();
}

// A record read from a mapped file becomes a structure; other files give the bytes.
Value* record_value(ProgramFile* pf, const std::string& bytes) {
    if (!mapped(pf)) return result_text(bytes.c_str());
    Value* out = builtin_result();
    if (!read_mapped_record(pf, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                            nullptr, 0, out))
        return nullptr;
    return out;
}

// Seeks to record `record` of `size` bytes; nothing to do without both.
bool seek_record(ProgramFile* pf, int32_t size, int32_t record) {
    if (size <= 0 || record == 0) return true;
    int64_t at = static_cast<int64_t>(record) * size + pf->map.header;
    return file_seek(pf->file, at, 0);
}

// Builds a record of n bytes from a value: its text padded with zeros.
std::vector<uint8_t> build_record(const Value* v, uint32_t n) {
    std::vector<uint8_t> rec(n, 0);
    std::string t = arg_text(v);
    std::memcpy(rec.data(), t.data(), t.size() < n ? t.size() : n);
    return rec;
}

// The same through the file's map, when it has fields; false when a field refused its value.
bool build_file_record(ProgramFile* pf, const Value* v, uint32_t n, std::vector<uint8_t>* rec) {
    if (!mapped(pf) || pf->map.type == 'd') {
        *rec = build_record(v, n);
        return true;
    }
    rec->assign(n < pf->map.width ? pf->map.width : n, 0);
    if (!build_mapped_record(pf, v, rec->data(), pf->map.width, nullptr)) return false;
    rec->resize(n);
    return true;
}

}  // namespace

Value* file_append(Value* const* args) {
    ProgramFile* pf = program_file(arg_text(args[0]).c_str());
    if (!pf) return nullptr;
    if (pf->map.type == '3') return db_append_to(pf, args[1]);
    if (!open_program_file(pf, "r+b", "w+b")) return nullptr;
    if (!file_seek(pf->file, 0, 2)) return nullptr;
    uint32_t old = file_length(pf->file);
    uint32_t width = pf->map.width;
    if (width > 0 && pf->map.type != 'd') {
        std::vector<uint8_t> rec;
        if (!build_file_record(pf, args[1], width, &rec)) return nullptr;
        if (!file_write_block(pf->file, width, rec.data())) return nullptr;
        return result_int(static_cast<int32_t>(old / width));
    }
    std::string line = pf->map.type == 'd' ? delimited_line(pf, args[1]) : arg_text(args[1]);
    if (!file_write_line(pf->file, line.c_str())) return nullptr;
    return result_int(static_cast<int32_t>(old));
}

Value* file_backup_builtin(Value* const* args) {
    return file_backup(arg_text(args[0]).c_str()) ? result_true() : nullptr;
}

Value* file_chdir(Value* const* args) {
    if (is_null(args[0])) return result_text(dos_current_directory().c_str());
    return dos_change_directory(arg_text(args[0]).c_str()) ? result_true() : nullptr;
}

Value* file_close_builtin(Value* const* args) {
    ProgramFile* pf = program_file(arg_text(args[0]).c_str());
    if (!pf) return nullptr;
    pf->ok = 1;
    close_program_file(pf, true);
    return result_true();
}

Value* file_copy(Value* const* args) {
    ProgramFile* from = program_file(arg_text(args[0]).c_str());
    ProgramFile* to = program_file(arg_text(args[1]).c_str());
    if (!from || !to) return nullptr;
    // A file copied onto itself is left as it is (the copy would cut it short).
    if (from == to || canonical_name(from) == canonical_name(to)) return result_true();
    // Opening the target may have closed every file for want of handles: open the source again.
    if (!open_program_file(from, "rb", "r+b") || !open_program_file(to, "wb", "w+b") ||
        !open_program_file(from, "rb", "r+b"))
        return nullptr;
    if (!file_seek(from->file, 0, 0) || !file_seek(to->file, 0, 0)) return nullptr;
    // A long step that runs no lines lets go the locks kept between operations first.
    release_kept_locks(true);
    uint32_t copied = 0, got = 0;
    while (const uint8_t* p = file_read_block(from->file, kCopyBlock, &got)) {
        // A run that a signal ends stops copying between blocks.
        if (host::exit_signal()) return nullptr;
        if (!file_write_block(to->file, got, p)) return nullptr;
        copied += got;
    }
    // The target ends where the copy ends, even when it was longer before.
    if (file_length(to->file) > copied && !file_resize(to->file, copied)) return nullptr;
    return result_true();
}

Value* file_create(Value* const* args) {
    ProgramFile* pf = program_file(arg_text(args[0]).c_str());
    if (!pf) return nullptr;
    if (pf->map.type == '3') return db_create_for(pf);
    close_program_file(pf, true);
    if (!file_delete(pf->name.c_str())) return nullptr;
    return open_program_file(pf, "r+b", "w+b") ? result_true() : nullptr;
}

Value* file_del(Value* const* args) { return file_delete(arg_text(args[0]).c_str()) ? result_true() : nullptr; }

Value* file_exist(Value* const* args) {
    DosName d = resolve_file_name(arg_text(args[0]).c_str());
    if (!d.valid()) return nullptr;
    // CON and NUL are there for every access; the printer and serial devices not yet.
    if (d.device != DosDevice::None) return device_available(d.device) ? result_true() : nullptr;
    return access(d.host.c_str(), int_of(args[1])) == 0 ? result_true() : nullptr;
}

Value* file_len(Value* const* args) {
    DosName d = resolve_file_name(arg_text(args[0]).c_str());
    if (!d.valid()) return nullptr;
    write_back_record_files_named(d.dos);
    if (OpenFile* f = find_open_file(d.dos)) return result_int(static_cast<int32_t>(file_length(f)));
    struct stat st;
    if (stat(d.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return result_int(st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size));
}

Value* file_load(Value* const* args) {
    ProgramFile* pf = program_file(arg_text(args[0]).c_str());
    if (!pf) return nullptr;
    Value* text = nullptr;
    if (open_program_file(pf, "rt", "r+t")) {
        std::vector<std::string> lines;
        std::string line;
        while (file_read_line(pf->file, &line)) lines.push_back(line);
        text = text_of_file_lines(lines);
    }
    free_program_file(pf);
    return text;
}

Value* file_lock_builtin(Value* const* args) {
    ProgramFile* pf = program_file(arg_text(args[0]).c_str());
    if (!pf || !open_program_file(pf, "r+b", "w+b")) return nullptr;
    return file_lock(pf->file) ? result_true() : nullptr;
}

Value* file_move_to(Value* const* args) {
    ProgramFile* pf = program_file(arg_text(args[0]).c_str());
    if (!pf) return nullptr;
    if (pf->map.type == '3') return db_go_to(pf, args[1]);
    if (!pf->file && !open_program_file(pf, "r+b", "w+b")) return nullptr;
    std::string where = arg_text(args[1]);
    bool start = !where.empty() && (where[0] == 'b' || where[0] == 'B');
    return file_seek(pf->file, 0, start ? 0 : 2) ? result_true() : nullptr;
}

Value* file_ok(Value* const* args) {
    ProgramFile* pf = program_file(arg_text(args[0]).c_str());
    return pf && pf->ok ? result_true() : nullptr;
}

Value* file_read(Value* const* args) {
    ProgramFile* pf = program_file(arg_text(args[0]).c_str());
    if (!pf) return nullptr;
    if (pf->map.type == '3') return db_read_current(pf);
    int32_t size = record_size(pf, int_of(args[1]));
    int32_t record = int_of(args[2]);
    if (!(size ? open_program_file(pf, "r+b", "w+b") : open_program_file(pf, "rt", "r+t"))) return nullptr;
    if (!seek_record(pf, size, record)) {
        pf->ok = 0;
        return nullptr;
    }
    if (size) {
        uint32_t n = size < 0 ? kTransferBytes : static_cast<uint32_t>(size);
        uint32_t got = 0;
        const uint8_t* p = file_read_block(pf->file, n, &got);
        if (!p) {
            pf->ok = 0;
            return nullptr;
        }
        std::string bytes(reinterpret_cast<const char*>(p), got);
        return record_value(pf, bytes);
    }
    std::string line;
    if (!file_read_line(pf->file, &line)) {
        pf->ok = 0;
        return nullptr;
    }
    return record_value(pf, line);
}

Value* file_rename_builtin(Value* const* args) {
    std::string from = arg_text(args[0]);
    std::string to = arg_text(args[1]);
    return file_rename(from.c_str(), to.c_str()) ? result_true() : nullptr;
}

namespace {

// File:Save in progress: the entry of the file's name, and the new file that is to take the old
// one's place, made when the first line comes (so that a Value that is no text touches nothing).
struct Saving {
    const char* name = nullptr;
    ProgramFile* pf = nullptr;
    FileReplacement replacement;
    bool failed = false;
};

bool save_line(void* ctx, const char* line) {
    auto* s = static_cast<Saving*>(ctx);
    if (s->failed) return false;
    if (!s->pf) {
        s->pf = program_file(s->name);
        if (s->pf) close_program_file(s->pf, true);
        if (!s->pf || !file_replace_begin(resolve_file_name(s->pf->name.c_str()), &s->replacement)) {
            if (s->pf) raise_error(123, full_path(s->pf->name.c_str()).c_str());
            s->failed = true;
            return false;
        }
    }
    if (!file_write_line(s->replacement.file, line)) s->failed = true;
    return !s->failed;
}

}  // namespace

// The lines go into a new file beside the old one, which takes the old one's place only when
// every line is written: a save that fails gives null and leaves the old file as it was.
Value* file_save(Value* const* args) {
    if (is_null(args[1])) return nullptr;
    std::string name = arg_text(args[0]);
    Saving s;
    s.name = name.c_str();
    bool walked = file_each_line_of_text(args[1], save_line, &s);
    bool ok = walked && !s.failed && s.replacement.file;
    if (ok) ok = file_replace_commit(&s.replacement);
    else file_replace_abandon(&s.replacement);
    if (s.pf) free_program_file(s.pf);
    return ok ? result_true() : nullptr;
}

Value* file_unlock_builtin(Value* const* args) {
    ProgramFile* pf = program_file(arg_text(args[0]).c_str());
    if (!pf || !open_program_file(pf, "r+b", "w+b")) return nullptr;
    return file_unlock(pf->file) ? result_true() : nullptr;
}

Value* file_write(Value* const* args) {
    ProgramFile* pf = program_file(arg_text(args[0]).c_str());
    if (!pf) return nullptr;
    int32_t size = record_size(pf, int_of(args[2]));
    int32_t record = int_of(args[3]);
    if (size == 0) {
        if (!open_program_file(pf, "at", "a+t")) return nullptr;
        std::string line = pf->map.type == 'd' ? delimited_line(pf, args[1]) : arg_text(args[1]);
        return file_write_line(pf->file, line.c_str()) ? result_true() : nullptr;
    }
    if (!open_program_file(pf, "r+b", "w+b")) return nullptr;
    if (!seek_record(pf, size, record)) return nullptr;
    uint32_t n = static_cast<uint32_t>(size);
    if (size < 0) {
        size_t len = arg_text(args[1]).size();
        n = static_cast<uint32_t>(len < kLargestRecordBuild ? len : kLargestRecordBuild);
    } else if (n > kLargestRecordBuild) {
        n = kLargestRecordBuild;
    }
    std::vector<uint8_t> rec;
    if (!build_file_record(pf, args[1], n, &rec)) return nullptr;
    return file_write_block(pf->file, static_cast<uint32_t>(size > 0 ? size : n), rec.data()) ? result_true()
                                                                                               : nullptr;
}

const BuiltinEntry kFileBuiltins[] = {
    {"file", "append", file_append, 2},
    {"file", "backup", file_backup_builtin, 1},
    {"file", "chdir", file_chdir, 1},
    {"file", "close", file_close_builtin, 1},
    {"file", "copy", file_copy, 2},
    {"file", "create", file_create, 1},
    {"file", "del", file_del, 1},
    {"file", "exist", file_exist, 2},
    {"file", "len", file_len, 1},
    {"file", "load", file_load, 1},
    {"file", "lock", file_lock_builtin, 1},
    {"file", "moveto", file_move_to, 2},
    {"file", "ok", file_ok, 1},
    {"file", "read", file_read, 3},
    {"file", "rename", file_rename_builtin, 2},
    {"file", "save", file_save, 2},
    {"file", "unlock", file_unlock_builtin, 1},
    {"file", "write", file_write, 4},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
