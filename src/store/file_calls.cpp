/*
 * Routes the file layer's system calls through one table of function pointers. The built-in table
 * forwards each entry to the operating system, and set_file_calls swaps in another by changing one
 * shared pointer. write_all and read_some look the table up again on each pass of their loops, so
 * they follow whatever table is in place at that moment.
 */
#include "store/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kelp {

namespace {

// The system's open takes its mode as a variadic argument, so its address does not fit the table's
// pointer type; this wrapper does.
int sys_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int sys_close(int fd) { return ::close(fd); }
ssize_t sys_pread(int fd, void* buf, size_t n, off_t at) { return ::pread(fd, buf, n, at); }
ssize_t sys_pwrite(int fd, const void* buf, size_t n, off_t at) { return ::pwrite(fd, buf, n, at); }
int sys_ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int sys_sync(int fd) { return ::fdatasync(fd); }
int sys_fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int sys_rename(const char* from, const char* to) { return std::rename(from, to); }
int sys_unlink(const char* path) { return ::unlink(path); }

// Filled by position: the order must match the members of FileCalls.
const FileCalls kSystem = {sys_open, sys_close, sys_pread, sys_pwrite, sys_ftruncate,
                           sys_sync, sys_fstat, sys_rename, sys_unlink};

}  // namespace

namespace detail {
const FileCalls* g_file_calls = &kSystem;
}

const FileCalls& system_file_calls() { return kSystem; }

// The table is not copied, so it must outlive its use.
const FileCalls* set_file_calls(const FileCalls* calls) {
    const FileCalls* before = detail::g_file_calls;
    detail::g_file_calls = calls ? calls : &kSystem;
    return before;
}

bool write_all(int fd, const uint8_t* p, size_t n, uint64_t at) {
    while (n > 0) {
        ssize_t w = file_calls().pwrite(fd, p, n, static_cast<off_t>(at));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A zero return sets no errno, and the caller would otherwise read a stale one.
            if (w == 0) errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        at += static_cast<uint64_t>(w);
    }
    return true;
}

ssize_t read_some(int fd, uint8_t* p, size_t n, uint64_t at) {
    size_t total = 0;
    while (total < n) {
        ssize_t r = file_calls().pread(fd, p + total, n - total, static_cast<off_t>(at + total));
        if (r < 0 && errno == EINTR) continue;
        // Bytes already read are not reported.
        if (r < 0) return -1;
        if (r == 0) break;
        total += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(total);
}

}  // namespace kelp
