// One record file opened for the tool, through the same library as the interpreter.
//
// The interpreter's state is started as for a run without a program, with a configuration of the
// tool's own in a private directory (which also holds the swap file, so nothing in the working
// directory is touched): Multiuser=Yes for commands that only read, so that the file is read
// under the whole-file lock that interpreters sharing it take and is never seen in the middle of
// one of their commits, and as the command line says for commands that write. The file is then
// added as the class file of the run and opened as the interpreter opens it: the writer lock that
// keeps two writers apart is taken (shared for reading), and a hot journal that a killed
// interpreter left beside it is rolled back by the interpreter's own code before anything reads
// the file (a reading command opens the file for writing for that, closes it, and goes on for
// reading alone). The errors of the library are gathered; the ones a user needs are printed on
// standard error as "kelp-store: FILE: message [CODE]".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/record_file.h"

namespace kelp::store_tool {

struct LibraryError {
    int code = 0;
    std::string message;
};

class Session {
public:
    Session() = default;
    ~Session() { close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts the library and opens `path`. False (reported on standard error) when the file
    // cannot be used: it does not exist, is no record file, another interpreter writes it, or its
    // journal cannot be rolled back.
    bool open(const std::string& path, bool write, bool multiuser);
    // Opens a further file (rebuild's output) the same way, making it the current file.
    Extent* add_file(const std::string& path);
    Extent* file() const { return x_; }
    const std::string& path() const { return path_; }
    bool rolled_back() const { return rolled_back_; }
    // Takes and releases the whole-file lock (multi-user mode) around work that must see one
    // state of the file.
    bool lock();
    void unlock();
    // The errors reported since the last take.
    std::vector<LibraryError> take_errors();
    // Whether an error of the library ended the work (fatal, or a storage failure).
    bool failed() const;
    void close();

private:
    bool start_runtime(bool multiuser);
    bool roll_back_hot_journal(const std::string& path);
    Extent* x_ = nullptr;
    std::string path_;
    std::string dir_;
    bool started_ = false;
    bool locked_ = false;
    bool rolled_back_ = false;
};

// Prints the library's errors on standard error as "kelp-store: FILE: message [CODE]".
void print_errors(const std::string& file, const std::vector<LibraryError>& errors);

}  // namespace kelp::store_tool
