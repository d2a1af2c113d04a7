#include "store/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace kelp {

namespace {

int sys_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int sys_close(int fd) { return ::close(fd); }
ssize_t sys_pread(int fd, void* buf, size_t n, off_t at) { return ::pread(fd, buf, n, at); }
ssize_t sys_pwrite(int fd, const void* buf, size_t n, off_t at) { return ::pwrite(fd, buf, n, at); }
int sys_ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int sys_sync(int fd) { return ::fdatasync(fd); }
int sys_fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int sys_rename(const char* from, const char* to) { return std::rename(from, to); }
int sys_unlink(const char* path) { return ::unlink(path); }

const FileCalls kSystem = {sys_open, sys_close, sys_pread, sys_pwrite, sys_ftruncate,
                           sys_sync, sys_fstat, sys_rename, sys_unlink};

}  // namespace

namespace detail {
const FileCalls* g_file_calls = &kSystem;
}

const FileCalls& system_file_calls() { return kSystem; }

const FileCalls* set_file_calls(const FileCalls* calls) {
    const FileCalls* before = detail::g_file_calls;
    detail::g_file_calls = calls ? calls : &kSystem;
    return before;
}

}  // namespace kelp
