// The rollback journal of a record file: "NAME-journal" beside the file (NAME as on the host).
//
// Before a commit (record_pages.h) changes a single byte of a record file, the original bytes of
// every unit it will overwrite or cut off, and the file's length, are written here (and, with
// "Sync=Yes", synced); when the file holds the new state the journal is marked spent. A journal
// still marked hot when a record file is opened is the trace of a commit that did not finish: its
// originals are written back and the file cut to its old length before anything else reads it,
// so the file is again exactly as its last finished commit left it.
//
// Layout (little-endian). Header, 64 bytes:
//    0  8  magic "KelpJrnl"
//    8  4  state: 0 spent (nothing to roll back), 1 hot
//   12  4  salt of the transaction: every run's sum starts from it, so runs of an earlier
//          transaction that lie behind a header written whole are never taken for this one's
//   16  8  length of the record file before the transaction (a rollback cuts it back to this)
//   24  8  change counter: moves at every commit (multi-user mode: tells the other
//          interpreters whether what they hold of the file is still current)
//   32  4  runs written with the header (more may follow them)
//   36  4  sum of bytes 0..35
//   40  1  multi-user mode: an interpreter waits for the file lock (outside the sum: it is set
//          and cleared on its own)
//   41 23  zero
// Runs, one after another: first unit (4), unit count (4, 1..kJournalRunUnits), the original
// 64-byte units, and a sum (4) of the salt, the two numbers and the units. The header is written
// once per transaction, with its first runs; runs of later writes (spills) only follow them. A
// rollback applies runs up to the first whose sum is wrong: no byte of the file was written for
// a run that did not reach the journal whole, and runs of an earlier transaction behind the end
// never sum right with this one's salt.
//
// All of its system calls go through file_calls().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelp {

constexpr uint32_t kJournalHeaderSize = 64;
constexpr uint32_t kJournalRunUnits = 128;
constexpr char kJournalMagic[8] = {'K', 'e', 'l', 'p', 'J', 'r', 'n', 'l'};

// The sums of the layout: of the header's bytes 0..35 (started from 2166136261), and of a run (its
// two numbers and units, started from journal_run_sum_start(salt)).
uint32_t journal_sum(uint32_t start, const uint8_t* p, size_t n);
uint32_t journal_run_sum_start(uint32_t salt);

// The journal's host path for a record file's host path.
std::string journal_path_of(const std::string& record_host);

// The runs of one write to the journal, assembled in memory first.
class JournalRuns {
public:
    void start(uint32_t salt) {
        salt_ = salt;
        bytes_.clear();
        count_ = 0;
    }
    // Adds units [first, first + n) whose original bytes are `data` (n * 64 bytes); cut into
    // runs of at most kJournalRunUnits.
    void add(uint32_t first, uint32_t n, const uint8_t* data);
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    uint32_t count() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    uint32_t salt_ = 0;
    uint32_t count_ = 0;
    std::vector<uint8_t> bytes_;
};

// One record file's journal, open for this run.
struct Journal {
    std::string path;
    int fd = -1;
    // Multi-user mode: the header mapped into memory, shared with every interpreter that has
    // the file open on this machine, so that reading the change counter at every lock and moving
    // it at every commit costs no system call (none on a network file system, where such a
    // mapping would not be shared: there the header is read and written).
    uint8_t* map = nullptr;
    bool created_synced = false;   // its directory entry has reached the disk (Sync=Yes)
    bool hot = false;              // the file holds a hot header of the running transaction
    uint32_t salt = 0;
    uint64_t original_length = 0;
    uint64_t end = kJournalHeaderSize;   // where the next run goes
    uint64_t counter = 0;                // the change counter as last read or written
};

// Opens (creating it) the journal of the record file; false with errno set when it cannot.
bool journal_open(Journal& j, const std::string& record_host, bool sync);
// Maps the header into memory (multi-user mode); false when it is read and written instead. A
// journal without a header gets one first with make (only under the file lock), else stays
// unmapped.
bool journal_map(Journal& j, bool make);
// Closes it; with remove the file goes too.
void journal_close(Journal& j, bool remove);
// A fresh salt for the next transaction (the caller builds its runs with it and stores it in
// the journal before the first append).
uint32_t journal_new_salt(const Journal& j);
// Writes the runs behind those of the transaction written so far (the first write of a
// transaction starts it with the original length) and the header, hot; synced with sync.
bool journal_append(Journal& j, const JournalRuns& runs, uint64_t original_length, bool sync);
// Marks the journal spent and moves the change counter; the runs are left behind it (a long
// journal is cut back). Synced with sync.
bool journal_spend(Journal& j, bool sync);
// Moves the change counter of a journal that holds no transaction (a commit that needed none).
bool journal_count_change(Journal& j, bool sync);
// Multi-user mode, with the header mapped: whether an interpreter waits for the file lock; that
// one does (and the holder, once it lets the lock go, does no longer).
constexpr uint32_t kJournalWantedByte = 40;
inline bool journal_lock_wanted(const Journal& j) { return j.map && j.map[kJournalWantedByte] != 0; }
inline void journal_want_lock(Journal& j, bool wanted) {
    if (j.map) j.map[kJournalWantedByte] = wanted ? 1 : 0;
}
// The header as the file holds it now: false when there is none or it is not sound.
struct JournalHeader {
    uint32_t state = 0;
    uint32_t salt = 0;
    uint64_t original_length = 0;
    uint64_t counter = 0;
    uint32_t runs = 0;
};
bool journal_read_header(int fd, JournalHeader* out);
bool journal_read_header(const Journal& j, JournalHeader* out);

// Rolls a hot journal back onto the record file open as record_fd: the originals written back,
// the file cut to its old length, synced with sync, the journal marked spent. Nothing when the
// journal is spent or not sound.
enum class Recovery { Nothing, RolledBack, Failed };
Recovery journal_roll_back(int journal_fd, int record_fd, bool sync);

}  // namespace kelp
