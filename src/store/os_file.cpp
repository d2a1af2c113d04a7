// The low-level file layer: open files, the transfer buffer, transfers, locks, names on disk.
#include "store/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "base/config.h"
#include "base/errors.h"
#include "base/run_state.h"
#include "base/memory.h"
#include "store/file_calls.h"
#include "store/unit_cache.h"
#include "base/ui_port.h"
#include "store/program_files.h"
#include "store/os_stream.h"
#include "store/record_file.h"

namespace kelp {

namespace {

// The transfer buffer: the open file it belongs to, the bytes it holds and where they belong.
struct TransferBuffer {
    OpenFile* owner;
    uint32_t count;       // bytes held
    bool dirty;           // held bytes are written lines not yet in the file
    uint32_t file_pos;    // file position of the first held byte (read bytes)
    uint8_t* data;        // kTransferBytes, plus one byte for a terminating NUL
};

TransferBuffer* g_buffer = nullptr;
OpenFile* g_open = nullptr;
bool g_classic_locks = false;   // the system has no open-file-description locks

TransferBuffer& buffer() {
    if (!g_buffer) {
        void* block = far_alloc(sizeof(TransferBuffer) + kTransferBytes + 1, "KFOPEN");
        g_buffer = static_cast<TransferBuffer*>(block);
        g_buffer->data = static_cast<uint8_t*>(block) + sizeof(TransferBuffer);
    }
    return *g_buffer;
}

void os_failed() { set_os_error(errno); }

std::string hex_of(int64_t n) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%" PRIx64, static_cast<uint64_t>(n));
    return buf;
}

void report_too_long(int code, uint32_t n, const OpenFile* f) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "Record size %u is too long, limit %u in file", n, kTransferBytes);
    report_error(code, buf, f->name.c_str());
}

// Writes out held lines at their file's position; the buffer is then empty.
bool write_out() {
    TransferBuffer& b = buffer();
    bool ok = true;
    if (b.dirty && b.owner && b.count > 0) {
        OpenFile* f = b.owner;
        ++memory_stats().file_writes;
        uint64_t end = static_cast<uint64_t>(f->position) + b.count;
        if (end > UINT32_MAX) {
            errno = EFBIG;
            ok = false;
        } else {
            ok = write_all(f->fd, b.data, b.count, f->position);
            unit_cache_file_changed(f, f->position, b.count);
        }
        if (ok) {
            f->position = static_cast<uint32_t>(end);
            if (f->position > f->length) f->length = f->position;
        } else {
            os_failed();
            raise_error(142, f->name.c_str());
        }
    }
    b.dirty = false;
    b.count = 0;
    return ok;
}

// Makes the buffer belong to f. Held lines are written out, unless they are f's and the caller
// adds more lines.
void switch_buffer(OpenFile* f, bool adding_lines) {
    TransferBuffer& b = buffer();
    if (b.dirty && (b.owner != f || !adding_lines)) write_out();
    if (b.owner != f) {
        b.owner = f;
        b.count = 0;
        b.dirty = false;
    }
}

bool learn_length(OpenFile* f) {
    struct stat st;
    if (file_calls().fstat(f->fd, &st) != 0) return false;
    f->length = st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
    return true;
}

bool in_open_list(const OpenFile* f) {
    for (OpenFile* o = g_open; o; o = o->next)
        if (o == f) return true;
    return false;
}

// ---- system locks --------------------------------------------------------------------------

struct flock lock_request(short type, uint64_t offset, uint32_t length) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    return fl;
}

