// The swap file written back through memory: what the record layer writes waits in memory and
// is read back from there, a commit leaves the file exactly as writing every block at once would
// have (a temporary file written through is the reference), a commit on a full disk keeps
// everything for the next one, and the file library sees what was written.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "base/memory.h"
#include "store/os_file.h"
#include "store/record_file.h"
#include "store/record_pages.h"
#include "support/file_faults.h"
#include "support/record_files.h"

namespace kelp {
namespace {

using testing::pattern;

class SwapWriteBack : public testing::RecordFileTest {
protected:
    void SetUp() override {
        RecordFileTest::SetUp();
        swap = extent_by_number(1);
        ASSERT_TRUE(swap);
        ASSERT_TRUE(written_back_extent(swap));
    }
    static std::string bytes_of(const std::string& host) {
        std::ifstream in(host, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // New records small and large, rewrites that grow and shrink, deletes and a record taking
    // the freed blocks, a lock bit, the index root: of the current file. Their record numbers.
    std::vector<uint32_t> writes() {
        std::vector<uint32_t> r;
        for (int i = 0; i < 40; ++i) r.push_back(write_new(pattern(20 + 37 * i, static_cast<char>('a' + i % 26))));
        r.push_back(write_new(pattern(1500, 'L')));
        for (int i = 0; i < 40; i += 3) {
            Value ref = this->ref(r[i], current_file_number());
            std::string again = pattern(i % 2 ? 10 : 900, 'R');
            EXPECT_TRUE(write_record(&ref, again.data(), again.size(), 0));
        }
        for (int i = 1; i < 40; i += 4) {
            Value ref = this->ref(r[i], current_file_number());
            delete_record(&ref);
        }
        r.push_back(write_new(pattern(300, 'N')));
        Value locked = ref(r[2], current_file_number());
        EXPECT_TRUE(record_lock(&locked, 'l'));
        Value root = ref(r.back(), current_file_number());
        index_root_set(&root);
        return r;
    }
    Extent* swap = nullptr;
};

TEST_F(SwapWriteBack, ACommitLeavesTheBytesOfWritingEveryBlockAtOnce) {
    ASSERT_GT(count_units(), 0u) << "the swap file is open and holds its header";
    std::string before = bytes_of(swap->host);
    uint32_t reads = memory_stats().file_reads, writes_before = memory_stats().file_writes;
    std::vector<uint32_t> records = writes();
    uint32_t reads_swap = memory_stats().file_reads - reads, writes_swap = memory_stats().file_writes - writes_before;
    EXPECT_EQ(bytes_of(swap->host), before) << "nothing reached the file before the commit";
    EXPECT_TRUE(pages_pending(swap));
    std::string read_before = read_back(records[4], 300, 1);
    EXPECT_EQ(read_before.substr(0, 168), pattern(168, 'e')) << "read back from memory";
    ASSERT_TRUE(sync_record_files());
    EXPECT_FALSE(pages_pending(swap));
    std::string committed = bytes_of(swap->host);
    EXPECT_EQ(read_back(records[4], 300, 1), read_before);

    // The same steps in a temporary file, which is written through at once.
    add_class_file(2, true, "through.klp");
    ASSERT_FALSE(written_back_extent(current_file()));
    ASSERT_GT(count_units(), 0u) << "open, with its header, before counting";
    reads = memory_stats().file_reads;
    writes_before = memory_stats().file_writes;
    writes();
    EXPECT_EQ(memory_stats().file_reads - reads, reads_swap) << "the status counts are those of the blocks";
    EXPECT_EQ(memory_stats().file_writes - writes_before, writes_swap);
    close_all_record_files();
    EXPECT_EQ(committed, bytes_of(current_file()->host));
    EXPECT_EQ(errors.take(), std::vector<int>{});
}

TEST_F(SwapWriteBack, ACommitOnAFullDiskKeepsEverythingForTheNext) {
    std::vector<uint32_t> records = writes();
    std::string read_before = read_back(records[7], 400, 1);
    {
        testing::FileFaults faults;
        faults.fail_all_writes(ENOSPC);
        EXPECT_FALSE(sync_record_files());
        EXPECT_EQ(errors.take(), std::vector<int>{142});
        EXPECT_TRUE(pages_pending(swap));
        EXPECT_EQ(read_back(records[7], 400, 1), read_before) << "still read from memory";
    }
    ASSERT_TRUE(sync_record_files());
    std::string committed = bytes_of(swap->host);

    // The reference: the same writes and one commit that succeeds.
    empty_current_file();
    ASSERT_TRUE(sync_record_files());
    release_file_list(false);
    name_swap_file();
    reset_file_list();
    swap = extent_by_number(1);
    writes();
    ASSERT_TRUE(sync_record_files());
    EXPECT_EQ(bytes_of(swap->host), committed);
    EXPECT_EQ(errors.take(), std::vector<int>{});
}

TEST_F(SwapWriteBack, TheFileLibrarySeesWhatWasWritten) {
    writes();
    ASSERT_TRUE(pages_pending(swap));
    // Before a program's file of that name is opened (or measured), the swap file gets what
    // waits for it.
    write_back_record_files_named(swap->name);
    EXPECT_FALSE(pages_pending(swap));
    std::string now = bytes_of(swap->host);
    OpenFile* f = find_open_file(swap->name);
    ASSERT_TRUE(f);
    EXPECT_EQ(file_length(f), now.size());
    // A class file of another name is not touched.
    write_new(pattern(100));
    write_back_record_files_named("C:\\NOT\\THIS.KLP");
    EXPECT_TRUE(pages_pending(swap));
}

}  // namespace
}  // namespace kelp
