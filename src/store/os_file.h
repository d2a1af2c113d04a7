// The low-level file layer: every file the interpreter touches (record files, class and source
// files, the program's files, tables, listings) is opened through here.
//
// An open file caches its position and length. All transfers go through the one transfer buffer
// of 10,240 bytes: a block read hands back a pointer into it (valid until the next file
// operation), a block write is copied through it and written at once, line reading loads up to
// 10,239 bytes and scans them, line writing collects lines and writes them when the buffer is
// full, changes owner, or any other operation needs the file.
//
// Transfers use positioned reads and writes at the cached position, so the system's own file
// offset never matters and no "seek again" step is needed after line transfers.
//
// Locks (multi-user mode only; outside it they succeed at once): the whole-file lock is a
// system byte-range lock of the file's first byte, counted so nested holds lock once; region
// locks lock the bytes of a record. They are open-file-description locks where the system has
// them (closing another handle of the same file does not drop them, and two handles in one
// process exclude each other), else classic per-process locks. A block read that meets another
// program's lock over its bytes is retried, with "File locked . . ." on the message line.
//
// Failures are reported through the error routine with the codes and pieces of the file layer;
// open reports nothing (the caller knows what the file was for) but leaves the system error.
#pragma once

#include <cstdint>
#include <string>

#include "base/value.h"
#include "store/dos_name.h"