bool set_lock(OpenFile* f, short type, uint64_t offset, uint32_t length) {
    struct flock fl = lock_request(type, offset, length);
#ifdef F_OFD_SETLK
    if (!g_classic_locks) {
        if (fcntl(f->fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINVAL) {
            os_failed();
            return false;
        }
        g_classic_locks = true;
    }
#endif
    if (fcntl(f->fd, F_SETLK, &fl) == 0) return true;
    os_failed();
    return false;
}

short exclusive_type(const OpenFile* f) { return f->writable ? F_WRLCK : F_RDLCK; }

void show_locked(bool show) { ui().locked_message(show); }

// Between two tries of a read that meets another program's lock: give the other program real
// time. No host event runs here: program code never starts inside a record read.
void wait_a_moment() {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

// ---- names ------------------------------------------------------------------------------------

std::string extension_like(const std::string& name, const char* ext) {
    for (char c : name)
        if (c >= 'a' && c <= 'z') {
            std::string e = ext;
            for (char& x : e)
                if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
            return e;
        }
    return dos_upper(ext);
}

// The host path of `host` with the extension of its last component replaced.
std::string with_extension(const std::string& host, const char* ext) {
    size_t slash = host.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = host.rfind('.');
    std::string stem = (dot != std::string::npos && dot >= start) ? host.substr(0, dot) : host;
    std::string dir = host.substr(0, start);
    std::string file = stem.substr(start) + extension_like(stem.substr(start), ext);
    return host_entry_for(dir.empty() ? "." : dir, file);
}

std::string dos_with_extension(const std::string& dos, const char* ext) {
    size_t slash = dos.rfind('\\');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = dos.rfind('.');
    std::string stem = (dot != std::string::npos && dot >= start) ? dos.substr(0, dot) : dos;
    return stem + dos_upper(ext);
}

bool is_regular(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0;
}

// A file about to be deleted or renamed is closed first: the program's entries for it, and the
// record file of that name (its references swept away).
void let_go(const std::string& dos) {
    close_program_files_named(dos);
    close_record_files_named(dos, true);
}

bool delete_resolved(const DosName& d) {
    let_go(d.dos);
    if (!exists(d.host)) return true;
    if (file_calls().unlink(d.host.c_str()) != 0) {
        os_failed();
        return false;
    }
    return true;
}

bool rename_resolved(const DosName& from, const DosName& to) {
    let_go(from.dos);
    if (exists(to.host) && !delete_resolved(to)) return false;
    if (file_calls().rename(from.host.c_str(), to.host.c_str()) != 0) {
        os_failed();
        return false;
    }
    return true;
}

// The open file of a system file handle just opened (st its status), at the head of the list.
// None, and the handle closed, when there is no memory for it.
OpenFile* open_file_of(int fd, const DosName& d, const char* mode, const struct stat& st, bool writable) {
    void* block = far_alloc(sizeof(OpenFile), "File Struct");
    if (!block) {
        if (fd >= 0) file_calls().close(fd);
        return nullptr;
    }
    OpenFile* f = new (block) OpenFile;
    f->fd = fd;
    f->name = d.dos;
    f->host = d.host;
    bounded_copy(f->mode, mode, sizeof f->mode);
    f->length = static_cast<uint32_t>(st.st_size);
    f->dev = static_cast<uint64_t>(st.st_dev);
    f->ino = static_cast<uint64_t>(st.st_ino);
    f->writable = writable;
    f->next = g_open;
    g_open = f;
    return f;
}

}  // namespace

// ---- start-up and shutdown ---------------------------------------------------------------

void files_start() { buffer(); }

void files_stop() {
    if (g_buffer) write_out();
    while (g_open) file_close(g_open);
    if (g_buffer) {
        far_free("KFOPEN", g_buffer);
        g_buffer = nullptr;
    }
}

std::string full_path(const char* name, const char* default_ext) {
    return resolve_file_name(name, default_ext).dos;
}

// ---- open and close --------------------------------------------------------------------------

OpenFile* file_open(const char* name, const char* mode) { return file_open(resolve_file_name(name), mode); }

namespace {

// The mode's access: false for a mode that neither reads nor writes.
bool mode_access(const char* mode, bool* plus, bool* create) {
    *plus = std::strchr(mode, '+') != nullptr;
    *create = std::strchr(mode, 'w') || std::strchr(mode, 'a');
    return std::strchr(mode, 'r') || *create;
}

// Opens a file of the host; a file that is not a regular file (nor a directory) only when it is
// to be read and written in order.
OpenFile* open_host_file(const DosName& d, const char* mode, bool sequential) {
    bool plus = false, create = false;
    if (!mode_access(mode, &plus, &create)) {
        set_os_error(EINVAL);
        return nullptr;
    }
    int flags = plus ? O_RDWR : (create ? O_WRONLY : O_RDONLY);
    if (create) flags |= O_CREAT;
    // Non-blocking for the open only, so a FIFO cannot hang it.
    int fd = file_calls().open(d.host.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        os_failed();
        return nullptr;
    }
    struct stat st;
    std::memset(&st, 0, sizeof st);
    bool known = file_calls().fstat(fd, &st) == 0;
    bool regular = known && S_ISREG(st.st_mode);
    bool in_order = known && sequential && !regular && !S_ISDIR(st.st_mode);
    if (!(regular || in_order) || (regular && st.st_size > static_cast<off_t>(UINT32_MAX))) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : (regular ? EFBIG : EINVAL);
        file_calls().close(fd);
        set_os_error(err);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // An open that succeeds (often the fallback after a first mode failed) leaves no system
    // error behind for the next, unrelated report to show as its "DOS error".
    set_os_error(0);
    if (in_order) st.st_size = 0;
    OpenFile* f = open_file_of(fd, d, mode, st, plus || create);
    if (f && in_order) f->stream = stream_new(StreamKind::Pipe, f->dev, f->ino);
    return f;
}

// A seek of a file read in order: only to where it is.
bool seek_in_order(OpenFile* f, int64_t offset, int origin) {
    bool stays = origin == 2 ? offset == 0 : (origin == 1 ? offset == 0 : offset == f->position);
    if (stays) return true;
    set_os_error(ESPIPE);
    raise_error(138, f->name.c_str());
    return false;
}

}  // namespace

OpenFile* file_open(const DosName& d, const char* mode) {
    if (!d.valid() || !mode || d.device != DosDevice::None) {
        set_os_error(d.device != DosDevice::None ? EINVAL : ENOENT);
        return nullptr;
    }
    return open_host_file(d, mode, false);
}

OpenFile* file_open_sequential(const DosName& d, const char* mode) {
    if (!d.valid() || !mode) {
        set_os_error(ENOENT);
        return nullptr;
    }
    if (d.device == DosDevice::None) return open_host_file(d, mode, true);
    bool plus = false, create = false;
    if (!device_available(d.device) || !mode_access(mode, &plus, &create)) {
        set_os_error(device_available(d.device) ? EINVAL : ENODEV);
        return nullptr;
    }
    struct stat none;
    std::memset(&none, 0, sizeof none);
    OpenFile* f = open_file_of(-1, d, mode, none, plus || create);
    if (!f) return nullptr;
    f->stream = stream_new(d.device == DosDevice::Console ? StreamKind::Console : StreamKind::Null, 0, 0);
    set_os_error(0);
    return f;
}

bool file_close(OpenFile* f) {
    if (!f) return false;
    if (!in_open_list(f)) {
        raise_error(20131);
        return false;
    }
    bool ok = true;
    if (g_buffer && g_buffer->owner == f) {
        if (!write_out()) ok = false;
        g_buffer->owner = nullptr;
        g_buffer->count = 0;
    }
    unit_cache_file_closed(f);
    if (f->fd >= 0 && file_calls().close(f->fd) != 0) {
        os_failed();
        raise_error(128, f->name.c_str());
        ok = false;
    }
    for (OpenFile** p = &g_open; *p; p = &(*p)->next)
        if (*p == f) {
            *p = f->next;
            break;
        }
    if (f->stream) stream_free(f->stream);
    f->~OpenFile();
    far_free("File Struct", f);
    return ok;
}

OpenFile* open_files() { return g_open; }

OpenFile* find_open_file(const std::string& dos_name) {
    for (OpenFile* f = g_open; f; f = f->next)
        if (f->name == dos_name) return f;
    return nullptr;
}

// ---- positioning and size -------------------------------------------------------------------

namespace {

// Whether the file's length may have changed without this handle: in multi-user mode other
// interpreters write shared files; and another handle of this process may be open on the same
// file. Otherwise the length this handle keeps is the file's (every change of it goes through
// the handle), and going to the end asks the system nothing.
bool length_may_change_behind(const OpenFile* f) {
    if (config().multiuser()) return true;
    for (const OpenFile* o = g_open; o; o = o->next)
        if (o != f && o->dev == f->dev && o->ino == f->ino) return true;
    return false;
}

// Whether the transfer buffer holds lines written for f at its end (the usual case while a
// program appends lines).
bool holds_lines_at_end(const OpenFile* f) {
    return g_buffer && g_buffer->owner == f && g_buffer->dirty && f->position >= f->length;
}

}  // namespace

bool file_seek(OpenFile* f, int64_t offset, int origin) {
    if (!f) return false;
    // Lines held for the end of the file stay held by a seek to the end: the end lies after
    // them, and they reach the file there all the same.
    if (origin == 2 && offset == 0 && !f->stream && holds_lines_at_end(f) && !length_may_change_behind(f)) return true;
    switch_buffer(f, false);
    if (f->stream) return seek_in_order(f, offset, origin);
    if (origin == 0 && offset == f->position) return true;
    if (origin == 2 && length_may_change_behind(f)) learn_length(f);
    int64_t target = origin == 1 ? f->position + offset : origin == 2 ? f->length + offset : offset;
    if (target > static_cast<int64_t>(f->length)) {
        learn_length(f);
        if (target > static_cast<int64_t>(f->length)) {
            raise_error(20136, hex_of(target).c_str(), "in file", f->name.c_str());
            return false;
        }
    }
    if (target < 0) {
        raise_error(20137, hex_of(target).c_str(), "in file", f->name.c_str());
        f->position = 0;
        return false;
    }
    f->position = static_cast<uint32_t>(target);
    return true;
}

uint32_t file_position(const OpenFile* f) {
    if (!f) return 0;
    if (g_buffer && g_buffer->owner == f && g_buffer->dirty) return f->position + g_buffer->count;
    return f->position;
}

uint32_t file_length(OpenFile* f) {
    if (!f) return 0;
    if (g_buffer && g_buffer->owner == f && g_buffer->dirty) {
        uint64_t end = static_cast<uint64_t>(f->position) + g_buffer->count;
        return end > f->length ? static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX)) : f->length;
    }
    return f->length;
}

