// A forked child for tests that need a second process (locks are per process or per open file).
// The child runs a function, reports one byte, then waits until the parent lets it go; an
// alarm ends it if the parent never does.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelp::testing {

class ChildProcess {
public:
    // Runs fn in the child; returns the byte it answered, or -1.
    template <typename Fn>
    int start(Fn fn) {
        int answer[2], release[2];
        if (pipe(answer) != 0) return -1;
        if (pipe(release) != 0) {
            close(answer[0]);
            close(answer[1]);
            return -1;
        }
        pid_ = fork();
        if (pid_ == 0) {
            alarm(20);
            close(answer[0]);
            close(release[1]);
            char c = fn();
            if (write(answer[1], &c, 1) != 1) _exit(2);
            char x;
            while (read(release[0], &x, 1) > 0) {
            }
            _exit(0);
        }
        close(answer[1]);
        close(release[0]);
        release_ = release[1];
        char c = 0;
        ssize_t r = pid_ > 0 ? read(answer[0], &c, 1) : -1;
        close(answer[0]);
        return r == 1 ? c : -1;
    }
    // Lets the child end and waits for it.
    void finish() {
        if (release_ >= 0) close(release_);
        release_ = -1;
        if (pid_ <= 0) return;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ~ChildProcess() { finish(); }

private:
    pid_t pid_ = 0;
    int release_ = -1;
};

}  // namespace kelp::testing
