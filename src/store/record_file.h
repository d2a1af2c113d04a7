// Record files: the file list, records stored as chains of blocks, and the index support.
//
// Every object a program makes is written as a record into a record file (byte layout in
// record_file_format.h): the swap file "swapfile.klp" (file 1, created empty at start-up and
// deleted at shutdown) or a class or data file (2 and up). A record is named by a record
// reference: the first eight bytes of a Value read as record number, element index and file
// number. Reference (record 0, file 0) stands for a new record of the current file.
//
// Who calls what:
//   start-up      name_swap_file, reset_file_list (every reset too), release_file_list at shutdown
//   Kelp:File     add_class_file; a popped stack frame calls leave_class_file_level
//   loaders       read_record into take_record_buffer (node_cache.h); writers write_record
//   the B-tree    lock_current_file / unlock_current_file around each operation, index_root_get /
//                 index_root_set, read_node with node_cache_pin, write_record with RW_NODE
//   the flush     sync_record_files at its end (data, then dirty nodes, then headers, then the
//                 commit of each file, record_pages.h); Method:Add/Del and Kelp:Write
//                 commit_record_file
//   file library  close_record_file_by_name before deleting or renaming a file; close_all_record_files
//
// A class or data file is written through memory pages and changes on disk only when they are
// committed, atomically under a rollback journal beside it (record_pages.h, record_journal.h);
// the swap file is written at once. A file another interpreter has open for writing is refused
// (10158): every record file open here holds a writer lock (os_file.h).
//
// Failures go through the error routine; a damaged file (a chain that loops or leaves the used
// space, a block of the wrong kind inside a chain, a large block off its 16-unit grid, a header
// that does not cover the file, a block of the used space that the file is too short to hold)
// reports error 107 and the operation stops without changing the file. From then on, for the
// rest of the run, the file is read only: reads that still work go on, every write (records,
// blocks, the header) is refused with error 107, it is opened for reading alone when it is opened
// again, and it cannot be rebuilt in place. Consistency reports 20107..20115 are made only with
// "Mem Status" on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/value.h"
#include "store/dos_name.h"
#include "store/record_file_format.h"

