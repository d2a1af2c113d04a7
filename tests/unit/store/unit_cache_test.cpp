// The cache of record files' pages: every way of changing a file is seen by the next read, a
// failed write leaves nothing behind that the file does not hold, the status counts of file
// reads and writes stay those of the block transfers, and multi-user mode holds nothing.
#include "store/unit_cache.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "base/memory.h"
#include "store/os_file.h"
#include "support/record_files.h"

namespace kelp {
namespace {

using testing::pattern;

// The cache serves the files written through at once: the swap file and temporary files. (A
// class or data file is written through memory and committed whole, record_pages.h; its reads
// of committed units still go through the cache.)
class UnitCache : public testing::RecordFileTest {
protected:
    Extent* use_file(const char* name) {
        add_class_file(2, true, name);
        return current_file();
    }
    // What the record layer reads now, and what it reads once every handle was closed and
    // opened again (so from the file itself): the two must agree.
    std::string read_twice(uint16_t file, uint32_t record, size_t n, std::string* from_file) {
        std::string now = read_back(record, n, file);
        close_all_record_files();
        *from_file = read_back(record, n, file);
        return now;
    }
    // Writes `bytes` at byte offset of the file through a handle of its own, as a program's file.
    static void write_through_other_handle(const char* name, uint64_t offset, const std::string& bytes) {
        OpenFile* f = file_open(name, "r+b");
        ASSERT_TRUE(f);
        EXPECT_TRUE(file_seek(f, static_cast<int64_t>(offset), 0));
        EXPECT_TRUE(file_write_block(f, static_cast<uint32_t>(bytes.size()), bytes.data()));
        file_close(f);
    }
};

TEST_F(UnitCache, EveryWayOfChangingTheFileIsSeenByTheNextRead) {
    // Each change is made to record r (100 bytes of 'a' in units 1 and 2 of its file) after the
    // record was read once, so that its units are held; `expected` is what reading it gives then.
    struct Case {
        const char* name;
        std::function<void(const char* file, uint32_t r)> change;
        std::function<std::string()> expected;
    };
    const std::string before = pattern(100, 'a');
    const std::vector<Case> cases = {
        {"a block written through another handle",
         [&](const char* file, uint32_t r) { write_through_other_handle(file, r * 64 + 5, "XYZ"); },
         [&] { return "XYZ" + before.substr(3); }},
        {"a line written through another handle",
         [&](const char* file, uint32_t r) {
             OpenFile* f = file_open(file, "r+b");
             ASSERT_TRUE(f);
             EXPECT_TRUE(file_seek(f, r * 64 + 5, 0));
             EXPECT_TRUE(file_write_line(f, "LINE"));
             file_close(f);
         },
         [&] { return "LINE\r\n" + before.substr(6); }},
        {"the file cut through another handle",
         [&](const char* file, uint32_t r) {
             OpenFile* f = file_open(file, "r+b");
             ASSERT_TRUE(f);
             EXPECT_TRUE(file_resize(f, (r + 1) * 64));
             file_close(f);
         },
         // The first block is there; its next block is gone, and the read stops at it.
         [&] { return before.substr(0, 59) + std::string(41, '\xEE'); }},
        {"the record deleted",
         [&](const char*, uint32_t r) {
             Value ref = this->ref(r, current_file_number());
             delete_record(&ref);
         },
         [&] { return std::string(4, '\0') + std::string(96, '\xEE'); }},
        {"the file emptied", [&](const char*, uint32_t) { empty_current_file(); },
         [&] { return std::string(4, '\0') + std::string(96, '\xEE'); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = "c" + std::to_string(++n) + ".klp";
        use_file(file.c_str());
        uint16_t number = current_file_number();
        uint32_t r = write_new(before);
        ASSERT_EQ(r, 1u);
        uint64_t served = unit_cache_counts().served;
        ASSERT_EQ(read_back(r, 100), before);
        ASSERT_GT(unit_cache_counts().served, served) << "the record's units are held";
        c.change(file.c_str(), r);
        std::string from_file;
        EXPECT_EQ(read_twice(number, r, 100, &from_file), c.expected());
        EXPECT_EQ(from_file, c.expected());
        errors.take();
    }
}

TEST_F(UnitCache, ALockBitWrittenInPlaceIsSeen) {
    use_file("a.klp");
    Value r = ref(write_new(pattern(100)), current_file_number());
    EXPECT_FALSE(record_lock(&r, 'c'));
    EXPECT_TRUE(record_lock(&r, 'l'));
    EXPECT_TRUE(record_lock(&r, 'c'));
    EXPECT_FALSE(record_lock(&r, 'l'));
    EXPECT_TRUE(record_lock(&r, 'u'));
    EXPECT_FALSE(record_lock(&r, 'c'));
}

// The file may grow no further than its present size: the next block written past it fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = saved_;
        lim.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_handler_);
    }

private:
    struct rlimit saved_ {};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(UnitCache, AFailedWriteIsReportedAndLeavesNothingTheFileDoesNotHold) {
    use_file("a.klp");
    uint16_t number = current_file_number();
    uint32_t r = write_new(pattern(100, 'a'));
    ASSERT_EQ(read_back(r, 100), pattern(100, 'a'));
    ASSERT_EQ(disk("a.klp").size(), 3u * 64);
    errors.take();
    {
        FileSizeLimit limit(3 * 64);
        Value ref = this->ref(r, number);
        std::string longer = pattern(300, 'z');
        EXPECT_FALSE(write_record(&ref, longer.data(), longer.size(), 0)) << "not reported written";
    }
    EXPECT_EQ(errors.take(), std::vector<int>{142});
    // Units 1 and 2 took the new bytes; unit 3, past the limit, was never written, so the read
    // stops there, from the cache as from the file.
    std::string from_file;
    std::string now = read_twice(number, r, 300, &from_file);
    EXPECT_EQ(now, from_file);
    EXPECT_EQ(now.substr(0, 118), pattern(300, 'z').substr(0, 118));
    EXPECT_EQ(now.substr(118), std::string(300 - 118, '\xEE'));
}

TEST_F(UnitCache, AFailedWriteOfBlocksTakenTogetherEndsAsTheWriteOfOneBlockAtATime) {
    // Rewriting a record of two blocks (units 1 and 2) with six takes units 3 to 6 from the end
    // of the file, which may grow by one unit only: written one block at a time, blocks 1 to 3
    // reach the file, the write of block 4 (unit 4) fails, and unit 6 was never taken.
    use_file("a.klp");
    ASSERT_EQ(count_units(), 1u);
    uint32_t r = write_new(pattern(100, 'a'));
    ASSERT_EQ(r, 1u);
    errors.take();
    std::string longer = pattern(300, 'z');
    uint32_t writes = memory_stats().file_writes;
    {
        FileSizeLimit limit(4 * 64);
        Value ref = this->ref(r, current_file_number());
        EXPECT_FALSE(write_record(&ref, longer.data(), longer.size(), 0));
    }
    EXPECT_EQ(errors.take(), std::vector<int>{142});
    // Three blocks written, the failed one, and the header.
    EXPECT_EQ(memory_stats().file_writes - writes, 5u);
    std::string expected = testing::header_unit(6, 0, 0) + testing::block(2, 0x02, longer.substr(0, 59)) +
                           testing::block(3, 0x00, longer.substr(59, 59)) +
                           testing::block(4, 0x00, longer.substr(118, 59));
    EXPECT_EQ(disk("a.klp"), expected);
}

TEST_F(UnitCache, StatusCountsAreThoseOfTheBlockTransfers) {
    // Counted as the record layer's block reads and writes, whether a read is answered from
    // memory and whether blocks that follow each other are written in one transfer.
    use_file("a.klp");
    ASSERT_EQ(count_units(), 1u) << "the file is created (and its header written) before counting";
    MemoryStats& s = memory_stats();
    struct Step {
        const char* name;
        std::function<void()> run;
        uint32_t reads, writes;
    };
    uint32_t r = 0;
    std::string three = pattern(150, 'a'), again = pattern(150, 'b');
    const std::vector<Step> steps = {
        // Three small blocks (units 1..3), each written, and the header.
        {"a new record of three blocks", [&] { r = write_new(three); }, 0, 4},
        // A block read per block.
        {"reading it", [&] { EXPECT_EQ(read_back(r, 150), three); }, 3, 0},
        {"reading it again", [&] { EXPECT_EQ(read_back(r, 150), three); }, 3, 0},
        // The first block's header twice (the check and the chain), the two further blocks'
        // headers, then three block writes; nothing was allocated, so no header.
        {"rewriting it with as many blocks",
         [&] {
             Value ref = this->ref(r, current_file_number());
             EXPECT_TRUE(write_record(&ref, again.data(), again.size(), 0));
         },
         4, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        uint32_t reads = s.file_reads, writes = s.file_writes;
        step.run();
        EXPECT_EQ(s.file_reads - reads, step.reads);
        EXPECT_EQ(s.file_writes - writes, step.writes);
    }
}

TEST_F(UnitCache, MultiUserModeHoldsNothing) {
    use_file("a.klp");
    uint32_t r = write_new(pattern(100));
    ASSERT_EQ(read_back(r, 100), pattern(100));
    config().switches |= CS_MULTIUSER;
    uint64_t served = unit_cache_counts().served;
    EXPECT_EQ(read_back(r, 100), pattern(100));
    write_through_other_handle("a.klp", r * 64 + 5, "XYZ");
    EXPECT_EQ(read_back(r, 3), "XYZ");
    EXPECT_EQ(unit_cache_counts().served, served);
    config().switches &= static_cast<uint16_t>(~CS_MULTIUSER);
}

}  // namespace
}  // namespace kelp
