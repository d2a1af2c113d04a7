// The low-level file layer on real files: opening, blocks and their limits, lines, seeking,
// resizing, the buffered line writer, names on disk, and locks seen by another process.
#include "store/os_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "base/config.h"
#include "support/test_ui.h"
#include "support/child_process.h"
#include "support/runtime.h"
#include "support/temp_dir.h"
#include "store/file_calls.h"
#include "store/program_files.h"

namespace kelp {
namespace {

using testing::ErrorRecorder;
using testing::TempDir;

// The switches are shared by the whole program and some tests turn on CS_MULTIUSER, so they are
// set to the defaults before each test and put back after it.
class OsFileTest : public testing::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        config().switches = kDefaultSwitches;
    }
    void TearDown() override {
        config().switches = kDefaultSwitches;
        RuntimeTest::TearDown();
    }
    // Writes the bytes, reads them back line by line until file_read_line() returns false, and
    // gives the lines without their ends. The guard stops a reader that makes no progress. The
    // check is an EXPECT because an ASSERT can only be used in a function that returns void.
    std::vector<std::string> lines_of(const std::string& bytes) {
        dir.write("lines.txt", bytes);
        OpenFile* f = file_open("lines.txt", "rt");
        EXPECT_NE(f, nullptr);
        std::vector<std::string> out;
        std::string line;
        for (int guard = 0; f && guard < 100000 && file_read_line(f, &line); ++guard) out.push_back(line);
        file_close(f);
        return out;
    }
    TempDir dir;
    ErrorRecorder errors;
};

