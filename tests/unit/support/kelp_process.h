// The real kelp binary run headless in a directory, for tests of whole runs: what it wrote on
// standard output and error (the first bytes of each, and how many there were), its exit status
// or the signal that ended it, and whether it outlived its time. A signal may be sent to it after
// a delay (a kill at a chosen moment).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kelp::testing {

struct KelpRun {
    int exit_code = -1;     // when it exited
    int signal = 0;         // when a signal ended it
    bool hung = false;      // still running at its time limit (then killed)
    std::string out, err;   // the first kKept bytes of each
    uint64_t out_bytes = 0, err_bytes = 0;
    static constexpr size_t kKept = 1 << 16;
};

struct KelpRunOptions {
    int send_after_ms = -1;   // send `signal` this long after the start (-1: never)
    int signal = SIGKILL;
    int time_limit_ms = 60000;
    // More of the same signal (again_count of them, 1 or 2), each this long after the one before
    // (-1: none).
    int again_after_ms = -1;
    int again_count = 2;
    // The largest file the process may write (0: no limit); writing past it ends the process
    // with SIGXFSZ, or, with full_disk, fails as on a disk that is full (EFBIG).
    uint64_t file_size_limit = 0;
    bool full_disk = false;
};

// A number from the environment (for tests that can be run larger by hand), or the fallback.
inline int test_setting(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

inline uint64_t now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

// The binary: KELP_BINARY, or the one KELP_TEST_BINARY names (to compare another build by hand).
inline const char* kelp_binary() {
    const char* other = std::getenv("KELP_TEST_BINARY");
    return other && *other ? other : KELP_BINARY;
}

// Runs the binary --headless ARGS... in dir.
inline KelpRun run_kelp(const std::string& dir, const std::vector<std::string>& args, const KelpRunOptions& o = {}) {
    KelpRun r;
    std::string out_path = dir + "/.kelp-run-out", err_path = dir + "/.kelp-run-err";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("KELP_HEADLESS", "1", 1);
        if (o.file_size_limit) {
            struct rlimit lim = {o.file_size_limit, o.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &lim);
            signal(SIGXFSZ, o.full_disk ? SIG_IGN : SIG_DFL);
        }
        std::vector<std::string> all = {kelp_binary(), "--headless"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(kelp_binary(), argv.data());
        _exit(127);
    }
    if (pid < 0) return r;
    uint64_t start = now_ms();
    bool sent = false;
    int sent_again = 0;
    int status = 0;
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        uint64_t t = now_ms() - start;
        if (o.send_after_ms >= 0 && !sent && t >= static_cast<uint64_t>(o.send_after_ms)) {
            kill(pid, o.signal);
            sent = true;
        }
        if (sent && o.again_after_ms >= 0 && sent_again < o.again_count &&
            t >= static_cast<uint64_t>(o.send_after_ms + o.again_after_ms * (sent_again + 1))) {
            kill(pid, o.signal);
            ++sent_again;
        }
        if (t >= static_cast<uint64_t>(o.time_limit_ms)) {
            r.hung = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        struct timespec pause = {0, 200000};
        nanosleep(&pause, nullptr);
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    auto take = [](const std::string& path, std::string* text, uint64_t* bytes) {
        struct stat st;
        *bytes = stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return;
        text->resize(KelpRun::kKept);
        ssize_t n = read(fd, text->data(), text->size());
        text->resize(n > 0 ? static_cast<size_t>(n) : 0);
        close(fd);
        unlink(path.c_str());
    };
    take(out_path, &r.out, &r.out_bytes);
    take(err_path, &r.err, &r.err_bytes);
    return r;
}

}  // namespace kelp::testing