uint32_t file_system_length(OpenFile* f) {
    if (!f) return 0;
    switch_buffer(f, false);
    if (!f->stream) learn_length(f);
    return f->length;
}

bool file_resize(OpenFile* f, uint32_t length) {
    if (!f) return false;
    switch_buffer(f, false);
    if (f->stream) {
        if (length == f->length) return true;
        set_os_error(ESPIPE);
        raise_error(20135, f->name.c_str());
        return false;
    }
    buffer().count = 0;
    int cut = file_calls().ftruncate(f->fd, static_cast<off_t>(length));
    // Growing the file changes nothing that could be held (only bytes below its end are);
    // cutting it changes everything from the new length on.
    unit_cache_file_changed(f, length, UINT64_MAX);
    if (cut != 0) {
        os_failed();
        raise_error(20135, f->name.c_str());
        return false;
    }
    f->length = length;
    return true;
}

// ---- transfers -----------------------------------------------------------------------------

const uint8_t* file_read_block(OpenFile* f, uint32_t n, uint32_t* got) {
    if (got) *got = 0;
    if (!f) return nullptr;
    switch_buffer(f, false);
    TransferBuffer& b = buffer();
    if (n > kTransferBytes) {
        report_too_long(139, n, f);
        n = kTransferBytes;
    }
    if (n == 0) return nullptr;
    if (f->stream) {
        ++memory_stats().file_reads;
        b.count = 0;
        long r = stream_read(f, b.data, n);
        if (r < 0) {
            os_failed();
            raise_error(140, f->name.c_str());
            return nullptr;
        }
        if (r == 0) return nullptr;
        std::memset(b.data + r, 0, n - static_cast<uint32_t>(r));
        if (got) *got = static_cast<uint32_t>(r);
        return b.data;
    }
    if (f->position >= f->length) learn_length(f);
    if (f->position >= f->length) return nullptr;

    bool shown = false;
    if (config().multiuser()) {
        for (int tries = 1; file_region_locked_by_other(f, f->position, n); ++tries) {
            if (tries >= locked_read_tries()) {
                if (shown) show_locked(false);
                raise_error(140, f->name.c_str());
                return nullptr;
            }
            if (tries == 4) {
                show_locked(true);
                shown = true;
            }
            wait_a_moment();
        }
    }
    ++memory_stats().file_reads;
    b.count = 0;
    ssize_t r = read_some(f->fd, b.data, n, f->position);
    if (shown) show_locked(false);
    if (r < 0) {
        os_failed();
        raise_error(140, f->name.c_str());
        return nullptr;
    }
    if (r == 0) return nullptr;
    uint32_t count = static_cast<uint32_t>(r);
    std::memset(b.data + count, 0, n - count);
    b.file_pos = f->position;
    b.count = count;
    f->position += count;
    if (f->position > f->length) f->length = f->position;
    if (got) *got = count;
    return b.data;
}

