// The File built-ins and the program file table on real files in a temporary directory.
#include "lib/file_builtins.h"
#include "object/text.h"
#include "store/program_files.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "base/config.h"
#include "support/runtime.h"
#include "support/temp_dir.h"

namespace kelp {
namespace {

using testing::ErrorRecorder;
using testing::TempDir;

// Arguments of a built-in call: texts and numbers, missing ones null.
class Args {
public:
    // An item becomes an argument at its own index: a text or number is built in values_ and ptrs_
    // points to it, while a Value passed by pointer is handed on as it is, without a copy. The
    // list must hold at most kMaxBuiltinArgs items.
    Args(std::initializer_list<std::variant<const char*, int, const Value*>> items) {
        int i = 0;
        for (const auto& item : items) {
            values_[i].clear();
            // A null text gives a null argument, which is how a test leaves an argument out. A
            // literal 0 picks the int alternative, so it arrives as the number 0 and not as null.
            if (const char* const* t = std::get_if<const char*>(&item)) ptrs_[i] = *t ? stoklong_plain(*t, &values_[i]) : nullptr;
            else if (const Value* const* v = std::get_if<const Value*>(&item)) ptrs_[i] = const_cast<Value*>(*v);
            else ptrs_[i] = itok(&values_[i], std::get<int>(item));
            ++i;
        }
    }
    // The pointers lead into this object, so they hold only as long as it lives. A temporary Args
    // inside a call lasts until the full expression ends, which covers the built-in's run.
    operator Value* const*() const { return ptrs_; }

private:
    Value values_[kMaxBuiltinArgs]{};
    // Positions past the end of the list stay null from the initializer.
    Value* ptrs_[kMaxBuiltinArgs]{};
};

// Null and an empty text both give "", so where the difference matters the tests compare the
// pointer itself with nullptr.
std::string text(const Value* v) {
    const char* t = text_of(v);
    return t ? t : "";
}

class FileLibraryTest : public testing::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        config().switches = kDefaultSwitches;
        // Files first used in a test belong to level 2, which leaves room for a deeper level 3
        // that can be left while these stay.
        run().stack_level = 2;
    }
    void TearDown() override {
        // The file table is emptied while the runtime of the base fixture still stands, so the
        // base TearDown comes last.
        program_files_stop();
        // A test may have added a switch, as the lock test does with CS_MULTIUSER, and the next
        // one must not inherit it.
        config().switches = kDefaultSwitches;
        RuntimeTest::TearDown();
    }
    // File:Read of a text file, line by line, until null.
    std::vector<std::string> read_lines(const char* name) {
        std::vector<std::string> out;
        // The bound makes a read that never gives null end in a failed comparison instead of a
        // hanging test.
        for (int guard = 0; guard < 1000; ++guard) {
            Value* v = file_read(Args{name, 0, 0});
            // The pointer ends the loop, not the text, so an empty line in the middle of a file
            // would still be collected.
            if (!v) break;
            out.push_back(text(v));
        }
        return out;
    }
    // The tests name files relative to this directory, which is the current one when a test
    // starts.
    TempDir dir;
    // take() hands over the codes recorded since the last take, in order, so each check covers
    // just the calls made after the previous one.
    ErrorRecorder errors;
};

