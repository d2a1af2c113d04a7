// Rebuilding a record file into a new file beside it, which takes the original's place only when
// it is complete.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "store/node_cache.h"
#include "store/os_file.h"
#include "store/record_file.h"
#include "store/record_io.h"
#include "store/record_sums.h"

namespace kelp {

namespace {

// The Extent names the original file again, open as it was.
void restore_original(Replacement* r) {
    Extent* x = r->x;
    x->name = r->original_name;
    x->host = r->original_host;
    x->file = r->original;
    x->header = r->original_header;
    x->state = r->original_state;
    r->x = nullptr;
}

// Multi-user mode: the new file's bytes are written over the original, which stays open (and
// locked) for the other instances, and cut to the new length.
bool copy_into_original(Replacement* r) {
    OpenFile* from = file_open(DosName{r->temp_name, r->temp_host}, "rb");
    if (!from) {
        raise_error(105, r->temp_name.c_str());
        return false;
    }
    uint32_t length = file_length(from);
    std::vector<uint8_t> chunk(kTransferBytes);
    bool ok = true;
    for (uint32_t at = 0; ok && at < length; at += kTransferBytes) {
        uint32_t n = std::min<uint32_t>(kTransferBytes, length - at);
        uint32_t got = 0;
        const uint8_t* p = file_seek(from, at, 0) ? file_read_block(from, n, &got) : nullptr;
        ok = p && got == n;
        if (ok) {
            std::memcpy(chunk.data(), p, n);
            ok = record_io_write(r->original, at, chunk.data(), n);
        }
    }
    file_close(from);
    return ok && record_io_resize(r->original, length);
}

}  // namespace

bool begin_replacement(Extent* x, Replacement* r) {
    if (!x || !open_extent(x)) return false;
    // A damaged file is left as it is, not replaced by what could be read of it.
    if (refuse_damaged_write(x)) return false;
    // The original is brought up to date on disk first: should anything fail from here on, it
    // is what remains.
    sync_record_files();
    node_cache_write_back_all(x->number);
    node_cache_forget_file(x->number);
    // The records under this file's number are the new file's from here on: what was noted
    // of the original's bytes says nothing about them.
    forget_file_sums(x->number);
    *r = Replacement{};
    r->x = x;
    r->original = x->file;
    r->original_name = x->name;
    r->original_host = x->host;
    r->original_header = x->header;
    r->original_state = x->state;
    DosName temp = dos_name_with_extension(DosName{x->name, x->host}, ".KRB");
    r->temp_name = temp.dos;
    r->temp_host = temp.host;

    x->name = r->temp_name;
    x->host = r->temp_host;
    x->file = record_io_open(*x, "w+b");
    // A new file left by an earlier attempt starts again empty.
    if (!x->file || !record_io_resize(x->file, kUnitSize)) {
        if (x->file) record_io_close(x->file);
        raise_error(105, r->temp_name.c_str());
        restore_original(r);
        return false;
    }
    x->header.init_new();
    x->state = static_cast<uint16_t>(EX_OPEN | EX_CHANGED | (r->original_state & EX_TEMPORARY));
    store_header(x, false);
    return true;
}

namespace {
// The rebuilt file reaches the disk before it takes the original's name, and the rename itself
// after: a crash then leaves either the untouched original or the whole new file.
void sync_path(const std::string& host) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}
std::string directory_of(const std::string& host) {
    size_t slash = host.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : host.substr(0, slash ? slash : 1);
}
}  // namespace

bool commit_replacement(Replacement* r) {
    Extent* x = r->x;
    if (!x) return false;
    node_cache_write_back_all(x->number);
    node_cache_forget_file(x->number);
    // Written out whole: header, then closed.
    close_extent(x);
    bool ok;
    if (!record_multiuser()) {
        record_io_close(r->original);
        r->original = nullptr;
        sync_path(r->temp_host);
        ok = std::rename(r->temp_host.c_str(), r->original_host.c_str()) == 0;
        if (ok) sync_path(directory_of(r->original_host));
        if (!ok) {
            set_os_error(errno);
            raise_error(129, r->temp_name.c_str());
            record_io_delete(r->temp_name, r->temp_host);
        }
        // Opened again, and its header read, on its next use.
        restore_original(r);
        x->state &= static_cast<uint16_t>(~(EX_OPEN | EX_LOADED | EX_CHANGED));
        x->file = nullptr;
        return ok;
    }
    FileHeader rebuilt = x->header;
    ok = copy_into_original(r);
    if (!ok) {
        // The original may be cut short: the complete new file stays beside it.
        raise_error(142, r->original_name.c_str(), "rebuilt file kept as", r->temp_name.c_str());
        restore_original(r);
        return false;
    }
    record_io_delete(r->temp_name, r->temp_host);
    restore_original(r);
    x->header = rebuilt;
    x->state |= EX_LOADED;
    return true;
}

void abandon_replacement(Replacement* r) {
    Extent* x = r->x;
    if (!x) return;
    node_cache_forget_file(x->number);
    forget_file_sums(x->number);   // they were the new file's
    if (x->file) record_io_close(x->file);
    x->file = nullptr;
    record_io_delete(r->temp_name, r->temp_host);
    restore_original(r);
}

}  // namespace kelp
