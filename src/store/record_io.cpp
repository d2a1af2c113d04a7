#include "store/record_io.h"

#include <time.h>

#include <cerrno>
#include <cstring>

#include "base/config.h"
#include "base/errors.h"
#include "base/run_state.h"
#include "base/memory.h"
#include "store/dos_name.h"
#include "store/file_calls.h"
#include "store/os_file.h"
#include "store/unit_cache.h"
#include "base/ui_port.h"

namespace kelp {

bool record_multiuser() { return config().multiuser(); }
bool record_mem_status() { return config().mem_status(); }
bool record_sync() { return config().sync(); }
std::string record_ram_disk() { return config().ram_disk ? std::string(config().ram_disk) : std::string(); }

// Whether the cache of the files' pages may be asked about f: always outside multi-user mode;
// in it only under the file lock (record_pages.h drops what it holds of a file that another
// interpreter changed when the lock is taken).
bool cache_current(OpenFile* f) { return !config().multiuser() || file_lock_depth(f) > 0; }

// Opened by the name resolved when the file was added, so a later change of directory or a
// file of another letter case appearing beside it does not make it another file.
OpenFile* record_io_open(const Extent& x, const char* mode) {
    DosName d;
    d.dos = x.name;
    d.host = x.host;
    OpenFile* f = file_open(d, mode);
    unit_cache_attach(f);
    return f;
}

void record_io_close(OpenFile* f) {
    if (f) file_close(f);
}

bool record_io_read(OpenFile* f, uint64_t offset, size_t n, uint8_t* out) {
    if (!f || offset + n > UINT32_MAX || n > kTransferBytes) return false;
    if (!file_seek(f, static_cast<int64_t>(offset), 0)) return false;
    // Taken from the cache when it can give them (in multi-user mode only under the file lock,
    // when what the cache holds is known to be current); the file layer still counts the read.
    if (cache_current(f) && unit_cache_read(f, offset, n, out)) {
        file_read_served(f, static_cast<uint32_t>(n));
        return true;
    }
    uint32_t got = 0;
    const uint8_t* p = file_read_block(f, static_cast<uint32_t>(n), &got);
    if (!p || got != n) return false;
    std::memcpy(out, p, n);
    return true;
}

bool record_io_write(OpenFile* f, uint64_t offset, const uint8_t* data, size_t n, uint32_t blocks) {
    if (!f || offset + n > UINT32_MAX || n > kTransferBytes) return false;
    // A write may start at the end of the file (a block taken from the end), never beyond it:
    // the file layer refuses to seek past the end, so a gap is filled first.
    uint32_t length = file_length(f);
    if (offset > length) {
        if (!file_seek(f, 0, 2)) return false;
        length = file_length(f);
        if (offset > length && !file_resize(f, static_cast<uint32_t>(offset))) return false;
    }
    if (!file_seek(f, static_cast<int64_t>(offset), 0)) return false;
    // Blocks written together are counted as the block writes they stand for.
    if (blocks > 1) memory_stats().file_writes += blocks - 1;
    if (!file_write_block(f, static_cast<uint32_t>(n), data)) {
        note_storage_failure();
        return false;
    }
    if (cache_current(f)) unit_cache_store(f, offset, data, n);
    return true;
}

bool record_io_try_write(OpenFile* f, uint64_t offset, const uint8_t* data, size_t n, uint32_t blocks) {
    if (!f || n == 0 || offset + n > UINT32_MAX || n > kTransferBytes || offset > file_length(f)) return false;
    if (!file_seek(f, static_cast<int64_t>(offset), 0)) return false;
    if (!file_try_write_block(f, static_cast<uint32_t>(n), data)) return false;
    memory_stats().file_writes += blocks;
    if (cache_current(f)) unit_cache_store(f, offset, data, n);
    return true;
}

bool record_io_resize(OpenFile* f, uint32_t length) {
    if (!f) return false;
    if (file_resize(f, length)) return true;
    note_storage_failure();
    return false;
}

bool record_io_peek(OpenFile* f, uint64_t offset, size_t n, uint8_t* out) {
    if (!f) return false;
    if (cache_current(f) && unit_cache_read(f, offset, n, out)) return true;
    size_t got = 0;
    while (got < n) {
        ssize_t r = file_calls().pread(f->fd, out + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool record_io_put(OpenFile* f, uint64_t offset, const uint8_t* data, size_t n) {
    if (!f || offset + n > UINT32_MAX) {
        errno = EFBIG;
        return false;
    }
    if (n == 0) return true;
    // The file may first have to grow; its length is learnt again before (another interpreter
    // may have made it longer than this one knows).
    uint32_t length = file_length(f);
    if (offset > length) {
        if (!file_seek(f, 0, 2)) return false;
        length = file_length(f);
        if (offset > length && !file_resize(f, static_cast<uint32_t>(offset))) return false;
    }
    if (!file_put_at(f, offset, data, n)) return false;
    if (cache_current(f)) unit_cache_store(f, offset, data, n);
    return true;
}

bool record_io_sync(OpenFile* f) { return f && file_calls().sync(f->fd) == 0; }

int record_io_handle(OpenFile* f) { return f ? f->fd : -1; }

void record_io_changed_behind(OpenFile* f) {
    if (!f) return;
    unit_cache_file_changed(f, 0, UINT64_MAX);
    file_system_length(f);
}

uint64_t record_io_length(OpenFile* f) { return f ? file_system_length(f) : 0; }

bool record_io_lock(OpenFile* f) { return f && file_lock(f); }
bool record_io_unlock(OpenFile* f) { return f && file_unlock(f); }
int record_io_lock_depth(OpenFile* f) { return f ? file_lock_depth(f) : 0; }

void record_io_locked_message(bool show) {
    ui().locked_message(show);
}

void record_io_pause(bool short_pause) {
    // The other instance needs a moment; the wait has no time limit. No host event runs here.
    struct timespec pause = {0, short_pause ? 100000 : 2000000};
    nanosleep(&pause, nullptr);
}

bool record_io_instance_alone() { return instance_is_alone(); }

void record_io_delete(const std::string& name, const std::string& host) { file_delete(DosName{name, host}); }

bool record_io_full_name(const char* name, std::string* canonical, std::string* host) {
    DosName d = resolve_file_name(name);
    if (!d.valid()) return false;
    *canonical = d.dos;
    *host = d.host;
    return true;
}

}  // namespace kelp