TEST_F(FileLibraryTest, ReadingLinesAndTheOkFlag) {
    // CR LF, a lone CR and a lone LF each end a line, and the last line needs no ending. The mixed
    // case of the name checks that lookup ignores case.
    dir.write("Notes.TXT", "first\r\nsecond\rthird\nlast");
    EXPECT_TRUE(file_ok(Args{"notes.txt"}));
    EXPECT_EQ(read_lines("notes.txt"), (std::vector<std::string>{"first", "second", "third", "last"}));
    // The read that found no more lines, the one that ended read_lines, cleared the flag.
    EXPECT_FALSE(file_ok(Args{"notes.txt"}));
    EXPECT_FALSE(file_read(Args{"notes.txt", 0, 0}));
    // Closing sets the flag again and forgets the position.
    EXPECT_TRUE(file_close_builtin(Args{"NOTES.TXT"}));
    EXPECT_TRUE(file_ok(Args{"notes.txt"}));
    EXPECT_EQ(text(file_read(Args{"notes.txt", 0, 0})), "first");
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(FileLibraryTest, ClosingAllFilesKeepsPositions) {
    dir.write("a.txt", "a1\r\na2\r\na3\r\n");
    EXPECT_EQ(text(file_read(Args{"a.txt", 0, 0})), "a1");
    close_all_files();
    // The entry stays in the table with only its open file gone. The position survives in it, so
    // the next read reopens the file and goes on with a2, unlike after file_close_builtin, which
    // starts over.
    EXPECT_EQ(program_files()->file, nullptr);
    EXPECT_EQ(text(file_read(Args{"a.txt", 0, 0})), "a2");
}

TEST_F(FileLibraryTest, WritingLinesIsBufferedAndAppends) {
    dir.write("log.txt", "old\r\n");
    EXPECT_TRUE(file_write(Args{"log.txt", "one", 0, 0}));
    EXPECT_TRUE(file_write(Args{"log.txt", "two", 0, 0}));
    EXPECT_EQ(dir.read("log.txt"), "old\r\n");              // still in the transfer buffer
    EXPECT_TRUE(file_write(Args{"other.bin", "x", 1, 0}));   // another file takes the buffer
    EXPECT_EQ(dir.read("log.txt"), "old\r\none\r\ntwo\r\n");
    // A number is written as its decimal text.
    EXPECT_TRUE(file_write(Args{"log.txt", 42, 0, 0}));
    EXPECT_TRUE(file_close_builtin(Args{"log.txt"}));
    EXPECT_EQ(dir.read("log.txt"), "old\r\none\r\ntwo\r\n42\r\n");
    // A closed file appended to again starts at its end.
    EXPECT_TRUE(file_write(Args{"log.txt", "more", 0, 0}));
    close_all_files();
    EXPECT_EQ(dir.read("log.txt"), "old\r\none\r\ntwo\r\n42\r\nmore\r\n");
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(FileLibraryTest, WritesToFilesThatCannotBeOpenedGiveNull) {
    dir.mkdir("folder");
    struct Case {
        const char* name;
        int size;
    } cases[] = {{"folder", 0}, {"folder", 8}, {"nodir\\x.txt", 0}, {"nodir\\x.dat", 4}, {"Q:\\x.txt", 0}};
    // Each name is tried with a write and an append, and each call must report 123 exactly once.
    // Size 0 writes a line and a positive size a record, so both ways of writing meet a directory
    // and a missing directory.
    for (const Case& c : cases) {
        EXPECT_EQ(file_write(Args{c.name, "data", c.size, 0}), nullptr) << c.name;
        EXPECT_EQ(errors.take(), std::vector<int>{123}) << c.name;
        EXPECT_EQ(file_append(Args{c.name, "data"}), nullptr) << c.name;
        EXPECT_EQ(errors.take(), std::vector<int>{123}) << c.name;
    }
    // A failed write must not create the missing directory on the way.
    EXPECT_FALSE(dir.exists("nodir"));
}

TEST_F(FileLibraryTest, FixedSizeRecords) {
    // Record 0 means the next position, so the three writes land one after another.
    for (const char* r : {"AAAA", "BBBB", "CCCC"}) EXPECT_TRUE(file_write(Args{"r.dat", r, 4, 0}));
    EXPECT_EQ(dir.read("r.dat"), "AAAABBBBCCCC");
    // Records count from 0: record 1 of size 4 starts at byte 4, which is BBBB. Record 0 can't be
    // asked for by number, since 0 stands for the next one; moving to the beginning reaches it.
    EXPECT_EQ(text(file_read(Args{"r.dat", 4, 1})), "BBBB");
    EXPECT_EQ(text(file_read(Args{"r.dat", 4, 0})), "CCCC");   // no record: the next one
    EXPECT_TRUE(file_write(Args{"r.dat", "xy", 4, 2}));          // short values are padded
    // Padding is zero bytes, so the expected string needs its length given; built from the bare
    // literal it would end at the first zero.
    EXPECT_EQ(dir.read("r.dat"), std::string("AAAABBBBxy\0\0", 12));
    EXPECT_TRUE(file_write(Args{"r.dat", "toolong", 4, 1}));     // long ones cut
    EXPECT_EQ(dir.read("r.dat"), std::string("AAAAtoolxy\0\0", 12));
    // A record past the end is refused, not written somewhere else.
    EXPECT_EQ(file_write(Args{"r.dat", "ZZZZ", 4, 9}), nullptr);
    // Record 9 would start at byte 36 of a 12 byte file. The read is refused with the same code as
    // the write.
    EXPECT_EQ(file_read(Args{"r.dat", 4, 9}), nullptr);
    EXPECT_FALSE(file_ok(Args{"r.dat"}));
    EXPECT_EQ(errors.take(), (std::vector<int>{20136, 20136}));
    EXPECT_EQ(dir.read("r.dat").size(), 12u);
    // A negative size writes the value's whole text.
    EXPECT_TRUE(file_move_to(Args{"r.dat", "end"}));
    // Four bytes are added without a line ending, so 12 bytes become 16.
    EXPECT_TRUE(file_write(Args{"r.dat", "tail", -1, 0}));
    EXPECT_EQ(dir.read("r.dat"), std::string("AAAAtoolxy\0\0tail", 16));
    EXPECT_TRUE(file_move_to(Args{"r.dat", "Beginning"}));
    EXPECT_EQ(text(file_read(Args{"r.dat", 4, 0})), "AAAA");
}

TEST_F(FileLibraryTest, TransferLimit) {
    // The change from a to b sits exactly at byte 10,240, so the next small read shows where the
    // long one stopped.
    dir.write("big.dat", std::string(10240, 'a') + std::string(10000, 'b'));
    file_read(Args{"big.dat", 20000, 0});
    EXPECT_EQ(errors.take(), std::vector<int>{139});
    EXPECT_EQ(text(file_read(Args{"big.dat", 4, 0})), "bbbb");   // 10,240 bytes were read
    // The write is cut to 10,240 bytes and reports 141, yet its result is not null.
    EXPECT_TRUE(file_write(Args{"out.dat", "abc", 12000, 0}));
    EXPECT_EQ(errors.take(), std::vector<int>{141});
    close_all_files();
    std::string out = dir.read("out.dat");
    EXPECT_EQ(out.size(), 10240u);
    EXPECT_EQ(out.substr(0, 4), std::string("abc\0", 4));
}

TEST_F(FileLibraryTest, AppendGivesTheOldLength) {
    dir.write("app.txt", "12345\r\n");
    // The result is the length in bytes before the append: 7 for "12345" with its CR LF, then 7 +
    // 6 = 13 once "next" and its line ending are counted.
    EXPECT_EQ(int_of(file_append(Args{"app.txt", "next"})), 7);
    EXPECT_EQ(int_of(file_append(Args{"app.txt", "then"})), 13);
    close_all_files();
    EXPECT_EQ(dir.read("app.txt"), "12345\r\nnext\r\nthen\r\n");
    // With a record width the result counts records.
    ProgramFile* pf = program_file("rec.dat");
    // The width is set on the entry before the file is first opened. Six bytes at width 3 make 2
    // records, and "cc" is then padded to 3 bytes, giving 9 in all.
    pf->map.width = 3;
    dir.write("rec.dat", "aaabbb");
    EXPECT_EQ(int_of(file_append(Args{"rec.dat", "cc"})), 2);
    close_all_files();
    EXPECT_EQ(dir.read("rec.dat"), std::string("aaabbbcc\0", 9));
}

TEST_F(FileLibraryTest, CreateCopyDeleteExistLength) {
    dir.write("full.txt", "content");
    // Creating a file that exists empties it.
    EXPECT_TRUE(file_create(Args{"full.txt"}));
    EXPECT_EQ(dir.read("full.txt"), "");
    EXPECT_EQ(file_create(Args{"nodir\\f.txt"}), nullptr);
    EXPECT_EQ(errors.take(), std::vector<int>{123});

    dir.write("src.txt", std::string(1300, 's'));
    dir.write("dst.txt", std::string(5000, 'd'));
    EXPECT_TRUE(file_copy(Args{"src.txt", "dst.txt"}));
    close_all_files();
    EXPECT_EQ(dir.read("dst.txt"), std::string(1300, 's'));   // the longer old file is cut
    // The names differ only in case and mean one file. Emptying the target before reading the
    // source would lose the content here.
    EXPECT_TRUE(file_copy(Args{"src.txt", "SRC.TXT"}));        // onto itself: untouched
    EXPECT_EQ(dir.read("src.txt"), std::string(1300, 's'));
    EXPECT_EQ(file_copy(Args{"missing.txt", "x.txt"}), nullptr);
    EXPECT_EQ(errors.take(), std::vector<int>{123});

    EXPECT_EQ(int_of(file_len(Args{"src.txt"})), 1300);
    EXPECT_TRUE(file_write(Args{"src.txt", "held", 0, 0}));   // open, with a held line
    // The held line counts: 1300 + 4 characters + CR LF = 1306.
    EXPECT_EQ(int_of(file_len(Args{"src.txt"})), 1306);
    EXPECT_EQ(file_len(Args{"missing.txt"}), nullptr);

    // Mode 0444 takes write permission away, but root may write all the same, so the expected
    // answers for modes 2 and 6 depend on the user running the test.
    chmod(dir.host("dst.txt").c_str(), 0444);
    struct Exist {
        const char* name;
        int mode;
        bool yes;
    } exist[] = {{"dst.txt", 0, true}, {"DST.TXT", 4, true}, {"dst.txt", 2, geteuid() == 0},
                 {"dst.txt", 6, geteuid() == 0}, {"missing.txt", 0, false}, {"dst.txt", 99, false}};
    for (const Exist& e : exist) EXPECT_EQ(file_exist(Args{e.name, e.mode}) != nullptr, e.yes) << e.name << e.mode;

    EXPECT_TRUE(file_del(Args{"src.txt"}));   // closes it first
    EXPECT_FALSE(dir.exists("src.txt"));
    EXPECT_EQ(program_file("src.txt")->file, nullptr);
    // Deleting a file that is already gone succeeds and reports nothing.
    EXPECT_TRUE(file_del(Args{"src.txt"}));
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(FileLibraryTest, RenameAndBackup) {
    dir.write("old.txt", "O");
    dir.write("new.txt", "N");
    EXPECT_EQ(text(file_read(Args{"old.txt", 0, 0})), "O");   // open: closed before renaming
    // An existing target is replaced.
    EXPECT_TRUE(file_rename_builtin(Args{"old.txt", "new.txt"}));
    EXPECT_EQ(dir.read("new.txt"), "O");
    EXPECT_FALSE(dir.exists("old.txt"));
    EXPECT_EQ(file_rename_builtin(Args{"old.txt", "x.txt"}), nullptr);
    EXPECT_EQ(file_rename_builtin(Args{"new.txt", "nodir\\x.txt"}), nullptr);
    // One 129 for the missing source and one for the missing target directory.
    EXPECT_EQ(errors.take(), (std::vector<int>{129, 129}));

    EXPECT_TRUE(file_backup_builtin(Args{"new.txt"}));
    EXPECT_EQ(dir.read("new.bak"), "O");
    // The backup is a rename, not a copy, so the original name is gone.
    EXPECT_FALSE(dir.exists("new.txt"));
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(FileLibraryTest, LocksInMultiuserMode) {
    config().switches |= CS_MULTIUSER;
    EXPECT_TRUE(file_lock_builtin(Args{"shared.dat"}));
    EXPECT_TRUE(file_lock_builtin(Args{"shared.dat"}));
    // Locks nest: two calls give depth 2 and need two unlocks, and a third unlock gives null.
    EXPECT_EQ(file_lock_depth(program_file("shared.dat")->file), 2u);
    EXPECT_TRUE(file_unlock_builtin(Args{"shared.dat"}));
    EXPECT_TRUE(file_unlock_builtin(Args{"shared.dat"}));
    EXPECT_EQ(file_unlock_builtin(Args{"shared.dat"}), nullptr);
}

TEST_F(FileLibraryTest, LeavingALevelClosesAndFreesItsFiles) {
    dir.write("outer.txt", "o1\r\no2\r\n");
    dir.write("inner.txt", "i1\r\n");
    EXPECT_EQ(text(file_read(Args{"outer.txt", 0, 0})), "o1");
    run().stack_level = 3;
    EXPECT_EQ(text(file_read(Args{"inner.txt", 0, 0})), "i1");
    run().current_job = 1;
    run().jobs[1].exists = true;
    EXPECT_TRUE(file_write(Args{"other_job.txt", "j", 0, 0}));   // job 1, also at level 3
    run().current_job = 0;
    // Only entries of both this level and the current job go. inner.txt is freed, outer.txt stays
    // because it is at level 2, and other_job.txt stays because it belongs to job 1.
    leave_file_level(3);
    std::vector<std::string> left;
    for (ProgramFile* pf = program_files(); pf; pf = pf->next) left.push_back(pf->name);
    // The list runs from the newest entry to the oldest.
    EXPECT_EQ(left, (std::vector<std::string>{"other_job.txt", "outer.txt"}));
    run().stack_level = 2;
    EXPECT_EQ(text(file_read(Args{"outer.txt", 0, 0})), "o2");   // still open where it was
    // An entry that was never put in the table is refused with 20122.
    ProgramFile stray;
    EXPECT_FALSE(free_program_file(&stray));
    EXPECT_EQ(errors.take(), std::vector<int>{20122});
}

TEST_F(FileLibraryTest, Chdir) {
    dir.mkdir("Sub");
    dir.write("Sub/in.txt", "inside\r\n");
    // A null argument asks for the current directory without changing it. The cast is needed
    // because a bare nullptr would fit both pointer alternatives of Args.
    EXPECT_EQ(text(file_chdir(Args{static_cast<const char*>(nullptr)})), dir.dos());
    EXPECT_TRUE(file_chdir(Args{"sub"}));
    // The directory comes back in upper case, whatever the case on disk or in the call.
    EXPECT_EQ(text(file_chdir(Args{static_cast<const char*>(nullptr)})), dir.dos() + "\\SUB");
    EXPECT_EQ(text(file_read(Args{"in.txt", 0, 0})), "inside");
    EXPECT_EQ(file_chdir(Args{"nowhere"}), nullptr);
    // Going up once reaches the top directory, which shows that the failed change before it moved
    // nothing.
    EXPECT_TRUE(file_chdir(Args{".."}));
    EXPECT_EQ(text(file_chdir(Args{static_cast<const char*>(nullptr)})), dir.dos());
}

class FileSaveTest : public FileLibraryTest {
protected:
    // "@" and lines each ended by "|" make a text of those lines; anything else a string.
    const Value* T(const std::string& t) {
        Value& v = made_.emplace_back();
        if (t.empty() || t[0] != '@') {
            stoklong_plain(t.c_str(), &v);
            return &v;
        }
        std::vector<std::string> lines;
        size_t i = 1;
        // Only lines ended by "|" count; anything after the last one is dropped. "@x|y|" gives x
        // and y, and "@|" gives one empty line.
        for (size_t j; (j = t.find('|', i)) != std::string::npos; i = j + 1) lines.push_back(t.substr(i, j - i));
        copy_value(&v, text_of_file_lines(lines));
        return &v;
    }
    // The lines of a text, joined with "|" and each ended by it.
    static std::string joined(const Value* text) {
        std::vector<std::string> lines;
        // The lambda captures nothing, so the vector reaches it through ctx.
        auto take = [](void* ctx, const char* line) {
            static_cast<std::vector<std::string>*>(ctx)->push_back(line);
            return true;
        };
        // The marker keeps a value that is no text apart from a text without lines, which gives
        // "".
        if (!file_each_line_of_text(text, take, &lines)) return "<no text>";
        std::string out;
        for (const std::string& l : lines) out += l + "|";
        return out;
    }
    // The names in the directory, hidden ones included (a new file left behind would show).
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) out.push_back(e.path().filename());
        // A directory is listed in no fixed order, so the names are sorted to compare with a fixed
        // list.
        std::sort(out.begin(), out.end());
        return out;
    }
    // A deque keeps its elements in place as it grows, so pointers T() returned earlier stay good.
    std::deque<Value> made_;
    // "@" and n numbered lines of 40 characters (700 of them are more than one transfer buffer
    // and less than the longest string).
    static std::string long_text(int n) {
        std::string t = "@";
        for (int i = 0; i < n; ++i) t += "line " + std::to_string(i) + std::string(34, '.') + "|";
        return t;
    }
};

TEST_F(FileSaveTest, LoadAndSave) {
    dir.write("in.txt", "one\r\ntwo\r\nend");
    EXPECT_EQ(joined(file_load(Args{"in.txt"})), "one|two|end|");
    EXPECT_EQ(program_files(), nullptr);   // the entry is freed
    EXPECT_EQ(file_load(Args{"missing.txt"}), nullptr);
    EXPECT_EQ(errors.take(), std::vector<int>{123});

    // The old content is longer than the new, so any remainder of it would show.
    dir.write("out.txt", "a much longer old content");
    EXPECT_TRUE(file_save(Args{"out.txt", T("@x|y|")}));
    EXPECT_EQ(dir.read("out.txt"), "x\r\ny\r\n");
    EXPECT_TRUE(file_save(Args{"new.txt", T("@|")}));
    EXPECT_EQ(dir.read("new.txt"), "\r\n");
    EXPECT_EQ(program_files(), nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"in.txt", "new.txt", "out.txt"}));
    EXPECT_EQ(errors.take(), std::vector<int>{});
}

