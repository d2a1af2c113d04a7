/*
 * Starts the print system's programs as child processes, feeds them bytes and turns what they
 * print into destinations, page lengths or error texts. The lpstat, lpoptions and lp helpers go
 * through run_program, which makes three pipes, spawns the child, lets exchange move the data
 * until the pipes are closed, and then collects the exit status. The helpers use a program's
 * standard output only when it was started and exited with 0. write_device_file stands apart: it
 * starts no program and writes straight to a path.
 */
#include "host/print_programs.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace kelp::host {

namespace {

constexpr size_t kOutputLimit = 64 * 1024;
constexpr size_t kErrorLimit = 4 * 1024;

// Leaves -1 in the caller's variable, so a second call does nothing, and exchange can read -1 as a
// pipe that is done.
void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Reads what is there into *to (kept up to limit); false at its end.
bool drain(int fd, std::string* to, size_t limit) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    // Past the limit the bytes are still read but dropped, so the program can go on writing. With
    // 65,000 of 65,536 bytes kept, a read of 4,096 adds 536.
    if (to->size() < limit) to->append(buf, std::min(static_cast<size_t>(n), limit - to->size()));
    return true;
}

// Feeds the input and collects the two outputs until all three pipes are done.
void exchange(int in, int out, int err, const std::string& input, ProgramRun* run) {
    size_t sent = 0;
    // With nothing to send, the input is closed at once; a program that reads to its end would
    // otherwise wait for ever.
    if (input.empty()) close_fd(in);
    while (in >= 0 || out >= 0 || err >= 0) {
        pollfd p[3];
        int n = 0;
        // Closed pipes get no slot, so positions shift: which[] tells what a slot stands for (0
        // input, 1 output, 2 errors). Once the input is closed, slot 0 is the output.
        int which[3];
        if (in >= 0) p[n] = {in, POLLOUT, 0}, which[n++] = 0;
        if (out >= 0) p[n] = {out, POLLIN, 0}, which[n++] = 1;
        if (err >= 0) p[n] = {err, POLLIN, 0}, which[n++] = 2;
        if (poll(p, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // poll also reports hangups and errors nobody asked for; the read or write below meets
            // the same condition, and its result closes the pipe.
            if (!p[i].revents) continue;
            if (which[i] == 0) {
                ssize_t w = write(in, input.data() + sent, input.size() - sent);
                if (w > 0) sent += static_cast<size_t>(w);
                // A program that stops reading (EPIPE) gets no more.
                if ((w < 0 && errno != EINTR && errno != EAGAIN) || sent == input.size()) close_fd(in);
            } else if (which[i] == 1) {
                if (!drain(out, &run->output, kOutputLimit)) close_fd(out);
            } else if (!drain(err, &run->errors, kErrorLimit)) {
                close_fd(err);
            }
        }
    }
    close_fd(in);
    close_fd(out);
    close_fd(err);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a line feed still counts. "a\r\n\nb" gives "a" and "b".
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
        at = end + 1;
    }
    return out;
}

// The printable height of a media name in points (1/72 inch), or 0 when it is not known.
double media_height_points(std::string media) {
    for (char& c : media) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Media {
        const char* name;
        double points;
    };
    static const Media kMedia[] = {
        {"letter", 792},    {"na_letter", 792},   {"legal", 1008}, {"na_legal", 1008},
        {"executive", 756}, {"na_executive", 756}, {"a4", 841.9},  {"iso_a4", 841.9},
        {"a5", 595.3},      {"iso_a5", 595.3},
    };
    for (const Media& m : kMedia) {
        // The name must end the word or be followed by '_' or ',': "iso_a4_210x297mm" finds iso_a4
        // (841.9), while "a40" finds nothing and gives 0.
        size_t n = std::strlen(m.name);
        if (media.compare(0, n, m.name) == 0 && (media.size() == n || media[n] == '_' || media[n] == ','))
            return m.points;
    }
    return 0;
}

}  // namespace

