/*
 * Asks Linux for the process's path, memory, version, disk space and clocks, and starts and
 * watches child programs. start_program records detached children in a list, and its next call
 * reaps those that have ended; a child that is not detached belongs to the caller, who must follow
 * it with wait_for_child. Both kinds are waited for by their own process id, so neither takes the
 * other's exit status.
 */
#include "host/system_services.h"

#include <poll.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

extern char** environ;

namespace kelp::host {

std::string executable_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "kelp";
    buf[n] = 0;
    return buf;
}

uint32_t available_memory_kb() {
    FILE* f = std::fopen("/proc/meminfo", "r");
    // The cap is also the answer when the file cannot be opened or has no MemAvailable line.
    // 40,000 kB is returned as it is, 8,000,000 kB as 65,535.
    unsigned long kb = kFreeMemoryCapKb;
    if (f) {
        char line[128];
        while (std::fgets(line, sizeof line, f)) {
            unsigned long v;
            if (std::sscanf(line, "MemAvailable: %lu kB", &v) == 1) {
                kb = v;
                break;
            }
        }
        std::fclose(f);
    }
    return kb > kFreeMemoryCapKb ? kFreeMemoryCapKb : static_cast<uint32_t>(kb);
}

std::string system_version() {
    struct utsname u;
    if (uname(&u) != 0) return "0.0";
    int major = 0, minor = 0;
    // A release such as "6.1.0-13-amd64" gives "6.1"; a part that cannot be read stays 0.
    std::sscanf(u.release, "%d.%d", &major, &minor);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d", major, minor);
    return buf;
}

DiskSpace disk_space_of(const std::string& host_dir) {
    DiskSpace d;
    struct statvfs s;
    if (statvfs(host_dir.empty() ? "." : host_dir.c_str(), &s) == 0) {
        // f_bavail leaves out the blocks reserved for root. The cast comes first so that the
        // product is worked out in 64 bits.
        d.free_bytes = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
        d.total_bytes = static_cast<uint64_t>(s.f_blocks) * s.f_frsize;
        d.ok = true;
    }
    return d;
}

uint32_t monotonic_cs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 12 s and 340,000,000 ns give 1234. The figure wraps after 2^32 centiseconds, about 497 days,
    // so compare two readings by unsigned subtraction.
    return static_cast<uint32_t>(ts.tv_sec * 100 + ts.tv_nsec / 10000000);
}

LocalTime local_time_now() {
    time_t t = std::time(nullptr);
    struct tm lt;
    localtime_r(&t, &lt);
    LocalTime r;
    r.year = lt.tm_year + 1900;
    r.month = lt.tm_mon + 1;
    r.day = lt.tm_mday;
    r.hour = lt.tm_hour;
    r.minute = lt.tm_min;
    r.second = lt.tm_sec;
    return r;
}

bool set_system_clock(const LocalTime& t) {
    if (t.year < 1970 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 ||
        t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
        return false;
    struct tm lt {};
    lt.tm_year = t.year - 1900;
    lt.tm_mon = t.month - 1;
    lt.tm_mday = t.day;
    lt.tm_hour = t.hour;
    lt.tm_min = t.minute;
    lt.tm_sec = t.second;
    // -1 lets mktime decide from the time zone's rules whether summer time applies on that date.
    lt.tm_isdst = -1;
    time_t when = mktime(&lt);
    // mktime moves 31 April to 1 May: such a date is refused.
    if (when == static_cast<time_t>(-1) || lt.tm_mday != t.day || lt.tm_mon != t.month - 1) return false;
    struct timespec ts {};
    ts.tv_sec = when;
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

uint32_t wall_time_of_day_cs() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t t = ts.tv_sec;
    struct tm lt;
    localtime_r(&t, &lt);
    // 09:30:15.25 gives 34,215 * 100 + 25 = 3,421,525; the last value before midnight is
    // 8,639,999.
    return static_cast<uint32_t>(((lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec) * 100) + ts.tv_nsec / 10000000);
}

namespace {

// Detached children not yet reaped.
std::vector<pid_t>& detached_children() {
    static std::vector<pid_t> pids;
    return pids;
}

void reap_detached() {
    std::vector<pid_t>& pids = detached_children();
    for (size_t i = 0; i < pids.size();) {
        int status = 0;
        pid_t r = waitpid(pids[i], &status, WNOHANG);
        if (r == 0) {
            ++i;
        } else {
            // The last entry fills the gap and i stays put, so the moved one is looked at next. A
            // waitpid error drops the entry too.
            pids[i] = pids.back();
            pids.pop_back();
        }
    }
}

// What waitpid says of the child now; EINTR is tried again.
System::ChildState look_at_child(pid_t pid, int* exit_code) {
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == 0) return System::ChildState::Running;
        if (r < 0) {
            if (errno == EINTR) continue;
            return System::ChildState::Gone;
        }
        // This waitpid has reaped the child, so its end is reported once; asking again for the
        // same id gives Gone. *exit_code is written only for a normal exit.
        if (WIFEXITED(status)) {
            if (exit_code) *exit_code = WEXITSTATUS(status);
            return System::ChildState::Exited;
        }
        return System::ChildState::Signalled;
    }
}

}  // namespace

uint32_t start_program(const std::vector<std::string>& words, bool detached, int* error_number) {
    reap_detached();
    if (words.empty() || words[0].empty()) {
        if (error_number) *error_number = ENOENT;
        return 0;
    }
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with no signal blocked, and the signals this process ignores or hands to
    // the child while it waits (interrupt, quit, a broken pipe) at their defaults.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Exec resets caught signals by itself but leaves ignored ones ignored. Without this list, a
    // child started while an InterruptsToChild lives would ignore Ctrl-C.
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (detached) {
        flags |= POSIX_SPAWN_SETSID;
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // The actions run in the order they were added, so standard output is already the null
        // device when standard error copies it.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // posix_spawnp returns the error number itself, so errno is not consulted.
        if (error_number) *error_number = rc;
        return 0;
    }
    if (detached) detached_children().push_back(pid);
    return static_cast<uint32_t>(pid);
}

System::ChildState wait_for_child(uint32_t id, uint32_t timeout_cs, int* exit_code) {
    pid_t pid = static_cast<pid_t>(id);
    System::ChildState now = look_at_child(pid, exit_code);
    // Running also means the child is not yet reaped, so its id cannot have passed to another
    // process before the descriptor is opened.
    if (now != System::ChildState::Running || timeout_cs == 0) return now;
    // The process descriptor becomes readable when the child ends; without one (an old kernel)
    // the wait is slept in steps of a centisecond.
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(timeout_cs) * 10);
        ::close(fd);
        // Whatever ended the poll, this look decides the answer. A signal can cut the poll short,
        // so Running may come back before the time is up.
        return look_at_child(pid, exit_code);
    }
    for (uint32_t waited = 0; waited < timeout_cs; ++waited) {
        struct timespec step {0, 10000000};
        nanosleep(&step, nullptr);
        now = look_at_child(pid, exit_code);
        if (now != System::ChildState::Running) return now;
    }
    return now;
}

std::vector<std::string> command_words(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    // in_word tells an empty quoted word from no word at all: copy "my file" a"b c"d "" gives
    // copy, my file, ab cd and an empty word. An unclosed quote keeps the rest together.
    bool in_word = false, quoted = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

InterruptsToChild::InterruptsToChild() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Signal handling belongs to the whole process, and each object restores what it found, so
    // nested ones must end in reverse order.
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
}

InterruptsToChild::~InterruptsToChild() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
}

}  // namespace kelp::host