// Lines written to the file while it is open are in the old file before the save replaces it.
TEST_F(FileSaveTest, AnOpenEntryOfTheNameIsClosedFirst) {
    EXPECT_TRUE(file_write(Args{"out.txt", "pending", 0, 0}));
    EXPECT_TRUE(file_save(Args{"OUT.TXT", T("@saved|")}));
    EXPECT_EQ(dir.read("out.txt"), "saved\r\n");
    EXPECT_EQ(program_files(), nullptr);
    // The old entry is gone, so this read starts at the first line of the new file.
    EXPECT_EQ(read_lines("out.txt"), std::vector<std::string>{"saved"});
}

// Whatever stops a save, the old file is as it was and nothing is left beside it.
TEST_F(FileSaveTest, ASaveThatFailsLeavesTheOldFileAsItWas) {
    struct Case {
        const char* what;
        std::string text;
        rlim_t largest_file;   // RLIM_INFINITY: no limit
        std::vector<int> errors;
    } cases[] = {
        {"a value that is no text", "not a text", RLIM_INFINITY, {}},
        {"the disk refusing more bytes", long_text(700), 4096, {142}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("out.txt", "old line 1\r\nold line 2\r\n");
        struct rlimit was;
        getrlimit(RLIMIT_FSIZE, &was);
        struct rlimit limit = was;
        // Only the soft limit changes. The hard limit is kept, so the old value can be set back
        // without privileges.
        limit.rlim_cur = c.largest_file;
        // Past the limit a write fails (EFBIG) instead of ending the process.
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_EQ(file_save(Args{"out.txt", T(c.text)}), nullptr);
        // The limit goes back before the signal handler does, and before the checks and the next
        // round write files of their own.
        setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_EQ(dir.read("out.txt"), "old line 1\r\nold line 2\r\n");
        EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
        EXPECT_EQ(program_files(), nullptr);
        EXPECT_EQ(errors.take(), c.errors);
    }
    // A directory is not replaced; a missing directory cannot take a file.
    dir.mkdir("folder");
    dir.write("folder/inside.txt", "kept");
    EXPECT_EQ(file_save(Args{"folder", T("@x|")}), nullptr);
    EXPECT_EQ(file_save(Args{"nowhere\\out.txt", T("@x|")}), nullptr);
    EXPECT_EQ(errors.take(), (std::vector<int>{123, 123}));
    EXPECT_EQ(dir.read("folder/inside.txt"), "kept");
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "out.txt"}));
}