bool file_write_block(OpenFile* f, uint32_t n, const void* data) {
    if (!f || (!data && n > 0)) return false;
    switch_buffer(f, false);
    TransferBuffer& b = buffer();
    if (n > kTransferBytes) {
        report_too_long(141, n, f);
        n = kTransferBytes;
    }
    ++memory_stats().file_writes;
    if (f->stream) {
        if (stream_write(f, data, n)) return true;
        os_failed();
        raise_error(142, f->name.c_str());
        return false;
    }
    if (n > 0) std::memmove(b.data, data, n);
    b.count = 0;
    uint64_t end = static_cast<uint64_t>(f->position) + n;
    if (end > UINT32_MAX) errno = EFBIG;
    bool ok = end <= UINT32_MAX && write_all(f->fd, b.data, n, f->position);
    if (end <= UINT32_MAX) unit_cache_file_changed(f, f->position, n);
    if (!ok) {
        os_failed();
        raise_error(142, f->name.c_str());
        return false;
    }
    b.file_pos = f->position;
    b.count = n;
    f->position = static_cast<uint32_t>(end);
    if (f->position > f->length) f->length = f->position;
    return true;
}

bool file_try_write_block(OpenFile* f, uint32_t n, const void* data) {
    if (!f || !data || n == 0 || n > kTransferBytes) return false;
    switch_buffer(f, false);
    if (f->stream) return stream_write(f, data, n);
    TransferBuffer& b = buffer();
    std::memmove(b.data, data, n);
    b.count = 0;
    uint64_t end = static_cast<uint64_t>(f->position) + n;
    if (end > UINT32_MAX) return false;
    bool ok = write_all(f->fd, b.data, n, f->position);
    unit_cache_file_changed(f, f->position, n);
    if (!ok) return false;
    b.file_pos = f->position;
    b.count = n;
    f->position = static_cast<uint32_t>(end);
    if (f->position > f->length) f->length = f->position;
    return true;
}