bool run_program(const std::vector<std::string>& argv, const std::string& input, ProgramRun* run) {
    *run = ProgramRun{};
    if (argv.empty()) return false;
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    // Close-on-exec keeps the parent's ends out of the child: holding the write end of its own
    // input, it would never see that input end. The copies dup2 makes on 0, 1 and 2 lose the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        for (int* p : {in, out, err}) close_fd(p[0]), close_fd(p[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child starts with SIGPIPE as the system has it, whatever this process does with it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // While SIGPIPE is blocked in this thread, writing to a program that stopped reading gives
    // EPIPE instead of ending the process. Both returns below put the old mask back.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    sigset_t child_mask = before;
    sigdelset(&child_mask, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &child_mask);
    posix_spawnattr_setsigdefault(&attr, &pipe_signal);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent drops the child's ends. A write end kept here would stop the outputs from ever
    // reaching their end; a kept read end would hide from write that the program has gone.
    close_fd(in[0]);
    close_fd(out[1]);
    close_fd(err[1]);
    if (rc != 0) {
        close_fd(in[1]);
        close_fd(out[0]);
        close_fd(err[0]);
        run->errors = std::strerror(rc);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return false;
    }
    // The outputs are read before the wait, because a program stuck on a full pipe would never
    // exit.
    exchange(in[1], out[0], err[0], input, run);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A SIGPIPE raised by writing to a program that went away is taken back before the mask is.
    timespec none{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // A program ended by SIGTERM (15) gives 143, the number a shell would report.
    run->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

std::vector<std::string> lpstat_destinations() {
    ProgramRun run;
    if (!run_program({"lpstat", "-e"}, "", &run) || run.exit_code != 0) return {};
    return lines_of(run.output);
}

std::string lpstat_default_destination() {
    ProgramRun run;
    if (!run_program({"lpstat", "-d"}, "", &run) || run.exit_code != 0) return {};
    // "system default destination: NAME", or a line without a name when there is none.
    for (const std::string& line : lines_of(run.output)) {
        size_t colon = line.find(": ");
        if (colon != std::string::npos && line.compare(0, 6, "system") == 0) return line.substr(colon + 2);
    }
    return {};
}

int lp_page_lines(const std::string& printer) {
    ProgramRun run;
    std::vector<std::string> argv = {"lpoptions"};
    if (!printer.empty()) argv.insert(argv.end(), {"-p", printer});
    if (!run_program(argv, "", &run) || run.exit_code != 0) return 0;
    // Options come as name=value separated by blanks (values with blanks quoted).
    double lpi = 6, height = 0, top = 0, bottom = 0;
    std::string text = run.output;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) ++at;
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n') {
            // Jumps to the closing quote, so printer-info='Front desk' stays one word. Without a
            // closing quote the word runs to the end of the text.
            if (text[end] == '\'') end = std::min(text.find('\'', end + 1), text.size() - 1);
            ++end;
        }
        std::string word = text.substr(at, end - at);
        at = end;
        size_t eq = word.find('=');
        if (eq == std::string::npos) continue;
        std::string name = word.substr(0, eq), value = word.substr(eq + 1);
        if (name == "lpi") lpi = std::atof(value.c_str());
        else if (name == "media" || name == "PageSize") height = media_height_points(value);
        else if (name == "page-top") top = std::atof(value.c_str());
        else if (name == "page-bottom") bottom = std::atof(value.c_str());
    }
    if (height <= 0 || lpi <= 0 || lpi > 100) return 0;
    // Points to inches to lines, cut to a whole number. Letter paper with 36-point margins at 6
    // lpi: (792 - 36 - 36) / 72 * 6 = 60.
    int lines = static_cast<int>((height - top - bottom) / 72.0 * lpi);
    return lines > 0 && lines < 1000 ? lines : 0;
}

bool lp_print(const std::string& printer, const std::string& title, const std::string& bytes, std::string* error) {
    std::vector<std::string> argv = {"lp"};
    if (!printer.empty()) argv.insert(argv.end(), {"-d", printer});
    argv.insert(argv.end(), {"-t", title});
    ProgramRun run;
    if (!run_program(argv, bytes, &run)) {
        *error = "lp: " + run.errors;
        return false;
    }
    if (run.exit_code != 0) {
        std::vector<std::string> said = lines_of(run.errors);
        *error = said.empty() ? "lp exited with " + std::to_string(run.exit_code) : said.front();
        return false;
    }
    return true;
}

bool write_device_file(const std::string& path, const char* bytes, size_t n, std::string* error, size_t* written) {
    *written = 0;
    // A device that is not there is never made as a plain file in /dev.
    int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC;
    if (path.compare(0, 5, "/dev/") != 0) flags |= O_CREAT;
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    while (*written < n) {
        // A device may take only part of the bytes; the rest is offered again from *written on. A
        // result of 0 ends the loop.
        ssize_t w = write(fd, bytes + *written, n - *written);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *error = w < 0 ? std::strerror(errno) : "nothing written";
            break;
        }
        *written += static_cast<size_t>(w);
    }
    // Some write errors show up only at close. After a short write the earlier error is kept,
    // since it is the cause.
    if (close(fd) != 0 && *written == n) {
        *error = std::strerror(errno);
        return false;
    }
    return *written == n;
}

}  // namespace kelp::host