// The new file takes the old one's place as the old one was: its permissions, its owner and
// group where the system allows, and a link that named it still names it.
TEST_F(FileSaveTest, TheSavedFileKeepsModeOwnerAndLinks) {
    dir.write("plain.txt", "old");
    chmod(dir.host("plain.txt").c_str(), 0640);
    bool root = geteuid() == 0;
    // Only root may give a file to an arbitrary owner, so the owner is checked only then.
    if (root) {
        EXPECT_EQ(chown(dir.host("plain.txt").c_str(), 1234, 5678), 0);
    }
    dir.write("sub/real.txt", "old");
    // Neither 0604 nor 0640 is what a new file gets under the usual mask, so a mode that was not
    // carried over would show.
    chmod(dir.host("sub/real.txt").c_str(), 0604);
    EXPECT_EQ(symlink("sub/real.txt", dir.host("link.txt").c_str()), 0);

    EXPECT_TRUE(file_save(Args{"plain.txt", T("@new|")}));
    EXPECT_TRUE(file_save(Args{"link.txt", T("@through the link|")}));
    struct stat st;
    ASSERT_EQ(stat(dir.host("plain.txt").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
    }
    EXPECT_EQ(dir.read("plain.txt"), "new\r\n");
    // lstat looks at the link itself, where stat would follow it to the file.
    ASSERT_EQ(lstat(dir.host("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.read("sub/real.txt"), "through the link\r\n");
    ASSERT_EQ(stat(dir.host("sub/real.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(names(), (std::vector<std::string>{"link.txt", "plain.txt", "sub"}));

    // A new file is made as any new file is (the process's file mode mask applies).
    mode_t mask = umask(022);
    EXPECT_TRUE(file_save(Args{"fresh.txt", T("@x|")}));
    // The mask belongs to the whole process. It is restored before the ASSERT, which leaves the
    // function when it fails.
    umask(mask);
    ASSERT_EQ(stat(dir.host("fresh.txt").c_str(), &st), 0);
    // 0666 without the bits of 022 is 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

}  // namespace
}  // namespace kelp