bool file_put_at(OpenFile* f, uint64_t at, const void* data, size_t n) {
    if (!f || f->stream || (!data && n > 0) || at > f->length) {
        errno = EINVAL;
        return false;
    }
    switch_buffer(f, false);
    // What the buffer held of the file may be older than these bytes.
    buffer().count = 0;
    uint64_t end = at + n;
    if (end > UINT32_MAX) {
        errno = EFBIG;
        return false;
    }
    bool ok = write_all(f->fd, static_cast<const uint8_t*>(data), n, at);
    unit_cache_file_changed(f, at, n);
    if (!ok) return false;
    f->position = static_cast<uint32_t>(end);
    if (f->position > f->length) f->length = f->position;
    return true;
}

void file_read_served(OpenFile* f, uint32_t n) {
    if (!f) return;
    switch_buffer(f, false);
    ++memory_stats().file_reads;
    buffer().count = 0;
    f->position += n;
    if (f->position > f->length) f->length = f->position;
}

bool file_read_line(OpenFile* f, std::string* line) {
    line->clear();
    if (!f) return false;
    switch_buffer(f, false);
    if (f->stream) {
        size_t cut = 0;
        bool failed = false;
        bool got = stream_read_line(f, line, kLineLoadBytes, &cut, &failed);
        if (failed) {
            os_failed();
            raise_error(140, f->name.c_str());
        }
        if (cut) report_too_long(139, static_cast<uint32_t>(std::min<size_t>(cut, UINT32_MAX)), f);
        return got;
    }
    TransferBuffer& b = buffer();
    if (f->position >= f->length) return false;

    auto is_end = [](uint8_t c) { return c == 10 || c == 13 || c == 26; };
    auto held_from_position = [&]() -> uint32_t {
        if (b.count == 0 || f->position < b.file_pos || f->position >= b.file_pos + b.count) return 0;
        return b.file_pos + b.count - f->position;
    };
    auto load = [&]() -> bool {
        uint32_t want = f->length - f->position;
        if (want > kLineLoadBytes) want = kLineLoadBytes;
        b.count = 0;
        if (want == 0) return false;
        ++memory_stats().file_reads;
        ssize_t r = read_some(f->fd, b.data, want, f->position);
        if (r < 0 || static_cast<uint32_t>(r) < want) {
            if (r < 0) os_failed();
            raise_error(134, std::to_string(want).c_str());
            return false;
        }
        b.file_pos = f->position;
        b.count = want;
        return true;
    };

    // Use the held bytes when a line end lies in them; otherwise load from the position.
    uint32_t held = held_from_position();
    const uint8_t* p = held ? b.data + (f->position - b.file_pos) : nullptr;
    bool found = false;
    for (uint32_t i = 0; p && i < held && !found; ++i) found = is_end(p[i]);
    if (!found) {
        if (!load()) return false;
        p = b.data;
        held = b.count;
    }
    uint32_t i = 0;
    while (i < held && !is_end(p[i])) ++i;
    line->assign(reinterpret_cast<const char*>(p), i);
    uint64_t after = static_cast<uint64_t>(f->position) + i;   // file offset of the terminator

    if (i == held && after < f->length) {
        // No line end within a full load: the line is cut here and the rest of it skipped.
        uint64_t skip = after;
        uint8_t chunk[512];
        for (;;) {
            ssize_t r = read_some(f->fd, chunk, sizeof chunk, skip);
            if (r <= 0) break;
            ssize_t k = 0;
            while (k < r && !is_end(chunk[k])) ++k;
            skip += static_cast<uint64_t>(k);
            if (k < r) break;
        }
        report_too_long(139, static_cast<uint32_t>(skip - f->position), f);
        after = skip;
        b.count = 0;
    }
    // Step over the line end (taken from the held bytes when they reach that far).
    if (after < f->length) {
        auto byte_at = [&](uint64_t at, uint8_t* c) -> bool {
            if (b.count > 0 && at >= b.file_pos && at < static_cast<uint64_t>(b.file_pos) + b.count) {
                *c = b.data[at - b.file_pos];
                return true;
            }
            return read_some(f->fd, c, 1, at) == 1;
        };
        uint8_t c = 0, next = 0;
        if (byte_at(after, &c)) {
            if (c == 26) {
                // The mark ends the file; met at the start of a line it gives no line at all.
                f->length = static_cast<uint32_t>(after);
                if (after == f->position) return false;
            } else {
                ++after;
                if (c == 13 && after < f->length && byte_at(after, &next) && next == 10) ++after;
            }
        }
    }
    f->position = static_cast<uint32_t>(after);
    return true;
}

