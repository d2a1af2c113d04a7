#include "host/system_services.h"

#include <sys/statvfs.h>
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
    std::sscanf(u.release, "%d.%d", &major, &minor);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d", major, minor);
    return buf;
}

DiskSpace disk_space_of(const std::string& host_dir) {
    DiskSpace d;
    struct statvfs s;
    if (statvfs(host_dir.empty() ? "." : host_dir.c_str(), &s) == 0) {
        d.free_bytes = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
        d.total_bytes = static_cast<uint64_t>(s.f_blocks) * s.f_frsize;
        d.ok = true;
    }
    return d;
}

uint32_t monotonic_cs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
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
    return static_cast<uint32_t>(((lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec) * 100) + ts.tv_nsec / 10000000);
}

uint32_t run_shell(const std::string& command, bool wait, int* exit_code, std::string* error) {
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (!wait) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error) *error = std::strerror(rc);
        return 0;
    }
    if (wait) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return static_cast<uint32_t>(pid);
}

}  // namespace kelp::host
