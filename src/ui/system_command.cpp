/*
 * Runs another program for kelp_system in one of two ways. With 'w' the command's words are
 * launched detached and the call returns at once. Otherwise the command becomes a script file,
 * which run_script hands to /bin/sh and waits for, and run_command deletes the file afterwards.
 * g_running is held across both, since the wait can run program code that calls back in. A step
 * that fails reports its own error, and its caller only passes -1 on.
 */
#include "ui/system_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "base/config.h"
#include "base/errors.h"
#include "host/console.h"
#include "host/system.h"
#include "object/value_access.h"
#include "persist/flush.h"
#include "store/program_files.h"
#include "ui/command_messages.h"
#include "ui/platform/platform.h"
#include "ui/waits.h"

namespace kelp {

namespace {

constexpr int kFailed = -1;
constexpr int kAskedToQuit = -4;
constexpr uint32_t kLowestProgramResult = 32;
constexpr size_t kFlagsRead = 10;
// What /bin/sh exits with for a command it cannot find, and for one that is no program.
constexpr int kShellNotFound = 127;
constexpr int kShellCannotExecute = 126;

// One command at a time is waited for.
bool g_running = false;

struct Flags {
    bool windows_program = false;   // 'w'
    bool pause = false;             // 'p'
};

Flags read_flags(const std::string& text) {
    Flags f;
    for (size_t i = 0; i < text.size() && i < kFlagsRead; ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (c == 'w') f.windows_program = true;
        if (c == 'p') f.pause = true;
    }
    return f;
}

void report_launch_failure(const char* reason, const std::string& command) {
    report_error(1110, reason, "executing:", command.empty() ? "(Null)" : command.c_str());
}

// Runs the script in the foreground and waits for it.
int run_script(const std::string& script, const std::string& command, const std::string& message, bool pause) {
    // The child finds the record files as the program left them, and every file closed.
    flush('r');
    close_all_files();
    host::console_flush();
    // Asked once, so that suspend and resume stay paired even if the answer changes during the
    // wait.
    bool has_host = platform::has_host();
    if (has_host) platform::host().suspend_for_child();
    CommandMessage shown = show_command_message(message);
    int result = kFailed;
    {
        // The guard's block ends before the pause and the resume, so it covers only the launch and
        // the wait.
        host::InterruptsToChild interrupts;
        int error_number = 0;
        uint32_t child = host::system().launch({"/bin/sh", script}, false, &error_number);
        if (!child) {
            report_launch_failure(launch_failure_text(error_number), command);
        } else {
            int code = 0;
            // The result stays -1 unless a case sets it. Running comes back only when the run is
            // ending, with the child not yet seen to finish.
            switch (wait_for_child(child, &code)) {
            case host::System::ChildState::Running: result = kAskedToQuit; break;
            case host::System::ChildState::Signalled: result = kFailed; break;
            case host::System::ChildState::Gone: raise_error(1106); break;
            case host::System::ChildState::Exited:
                // The shell itself did start, so a missing command shows only in its exit code:
                // "exit 3" gives 3, while 127 is reported and leaves -1.
                if (code == kShellNotFound) report_launch_failure(launch_failure_text(ENOENT), command);
                else if (code == kShellCannotExecute) report_launch_failure(launch_failure_text(ENOEXEC), command);
                else result = code;
                break;
            }
        }
    }
    if (pause && result != kAskedToQuit) pause_after_command();
    if (has_host) platform::host().resume_after_child();
    take_back_command_message(shown);
    return result;
}

int run_command(const std::string& command, const Flags& flags, const std::string& message) {
    if (flags.windows_program) {
        int error_number = 0;
        uint32_t child = host::system().launch(host::command_words(command), true, &error_number);
        if (!child) {
            report_launch_failure(launch_failure_text(error_number), command);
            return kFailed;
        }
        // A process id below 32 is raised, so 7 comes back as 32 while 4711 stays as it is.
        return static_cast<int>(std::max(child, kLowestProgramResult));
    }
    // 185 characters pass and 186 are refused before any script is written; the error shows the
    // first 20. Detached programs have returned above, so this limit does not reach them.
    if (command.size() > kLongestCommand) {
        raise_error(1107, command.substr(0, 20).c_str());
        return kFailed;
    }
    std::string script = write_command_script(command_script(command));
    if (script.empty()) return kFailed;
    int result = run_script(script, command, message, flags.pause);
    ::unlink(script.c_str());
    return result;
}

Value* kelp_system(Value* const* args) {
    if (g_running) {
        raise_error(1101);
        return result_int(kFailed);
    }
    std::string command = text_copy(args[0]);
    Flags flags = read_flags(text_copy(args[1]));
    std::string message = text_copy(args[2]);
    // An idle method run by wait_for_child may call here again and is then refused. With Multiuser
    // off, a nested call would otherwise truncate the ksystem.sh that the shell is still reading.
    g_running = true;
    int result = run_command(command, flags, message);
    g_running = false;
    return result_int(result);
}

}  // namespace

const char* launch_failure_text(int error_number) {
    switch (error_number) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return "File not found";
    case EACCES:
    case EPERM:
    case ETXTBSY: return "Sharing error";
    case ENOMEM:
    case EAGAIN: return "Out of memory";
    case ENOEXEC: return "Invalid Executable file";
    case EISDIR: return "Type of Executable file unknown";
    case ELIBBAD: return "DLL file invalid or corrupt";
    case E2BIG: return "Out of memory or Exe file corrupt";
    default: return "Exec error";
    }
}

std::string write_command_script(const std::string& text) {
    std::string name;
    int fd = -1;
    if (config().multiuser()) {
        // Every number once, from a random one on; a name another interpreter holds is passed.
        static std::minstd_rand pick(static_cast<uint32_t>(std::random_device{}()));
        int first = static_cast<int>(pick() % 999);
        for (int i = 0; i < 999 && fd < 0; ++i) {
            char buf[16];
            // With first at 998 the numbers go 999, 1, 2 and on to 998, so 999 turns try each name
            // once.
            std::snprintf(buf, sizeof buf, "ksys%04d.sh", (first + i) % 999 + 1);
            name = buf;
            fd = ::open(buf, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            // Only a taken name is worth another number; a directory that cannot be written to
            // would fail for all of them.
            if (fd < 0 && errno != EEXIST) break;
        }
    } else {
        name = "ksystem.sh";
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    int err = errno;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) {
        // Only a file opened here is removed: when every number was taken, name is that of a
        // script belonging to another interpreter.
        if (fd >= 0) ::unlink(name.c_str());
        set_os_error(err);
        raise_error(1108, name.c_str());
        return "";
    }
    return name;
}

std::string command_script(const std::string& command) {
    std::string s = "# Written by kelp for Kelp:System, and deleted when it returns.\n";
    // exec puts the interactive shell in place of the script's own, so its exit status is the
    // script's.
    s += command.empty() ? std::string("exec \"${SHELL:-/bin/sh}\"") : command;
    s += "\n";
    return s;
}

const BuiltinEntry kSystemCommandBuiltins[] = {
    {"kelp", "system", kelp_system, 3},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