namespace kelp {

struct OpenFile;
struct RecordPages;

// Extent state flags.
constexpr uint16_t EX_OPEN = 0x01;       // the file is open
constexpr uint16_t EX_LOADED = 0x02;     // the in-memory header is current
constexpr uint16_t EX_TEMPORARY = 0x04;  // deleted when the file list is released
constexpr uint16_t EX_CLOSING = 0x08;    // closed for the file library; skipped until added again
constexpr uint16_t EX_CHANGED = 0x10;    // the in-memory header is newer than the file's
constexpr uint16_t EX_DAMAGED = 0x20;    // found damaged: read only for the rest of the run
constexpr uint16_t EX_REFUSED = 0x40;    // held by another interpreter, no record file, or its
                                         // journal could not be rolled back: not opened again
constexpr uint16_t EX_READ_ONLY = 0x80;  // opened for reading alone (set_record_files_read_only)

// The entry of one record file in the file list (buffer tag "Extent").
struct Extent {
    std::string name;           // canonical DOS-form full path (upper case)
    std::string host;           // where it lives on this machine
    uint16_t state = 0;
    OpenFile* file = nullptr;   // while open
    Extent* next = nullptr;
    FileHeader header{};
    FileHeader on_disk{};       // the header as last read from or written to the file
    bool on_disk_known = false;
    uint16_t number = 0;
    RecordPages* pages = nullptr;   // while open, for a journaled file (record_pages.h)
    uint64_t lock_kept_since = 0;   // multi-user mode: the file lock is kept since then (ms)
};

// The switches of the configuration that this layer reads.
bool record_multiuser();
bool record_mem_status();
// "Sync=Yes": commits sync the journal and the file to the disk (durability against a power
// cut; against a process that is killed the journal protects the file either way).
bool record_sync();

// Files opened from now on are opened for reading alone (a tool that only looks at a file): never
// created, the writer lock taken shared (a writer outside multi-user mode keeps it out, and it
// keeps such writers out), no journal attached, the header never written, and every write of a
// record, a block or the header refused with error 142. Such an opener rolls no journal back:
// whoever opens a file with a hot journal for reading opens it for writing first (which rolls it
// back) and closes it again.
void set_record_files_read_only(bool on);
bool record_files_read_only();

// ---- the file list ---------------------------------------------------------------------
// Allocates the shared buffers, builds the swap file's name from the RAM-disk path (or the
// current directory) and deletes any old file of that name.
void name_swap_file();
const std::string& swap_file_name();
// Forgets every file but the swap file (kept on disk), which becomes file 1 again.
void reset_file_list();
// Closes and frees every Extent and level entry; temporary files are deleted, except the swap
// file when keep_swap is set. Without keep_swap (shutdown) the shared buffers are freed too.
void release_file_list(bool keep_swap);
// Kelp:File's step: adds the file at stack level `level` and makes it current. True when it
// was newly added; a file already in the list keeps its number and becomes current again.
bool add_class_file(int level, bool temporary, const char* name);
// The same for a name already resolved, so that a file created here gets the spelling the
// program gave rather than the canonical upper-case one.
bool add_class_file(int level, bool temporary, const DosName& name);
// Removes the current job's level entries at `level` and above; the entry below becomes current.
void leave_class_file_level(int level);
// Moves the current job's current file to the head of the list.
void select_current_file();
// The current file after selecting it, or none.
Extent* current_file();
// The Extent that holds ref's file (filling in the current file for (0, 0)), or none.
Extent* file_of(Value* ref);
// The Extent with this number, or none (no error).
Extent* extent_by_number(uint16_t number);
// Opens the Extent's file if it is not open; false when it has no usable file.
bool open_extent(Extent* x);
void close_extent(Extent* x);
// The file is not to be used in this run: closed, and never opened again (operations on it do
// nothing).
void refuse_record_file(Extent* x);
// Opens every Extent of that name.
void ensure_open_by_name(const char* name);
// The open file of the Extent of that name, or none.
OpenFile* open_file_by_name(const char* name);
// Closes every Extent of that name (the file library deletes or renames it); with
// forget_references the node cache is written back and cleared and references to the file's
// records are swept.
void close_record_file_by_name(const char* name, bool forget_references);
// The same for a canonical name (never resolved again: a canonical name may hold a space).
void close_record_files_named(const std::string& canonical, bool forget_references);
// A file written back through memory (the swap file) of that canonical name gets what it holds
// for it: before the file library opens or measures a file, that file holds on disk what the
// record layer wrote into it, as when every write reached the file at once.
void write_back_record_files_named(const std::string& canonical);
// Closes every file; the Extents reopen on their next use.
void close_all_record_files();
// Class files in the list (the swap file not counted), for Kelp:Info.
int class_file_count();
// The first Extent of the list (most recently selected first).
Extent* file_list_head();
// Moves whenever a file joins the list, leaves it, or is closed or opened again.
uint32_t file_list_changes();

// ---- records -------------------------------------------------------------------------
// Up to n bytes of the record into dest. The first four bytes of dest are zeroed first, so a
// failed read leaves zeros; past the record's end come the zeros of its last block. The bytes
// delivered: dest[0, result) holds the blocks read (up to n), the rest of dest is untouched.
size_t read_record(Value* ref, void* dest, size_t n);
// Writes n >= 1 bytes (flags RW_*). A new record (record number 0) is allocated and ref gets
// its record number, file number and element index 0. The record's lock bit is kept. True when
// the record holds the bytes afterwards (a rewrite with the bytes it holds writes nothing,
// record_sums.h); false when the write failed (no file, damage, a failed block write).
bool write_record(Value* ref, const void* data, size_t n, int flags);
// Frees the record's blocks (nothing for an element index other than 0, nor for the swap file
// while shutting down).
void delete_record(Value* ref);
// Record lock on the lock bit: 'l' lock (succeeds if it was clear), 'u' unlock (if it was set),
// 'c' test (if it is set).
bool record_lock(Value* ref, char op);
// The format version of the file holding ref, 0 if none.
uint16_t file_version(Value* ref);
// The next-free-unit value of the current file (header reloaded first), 0 without one.
uint32_t count_units();
// Steps ref to the next live record of the current file in unit order (record number 0 starts
// and, on return, ends the walk); the first 59 data bytes go to dest (1,019 bytes). True when a
// record was found.
bool next_record(Value* ref, void* dest);
// Resets the current file's header to that of a new file and cuts the file to 64 bytes.
void empty_current_file();

// ---- making a file anew beside the original ----------------------------------------------
// While a replacement is open, the Extent's records, index and header are those of a new file
// beside the original (same name, extension ".KRB"), written through at once; the original
// stays as it was. The new file starts empty (a rebuild) or as a copy of the original (a class
// file compiled again from its source, which keeps the data stored in it); an original that does
// not exist yet is not made. Committing puts the new file in the original's place: renamed over
// it in one step, or, in multi-user mode, where other instances hold the original open, copied
// into it under its lock and its journal. Abandoning deletes the new file and the Extent is the
// original's again.
enum class ReplaceStart { Empty, Copy };
struct Replacement {
    Extent* x = nullptr;
    OpenFile* original = nullptr;
    RecordPages* original_pages = nullptr;
    bool original_missing = false;
    std::string original_name, original_host;
    std::string temp_name, temp_host;
    FileHeader original_header{};
    uint16_t original_state = 0;
};
// False (error 105 with the new file's name, or the original's own error) when the new file
// cannot be made.
bool begin_replacement(Extent* x, Replacement* r, ReplaceStart start = ReplaceStart::Empty);
// False when the new file could not take the original's place (error 129); the original is
// then as it was, except after a failed copy in multi-user mode, where the new file is kept.
bool commit_replacement(Replacement* r);
void abandon_replacement(Replacement* r);

// ---- damage ---------------------------------------------------------------------------------
// Whether the file of that canonical name was found damaged in this run.
bool record_file_damaged(const std::string& canonical);
// Forgets the files found damaged (the run is over; tests).
void forget_damaged_record_files();

// ---- consistency across processes and crashes ------------------------------------------
// The end of a flush: writes, in this order, the dirty node-cache slots and the changed headers
// of every open file, and commits each file (record_pages.h). False when a commit failed.
bool sync_record_files();
// The same for one file: a method stored, Kelp:Write. False when the commit failed.
bool commit_record_file(uint16_t number);

// While a flush writes its objects back, the swap file's header, which changes with nearly every
// record written (the used space grows), is stored once when the writing ends instead of after
// every record: no program runs and nothing reads the header from the file in between, and the
// swap file is never opened again after a crash (it is deleted at start-up). Class files keep
// their header stored after every change. Only outside multi-user mode, where the header lives
// in memory anyway. The status count of file writes counts the stores it stands for.
class SwapHeaderDeferral {
public:
    SwapHeaderDeferral();
    ~SwapHeaderDeferral() { end(); }
    SwapHeaderDeferral(const SwapHeaderDeferral&) = delete;
    SwapHeaderDeferral& operator=(const SwapHeaderDeferral&) = delete;
    // Stores the header now if a store was put off (once; the destructor does it otherwise).
    void end();

private:
    bool active_ = false;
};

// ---- the file lock kept between operations (multi-user mode) -----------------------------
// After an operation the lock of a file whose journal header is shared in memory is kept, and
// what the operation changed waits in memory, while no other interpreter asks for the lock: the
// next operation then takes neither the lock nor a look at the journal again. One that waits for
// the lock says so in the shared header; the holder commits and lets the lock go at the end of
// its next operation or at its next line boundary (release_kept_locks), and does so in any case
// once the lock has been kept for kKeptLockMs, before it waits for a lock itself, and when it
// closes the file. Other interpreters therefore see the changes of an operation up to that much
// later; a process that is killed loses what it had not committed yet, as any run does.
constexpr uint64_t kKeptLockMs = 10;
// Commits and lets go the kept locks that are asked for or have been kept long enough (all of
// them with all); true while any lock is still kept.
bool release_kept_locks(bool all);

// ---- index support ---------------------------------------------------------------------
// A reference to the index root of the current file (element index 0, the file's number).
void index_root_get(Value* out);
// Stores root's record number as the current file's index root and stores the header.
void index_root_set(const Value* root);
// The 1,019 data bytes of the node's large first block from the node cache (inserting it), or
// none when the file cannot be opened, the record is not a live large first block, or the cache
// cannot hold it (multi-user mode, every slot pinned): the caller then reads it with read_record.
uint8_t* read_node(Value* ref);
// Brackets a series of changes to the current file; false when there is no current file.
bool lock_current_file();
void unlock_current_file();

// ---- the method-presence test ----------------------------------------------------------
// Whether class file `file` may hold a method named `word` (content flags of its header).
bool method_may_be_present(uint16_t file, const char* word);
// Sets the content flags when a method named `word` is stored in file `file`.
void mark_method(uint16_t file, const char* word);

}  // namespace kelp
