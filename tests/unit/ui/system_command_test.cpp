// The script of Kelp:System: its text, its file (with Multiuser on, a name no other interpreter
// holds, never one that exists), the texts of starts that failed, and the wait for a command.
#include "ui/system_command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/config.h"
#include "host/attention.h"
#include "host/system.h"
#include "support/runtime.h"
#include "ui/waits.h"

namespace kelp {
namespace {

std::string read_all(const std::string& name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SystemCommandTest : public testing::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        char pattern[] = "/tmp/kelp-system-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_EQ(getcwd(home_, sizeof home_), home_);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        config().switches &= static_cast<uint16_t>(~CS_MULTIUSER);
        EXPECT_EQ(chdir(home_), 0);
        std::string rm = "rm -rf " + dir_;
        EXPECT_EQ(std::system(rm.c_str()), 0);
        RuntimeTest::TearDown();
    }
    static std::string numbered(int n) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "ksys%04d.sh", n);
        return buf;
    }
    std::string dir_;
    char home_[4096] = {};
};

TEST_F(SystemCommandTest, TheScriptHoldsTheCommandOrAnInteractiveShell) {
    EXPECT_EQ(command_script("ls -l | wc"), "# Written by kelp for Kelp:System, and deleted when it returns.\nls -l | wc\n");
    EXPECT_EQ(command_script(""),
              "# Written by kelp for Kelp:System, and deleted when it returns.\nexec \"${SHELL:-/bin/sh}\"\n");
}

TEST_F(SystemCommandTest, OneUserWritesKsystem) {
    std::ofstream("ksystem.sh") << "an older script that is longer\n";
    EXPECT_EQ(write_command_script("true\n"), "ksystem.sh");
    EXPECT_EQ(read_all("ksystem.sh"), "true\n");
}

TEST_F(SystemCommandTest, ManyUsersTakeANumberedNameNoneHolds) {
    config().switches |= CS_MULTIUSER;
    // Every name but one is another interpreter's.
    for (int n = 1; n <= 999; ++n)
        if (n != 500) std::ofstream(numbered(n)) << "theirs\n";
    EXPECT_EQ(write_command_script("mine\n"), numbered(500));
    EXPECT_EQ(read_all(numbered(500)), "mine\n");
    for (int n : {1, 499, 501, 999}) EXPECT_EQ(read_all(numbered(n)), "theirs\n") << n;
    EXPECT_EQ(take_error(), 0);
    // With all of them taken nothing is written and none is touched.
    EXPECT_EQ(write_command_script("again\n"), "");
    EXPECT_EQ(take_error(), 1108);
    EXPECT_EQ(read_all(numbered(500)), "mine\n");
    EXPECT_EQ(read_all(numbered(1)), "theirs\n");
}

TEST_F(SystemCommandTest, AStartThatFailedIsToldByItsErrorNumber) {
    struct Case {
        int error_number;
        const char* text;
    };
    const Case cases[] = {
        {ENOENT, "File not found"},          {ENOTDIR, "File not found"}, {EACCES, "Sharing error"},
        {ENOMEM, "Out of memory"},           {ENOEXEC, "Invalid Executable file"},
        {EISDIR, "Type of Executable file unknown"}, {EIO, "Exec error"},
    };
    for (const Case& c : cases) EXPECT_STREQ(launch_failure_text(c.error_number), c.text) << c.error_number;
}

// The wait for a command ends when the command ends, also while a record file's lock is kept
// between operations (multi-user mode), and at once when a signal asks the run to end.
TEST_F(SystemCommandTest, TheWaitEndsWithTheCommandOrWithTheRun) {
    int error_number = 0, code = 0;
    host::raise_attention(host::ATTN_LOCKS);
    uint32_t child = host::system().launch({"sh", "-c", "sleep 0.1; exit 4"}, false, &error_number);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(wait_for_child(child, &code), host::System::ChildState::Exited);
    EXPECT_EQ(code, 4);
    EXPECT_FALSE(run_ending());

    child = host::system().launch({"sleep", "5"}, false, &error_number);
    ASSERT_NE(child, 0u);
    host::raise_attention(host::ATTN_SIGNAL);
    EXPECT_EQ(wait_for_child(child, &code), host::System::ChildState::Running);
    host::clear_attention(host::ATTN_SIGNAL | host::ATTN_LOCKS);
    kill(static_cast<pid_t>(child), SIGKILL);
    EXPECT_EQ(host::system().wait_child(child, 100, &code), host::System::ChildState::Signalled);
}

}  // namespace
}  // namespace kelp