TEST_F(OsFileTest, OpenModes) {
    dir.write("old.txt", "existing");
    dir.mkdir("folder");
    // The table holds these rules: names match in either case, "r" and "r+" do not create a file
    // while "w" and "a" do, a folder does not open in any mode, and a mode without r, w or a is
    // refused.
    struct Case {
        const char* name;
        const char* mode;
        bool opens;
        bool writable;
    } cases[] = {
        {"old.txt", "r", true, false},        {"OLD.TXT", "rb", true, false},
        {"old.txt", "r+b", true, true},       {"missing.txt", "r", false, false},
        {"missing.txt", "r+", false, false},  {"new1.txt", "w", true, true},
        {"new2.txt", "a+t", true, true},      {"folder", "r", false, false},
        {"folder", "w+b", false, false},      {"old.txt", "b", false, false},
        {"", "r", false, false},
    };
    for (const Case& c : cases) {
        OpenFile* f = file_open(c.name, c.mode);
        EXPECT_EQ(f != nullptr, c.opens) << c.name << " " << c.mode;
        if (!f) continue;
        EXPECT_EQ(f->writable, c.writable) << c.name << " " << c.mode;
        // The position starts at 0 in "a" mode too; a caller who wants to append has to seek to
        // the end.
        EXPECT_EQ(f->position, 0u);
        // An open file can be found by the name stored in it, which need not be the spelling
        // passed to file_open().
        EXPECT_EQ(find_open_file(f->name), f);
        EXPECT_TRUE(file_close(f));
    }
    // "w" never truncates; created files exist.
    OpenFile* f = file_open("old.txt", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->length, 8u);
    file_close(f);
    EXPECT_EQ(dir.read("old.txt"), "existing");
    EXPECT_TRUE(dir.exists("new1.txt"));
    // A resolved name keeps the spelling given for a new file; a canonical one is upper case.
    file_close(file_open(resolve_file_name("Spelled.txt"), "w"));
    EXPECT_TRUE(dir.exists("Spelled.txt"));
    file_close(file_open(full_path("Other.txt").c_str(), "w"));
    EXPECT_TRUE(dir.exists("OTHER.TXT"));
    // Everything opened above is closed again, so the list of open files must be empty. The check
    // after it shows that the failed opens returned null without reporting an error.
    EXPECT_EQ(open_files(), nullptr);
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(OsFileTest, BlocksPositionsAndCounters) {
    OpenFile* f = file_open("blocks.bin", "w+b");
    ASSERT_NE(f, nullptr);
    // The counters run on through the whole program, so the test compares differences.
    uint32_t reads = memory_stats().file_reads, writes = memory_stats().file_writes;
    EXPECT_TRUE(file_write_block(f, 5, "hello"));
    EXPECT_TRUE(file_write_block(f, 6, " world"));
    EXPECT_EQ(file_position(f), 11u);
    EXPECT_EQ(f->length, 11u);
    // The third argument is the origin: 0 the start, 1 the position, 2 the end.
    EXPECT_TRUE(file_seek(f, 6, 0));
    uint32_t got = 0;
    const uint8_t* p = file_read_block(f, 5, &got);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), got), "world");
    // A short read at the end gives what is there; the rest reads as zero.
    EXPECT_TRUE(file_seek(f, 8, 0));
    // From 8 there are 11 - 8 = 3 bytes left of the 6 asked for. got tells the real count, since
    // the zeros alone could also be data.
    p = file_read_block(f, 6, &got);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::memcmp(p, "rld\0\0\0", 6), 0);
    EXPECT_EQ(file_read_block(f, 4), nullptr);   // at the end
    EXPECT_EQ(memory_stats().file_writes - writes, 2u);
    // Three reads were asked for but two are counted: the one at the end of the file found nothing
    // to read.
    EXPECT_EQ(memory_stats().file_reads - reads, 2u);
    // Overwrite in the middle; seeks relative to the position and the end.
    EXPECT_TRUE(file_seek(f, -5, 2));
    EXPECT_TRUE(file_write_block(f, 5, "WORLD"));
    EXPECT_TRUE(file_seek(f, -11, 1));
    EXPECT_EQ(file_position(f), 0u);
    file_close(f);
    EXPECT_EQ(dir.read("blocks.bin"), "hello WORLD");
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(OsFileTest, TransferLimitAndSeekErrors) {
    OpenFile* f = file_open("big.bin", "w+b");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> data(20000, 'x');
    // An overlong write still returns true: the first 10240 bytes are written and the rest is
    // dropped with an error. A caller who looks at the result alone does not learn of the cut.
    EXPECT_TRUE(file_write_block(f, 20000, data.data()));
    EXPECT_EQ(errors.take(), std::vector<int>{141});
    EXPECT_EQ(f->length, 10240u);
    EXPECT_TRUE(file_seek(f, 0, 0));
    uint32_t got = 0;
    // Reading behaves the same way: the error is reported, and the caller still gets the 10240
    // bytes.
    EXPECT_NE(file_read_block(f, 20000, &got), nullptr);
    EXPECT_EQ(got, 10240u);
    EXPECT_EQ(errors.last_message().rfind("Record size 20000 is too long, limit 10240 in file", 0), 0u);
    EXPECT_EQ(errors.take(), std::vector<int>{139});
    // Past the end and before the start.
    EXPECT_FALSE(file_seek(f, 10241, 0));
    EXPECT_EQ(errors.take(), std::vector<int>{20136});
    EXPECT_TRUE(file_seek(f, 10240, 0));
    EXPECT_FALSE(file_seek(f, -1, 0));
    EXPECT_EQ(errors.take(), std::vector<int>{20137});
    // The failed seek before the start did move the position, from 10240 to 0.
    EXPECT_EQ(file_position(f), 0u);
    // A length another handle made is learned before a seek fails.
    OpenFile* g = file_open("big.bin", "r+b");
    ASSERT_TRUE(file_seek(g, 10240, 0));
    ASSERT_TRUE(file_write_block(g, 100, data.data()));
    // f last knew a length of 10240, and g has since made it 10340. The seek to 10300 works only
    // if f asks for the length again.
    EXPECT_TRUE(file_seek(f, 10300, 0));
    file_close(g);
    file_close(f);
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(OsFileTest, ReadOnlyWritesFail) {
    dir.write("ro.txt", "abc");
    OpenFile* f = file_open("ro.txt", "r");
    ASSERT_NE(f, nullptr);
    // The write is refused with its own error code, and the file keeps its bytes.
    EXPECT_FALSE(file_write_block(f, 3, "xyz"));
    EXPECT_EQ(errors.take(), std::vector<int>{142});
    file_close(f);
    EXPECT_EQ(dir.read("ro.txt"), "abc");
}

TEST_F(OsFileTest, LineEnds) {
    // CR, LF and CR LF each end one line, but LF CR counts as two ends. An end at the very end of
    // the file adds no empty line. The literal with the mark before "after" is in two parts
    // because the hex escape would otherwise take the following "af" as more digits.
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\rtwo\rthree", {"one", "two", "three"}},
        {"one\ntwo\nthree", {"one", "two", "three"}},
        {"mixed\r\nends\rhere\nlast", {"mixed", "ends", "here", "last"}},
        {"x", {"x"}},                                // the last character of a last line stays
        {"\r\n\r\n", {"", ""}},
        {"\n\r", {"", ""}},
        {"before\x1A" "after\r\n", {"before"}},       // an end-of-file mark ends the file
        {"\x1A" "hidden", {}},                      // at the start of a line: no line
        {"last\r\n\x1A", {"last"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(lines_of(c.bytes), c.lines) << c.bytes;
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(OsFileTest, LinesAcrossLoads) {
    // Names the first line that differs, or the two sizes, in place of a dump of 3000 lines on
    // failure.
    auto diff = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i]) return "line " + std::to_string(i) + ": " + a[i] + " / " + b[i];
        return std::string("sizes ") + std::to_string(a.size()) + " / " + std::to_string(b.size());
    };
    // Line ends at and around the edge of one load of the line reader.
    std::string first(kLineLoadBytes - 1, 'a');
    EXPECT_EQ(lines_of(first + "\r\nsecond\r\n"), (std::vector<std::string>{first, "second"}));
    // A full load without any line end: one line must come out, with no empty one after it.
    std::string exact(kLineLoadBytes, 'b');
    EXPECT_EQ(lines_of(exact), std::vector<std::string>{exact});
    std::vector<std::string> many;
    std::string bytes;
    // The lines come to 80 + 810 + 9000 + 22000 = 31890 bytes. With four reads allowed, a load has
    // to bring about 8000 bytes on average.
    for (int i = 0; i < 3000; ++i) {
        many.push_back("line " + std::to_string(i));
        bytes += many.back() + "\r\n";
    }
    uint32_t reads = memory_stats().file_reads;
    std::vector<std::string> got = lines_of(bytes);
    EXPECT_TRUE(got == many) << diff(got, many);
    EXPECT_LE(memory_stats().file_reads - reads, 4u);   // about 30,000 bytes: a few loads, not one a line
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(OsFileTest, OverlongLineIsCutWithItsError) {
    std::string huge(25000, 'z');
    // The reader returns the first kLineLoadBytes of the long line and skips the rest up to its
    // end, so the next line is "after" and not a remainder. The error gives the full 25000, so the
    // skipped part is counted too, and it is reported once.
    std::vector<std::string> lines = lines_of("short\r\n" + huge + "\r\nafter\r\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "short");
    EXPECT_EQ(lines[1], huge.substr(0, kLineLoadBytes));
    EXPECT_EQ(lines[2], "after");
    EXPECT_NE(errors.last_message().find("Record size 25000 is too long"), std::string::npos);
    EXPECT_EQ(errors.take(), std::vector<int>{139});
}

TEST_F(OsFileTest, BufferedLinesReachTheFileWhenTheBufferMoves) {
    OpenFile* f = file_open("out.txt", "w+t");
    OpenFile* g = file_open("other.bin", "w+b");
    ASSERT_TRUE(f && g);
    // Lines are held in one buffer that the files share. "one" and "two" with their ends make 10
    // bytes, which the position already counts while the file on disk is still empty.
    EXPECT_TRUE(file_write_line(f, "one"));
    EXPECT_TRUE(file_write_line(f, "two"));
    EXPECT_EQ(dir.read("out.txt"), "");
    EXPECT_EQ(file_position(f), 10u);
    EXPECT_TRUE(file_write_block(g, 1, "x"));   // another file takes the buffer
    EXPECT_EQ(dir.read("out.txt"), "one\r\ntwo\r\n");
    EXPECT_TRUE(file_write_line(f, "three"));
    EXPECT_EQ(file_length(f), 17u);             // the length counts held lines
    EXPECT_TRUE(file_write_line(f, "four"));
    // The held "three" and "four" have to be written before the read below, or the file would seem
    // to end after "two".
    EXPECT_TRUE(file_seek(f, 0, 0));            // and so does any other use of the file
    std::string line;
    ASSERT_TRUE(file_read_line(f, &line));
    EXPECT_EQ(line, "one");
    file_close(g);
    file_close(f);
    EXPECT_EQ(dir.read("out.txt"), "one\r\ntwo\r\nthree\r\nfour\r\n");

    // Lines longer than the buffer are written in pieces.
    std::string big(kTransferBytes * 2 + 17, 'q');
    f = file_open("big.txt", "w");
    EXPECT_TRUE(file_write_line(f, "head"));
    EXPECT_TRUE(file_write_line(f, big.c_str()));
    // Closing writes what is still held, so the file is complete only after this.
    file_close(f);
    EXPECT_EQ(dir.read("big.txt"), "head\r\n" + big + "\r\n");
    EXPECT_TRUE(errors.take().empty());
}

// The system calls a run of appends makes, counted through the file layer's table.
struct CallCounts {
    int pwrites = 0, fstats = 0;
};
// The replaced calls are plain function pointers and cannot capture an object, so the counts live
// in a static that they can reach.
CallCounts& call_counts() {
    static CallCounts c;
    return c;
}
// Counts for as long as the object lives: the constructor installs a table in which pwrite and
// fstat count and then pass the call on, and the destructor puts the previous table back. The
// counts start at zero with each object.
class CountedCalls {
public:
    CountedCalls() {
        call_counts() = CallCounts{};
        // Starts as a copy of the system table, so calls that are not counted work as before.
        table_ = system_file_calls();
        table_.pwrite = [](int fd, const void* b, size_t n, off_t at) {
            ++call_counts().pwrites;
            // Goes to the system table directly; through the installed table the function would
            // call itself without end.
            return system_file_calls().pwrite(fd, b, n, at);
        };
        table_.fstat = [](int fd, struct stat* st) {
            ++call_counts().fstats;
            return system_file_calls().fstat(fd, st);
        };
        // Installed last, when the table is complete. The file layer is given the address of a
        // member, so the object must outlive each file call made meanwhile.
        previous_ = set_file_calls(&table_);
    }
    ~CountedCalls() { set_file_calls(previous_); }
    // A copy would put the previous table back a second time when it is destroyed, perhaps while
    // the first object is still counting.
    CountedCalls(const CountedCalls&) = delete;
    CountedCalls& operator=(const CountedCalls&) = delete;

private:
    FileCalls table_{};
    const FileCalls* previous_ = nullptr;
};

TEST_F(OsFileTest, AppendingLinesAsksTheSystemNothingUntilTheBufferIsWritten) {
    dir.write("log.txt", "old\r\n");
    OpenFile* f = file_open("log.txt", "r+b");
    ASSERT_TRUE(f);
    std::vector<uint32_t> ends;
    {
        CountedCalls counted;
        // As File:Append does: to the end, the length there, a line.
        for (int i = 0; i < 100; ++i) {
            // Seeking to the end must work from the known length plus the held lines. Unlike the
            // seek to the start in the test above, it may neither write the buffer nor call fstat.
            EXPECT_TRUE(file_seek(f, 0, 2));
            ends.push_back(file_length(f));
            EXPECT_TRUE(file_write_line(f, ("line " + std::to_string(i)).c_str()));
        }
        EXPECT_EQ(call_counts().pwrites, 0);
        EXPECT_EQ(call_counts().fstats, 0);
    }
    std::string expected = "old\r\n";
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(ends[i], expected.size()) << i;
        expected += "line " + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(file_position(f), expected.size());
    // Another handle of the same file: its writes are seen, the length is asked for again.
    OpenFile* g = file_open("log.txt", "r+b");
    ASSERT_TRUE(g);
    EXPECT_TRUE(file_seek(g, 0, 2));
    EXPECT_EQ(file_position(g), expected.size()) << "the held lines were written when g moved the buffer";
    EXPECT_TRUE(file_write_block(g, 4, "tail"));
    // g added 4 bytes that f knows nothing of. f may rely on its own length only while it holds
    // the buffer, so here it has to ask again.
    EXPECT_TRUE(file_seek(f, 0, 2));
    EXPECT_EQ(file_position(f), expected.size() + 4);
    file_close(g);
    file_close(f);
    EXPECT_EQ(dir.read("log.txt"), expected + "tail");
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(OsFileTest, Resize) {
    dir.write("r.bin", "0123456789");
    OpenFile* f = file_open("r.bin", "r+b");
    ASSERT_NE(f, nullptr);
    // Leaves the position at 10 and the ten bytes read, so the shrink below has to deal with a
    // position past the new end and with old data.
    EXPECT_NE(file_read_block(f, 10), nullptr);
    EXPECT_TRUE(file_resize(f, 4));
    EXPECT_EQ(f->length, 4u);
    EXPECT_TRUE(file_seek(f, 0, 0));
    uint32_t got = 0;
    // Four bytes, not ten: what was read before the resize must not be handed out again.
    file_read_block(f, 10, &got);
    EXPECT_EQ(got, 4u);
    EXPECT_TRUE(file_resize(f, 64));
    file_close(f);
    // The grown part is zero; the old "456789" does not come back.
    EXPECT_EQ(dir.read("r.bin"), std::string("0123") + std::string(60, '\0'));
    f = file_open("r.bin", "r");
    EXPECT_FALSE(file_resize(f, 1));
    EXPECT_EQ(errors.take(), std::vector<int>{20135});
    file_close(f);
}

TEST_F(OsFileTest, CloseOfAFileNotInTheList) {
    // This object was not opened and lives on the stack, so file_close() has to look for it in the
    // list and refuse before it releases anything.
    OpenFile stray;
    EXPECT_FALSE(file_close(&stray));
    EXPECT_EQ(errors.take(), std::vector<int>{20131});
}

TEST_F(OsFileTest, DeleteRenameBackup) {
    dir.write("a.txt", "A");
    dir.write("b.txt", "B");
    dir.write("Keep.Txt", "K");
    dir.write("t.dbf", "table");
    dir.write("t.dbt", "memo");
    dir.write("data.txt", "new");
    dir.write("data.bak", "older");
    dir.mkdir("folder");

    // The source is found in either case, and a file that already has the new name is replaced.
    EXPECT_TRUE(file_rename("A.TXT", "b.txt"));          // replaces b.txt
    EXPECT_FALSE(dir.exists("a.txt"));
    EXPECT_EQ(dir.read("b.txt"), "A");
    // Both names mean one file. Clearing the target away first, as a replacing rename does, would
    // lose it.
    EXPECT_TRUE(file_rename("keep.txt", "KEEP.TXT"));    // the same file: kept
    EXPECT_EQ(dir.read("Keep.Txt"), "K");
    EXPECT_TRUE(file_rename("t.dbf", "u.dbf"));          // the memo file follows
    EXPECT_EQ(dir.read("u.dbf"), "table");
    EXPECT_EQ(dir.read("u.dbt"), "memo");
    EXPECT_TRUE(errors.take().empty());

    // No source, no target folder, a folder as the source and an empty name all give the same
    // error. The check after the loop shows that the source survives a failed rename.
    struct Fail {
        const char* from;
        const char* to;
    } fails[] = {{"missing.txt", "x.txt"}, {"b.txt", "nodir\\x.txt"}, {"folder", "f2"}, {"", "x"}};
    for (const Fail& c : fails) {
        EXPECT_FALSE(file_rename(c.from, c.to)) << c.from;
        EXPECT_EQ(errors.take(), std::vector<int>{129}) << c.from;
    }
    EXPECT_EQ(dir.read("b.txt"), "A");

    EXPECT_EQ(backup_name("C:\\W\\DATA.TXT"), "C:\\W\\DATA.BAK");
    // A dot counts only in the last part of the path: the one in "W.X" is left alone, and README
    // gets the ending added.
    EXPECT_EQ(backup_name("C:\\W.X\\README"), "C:\\W.X\\README.BAK");
    EXPECT_TRUE(file_backup("data.txt"));                 // replaces the older backup
    EXPECT_FALSE(dir.exists("data.txt"));
    EXPECT_EQ(dir.read("data.bak"), "new");
    // With no file there is nothing to save, and that counts as success.
    EXPECT_TRUE(file_backup("missing.txt"));
    EXPECT_TRUE(file_backup("data.bak"));                 // its own backup: left alone
    EXPECT_EQ(dir.read("data.bak"), "new");

    EXPECT_TRUE(file_delete("B.TXT"));
    EXPECT_FALSE(dir.exists("b.txt"));
    EXPECT_TRUE(file_delete("b.txt"));                    // no file is no error
    // A folder is refused by the result alone: the final check finds no error reported.
    EXPECT_FALSE(file_delete("folder"));
    EXPECT_TRUE(dir.exists("folder"));
    EXPECT_TRUE(errors.take().empty());
}

// A file the program holds open is closed before it is deleted or renamed (record files: the
// record file tests).
TEST_F(OsFileTest, HoldersLetGoBeforeDeleteAndRename) {
    // The first round deletes and the second renames; held.txt is written anew for each.
    for (bool rename : {false, true}) {
        dir.write("held.txt", "h");
        ProgramFile* pf = program_file("held.txt");
        ASSERT_TRUE(open_program_file(pf, "rb", "r+b"));
        ASSERT_NE(pf->file, nullptr);
        EXPECT_TRUE(rename ? file_rename("held.txt", "moved.txt") : file_delete("held.txt"));
        // The holder's pointer must be cleared along with the close, or its next use would reach a
        // file that is gone.
        EXPECT_EQ(pf->file, nullptr) << rename;
        EXPECT_FALSE(dir.exists("held.txt")) << rename;
        free_program_file(pf);
    }
    EXPECT_TRUE(dir.exists("moved.txt"));
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(OsFileTest, LocksOutsideMultiuserModeSucceedAtOnce) {
    OpenFile* f = file_open("l.bin", "w+b");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(file_lock(f));
    // The lock reports success, but nothing is held: the depth stays 0, and the unlock succeeds as
    // well.
    EXPECT_EQ(file_lock_depth(f), 0u);
    EXPECT_TRUE(file_unlock(f));
    EXPECT_TRUE(file_lock_region(f, 10, 5));
    EXPECT_TRUE(file_unlock_region(f, 10, 5));
    file_close(f);
}

TEST_F(OsFileTest, NestedWholeFileLock) {
    // Locks are taken for real only with this switch; TearDown clears it again.
    config().switches |= CS_MULTIUSER;
    OpenFile* f = file_open("n.bin", "w+b");
    OpenFile* g = file_open("n.bin", "r+b");
    ASSERT_TRUE(f && g);
    EXPECT_TRUE(file_lock(f));
    // A second lock through the same handle only raises the depth, so the file becomes free after
    // as many unlocks.
    EXPECT_TRUE(file_lock(f));
    EXPECT_EQ(file_lock_depth(f), 2u);
    EXPECT_TRUE(file_region_locked_by_other(g, 0, 1));
    // Ordinary fcntl locks belong to the process and would not set two handles of one process
    // against each other, so this result cannot come from them alone.
    EXPECT_FALSE(file_lock(g));          // a second handle is another holder
    EXPECT_TRUE(file_unlock(f));
    EXPECT_TRUE(file_region_locked_by_other(g, 0, 1));
    EXPECT_TRUE(file_unlock(f));
    EXPECT_FALSE(file_region_locked_by_other(g, 0, 1));
    EXPECT_FALSE(file_unlock(f));        // nothing held
    file_close(g);
    file_close(f);
}

// A child process takes or tests locks on the same file.
TEST_F(OsFileTest, TwoProcessesSeeEachOthersLocks) {
    testing::ChildProcess child;
    config().switches |= CS_MULTIUSER;
    dir.write("shared.dbf", std::string(1000, 'r'));
    // The child calls the system's open() directly, so it needs the real path and not a name of
    // the file layer.
    std::string host = dir.host("shared.dbf");

    // The child holds bytes 100..149: our region lock is refused, and a read of those bytes
    // keeps meeting the lock until it gives up; other bytes read normally.
    int answer = child.start([&]() -> char {
        // The descriptor is left open on purpose: closing it, or ending the child, would drop the
        // lock.
        int fd = open(host.c_str(), O_RDWR);
        struct flock fl{};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 100;
        fl.l_len = 50;
        // F_SETLK returns at once instead of waiting, so the child answers even if it cannot get
        // the lock.
        return fcntl(fd, F_SETLK, &fl) == 0 ? 'L' : 'x';
    });
    ASSERT_EQ(answer, 'L');
    OpenFile* f = file_open("shared.dbf", "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(file_region_locked_by_other(f, 120, 10));
    EXPECT_FALSE(file_lock_region(f, 120, 10));
    // Bytes 300 to 309 lie clear of the child's range. This lock is kept, and the second child
    // looks for it.
    EXPECT_TRUE(file_lock_region(f, 300, 10));
    // Set up before the read so that it records the locked notice going on and off.
    testing::TestUi ui;
    ASSERT_TRUE(file_seek(f, 110, 0));
    // Fewer tries keep the test short. The setting is shared, so it is put back right after the
    // read.
    locked_read_tries() = 50;
    EXPECT_EQ(file_read_block(f, 20), nullptr);
    locked_read_tries() = kLockedReadTries;
    EXPECT_EQ(errors.take(), std::vector<int>{140});
    EXPECT_EQ(ui.shown, (std::vector<std::string>{"locked 1", "locked 0"}));   // shown, then put back
    ASSERT_TRUE(file_seek(f, 500, 0));
    EXPECT_NE(file_read_block(f, 20), nullptr);
    // Ending the child frees its lock before this process locks the whole file.
    child.finish();

    // Our region lock and our whole-file lock are seen by the child.
    ASSERT_TRUE(file_lock(f));
    answer = child.start([&]() -> char {
        // A child does not inherit the fcntl locks of its parent, so ours count as those of
        // another process here.
        int fd = open(host.c_str(), O_RDWR);
        struct flock a{}, b{}, c{};
        a.l_type = b.l_type = c.l_type = F_WRLCK;
        a.l_whence = b.l_whence = c.l_whence = SEEK_SET;
        a.l_start = 305, a.l_len = 1;   // our region
        b.l_start = 0, b.l_len = 1;     // our first byte
        // Free even while the parent holds the whole-file lock: that lock covers the first byte
        // but does not reach byte 600.
        c.l_start = 600, c.l_len = 1;   // free
        bool region = fcntl(fd, F_SETLK, &a) != 0;
        bool first = fcntl(fd, F_SETLK, &b) != 0;
        bool free_byte = fcntl(fd, F_SETLK, &c) == 0;
        // Each result has its own bit, so the digit tells which one failed: '7' is 1 + 2 + 4,
        // while '5' would mean that the first byte was not seen as locked.
        return static_cast<char>('0' + (region ? 1 : 0) + (first ? 2 : 0) + (free_byte ? 4 : 0));
    });
    EXPECT_EQ(answer, '7');
    child.finish();
    EXPECT_TRUE(file_unlock(f));
    // The region lock is separate from the whole-file lock and is still there to be released after
    // it.
    EXPECT_TRUE(file_unlock_region(f, 300, 10));
    file_close(f);
}

}  // namespace
}  // namespace kelp
