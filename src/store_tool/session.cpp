/*
 * Starts the interpreter's runtime on a private directory, opens one record file through it and
 * takes both down again. Control runs from start_runtime through the test for a hot journal to
 * add_file, which makes the file current; the lock calls then work on that current file, and close
 * undoes the start. The library's errors arrive through an observer that appends them to one list
 * for the whole process, which take_errors empties.
 */
#include "session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/wiring.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/run_state.h"
#include "interp/startup.h"
#include "lib/ini.h"
#include "store/file_calls.h"
#include "store/record_io.h"
#include "store/record_journal.h"
#include "ui/platform/headless/headless_platform.h"
#include "ui/platform/backend.h"

namespace kelp::store_tool {

namespace {

std::vector<LibraryError>& gathered() {
    static std::vector<LibraryError> errors;
    return errors;
}

void observe_error(int code, const char* message) {
    // Internal warnings (above 20000) are the interpreter's own consistency notes.
    if (code > 20000) return;
    // A null message is stored as empty text, since a std::string may not be built from a null
    // pointer.
    gathered().push_back({code, message ? message : ""});
}

// A hot journal beside the file (host path): the trace of a commit that did not finish.
bool journal_is_hot(const std::string& host) {
    int fd = file_calls().open(journal_path_of(host).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return false;
    JournalHeader h;
    // The header must both read well and carry state 1; a journal that is missing or cannot be
    // opened has already counted as not hot.
    bool hot = journal_read_header(fd, &h) && h.state == 1;
    file_calls().close(fd);
    return hot;
}

}  // namespace

void print_errors(const std::string& file, const std::vector<LibraryError>& errors) {
    for (const LibraryError& e : errors)
        std::fprintf(stderr, "kelp-store: %s: %s [%d]\n", file.c_str(), e.message.c_str(), e.code);
}

std::vector<LibraryError> Session::take_errors() {
    std::vector<LibraryError> out;
    // The swap empties the shared list, so each error is handed out once.
    out.swap(gathered());
    return out;
}

bool Session::failed() const { return run().fatal || run().storage_failed; }

bool Session::start_runtime(bool multiuser) {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    // The error_code form gives an empty path on failure instead of throwing, hence the fallback.
    if (base.empty()) base = "/tmp";
    std::string pattern = base + "/kelp-store.XXXXXX";
    // mkdtemp replaces the X's in place, so it gets a writable, null-terminated copy of the
    // pattern.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        std::fprintf(stderr, "kelp-store: cannot make a private directory in %s\n", base.c_str());
        return false;
    }
    dir_ = buf.data();
    std::string ini = dir_ + "/kelp.ini";
    {
        // The stream has a block of its own so that it is flushed and closed before initialise
        // runs.
        std::ofstream out(ini);
        out << "Multiuser=" << (multiuser ? "Yes" : "No") << "\r\n";
        out << "Ram Disk=" << dir_ << "\r\n";
    }
    platform::use_headless();
    connect_layers();
    set_error_observer(observe_error);
    set_ini_file_override(ini);
    // Set before initialise, so that close also cleans up after a start that failed halfway; after
    // a failed mkdtemp it stays false and close does nothing.
    started_ = true;
    const std::string no_words;
    initialise(&no_words);
    if (run().fatal) {
        print_errors("kelp-store", take_errors());
        return false;
    }
    return true;
}

bool Session::roll_back_hot_journal(const std::string& path) {
    // Opened for writing as the interpreter opens it: the journal is rolled back there (outside
    // multi-user mode at once, in it under the whole-file lock, where a journal that is still hot
    // is no commit under way), then the file is closed again.
    set_record_files_read_only(false);
    add_class_file(run().stack_level, false, path.c_str());
    Extent* x = current_file();
    bool ok = x && open_extent(x);
    if (ok) close_extent(x);
    return ok && !run().fatal;
}

bool Session::open(const std::string& path, bool write, bool multiuser) {
    path_ = path;
    struct stat st;
    // Tested before the runtime starts, so a wrong path creates no directory; a directory or
    // device is refused too.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "kelp-store: %s: no such file\n", path.c_str());
        return false;
    }
    if (!start_runtime(!write || multiuser)) return false;
    std::string canonical, host;
    if (!record_io_full_name(path.c_str(), &canonical, &host)) {
        std::fprintf(stderr, "kelp-store: %s: not a usable file name\n", path.c_str());
        return false;
    }
    if (journal_is_hot(host)) {
        if (!roll_back_hot_journal(path)) {
            print_errors(path, take_errors());
            std::fprintf(stderr, "kelp-store: %s: an unfinished commit could not be rolled back\n", path.c_str());
            return false;
        }
        rolled_back_ = true;
        std::fprintf(stderr, "kelp-store: %s: an unfinished commit was rolled back\n", path.c_str());
    }
    // This has to follow the roll-back, which switches read-only off, and come before add_file
    // opens the file.
    set_record_files_read_only(!write);
    x_ = add_file(path);
    if (!x_) {
        print_errors(path, take_errors());
        return false;
    }
    return true;
}

Extent* Session::add_file(const std::string& path) {
    add_class_file(run().stack_level, false, path.c_str());
    Extent* x = current_file();
    // The tests run from left to right: a null extent or one numbered below 2 is refused before
    // open_extent is tried on it.
    if (!x || x->number < 2 || !open_extent(x) || run().fatal) return nullptr;
    return x;
}

bool Session::lock() {
    // A second call while the lock is held takes nothing more, so a single unlock releases it.
    if (locked_ || !x_) return locked_;
    locked_ = lock_current_file();
    return locked_;
}

void Session::unlock() {
    if (!locked_) return;
    unlock_current_file();
    locked_ = false;
}

void Session::close() {
    // Makes a repeated close harmless: the destructor calls it again after an explicit one.
    if (!started_) return;
    unlock();
    // Errors the tool has printed are not shown again as the interpreter would show them.
    clear_run_flag(RF_ERROR_PENDING);
    // The lock was released first, while the runtime still ran, and the observer goes only after
    // shutdown, so that errors reported during it still reach the list.
    shutdown();
    set_error_observer(nullptr);
    platform::stop_platform();
    memory_release_all();
    set_record_files_read_only(false);
    started_ = false;
    x_ = nullptr;
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace kelp::store_tool