bool file_write_line(OpenFile* f, const char* text) {
    if (!f) return false;
    if (f->stream) {
        switch_buffer(f, false);
        std::string bytes = text ? text : "";
        bytes += "\r\n";
        ++memory_stats().file_writes;
        if (stream_write(f, bytes.data(), bytes.size())) return true;
        os_failed();
        raise_error(142, f->name.c_str());
        return false;
    }
    switch_buffer(f, true);
    TransferBuffer& b = buffer();
    if (!b.dirty) {
        b.count = 0;
        b.dirty = true;
    }
    constexpr uint32_t kLineRoom = kTransferBytes - 4;   // room for text before the line end
    size_t n = text ? std::strlen(text) : 0;
    bool ok = true;
    while (n > 0) {
        if (b.count >= kLineRoom) {
            ok = write_out() && ok;
            b.dirty = true;
        }
        size_t take = std::min<size_t>(n, kLineRoom - b.count);
        std::memcpy(b.data + b.count, text, take);
        b.count += static_cast<uint32_t>(take);
        text += take;
        n -= take;
    }
    if (b.count + 2 > kTransferBytes) {
        ok = write_out() && ok;
        b.dirty = true;
    }
    b.data[b.count++] = 13;
    b.data[b.count++] = 10;
    return ok;
}

bool file_flush_buffer() { return g_buffer ? write_out() : true; }

// ---- locks --------------------------------------------------------------------------------------

namespace {
// A file read in order has no bytes that stay where they are to lock.
bool refuse_lock() {
    set_os_error(EINVAL);
    return false;
}
}  // namespace

bool file_lock(OpenFile* f) {
    if (!f) return false;
    if (f->stream) return refuse_lock();
    if (!config().multiuser()) return true;
    if (f->lock_depth == 0) {
        switch_buffer(f, false);
        if (!set_lock(f, exclusive_type(f), 0, 1)) return false;
    }
    ++f->lock_depth;
    return true;
}

bool file_unlock(OpenFile* f) {
    if (!f) return false;
    if (f->stream) return refuse_lock();
    if (!config().multiuser()) return true;
    if (f->lock_depth == 0) return false;
    if (--f->lock_depth == 0) return set_lock(f, F_UNLCK, 0, 1);
    return true;
}

bool file_lock_waiting(OpenFile* f) {
    if (!f) return false;
    bool shown = false;
    bool locked = false;
    for (int tries = 1; !(locked = file_lock(f)) && tries < locked_read_tries(); ++tries) {
        if (tries == 4) {
            show_locked(true);
            shown = true;
        }
        wait_a_moment();
    }
    if (shown) show_locked(false);
    return locked;
}

uint16_t file_lock_depth(const OpenFile* f) { return f && config().multiuser() ? f->lock_depth : 0; }

bool file_lock_region(OpenFile* f, uint32_t offset, uint32_t length) {
    if (!f) return false;
    if (f->stream) return refuse_lock();
    if (!config().multiuser() || length == 0) return true;
    if (!file_lock(f)) return false;
    bool locked = set_lock(f, exclusive_type(f), offset, length);
    file_unlock(f);
    // Releasing the first byte must not take it from a region that starts there.
    if (locked && offset == 0 && f->lock_depth == 0) set_lock(f, exclusive_type(f), 0, 1);
    return locked;
}

bool file_unlock_region(OpenFile* f, uint32_t offset, uint32_t length) {
    if (!f) return false;
    if (f->stream) return refuse_lock();
    if (!config().multiuser() || length == 0) return true;
    bool ok = set_lock(f, F_UNLCK, offset, length);
    // A whole-file lock still held keeps its first byte.
    if (ok && offset == 0 && f->lock_depth > 0) set_lock(f, exclusive_type(f), 0, 1);
    return ok;
}

bool file_writer_lock(OpenFile* f, bool exclusive) {
    if (!f) return false;
    return set_lock(f, exclusive ? F_WRLCK : F_RDLCK, kWriterLockOffset, 1);
}

