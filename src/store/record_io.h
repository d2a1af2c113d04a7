// The record file layer's use of the low-level file layer: unit-addressed reads and writes of
// an Extent's open file, its length and its whole-file lock, and the header kept in the Extent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/record_file.h"

namespace kelp {

// Opens the file of host path with the mode text ("r+b", "w+b"); none when it cannot.
OpenFile* record_io_open(const Extent& x, const char* mode);
void record_io_close(OpenFile* f);
// Reads n bytes at byte offset into out; false on failure or a short read.
bool record_io_read(OpenFile* f, uint64_t offset, size_t n, uint8_t* out);
// Writes n bytes at byte offset; false on failure. The status counts of file writes count it
// as `blocks` writes (the blocks of one record written in one transfer).
bool record_io_write(OpenFile* f, uint64_t offset, const uint8_t* data, size_t n, uint32_t blocks = 1);
// The same, but neither counted nor reported when it fails, and never where the file would
// first have to grow (false then too): the caller makes the writes again the ordinary way.
bool record_io_try_write(OpenFile* f, uint64_t offset, const uint8_t* data, size_t n, uint32_t blocks);
bool record_io_resize(OpenFile* f, uint32_t length);
// For commits and their journal (record_pages.h), neither counted nor reported: reads n bytes at
// offset (from the cache of the files' pages when it holds them); writes n bytes at offset, where
// the file may first have to grow (errno tells why it failed); syncs the file's data to the disk.
bool record_io_peek(OpenFile* f, uint64_t offset, size_t n, uint8_t* out);
bool record_io_put(OpenFile* f, uint64_t offset, const uint8_t* data, size_t n);
bool record_io_sync(OpenFile* f);
// The system file handle of an open file, for the journal's rollback.
int record_io_handle(OpenFile* f);
// After the file was changed through its handle directly (a rollback): nothing held of it is
// trusted, and its length is learnt again.
void record_io_changed_behind(OpenFile* f);
// The file's length as the system reports it now.
uint64_t record_io_length(OpenFile* f);
// The whole-file lock (a lock on byte 0, counted); outside multi-user mode lock and unlock
// succeed at once and the depth is 0.
bool record_io_lock(OpenFile* f);
bool record_io_unlock(OpenFile* f);
int record_io_lock_depth(OpenFile* f);
// Shows or takes back "File locked . . ." while the whole-file lock is awaited, and lets the
// system's messages run between tries.
void record_io_locked_message(bool show);
// (short: a tenth of a millisecond instead of two)
void record_io_pause(bool short_pause = false);
// The RAM-disk path of the configuration (ending in a backslash), or "".
std::string record_ram_disk();
// Whether no other interpreter was running in the swap file's directory at start-up.
bool record_io_instance_alone();
// Deletes the file of that canonical name and host path (no error when there is none).
void record_io_delete(const std::string& name, const std::string& host);
// Makes name a full upper-case DOS-form path with its host path; false for an unusable name.
bool record_io_full_name(const char* name, std::string* canonical, std::string* host);

// The Extent's header, loaded and stored as the lock discipline says (record_file.cpp).
void load_header(Extent* x, bool take_lock);
// False when releasing the multi-user lock committed the changes made under it and the commit
// failed (reported).
bool store_header(Extent* x, bool release_lock);
// A consistency report (20107..20115): made only with "Mem Status" on.
void consistency_report(int code, const char* extra);
// Error 107 for the Extent's file, which is read only from then on (record_file.h).
void report_damage(Extent* x);
// The same without the report (the caller reported the damage it found).
void mark_damaged(Extent* x);
// A write to a file found damaged: error 107 again, and true (the write is refused).
bool refuse_damaged_write(Extent* x);

}  // namespace kelp
