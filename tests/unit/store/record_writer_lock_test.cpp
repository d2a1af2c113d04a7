// The writer lock of record files: a record file that another interpreter has open is refused
// (10158, naming the file and the setting), whatever its directory; interpreters that all share
// files (multi-user mode) admit one another; the lock is not byte 0, the multi-user file lock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/run_state.h"
#include "store/os_file.h"
#include "support/child_process.h"
#include "support/record_files.h"

namespace kelp {
namespace {

class WriterLock : public testing::RecordFileTest {
protected:
    // A child process that holds the file open as a record file, in multi-user mode or not.
    char hold_in_child(testing::ChildProcess& child, const char* name, bool multiuser) {
        return static_cast<char>(child.start([&] {
            if (multiuser) config().switches |= CS_MULTIUSER;
            use_file(name);
            char answer = count_units() > 0 ? 'y' : 'n';
            release_kept_locks(true);
            return answer;
        }));
    }
};

TEST_F(WriterLock, ASecondInterpreterIsRefusedAndTheFileIsLeftAlone) {
    use_file("shared.klp");
    std::string first(300, 'q');
    ASSERT_NE(write_new(first), 0u);
    ASSERT_TRUE(sync_record_files());
    std::string before = dir.read("shared.klp");
    close_all_record_files();

    testing::ChildProcess child;
    ASSERT_EQ(hold_in_child(child, "shared.klp", false), 'y');
    errors.take();
    EXPECT_EQ(count_units(), 0u) << "refused";
    EXPECT_EQ(errors.take(), std::vector<int>{10158});
    EXPECT_TRUE(run().storage_failed);
    // Every later operation does nothing, without a report of its own.
    Value r{};
    EXPECT_FALSE(write_record(&r, "x", 1, 0));
    EXPECT_TRUE(errors.take().empty());
    child.finish();
    EXPECT_EQ(dir.read("shared.klp"), before);
}

TEST_F(WriterLock, TheMessageNamesTheFileAndTheSetting) {
    testing::ChildProcess child;
    ASSERT_EQ(hold_in_child(child, "named.klp", false), 'y');
    errors.take();
    use_file("named.klp");
    EXPECT_EQ(count_units(), 0u);
    std::string message = errors.last_message();
    EXPECT_NE(message.find("NAMED.KLP"), std::string::npos) << message;
    EXPECT_NE(message.find("Multiuser=Yes"), std::string::npos) << message;
    EXPECT_LE(message.size(), 79u);
}

TEST_F(WriterLock, InterpretersThatShareFilesAdmitOneAnotherAndNoOtherOne) {
    struct Case {
        bool child_shares, we_share, admitted;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.child_shares) + "/" + std::to_string(c.we_share));
        std::string name = "m" + std::to_string(++n) + ".klp";
        testing::ChildProcess child;
        ASSERT_EQ(hold_in_child(child, name.c_str(), c.child_shares), 'y');
        if (c.we_share) config().switches |= CS_MULTIUSER;
        errors.take();
        use_file(name.c_str());
        EXPECT_EQ(count_units() > 0, c.admitted);
        EXPECT_EQ(errors.take().empty(), c.admitted);
        close_all_record_files();
        config().switches &= static_cast<uint16_t>(~CS_MULTIUSER);
        run().storage_failed = 0;
        run().fatal = 0;
    }
}

TEST_F(WriterLock, TheLockLiesPastEveryByteARecordFileHolds) {
    use_file("a.klp");
    ASSERT_GT(count_units(), 0u);
    OpenFile* f = open_file_by_name("a.klp");
    ASSERT_TRUE(f);
    EXPECT_FALSE(file_region_locked_by_other(f, 0, 1)) << "byte 0 stays the multi-user lock";
    EXPECT_GE(kWriterLockOffset, uint64_t{kMaxUnits} * kUnitSize);
}

}  // namespace
}  // namespace kelp
