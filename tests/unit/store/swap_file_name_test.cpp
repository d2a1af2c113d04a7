// The swap file of each interpreter: deleted at every start, so interpreters sharing a directory
// in multi-user mode must not share one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/config.h"
#include "store/os_file.h"
#include "store/record_file.h"
#include "support/child_process.h"
#include "support/runtime.h"
#include "support/temp_dir.h"

namespace kelp {
namespace {

class SwapFileName : public testing::RuntimeTest {
protected:
    void TearDown() override {
        release_instance_lock();
        config().switches = kDefaultSwitches;
        RuntimeTest::TearDown();
    }
};

TEST_F(SwapFileName, MultiUserInterpreterJoiningOthersTakesItsOwn) {
    testing::TempDir dir;
    std::string lock = dir.host("swapfile.lck");
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof here));
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    config().switches = kDefaultSwitches | CS_MULTIUSER;

    struct Case {
        bool other_running;
        bool own_name;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        testing::ChildProcess other;
        if (c.other_running) {
            // Another interpreter holds its shared hold of the lock file.
            ASSERT_EQ('L', other.start([&]() -> char { return hold_instance_lock(lock, false) ? 'L' : 'x'; }));
        }
        ASSERT_TRUE(hold_instance_lock(lock, false));
        name_swap_file();
        std::string expected = c.own_name ? "SWAPFILE." + std::to_string(getpid()) + ".KLP" : "SWAPFILE.KLP";
        const std::string& name = swap_file_name();
        EXPECT_EQ(expected, name.substr(name.size() - expected.size())) << name;
        release_instance_lock();
        // The last interpreter to leave removes the lock file; one leaving others keeps it.
        EXPECT_EQ(c.other_running, access(lock.c_str(), F_OK) == 0);
        release_file_list(false);
        other.finish();
    }
    ASSERT_EQ(0, chdir(here));
}

}  // namespace
}  // namespace kelp