namespace kelp {

constexpr uint32_t kTransferBytes = 10240;      // largest single read or write
constexpr uint32_t kLineLoadBytes = 10239;      // largest load of the line reader
constexpr int kLockedReadTries = 5000;
// Tries of a read that meets another program's region lock before it gives up (5,000, one
// millisecond apart; tests lower it).
int& locked_read_tries();

struct Stream;

struct OpenFile {
    int fd = -1;
    std::string name;          // canonical DOS-form full path
    std::string host;          // host path
    char mode[10] = {};        // mode text it was opened with (at most 9 characters)
    uint32_t position = 0;     // where the next read or write happens
    uint32_t length = 0;       // the file length as last learned
    uint16_t lock_depth = 0;   // nested holds of the whole-file lock
    bool writable = false;
    uint64_t dev = 0;          // the file's identity on the system (device and inode)
    uint64_t ino = 0;
    // A device or a file that is not a regular file, read and written in order (store/os_stream.h);
    // none for a regular file.
    Stream* stream = nullptr;
    OpenFile* next = nullptr;  // the list of open files, newest first
};

// ---- start-up and shutdown ------------------------------------------------------------
// Allocates the transfer buffer (also done on first use).
void files_start();
// Closes every open file (writing out buffered lines) and frees the transfer buffer. Safe to
// call more than once.
void files_stop();

// ---- names ------------------------------------------------------------------------------
// Normalise and make a full path: the canonical DOS form ("" for an unusable name).
std::string full_path(const char* name, const char* default_ext = nullptr);

// The same name with the extension of its last component replaced (".BAK", ".DBT"): upper case in
// the DOS form, in the letter case of the name's own letters on the host.
DosName dos_name_with_extension(const DosName& name, const char* ext);

// ---- open and close ---------------------------------------------------------------------------
// Mode letters: "r" read only; "+" adds writing; "w" or "a" write, creating the file when it
// does not exist (an existing file is never truncated); "b" and "t" are accepted and ignored.
// Only regular files open (a device name, a pipe or a terminal does not: EINVAL). The position
// starts at 0. None on failure (no error is reported; os_error() holds the system's reason).
OpenFile* file_open(const char* name, const char* mode);
// The same for a name already resolved. A canonical name opens an existing file of any spelling
// but would create a new one in upper case: keep the DosName of a file that may not exist yet
// (resolve_file_name), so it is created with the spelling the program gave.
OpenFile* file_open(const DosName& name, const char* mode);
// The same, and also the devices CON and NUL and files that are not regular files (pipes,
// terminals): those are read and written in order (store/os_stream.h). The program's files open
// this way; the printer and serial devices are refused (ENODEV) until printing maps them.
OpenFile* file_open_sequential(const DosName& name, const char* mode);
// Whether the file is read and written in order only (a device, a pipe, a terminal).
inline bool file_is_sequential(const OpenFile* f) { return f && f->stream; }
// Writes out buffered lines of the file, closes it and frees it. Errors 128 and 20131.
bool file_close(OpenFile* f);
// The open files, newest first; the one open under a canonical name, or none.
OpenFile* open_files();
OpenFile* find_open_file(const std::string& dos_name);

// ---- positioning and size -------------------------------------------------------------------
// origin 0 start, 1 current position, 2 end. The end is the length the handle keeps (lines held
// for the file counted), asked of the system again only in multi-user mode or while another
// handle of the same file is open. Seeking past the end (after asking the system for
// the real length) is error 20136; a negative target is error 20137 and leaves the file at 0.
// A file read in order stays where it is: a seek there (or to its end, where it is written)
// succeeds, any other is error 138.
bool file_seek(OpenFile* f, int64_t offset, int origin);
uint32_t file_position(const OpenFile* f);
// The length, counting lines still held in the transfer buffer.
uint32_t file_length(OpenFile* f);
// The length as the system reports it now, learnt again (after the file was changed through
// its system handle directly); the length kept otherwise, when the system cannot tell.
uint32_t file_system_length(OpenFile* f);
// Sets the file length (error 20135).
bool file_resize(OpenFile* f, uint32_t length);

// ---- transfers -------------------------------------------------------------------------------
// Reads n bytes at the position: a pointer to them in the transfer buffer, or none at the end
// or on failure. Above 10,240 bytes: error 139 and 10,240 are read. A short read at the end of
// the file gives what was there (*got says how much; the rest of the n bytes reads as zero).
const uint8_t* file_read_block(OpenFile* f, uint32_t n, uint32_t* got = nullptr);
// The bookkeeping of a block read of n bytes at the position whose bytes were taken from the
// record files' cache (unit_cache.h) instead: counted as a read, the position moves past them
// and the transfer buffer holds nothing of the file.
void file_read_served(OpenFile* f, uint32_t n);
// Writes n bytes at the position at once. Above 10,240 bytes: error 141 and 10,240 are
// written. Error 142 when the system refuses.
bool file_write_block(OpenFile* f, uint32_t n, const void* data);
// The same as a block write, but neither counted nor reported: false when it failed (the file
// may hold part of the bytes). For a writer that then makes the writes again one by one, so
// that what fails is reported, and counted, as then.
bool file_try_write_block(OpenFile* f, uint32_t n, const void* data);
// Writes n bytes at byte offset `at` (at most the file's length: the file is grown first by the
// caller) straight from data, not through the transfer buffer and not limited to a transfer:
// neither counted nor reported (errno says why it failed). For the commits of record files, which
// write runs of adjacent units larger than a transfer in one system call.
bool file_put_at(OpenFile* f, uint64_t at, const void* data, size_t n);
// The next text line (ended by CR, LF, CR LF, or an end-of-file mark 26, which ends the file)
// without its line end; false at the end of the file. A line longer than 10,239 bytes is cut
// there with error 139, and the rest of it is skipped.
bool file_read_line(OpenFile* f, std::string* line);
// Appends text and CR LF through the transfer buffer (written out later; see the top).
bool file_write_line(OpenFile* f, const char* text);
// Writes out the transfer buffer if it holds written bytes.
bool file_flush_buffer();

// ---- locks ------------------------------------------------------------------------------------
// A file read in order cannot be locked: every lock fails (EINVAL), in multi-user mode or not.
bool file_lock(OpenFile* f);
bool file_unlock(OpenFile* f);
uint16_t file_lock_depth(const OpenFile* f);
// The writer lock of a record file: a lock on a byte past anything a record file can hold (they
// end below 4 GiB), of the open file description where the system has such locks, so that
// another interpreter sees it whatever its swap-file or working directory, and closing another
// handle of the file does not drop it. Exclusive outside multi-user mode; shared in it, so that
// interpreters sharing the file admit one another and keep out one that does not share. False
// when another holds it in a way that refuses this one. Byte 0 stays the multi-user file lock.
constexpr uint64_t kWriterLockOffset = uint64_t{1} << 32;
bool file_writer_lock(OpenFile* f, bool exclusive);
// The whole-file lock, waiting while another program holds it as a read waits for a locked
// region: up to locked_read_tries() tries a millisecond apart, "File locked . . ." on the
// message line from the fifth. False when it was never granted.
bool file_lock_waiting(OpenFile* f);
// Takes the first-byte lock, locks [offset, offset + length), releases the first-byte lock.
bool file_lock_region(OpenFile* f, uint32_t offset, uint32_t length);
bool file_unlock_region(OpenFile* f, uint32_t offset, uint32_t length);

// ---- names on disk ------------------------------------------------------------------------
// Before a file is deleted or renamed, whoever holds it open lets go of it by canonical name
// (the program's file table, the record file list).
// Deletes a file (after its holders let go). True when no system error occurred (a file that
// does not exist is no error).
bool file_delete(const char* name);
// The same for a name already resolved (internal names are canonical and may hold a space,
// which a name given by a program cannot).
bool file_delete(const DosName& name);
// Renames old to new, replacing a file of the new name; a ".dbf" takes its ".dbt" along.
// Error 129 with the old name when the old file does not exist or the system refuses.
bool file_rename(const char* old_name, const char* new_name);
// Renames a file to its name with the extension ".bak", replacing an older backup. True when
// the file does not exist; error 130 when the rename fails.
bool file_backup(const char* name);
bool file_backup(const DosName& name);
// The backup name of a name: its extension (of the last component) replaced by ".BAK".
std::string backup_name(const std::string& dos_name);

// ---- replacing a file whole -------------------------------------------------------------------
// A file written anew from its first byte (File:Save) is written under a new name beside it and
// takes the old file's place only when it is complete, so that a write that fails leaves the
// old file as it was. The new file is made in the directory of the file itself (a symbolic link
// is followed to the file it names, and stays a link), under a hidden name that no file had
// (".NAME.kelp-..."); it takes the old file's permissions and, where the system allows, its
// owner and group. Only a regular file is replaced; a name that names nothing gets a new file,
// and a device or a file that is not a regular file (a pipe, a terminal) is written as it is.
struct FileReplacement {
    OpenFile* file = nullptr;   // the new file, open for writing (named as the old one)
    std::string dos;            // the canonical name of the file being replaced
    std::string target;         // host path of the file that is replaced
    std::string temp;           // host path of the new file
};
// Makes the new file, empty, and opens it. False when it cannot be made (nothing is reported;
// os_error() holds the system's reason).
bool file_replace_begin(const DosName& name, FileReplacement* r);
// Writes out and closes the new file, and moves it into the old file's place (whoever holds the
// old file lets go of it first). False when any step fails (error 142 with the name): the old
// file is then as it was and the new one is gone.
bool file_replace_commit(FileReplacement* r);
// Closes and removes the new file; the old one stays as it was.
void file_replace_abandon(FileReplacement* r);

// What the system reports about a file: whether it is there as a regular file, its length and
// its modification time (nanoseconds since the epoch).
struct FileStatus {
    bool exists = false;
    uint64_t length = 0;
    int64_t modified_ns = 0;
};
FileStatus file_status(const DosName& name);

// ---- start-up checks ---------------------------------------------------------------------------
// Whether byte-range locks work on files in a host directory: a scratch file there is locked
// and a second handle must see the lock (multi-user mode needs this).
bool byte_range_locks_work(const std::string& host_dir);
// The instance lock, a lock file held for the whole run. Alone: refused (false) when another
// running interpreter holds it; otherwise it is only joined. A lock file that cannot be made
// (an unwritable directory) refuses nothing.
bool hold_instance_lock(const std::string& lock_host_path, bool alone);
// Whether no other interpreter held the instance lock when this one took it.
bool instance_is_alone();
void release_instance_lock();

// ---- for tests ------------------------------------------------------------------------------
// Whether another program holds a lock over [offset, offset + length) of an open file.
bool file_region_locked_by_other(OpenFile* f, uint32_t offset, uint32_t length);

}  // namespace kelp
