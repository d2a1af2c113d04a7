// The system calls of the file layer, in one table of functions.
//
// Every open, read, write, length change, sync, rename and delete that the file layer (and the
// record files' journals) makes goes through file_calls(). A test puts a table of its own in
// place (set_file_calls) that fails the n-th write, writes short or fills the disk, and so
// sees what each failure leaves behind; the interpreter itself never changes the table.
#pragma once

#include <cstdint>

#include <sys/stat.h>
#include <sys/types.h>

namespace kelp {

struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*pread)(int fd, void* buf, size_t n, off_t at);
    ssize_t (*pwrite)(int fd, const void* buf, size_t n, off_t at);
    int (*ftruncate)(int fd, off_t length);
    // The file's data, and the length that reaches it, on the disk (fdatasync).
    int (*sync)(int fd);
    int (*fstat)(int fd, struct stat* st);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
};

// The system's own calls.
const FileCalls& system_file_calls();

namespace detail {
extern const FileCalls* g_file_calls;
}
inline const FileCalls& file_calls() { return *detail::g_file_calls; }

// Puts a table in place (none: the system's own again); gives the one it replaces.
const FileCalls* set_file_calls(const FileCalls* calls);

// Writes all n bytes at `at` through the table, going on after short writes and interrupts;
// false on a failure (a write of nothing is taken as a full disk: errno ENOSPC).
bool write_all(int fd, const uint8_t* p, size_t n, uint64_t at);
// Reads up to n bytes at `at` through the table, stopping only at the file's end; the bytes
// read, or -1 on a system error.
ssize_t read_some(int fd, uint8_t* p, size_t n, uint64_t at);

}  // namespace kelp
