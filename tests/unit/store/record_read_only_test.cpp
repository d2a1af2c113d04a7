// Record files opened for reading alone (the store tool): every write is refused with 142, the
// file's bytes stay as they were, and a writer outside multi-user mode is kept out meanwhile.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/os_file.h"
#include "store/record_file.h"
#include "support/record_files.h"

namespace kelp {
namespace {

class RecordReadOnly : public testing::RecordFileTest {
protected:
    void TearDown() override {
        set_record_files_read_only(false);
        testing::RecordFileTest::TearDown();
    }
};

std::string bytes_of(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(RecordReadOnly, WritesAreRefusedAndTheFileStaysAsItWas) {
    Extent* x = use_file("readonly.klp");
    ASSERT_NE(nullptr, x);
    uint32_t rec = write_new("kept as it is");
    close_all_record_files();
    std::string host = x->host;
    std::string before = bytes_of(host);

    set_record_files_read_only(true);
    ASSERT_TRUE(open_extent(x));
    EXPECT_TRUE(x->state & EX_READ_ONLY);
    char buf[64] = {};
    Value r = ref(rec, x->number);
    read_record(&r, buf, sizeof buf);
    EXPECT_STREQ("kept as it is", buf);

    // A record written, one rewritten and one deleted: refused, each with 142.
    errors.take();
    Value fresh = ref(0, x->number);
    EXPECT_FALSE(write_record(&fresh, "new", 4, 0));
    r = ref(rec, x->number);
    EXPECT_FALSE(write_record(&r, "changed", 8, 0));
    delete_record(&r);
    EXPECT_EQ((std::vector<int>{142, 142, 142}), errors.take());

    // A writer outside multi-user mode is kept out while the file is open for reading.
    OpenFile* writer = file_open(x->name.c_str(), "r+b");
    ASSERT_NE(nullptr, writer);
    EXPECT_FALSE(file_writer_lock(writer, true));
    file_close(writer);

    close_all_record_files();
    EXPECT_EQ(before, bytes_of(host));
}

TEST_F(RecordReadOnly, AFileWithoutARecordFileHeaderIsRefused) {
    Extent* x = use_file("notrecord.klp");
    ASSERT_NE(nullptr, x);
    close_all_record_files();
    { std::ofstream(x->host, std::ios::binary | std::ios::trunc) << "hi"; }
    set_record_files_read_only(true);
    EXPECT_FALSE(open_extent(x));
    EXPECT_EQ("hi", bytes_of(x->host));
}

}  // namespace
}  // namespace kelp
