// Multi-user mode: two processes append records and index entries to one record file at the
// same time; the whole-file lock and the header reread on every fresh lock lose nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "base/memory.h"
#include "store/btree.h"
#include "store/record_file.h"
#include "support/file_faults.h"
#include "support/record_files.h"

namespace kelp {
namespace {

constexpr int kPerChild = 300;

std::string record_text(int child, int i) { return "child " + std::to_string(child) + " record " + std::to_string(i); }

// What each child does: records of varying sizes (small and large chains) and one index entry
// per record, naming it.
[[noreturn]] void child_appends(int child, int start_pipe) {
    alarm(60);   // a child that hangs on a lock ends instead of keeping the test waiting
    // Both children have the file open and its header read before either starts writing.
    if (count_units() == 0) _exit(3);
    char go;
    if (read(start_pipe, &go, 1) != 1) _exit(4);
    for (int i = 0; i < kPerChild; ++i) {
        std::string text = record_text(child, i);
        text.resize(text.size() + static_cast<size_t>((i * 37) % 700), static_cast<char>('a' + child));
        Value r{};
        write_record(&r, text.data(), text.size(), 0);
        if (r.datum() == 0) _exit(2);
        Value obj{}, att{};
        itok(&obj, child + 1);
        itok(&att, i + 1);
        index_add('r', 100, nullptr, &r, nullptr, nullptr, &att, &obj);
    }
    // An interpreter that ends commits and lets go the lock it keeps.
    close_all_record_files();
    _exit(0);
}

class MultiUser : public testing::RecordFileTest {};

TEST_F(MultiUser, TwoProcessesAppendingLoseNothing) {
    config().switches |= CS_MULTIUSER;
    use_file("shared.klp");
    EXPECT_EQ(count_units(), 1u);
    close_all_record_files();   // each child opens the file itself and so locks on its own
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) child_appends(c, start[0]);
    }
    ASSERT_EQ(write(start[1], "gg", 2), 2);
    close(start[0]);
    close(start[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    std::set<std::string> expected, seen;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kPerChild; ++i) expected.insert(record_text(c, i));
    Value r{};
    uint8_t first[1019];
    while (next_record(&r, first)) {
        std::string text(1100, '\0');
        read_record(&r, text.data(), text.size());
        text.resize(std::strlen(text.c_str()));
        // The index's nodes are records of the file too; only the children's records count.
        if (text.rfind("child ", 0) == 0) {
            EXPECT_TRUE(seen.insert(text.substr(0, text.find_first_of("ab", 6))).second) << text;
        }
    }
    EXPECT_EQ(seen, expected);

    // Every index entry names the record its child wrote.
    int entries = 0;
    IndexEntry cur{};
    while (Value* ptr = index_search('r', 0, IX_NEXT, 0, &cur, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        int child = cursor_obj(&cur)->as_int() - 1, i = cursor_att(&cur)->as_int() - 1;
        Value rec = *ptr;
        std::string text(64, '\0');
        read_record(&rec, text.data(), text.size());
        EXPECT_EQ(text.substr(0, record_text(child, i).size()), record_text(child, i));
        ++entries;
    }
    EXPECT_EQ(entries, 2 * kPerChild);
    EXPECT_TRUE(errors.take().empty());
    config().switches &= static_cast<uint16_t>(~CS_MULTIUSER);
}

// What an interpreter holds of a shared file (header, index nodes) serves it across locks while no
// other interpreter changed the file, and is read again once one did; the lock it keeps between
// operations goes when another asks for it.
TEST_F(MultiUser, WhatIsHeldServesUntilAnotherInterpreterChangesTheFile) {
    config().switches |= CS_MULTIUSER;
    use_file("held.klp");
    auto add = [](int i) {
        Value obj{}, att{}, ptr{};
        itok(&obj, 1);
        itok(&att, i);
        itok(&ptr, i);
        index_add('r', 0, nullptr, &ptr, nullptr, nullptr, &att, &obj);
    };
    auto find = [](int i) {
        Value obj{}, att{};
        itok(&obj, 1);
        itok(&att, i);
        IndexEntry c{};
        return index_search('r', 0, IX_FIND, 2, &c, nullptr, nullptr, nullptr, &att, &obj) != nullptr;
    };
    for (int i = 1; i <= 100; ++i) add(i);
    release_kept_locks(true);
    ASSERT_TRUE(find(50));
    uint32_t reads = memory_stats().file_reads;
    EXPECT_TRUE(find(60));
    EXPECT_TRUE(find(7));
    EXPECT_EQ(memory_stats().file_reads, reads) << "nodes served from memory";
    release_kept_locks(true);

    // Another interpreter adds an entry; it waits while this one keeps the lock. (The files are
    // closed across the fork: a child shares its parent's open files, and their locks.)
    close_all_record_files();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        char c;
        if (read(go[0], &c, 1) != 1) _exit(4);
        add(1000);
        close_all_record_files();
        _exit(find(1000) ? 0 : 5);
    }
    EXPECT_TRUE(find(8));   // the lock is taken, and kept
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    for (int k = 0; k < 5000 && waitpid(child, &status, WNOHANG) == 0; ++k) {
        find(9);   // an operation ends by letting the lock go once it is wanted
        usleep(1000);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the other interpreter finished";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(find(1000)) << "what the other wrote is seen";
    EXPECT_TRUE(find(100));
    EXPECT_TRUE(errors.take().empty());
    close_all_record_files();
    config().switches &= static_cast<uint16_t>(~CS_MULTIUSER);
}

// A look at the header without the lock asks a holder to let the lock go; once this interpreter
// takes the lock itself the request is void, and its own later operations keep the lock again,
// their changes reaching the file in one commit, not one each.
TEST_F(MultiUser, AHeaderReadWithoutTheLockLeavesNoRequestStanding) {
    config().switches |= CS_MULTIUSER;
    use_file("asked.klp");
    auto add = [](int i) {
        Value obj{}, att{}, ptr{};
        itok(&obj, 1);
        itok(&att, i);
        itok(&ptr, i);
        index_add('r', 0, nullptr, &ptr, nullptr, nullptr, &att, &obj);
    };
    add(1);
    release_kept_locks(true);
    count_units();   // reads the header without the lock
    {
        testing::FileFaults faults;
        for (int i = 2; i <= 50; ++i) add(i);
        EXPECT_EQ(faults.writes(), 0) << "the changes wait under the kept lock";
        release_kept_locks(true);
        EXPECT_GT(faults.writes(), 0);
    }
    Value obj{}, att{};
    itok(&obj, 1);
    itok(&att, 50);
    IndexEntry c{};
    EXPECT_NE(index_search('r', 0, IX_FIND, 2, &c, nullptr, nullptr, nullptr, &att, &obj), nullptr);
    EXPECT_TRUE(errors.take().empty());
    close_all_record_files();
    config().switches &= static_cast<uint16_t>(~CS_MULTIUSER);
}

}  // namespace
}  // namespace kelp
