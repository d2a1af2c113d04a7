// Record files written through memory and committed whole.
//
// What the record layer writes into a class or data file between two commits stays in memory,
// in pages of 64 units, and is read back from there; the file itself changes only when the
// changes are committed: at the end of a flush, when a method is stored, by Kelp:Write, when the
// file is closed, and in multi-user mode when the file lock is released. A commit first writes
// the original bytes of every unit it will overwrite or cut off, and the file's length, to the
// file's journal (record_journal.h; synced with "Sync=Yes"), then the new units, then marks the
// journal spent. Whatever stops the process, the file is afterwards exactly as the last finished
// commit left it, or as the one under way would have: the next opener rolls a hot journal back.
//
// A commit whose writes fail is rolled back at once from the journal (error 142 with the file's
// name): the file is as the last finished commit left it, and the changes stay in memory for the
// next commit, which may succeed once there is room again. Pending changes that outgrow
// kSpillBytes are written out early under the same journal (the transaction goes on, and the
// journal keeps the originals until the commit); should a commit fail after that, the file is
// rolled back all the same, but what was written early is gone from memory, so the file is
// written no more in this run.
//
// The swap file is never read again after a crash (it is deleted at start-up): it needs no
// journal, but outside multi-user mode it is written back through the same pages (in it, it is
// written through at once as before). What the record layer writes into it between two commits
// stays in memory and is read back from there; a commit writes the pending units in file order,
// one system call per run of adjacent units, and nothing else. Pending units that outgrow
// kWriteBackBytes are committed early. A commit that fails (error 142) leaves them pending, still
// read from memory, for the next commit. At every commit the file holds exactly what writing
// each block at once would have left; the commits come at the end of every flush, when the file
// is closed (also before the file library deletes or renames it), and before the file library
// opens or measures it for a program (write_back_record_files_named).
//
// A file being rebuilt into a new file beside the original (renamed over it only when
// complete) is written through at once as before; its Extent has no pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/record_file.h"

namespace kelp {

constexpr size_t kSpillBytes = size_t{64} << 20;
constexpr size_t kWriteBackBytes = size_t{4} << 20;

// Whether the Extent's file is written through pages and a journal.
bool journaled_extent(const Extent* x);
// Whether it is written back through pages without a journal: the swap file (other temporary
// files, which only tests make, are written through at once).
bool written_back_extent(const Extent* x);
// Gives the Extent, just opened, its pages; a hot journal left beside the file is rolled back
// first. False when a hot journal could not be rolled back (error 142): the file must not be
// used.
bool pages_attach(Extent* x);
// Drops the pages (what was not committed is lost) and closes the journal; with remove the
// journal file goes (the last interpreter to leave the file).
void pages_detach(Extent* x, bool remove_journal);

// The record layer's transfers, lengths and commits.
bool pages_read(Extent* x, uint64_t offset, size_t n, uint8_t* out);
bool pages_write(Extent* x, uint64_t offset, const uint8_t* data, size_t n, uint32_t blocks = 1);
bool pages_resize(Extent* x, uint64_t length);
uint64_t pages_length(Extent* x);
// Makes what the pages hold the file's contents, atomically. True when there was nothing to do
// or it was done; false when it failed (reported).
bool pages_commit(Extent* x);
// Drops the changes made since the last commit: the file is left (or, after a spill, rolled
// back from the journal) as that commit left it.
void pages_abandon(Extent* x);
// Whether changes are waiting for a commit.
bool pages_pending(const Extent* x);

// Multi-user mode: whether the file lock may be kept after an operation (record_file.h, the lock
// kept between operations): the journal's header is shared in memory, no other interpreter asks
// for the lock, and none did lately (pages_lock_was_wanted: then the lock is not kept for
// kKeepAgainAfterMs, so that interpreters that use the file at once hand it over at every
// operation, as without keeping); whether one asks; and saying that this one waits for it (or no
// longer).
constexpr uint64_t kKeepAgainAfterMs = 1000;
bool pages_may_keep_lock(const Extent* x, uint64_t now_ms);
void pages_lock_was_wanted(Extent* x, uint64_t now_ms);
bool pages_lock_wanted(const Extent* x);
void pages_want_lock(Extent* x, bool wanted);

// Multi-user mode: the file lock was just taken afresh. A hot journal (an interpreter ended
// inside a commit) is rolled back; true when no other interpreter changed the file since this one
// last held the lock, so that what it holds of the file (header, nodes) is still current.
bool pages_lock_taken(Extent* x);

}  // namespace kelp