bool file_region_locked_by_other(OpenFile* f, uint32_t offset, uint32_t length) {
    if (!f || f->stream || length == 0) return false;
    struct flock fl = lock_request(F_RDLCK, offset, length);
#ifdef F_OFD_GETLK
    if (!g_classic_locks) {
        if (fcntl(f->fd, F_OFD_GETLK, &fl) == 0) return fl.l_type != F_UNLCK;
        if (errno != EINVAL) return false;
        g_classic_locks = true;
        fl.l_type = F_RDLCK;
    }
#endif
    if (fcntl(f->fd, F_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// ---- start-up checks ---------------------------------------------------------------------------

namespace {
int g_instance_fd = -1;
std::string g_instance_path;
bool g_instance_alone = true;

// A lock of the whole (empty) lock file; false when refused.
bool instance_lock(short type) {
    OpenFile probe;
    probe.fd = g_instance_fd;
    return set_lock(&probe, type, 0, 1);
}
}  // namespace

bool byte_range_locks_work(const std::string& host_dir) {
    std::string path = host_dir + "/.kelp-lock-check." + std::to_string(getpid());
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        os_failed();
        return false;
    }
    int other = open(path.c_str(), O_RDWR | O_CLOEXEC);
    unlink(path.c_str());
    OpenFile a, b;
    a.fd = fd;
    b.fd = other;
    bool works = other >= 0 && set_lock(&a, F_WRLCK, 0, 1);
    // With locks of open file descriptions a second handle must be refused; classic locks are
    // per process and can only be seen from another one.
    if (works && !g_classic_locks) works = file_region_locked_by_other(&b, 0, 1);
    close(fd);
    if (other >= 0) close(other);
    return works;
}

// The lock file is removed by the last instance that leaves (see release_instance_lock), so a
// lock taken on a file that has meanwhile been unlinked or replaced is no lock at all: after
// locking, the path must still name the file that was locked, else the whole step repeats.
bool hold_instance_lock(const std::string& lock_host_path, bool alone) {
    if (g_instance_fd >= 0 && g_instance_path != lock_host_path) release_instance_lock();
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (g_instance_fd < 0) {
            g_instance_fd = open(lock_host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (g_instance_fd < 0) return true;
            g_instance_path = lock_host_path;
        }
        // Whether any other interpreter holds the lock file: only then is an exclusive hold granted.
        g_instance_alone = instance_lock(F_WRLCK);
        if (alone && !g_instance_alone) return false;
        instance_lock(F_RDLCK);
        struct stat held, named;
        if (fstat(g_instance_fd, &held) == 0 && stat(lock_host_path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return true;
        close(g_instance_fd);
        g_instance_fd = -1;
        g_instance_path.clear();
    }
    return true;
}

bool instance_is_alone() { return g_instance_alone; }

// The last instance to leave removes the lock file: only it can turn its shared hold into an
// exclusive one.
void release_instance_lock() {
    if (g_instance_fd >= 0) {
        if (instance_lock(F_WRLCK)) unlink(g_instance_path.c_str());
        close(g_instance_fd);
    }
    g_instance_fd = -1;
    g_instance_path.clear();
}

// ---- names on disk ------------------------------------------------------------------------

DosName dos_name_with_extension(const DosName& name, const char* ext) {
    return DosName{dos_with_extension(name.dos, ext), with_extension(name.host, ext)};
}

std::string backup_name(const std::string& dos_name) { return dos_with_extension(dos_name, ".BAK"); }

FileStatus file_status(const DosName& name) {
    FileStatus out;
    struct stat st;
    if (!name.valid() || stat(name.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return out;
    out.exists = true;
    out.length = static_cast<uint64_t>(st.st_size);
    out.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return out;
}

bool file_delete(const char* name) { return file_delete(resolve_file_name(name)); }

bool file_delete(const DosName& d) {
    if (!d.valid()) {
        set_os_error(ENOENT);
        return false;
    }
    // A device is no file on disk: there is nothing to delete.
    if (d.device != DosDevice::None) return true;
    return delete_resolved(d);
}

bool file_rename(const char* old_name, const char* new_name) {
    DosName from = resolve_file_name(old_name);
    DosName to = resolve_file_name(new_name);
    if (!from.valid() || !is_regular(from.host) || !to.valid()) {
        set_os_error(from.valid() && to.valid() ? ENOENT : EINVAL);
        raise_error(129, from.valid() ? from.dos.c_str() : normalise_file_name(old_name).c_str());
        return false;
    }
    // The same file under another spelling: nothing to do (deleting "the new one" would lose it).
    if (from.dos == to.dos || from.host == to.host) return true;
    bool memo = from.dos.size() > 4 && from.dos.compare(from.dos.size() - 4, 4, ".DBF") == 0;
    if (!rename_resolved(from, to)) {
        raise_error(129, from.dos.c_str());
        return false;
    }
    if (memo) {
        DosName memo_from{dos_with_extension(from.dos, ".DBT"), with_extension(from.host, ".dbt")};
        DosName memo_to{dos_with_extension(to.dos, ".DBT"), with_extension(to.host, ".dbt")};
        if (is_regular(memo_from.host) && !rename_resolved(memo_from, memo_to)) {
            raise_error(129, memo_from.dos.c_str());
            return false;
        }
    }
    return true;
}

bool file_backup(const char* name) { return file_backup(resolve_file_name(name)); }

bool file_backup(const DosName& d) {
    if (!d.valid() || !is_regular(d.host)) return true;
    DosName bak{backup_name(d.dos), with_extension(d.host, ".bak")};
    if (bak.dos == d.dos || bak.host == d.host) return true;
    if (!rename_resolved(d, bak)) {
        raise_error(130, d.dos.c_str());
        return false;
    }
    return true;
}

// ---- replacing a file whole ------------------------------------------------------------------

namespace {

std::string directory_part(const std::string& host) {
    size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : host.substr(0, slash);
}

std::string file_part(const std::string& host) {
    size_t slash = host.find_last_of('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// Creates a file of a name that does not exist yet beside `target`: ".NAME.kelp-PID-N", the
// name cut so that the whole stays within a directory entry. Exclusive creation, so no file that
// is there (nor a link planted under the name) is ever opened. The handle, or -1.
int create_beside(const std::string& target, std::string* temp) {
    static unsigned serial = 0;
    std::string dir = directory_part(target);
    std::string base = file_part(target).substr(0, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "." + base + ".kelp-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        *temp = (dir == "/" ? "" : dir) + "/" + name;
        int fd = file_calls().open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void remove_new_file(FileReplacement* r) {
    // Lines still held for the new file are not worth writing.
    if (r->file && g_buffer && g_buffer->owner == r->file) {
        g_buffer->dirty = false;
        g_buffer->count = 0;
    }
    if (r->file) file_close(r->file);
    r->file = nullptr;
    if (!r->temp.empty()) file_calls().unlink(r->temp.c_str());
    r->temp.clear();
}

}  // namespace

bool file_replace_begin(const DosName& name, FileReplacement* r) {
    *r = FileReplacement{};
    if (!name.valid()) {
        set_os_error(ENOENT);
        return false;
    }
    r->dos = name.dos;
    r->target = name.host;
    struct stat link;
    if (lstat(name.host.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // The file the link names is replaced; a link that names nothing is itself replaced.
        char real[PATH_MAX];
        if (realpath(name.host.c_str(), real)) r->target = real;
    }
    struct stat old;
    bool existed = name.device == DosDevice::None && stat(r->target.c_str(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode)) {
        set_os_error(EISDIR);
        return false;
    }
    if (name.device != DosDevice::None || (existed && !S_ISREG(old.st_mode))) {
        // A device, a pipe or a terminal has nothing to replace: it is written as it is.
        r->target.clear();
        r->file = file_open_sequential(name, "w");
        return r->file != nullptr;
    }
    int fd = create_beside(r->target, &r->temp);
    if (fd < 0) {
        os_failed();
        r->temp.clear();
        return false;
    }
    struct stat made;
    std::memset(&made, 0, sizeof made);
    file_calls().fstat(fd, &made);
    if (existed) {
        // The old owner and group, else the old group alone; a user who may do neither keeps the
        // new file as their own, as a file deleted and made again would be. The owner goes first:
        // giving a file away clears its set-id bits, which the mode then restores.
        if (old.st_uid != made.st_uid || old.st_gid != made.st_gid) {
            bool given = fchown(fd, old.st_uid, old.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
            (void)given;
        }
        fchmod(fd, old.st_mode & 07777);
    }
    r->file = open_file_of(fd, DosName{name.dos, r->temp}, "w", made, true);
    if (!r->file) {
        set_os_error(ENOMEM);
        file_calls().unlink(r->temp.c_str());
        r->temp.clear();
        return false;
    }
    set_os_error(0);
    return true;
}

bool file_replace_commit(FileReplacement* r) {
    if (!r->file) return false;
    OpenFile* f = r->file;
    if (r->temp.empty()) {
        r->file = nullptr;
        return file_close(f);
    }
    bool ok = true;
    if (g_buffer && g_buffer->owner == f) ok = write_out();
    // On the disk before it takes the old file's name: a crash then leaves one file or the other.
    if (ok && file_calls().sync(f->fd) != 0) {
        os_failed();
        raise_error(142, r->dos.c_str());
        ok = false;
    }
    r->file = nullptr;
    if (!file_close(f)) ok = false;
    if (ok) {
        let_go(r->dos);
        if (file_calls().rename(r->temp.c_str(), r->target.c_str()) != 0) {
            os_failed();
            raise_error(142, r->dos.c_str());
            ok = false;
        }
    }
    if (ok) r->temp.clear();
    else remove_new_file(r);
    return ok;
}

void file_replace_abandon(FileReplacement* r) { remove_new_file(r); }

int& locked_read_tries() {
    static int tries = kLockedReadTries;
    return tries;
}

}  // namespace kelp
