// A table of the file layer's system calls (store/file_calls.h) that fails the way a test asks,
// in the manner of a test VFS: the n-th write from now fails, or writes only part of its bytes,
// or the disk fills up after so many more bytes; or the process ends at the n-th write (before
// it, after it, or half-way through it), as a kill would end it. Everything else is the system's.
// While one FileFaults exists its table is in place.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "store/file_calls.h"

namespace kelp::testing {

class FileFaults {
public:
    enum class Death { Before, HalfWay, After };

    FileFaults() {
        state() = State{};
        table_ = system_file_calls();
        table_.pwrite = faulty_pwrite;
        table_.sync = faulty_sync;
        previous_ = set_file_calls(&table_);
    }
    ~FileFaults() { set_file_calls(previous_); }
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    // The n-th write from now (1 = the next) fails with err and writes nothing.
    void fail_write(int n, int err = EIO) { arm(n, Kind::Fail, err); }
    // The n-th write from now writes only the first half of its bytes (at least one).
    void short_write(int n) { arm(n, Kind::Short, 0); }
    // Every write from now on fails (as a disk that has filled up).
    void fail_all_writes(int err = ENOSPC) { arm(1, Kind::FailAll, err); }
    // The disk takes `bytes` more bytes: a write that would grow the files past them writes
    // what fits and every later one that grows a file fails with ENOSPC (bytes written over
    // what a file holds take no room).
    void disk_full_after(uint64_t bytes) {
        arm(1, Kind::Room, ENOSPC);
        state().room = bytes;
    }
    // The process ends (_exit) at the n-th write from now.
    void die_at_write(int n, Death how) {
        arm(n, Kind::Die, 0);
        state().death = how;
    }
    // The n-th sync from now fails with EIO.
    void fail_sync(int n) { state().sync_fault_at = state().syncs + n; }
    // No more faults; the counts go on.
    void clear() {
        state().kind = Kind::None;
        state().sync_fault_at = 0;
    }
    // Writes and syncs seen since this table was put in place.
    int writes() const { return state().writes; }
    int syncs() const { return state().syncs; }

private:
    enum class Kind { None, Fail, Short, FailAll, Room, Die };
    struct State {
        Kind kind = Kind::None;
        int at = 0;           // the write (counted from the start) the fault is for
        int err = 0;
        uint64_t room = 0;
        Death death = Death::Before;
        int writes = 0;
        int syncs = 0;
        int sync_fault_at = 0;
    };
    static State& state() {
        static State s;
        return s;
    }
    void arm(int n, Kind kind, int err) {
        state().kind = kind;
        state().at = state().writes + n;
        state().err = err;
    }
    static ssize_t faulty_pwrite(int fd, const void* buf, size_t n, off_t at) {
        State& s = state();
        int k = ++s.writes;
        const FileCalls& sys = system_file_calls();
        switch (s.kind) {
        case Kind::None: break;
        case Kind::Fail:
            if (k == s.at) {
                errno = s.err;
                return -1;
            }
            break;
        case Kind::Short:
            if (k == s.at && n > 1) return sys.pwrite(fd, buf, n / 2, at);
            break;
        case Kind::FailAll:
            if (k >= s.at) {
                errno = s.err;
                return -1;
            }
            break;
        case Kind::Room: {
            // Only what grows the file takes room; bytes written over it do not.
            struct stat st {};
            uint64_t size = sys.fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
            uint64_t end = static_cast<uint64_t>(at) + n;
            uint64_t growth = end > size ? end - std::max<uint64_t>(size, static_cast<uint64_t>(at)) : 0;
            if (growth > s.room) {
                uint64_t inside = size > static_cast<uint64_t>(at) ? size - static_cast<uint64_t>(at) : 0;
                size_t fits = static_cast<size_t>(inside + s.room);
                s.room = 0;
                if (fits == 0) {
                    errno = ENOSPC;
                    return -1;
                }
                return sys.pwrite(fd, buf, fits, at);
            }
            s.room -= growth;
            break;
        }
        case Kind::Die:
            if (k == s.at) {
                if (s.death == Death::HalfWay && n > 1) sys.pwrite(fd, buf, n / 2, at);
                if (s.death == Death::After) sys.pwrite(fd, buf, n, at);
                _exit(0);
            }
            break;
        }
        return sys.pwrite(fd, buf, n, at);
    }
    static int faulty_sync(int fd) {
        State& s = state();
        if (++s.syncs == s.sync_fault_at) {
            errno = EIO;
            return -1;
        }
        return system_file_calls().sync(fd);
    }

    FileCalls table_{};
    const FileCalls* previous_ = nullptr;
};

}  // namespace kelp::testing
