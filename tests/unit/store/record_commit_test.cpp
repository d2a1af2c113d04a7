// Commits of class and data files: the file changes only when changes are committed, and a
// commit is atomic. A write that fails at any point of a commit (or a disk that fills up) leaves
// the file as the last commit left it, reports 142 and keeps the changes for the next commit; a
// process that ends at any write of a commit (before it, half-way through it, after it) leaves a
// journal from which the next opener makes the file exactly what it was; syncs follow "Sync".
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "store/btree.h"
#include "store/node_cache.h"
#include "store/record_journal.h"
#include "store/record_pages.h"
#include "support/file_faults.h"
#include "support/record_file_check.h"
#include "support/record_files.h"

namespace kelp {
namespace {

using testing::FileFaults;
using testing::pattern;

// Equal files, or where they first differ.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return ::testing::AssertionFailure() << "lengths " << got.size() << " and " << want.size()
                                         << ", first difference at byte " << i << " (unit " << i / 64 << ")";
}

class RecordCommit : public testing::RecordFileTest {
protected:
    // State A: records of one and of several blocks, small and large, and index entries,
    // committed. Gives the records made.
    std::vector<uint32_t> build_a(const std::string& name) {
        node_cache_write_back_all_and_clear();
        use_file(name.c_str());
        std::vector<uint32_t> made;
        for (int i = 0; i < 12; ++i) made.push_back(write_new(pattern(30 + i * 97, static_cast<char>('a' + i))));
        for (int i = 0; i < 60; ++i) add_entry(i);
        EXPECT_TRUE(sync_record_files());
        return made;
    }
    // Changes to state B: rewrites (shorter, as long, longer), deletions, new records, more
    // index entries (splitting nodes) and some removed.
    void change_to_b(const std::vector<uint32_t>& made) {
        uint16_t file = current_file_number();
        for (size_t i = 0; i < made.size(); i += 3) {
            Value r = ref(made[i], file);
            std::string now = pattern(20 + i * 150, static_cast<char>('A' + i));
            EXPECT_TRUE(write_record(&r, now.data(), now.size(), 0));
        }
        for (size_t i = 1; i < made.size(); i += 4) {
            Value r = ref(made[i], file);
            delete_record(&r);
        }
        for (int i = 0; i < 5; ++i) write_new(pattern(700 + i * 300, 'k'));
        for (int i = 60; i < 140; ++i) add_entry(i);
        for (int i = 0; i < 40; i += 3) {
            Value obj{}, att{};
            itok(&obj, 7);
            itok(&att, i);
            index_delete('r', 0, nullptr, nullptr, nullptr, nullptr, &att, &obj);
        }
    }
    void add_entry(int i) {
        Value obj{}, att{}, ptr{};
        itok(&obj, 7);
        itok(&att, i);
        itok(&ptr, i * 3);
        index_add('r', 0, nullptr, &ptr, nullptr, nullptr, &att, &obj);
    }
    // What the next interpreter to open the file would find: the file and its journal copied
    // beside, and the copy opened as a record file (which rolls a hot journal back).
    std::string as_next_opener_sees(const std::string& name, const std::string& view) {
        dir.write(view, dir.read(name));
        if (dir.exists(name + "-journal")) dir.write(view + "-journal", dir.read(name + "-journal"));
        uint16_t before = current_file_number();
        use_file(view.c_str());
        EXPECT_EQ(count_units() > 0, true);
        close_all_record_files();
        run().job().class_file = before;
        select_current_file();
        return dir.read(view);
    }
    // The bytes a commit of B writes when nothing fails, and the writes it takes.
    std::string reference_b(int* writes) {
        std::vector<uint32_t> made = build_a("ref.klp");
        change_to_b(made);
        FileFaults faults;
        EXPECT_TRUE(sync_record_files());
        *writes = faults.writes();
        std::string b = dir.read("ref.klp");
        EXPECT_EQ(testing::RecordFileCheck(b).run(), "");
        return b;
    }
};

TEST_F(RecordCommit, NothingReachesTheFileBeforeTheCommit) {
    std::vector<uint32_t> made = build_a("a.klp");
    std::string a = dir.read("a.klp");
    change_to_b(made);
    EXPECT_EQ(dir.read("a.klp"), a);
    EXPECT_TRUE(pages_pending(current_file()));
    // The record layer reads its own changes meanwhile.
    EXPECT_EQ(read_back(made[0], 20), pattern(20, 'A'));
    EXPECT_TRUE(sync_record_files());
    EXPECT_NE(dir.read("a.klp"), a);
    EXPECT_EQ(testing::RecordFileCheck(dir.read("a.klp")).run(), "");
    EXPECT_FALSE(pages_pending(current_file()));
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(RecordCommit, AFailedWriteAtAnyPointLeavesTheFileAsItWasAndTheChangesForTheNextCommit) {
    int writes = 0;
    std::string b = reference_b(&writes);
    ASSERT_GE(writes, 3) << "the journal, the file's units, the journal spent";
    struct Fault {
        const char* name;
        void (*arm)(FileFaults&, int k);
        bool fails;
    };
    const Fault faults[] = {
        {"the write fails", [](FileFaults& f, int k) { f.fail_write(k); }, true},
        {"the disk is full from this write on", [](FileFaults& f, int k) { f.fail_write(k, ENOSPC); }, true},
        // A short write is made good by writing the rest.
        {"the write is cut short", [](FileFaults& f, int k) { f.short_write(k); }, false},
    };
    int n = 0;
    for (const Fault& fault : faults) {
        for (int k = 1; k <= writes; ++k) {
            SCOPED_TRACE(std::string(fault.name) + " at write " + std::to_string(k));
            std::string name = "f" + std::to_string(++n) + ".klp";
            std::vector<uint32_t> made = build_a(name);
            std::string a = dir.read(name);
            change_to_b(made);
            errors.take();
            run().storage_failed = 0;
            {
                FileFaults f;
                fault.arm(f, k);
                EXPECT_EQ(sync_record_files(), !fault.fails);
            }
            if (fault.fails) {
                std::string upper = name, message = errors.last_message();
                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                EXPECT_NE(message.find(upper), std::string::npos) << message;
                EXPECT_EQ(errors.take(), std::vector<int>{142});
                EXPECT_TRUE(run().storage_failed);
                // Rolled back at once; only when marking the journal spent failed (the last
                // write) does the file hold the new state, which the next opener rolls back.
                if (k < writes) {
                    EXPECT_TRUE(same_bytes(dir.read(name), a));
                }
                EXPECT_TRUE(same_bytes(as_next_opener_sees(name, "v" + std::to_string(n) + ".klp"), a));
                // The changes are still there: once the writes succeed, the commit makes B.
                EXPECT_TRUE(sync_record_files());
            }
            EXPECT_TRUE(same_bytes(dir.read(name), b));
            EXPECT_TRUE(errors.take().empty());
            close_all_record_files();
        }
    }
}

TEST_F(RecordCommit, ADiskThatFillsUpLeavesTheFileAsItWas) {
    int writes = 0;
    std::string b = reference_b(&writes);
    int n = 0;
    for (uint64_t room : {0ull, 64ull, 1000ull, 5000ull, 20000ull, 40000ull}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        std::string name = "d" + std::to_string(++n) + ".klp";
        std::vector<uint32_t> made = build_a(name);
        std::string a = dir.read(name);
        change_to_b(made);
        errors.take();
        bool committed;
        {
            FileFaults f;
            f.disk_full_after(room);
            committed = sync_record_files();
        }
        if (!committed) {
            EXPECT_EQ(errors.take(), std::vector<int>{142});
            EXPECT_TRUE(same_bytes(dir.read(name), a)) << "rolled back at once";
            EXPECT_TRUE(same_bytes(as_next_opener_sees(name, "w" + std::to_string(n) + ".klp"), a));
            EXPECT_TRUE(sync_record_files());
        }
        EXPECT_TRUE(same_bytes(dir.read(name), b));
        close_all_record_files();
    }
}

TEST_F(RecordCommit, AProcessEndedAtAnyWriteOfACommitLeavesWhatTheNextOpenerRollsBack) {
    int writes = 0;
    std::string b = reference_b(&writes);
    int n = 0;
    for (FileFaults::Death death : {FileFaults::Death::Before, FileFaults::Death::HalfWay, FileFaults::Death::After}) {
        for (int k = 1; k <= writes; ++k) {
            SCOPED_TRACE("ended at write " + std::to_string(k) + " (" + std::to_string(static_cast<int>(death)) + ")");
            std::string name = "k" + std::to_string(++n) + ".klp";
            std::vector<uint32_t> made = build_a(name);
            std::string a = dir.read(name);
            change_to_b(made);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                FileFaults f;
                f.die_at_write(k, death);
                sync_record_files();
                _exit(3);   // never reached: the commit writes at least k times
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            std::string seen = as_next_opener_sees(name, "s" + std::to_string(n) + ".klp");
            // Ended while or after the journal was marked spent (the last write) the commit is
            // whole; before that it is undone.
            bool whole = k == writes && death != FileFaults::Death::Before;
            EXPECT_TRUE(same_bytes(seen, whole ? b : a));
            EXPECT_EQ(testing::RecordFileCheck(seen).run(), "");
            pages_abandon(current_file());
            close_all_record_files();
            errors.take();
        }
    }
}

TEST_F(RecordCommit, SyncsFollowTheSetting) {
    for (bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "Sync=Yes" : "Sync=No");
        if (sync) config().switches |= CS_SYNC;
        else config().switches &= static_cast<uint16_t>(~CS_SYNC);
        std::vector<uint32_t> made = build_a(sync ? "y.klp" : "n.klp");
        change_to_b(made);
        FileFaults f;
        EXPECT_TRUE(sync_record_files());
        // The journal before the file is touched, the file, the journal spent.
        EXPECT_EQ(f.syncs(), sync ? 3 : 0);
    }
}

TEST_F(RecordCommit, AFailedSyncOfTheFileIsAFailedCommit) {
    std::vector<uint32_t> made = build_a("s.klp");
    std::string a = dir.read("s.klp");
    change_to_b(made);
    errors.take();
    {
        FileFaults f;
        f.fail_sync(2);
        EXPECT_FALSE(sync_record_files());
    }
    EXPECT_EQ(errors.take(), std::vector<int>{142});
    EXPECT_TRUE(same_bytes(as_next_opener_sees("s.klp", "t.klp"), a));
}

TEST_F(RecordCommit, TheJournalGoesWhenTheFileIsClosed) {
    std::vector<uint32_t> made = build_a("j.klp");
    change_to_b(made);
    EXPECT_TRUE(sync_record_files());
    EXPECT_TRUE(dir.exists("j.klp-journal"));
    close_all_record_files();
    EXPECT_FALSE(dir.exists("j.klp-journal"));
}

}  // namespace
}  // namespace kelp
