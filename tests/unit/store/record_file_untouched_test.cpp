// A record file that a run only reads is left as it was, modification time included: the time
// decides whether a program's source is compiled again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "store/record_file.h"
#include "support/record_files.h"

namespace kelp {
namespace {

class RecordFileUntouched : public testing::RecordFileTest {};

struct timespec mtime_of(const std::string& host) {
    struct stat st{};
    stat(host.c_str(), &st);
    return st.st_mtim;
}

TEST_F(RecordFileUntouched, ReadingAndClosingWritesNothing) {
    Extent* x = use_file("untouched.klp");
    ASSERT_NE(nullptr, x);
    uint32_t rec = write_new("a record that is only read later");
    std::string host = x->host;
    close_all_record_files();

    // An old, exact modification time, so that any write would show.
    struct timespec old[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, host.c_str(), old, 0));

    char buf[64] = {};
    Value r = ref(rec, x->number);
    read_record(&r, buf, sizeof buf);
    EXPECT_STREQ("a record that is only read later", buf);
    close_all_record_files();
    struct timespec now = mtime_of(host);
    EXPECT_EQ(old[1].tv_sec, now.tv_sec);
    EXPECT_EQ(old[1].tv_nsec, now.tv_nsec);

    // A change is still written.
    write_new("another");
    close_all_record_files();
    now = mtime_of(host);
    EXPECT_NE(old[1].tv_sec, now.tv_sec);
}

}  // namespace
}  // namespace kelp
