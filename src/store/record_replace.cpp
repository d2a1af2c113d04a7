// Making a record file anew into a new file beside it, which takes the original's place only
// when it is complete.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "base/run_state.h"
#include "store/file_calls.h"
#include "store/node_cache.h"
#include "store/os_file.h"
#include "store/record_file.h"
#include "store/record_io.h"
#include "store/record_pages.h"
#include "store/record_sums.h"

namespace kelp {

namespace {

// The Extent names the original file again, open as it was (or not open, when it did not exist).
void restore_original(Replacement* r) {
    Extent* x = r->x;
    x->name = r->original_name;
    x->host = r->original_host;
    x->file = r->original;
    x->pages = r->original_pages;
    x->header = r->original_header;
    x->state = r->original_state;
    r->original_pages = nullptr;
    r->x = nullptr;
}

// Copies the bytes of one open file into another from the start; the target is cut to the
// source's length. With x, the target is x's file, written through its pages (and journal).
bool copy_bytes(OpenFile* from, OpenFile* to, Extent* x) {
    uint32_t length = file_length(from);
    std::vector<uint8_t> chunk(kTransferBytes);
    bool ok = true;
    for (uint32_t at = 0; ok && at < length; at += kTransferBytes) {
        uint32_t n = std::min<uint32_t>(kTransferBytes, length - at);
        uint32_t got = 0;
        const uint8_t* p = file_seek(from, at, 0) ? file_read_block(from, n, &got) : nullptr;
        ok = p && got == n;
        if (!ok) break;
        std::memcpy(chunk.data(), p, n);
        ok = x ? pages_write(x, at, chunk.data(), n) : record_io_write(to, at, chunk.data(), n);
    }
    if (!ok) return false;
    return x ? pages_resize(x, length) : record_io_resize(to, length);
}

// The rebuilt file reaches the disk before it takes the original's name, and the rename itself
// after: a crash then leaves either the untouched original or the whole new file.
void sync_path(const std::string& host) {
    int fd = file_calls().open(host.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return;
    file_calls().sync(fd);
    file_calls().close(fd);
}
std::string directory_of(const std::string& host) {
    size_t slash = host.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : host.substr(0, slash ? slash : 1);
}

}  // namespace

bool begin_replacement(Extent* x, Replacement* r, ReplaceStart start) {
    if (!x) return false;
    *r = Replacement{};
    FileStatus st = file_status(DosName{x->name, x->host});
    bool missing = !(x->state & EX_OPEN) && !st.exists;
    if (!missing) {
        if (!open_extent(x)) return false;
        // A damaged file is left as it is, not replaced by what could be read of it.
        if (refuse_damaged_write(x)) return false;
        // The original is brought up to date on disk first: should anything fail from here on, it
        // is what remains.
        sync_record_files();
        node_cache_write_back_all(x->number);
        node_cache_forget_file(x->number);
    }
    // The records under this file's number are the new file's from here on: what was noted
    // of the original's bytes says nothing about them.
    forget_file_sums(x->number);
    r->x = x;
    r->original = x->file;
    r->original_pages = x->pages;
    r->original_missing = missing;
    r->original_name = x->name;
    r->original_host = x->host;
    r->original_header = x->header;
    r->original_state = x->state;
    DosName temp = dos_name_with_extension(DosName{x->name, x->host}, ".KRB");
    r->temp_name = temp.dos;
    r->temp_host = temp.host;

    x->name = r->temp_name;
    x->host = r->temp_host;
    x->pages = nullptr;
    x->file = record_io_open(*x, "w+b");
    // A new file left by an earlier attempt starts again empty.
    bool made = x->file && file_writer_lock(x->file, true) && record_io_resize(x->file, 0);
    if (made && start == ReplaceStart::Copy && r->original) {
        made = copy_bytes(r->original, x->file, nullptr);
        if (made) {
            x->state = static_cast<uint16_t>(EX_OPEN | (r->original_state & EX_TEMPORARY));
            x->on_disk_known = false;
            load_header(x, false);
            return true;
        }
    } else if (made) {
        made = record_io_resize(x->file, kUnitSize);
    }
    if (!made) {
        set_os_error(errno);
        if (x->file) record_io_close(x->file);
        raise_error(105, r->temp_name.c_str());
        note_storage_failure();
        restore_original(r);
        record_io_delete(r->temp_name, r->temp_host);
        return false;
    }
    x->header.init_new();
    x->state = static_cast<uint16_t>(EX_OPEN | EX_CHANGED | (r->original_state & EX_TEMPORARY));
    store_header(x, false);
    return true;
}

bool commit_replacement(Replacement* r) {
    Extent* x = r->x;
    if (!x) return false;
    node_cache_write_back_all(x->number);
    node_cache_forget_file(x->number);
    // Written out whole: header, then closed.
    close_extent(x);
    bool ok;
    if (!record_multiuser() || !r->original) {
        // The original's journal goes with it: nothing of it waits for a commit.
        Extent* rx = x;
        restore_original(r);
        pages_detach(rx, true);
        if (rx->file) record_io_close(rx->file);
        rx->file = nullptr;
        sync_path(r->temp_host);
        ok = file_calls().rename(r->temp_host.c_str(), r->original_host.c_str()) == 0;
        if (ok) sync_path(directory_of(r->original_host));
        if (!ok) {
            set_os_error(errno);
            raise_error(129, r->temp_name.c_str());
            note_storage_failure();
            record_io_delete(r->temp_name, r->temp_host);
        }
        // Opened again, and its header read, on its next use.
        rx->state &= static_cast<uint16_t>(~(EX_OPEN | EX_LOADED | EX_CHANGED));
        return ok;
    }
    // Multi-user mode: the original stays open (and shared); the new bytes go into it under its
    // lock, as one commit of its journal.
    OpenFile* from = file_open(DosName{r->temp_name, r->temp_host}, "rb");
    restore_original(r);
    if (!from) {
        raise_error(105, r->temp_name.c_str());
        return false;
    }
    load_header(x, true);
    ok = copy_bytes(from, nullptr, x);
    file_close(from);
    FileHeader rebuilt{};
    ok = ok && pages_read(x, 0, kHeaderSize, rebuilt.b) && rebuilt.magic_ok();
    if (ok) {
        x->header = rebuilt;
        x->on_disk = rebuilt;
        x->on_disk_known = true;
        x->state |= EX_LOADED;
        x->state &= static_cast<uint16_t>(~EX_CHANGED);
    } else {
        // Nothing of a copy that failed reaches the original.
        pages_abandon(x);
    }
    bool committed = store_header(x, true);
    if (!ok || !committed) {
        // The original is as it was (the journal rolled the copy back): the complete new file
        // stays beside it.
        raise_error(142, r->original_name.c_str(), "rebuilt file kept as", r->temp_name.c_str());
        note_storage_failure();
        x->state &= static_cast<uint16_t>(~EX_LOADED);
        load_header(x, false);
        return false;
    }
    record_io_delete(r->temp_name, r->temp_host);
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
