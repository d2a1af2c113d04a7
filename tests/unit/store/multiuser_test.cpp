// Multi-user mode: two processes append records and index entries to one record file at the
// same time; the whole-file lock and the header reread on every fresh lock lose nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "store/btree.h"
#include "store/record_file.h"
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

}  // namespace
}  // namespace kelp
