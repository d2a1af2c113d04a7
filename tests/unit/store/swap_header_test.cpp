// The swap file's header while a flush writes: stored once at the end instead of after every
// record, with the same file bytes and the same status count of file writes as storing it
// every time.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/memory.h"
#include "store/record_file.h"
#include "support/record_files.h"

namespace kelp {
namespace {

using testing::pattern;

class SwapHeader : public testing::RecordFileTest {
protected:
    void SetUp() override {
        RecordFileTest::SetUp();
        swap = extent_by_number(1);
        ASSERT_TRUE(swap);
        ASSERT_EQ(current_file_number(), 1);
    }
    // What the swap file holds once what it waits to write has reached it.
    std::string swap_bytes() const {
        write_back_record_files_named(swap->name);
        std::ifstream in(swap->host, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Record writes, a rewrite that grows, a store of the header of its own (the index root),
    // a delete and a record taking the freed block: the header changes at nearly every step.
    void writes() {
        uint32_t a = write_new(pattern(100, 'a'));
        uint32_t b = write_new(pattern(700, 'b'));
        Value ra = ref(a, 1);
        std::string longer = pattern(300, 'c');
        EXPECT_TRUE(write_record(&ra, longer.data(), longer.size(), 0));
        Value root = ref(b, 1);
        index_root_set(&root);
        write_new(pattern(10, 'd'));
        Value rb = ref(b, 1);
        delete_record(&rb);
        write_new(pattern(600, 'e'));
    }
    Extent* swap = nullptr;
};

TEST_F(SwapHeader, StoredOnceAtTheEndWithTheSameBytesAndCounts) {
    // Once storing the header after every record, once with the stores put off.
    ASSERT_GT(count_units(), 0u);
    uint32_t before = memory_stats().file_writes;
    writes();
    uint32_t every_time = memory_stats().file_writes - before;
    std::string expected = swap_bytes();

    empty_current_file();
    before = memory_stats().file_writes;
    {
        SwapHeaderDeferral deferral;
        writes();
        EXPECT_NE(swap_bytes().substr(0, 64), expected.substr(0, 64)) << "the header is not written yet";
        deferral.end();
        EXPECT_EQ(swap_bytes(), expected);
    }
    EXPECT_EQ(memory_stats().file_writes - before, every_time);
    EXPECT_EQ(swap_bytes(), expected);
    EXPECT_EQ(errors.take(), std::vector<int>{});
}

TEST_F(SwapHeader, ALeftDeferralStoresTheHeaderAndClassFilesAreNotPutOff) {
    ASSERT_GT(count_units(), 0u);
    {
        SwapHeaderDeferral deferral;
        write_new(pattern(100));
        Extent* c = use_file("a.klp");
        ASSERT_TRUE(c);
        write_new(pattern(100));
        EXPECT_EQ(disk("a.klp").substr(0, 64), testing::header_unit(3, 0, 0)) << "a class file's header at once";
        leave_class_file_level(2);
    }
    EXPECT_EQ(swap_bytes().substr(0, 64), testing::header_unit(3, 0, 0)) << "stored when the deferral is left";
}

}  // namespace
}  // namespace kelp
