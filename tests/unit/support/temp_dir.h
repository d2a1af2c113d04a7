// A fresh temporary directory that is the working directory while a test runs, and small file
// helpers for tests that work on real files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "store/dos_name.h"

namespace kelp::testing {

// The working directory belongs to the whole process, so relative names used anywhere while an
// instance lives resolve here. Nested instances must end in reverse order, as each goes back to
// the directory it found.
class TempDir {
public:
    TempDir() {
        char buf[PATH_MAX];
        if (getcwd(buf, sizeof buf)) previous_ = buf;
        std::string pattern = (std::filesystem::temp_directory_path() / "kelp-test-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it gets a writable copy with its own terminating
        // zero.
        std::vector<char> t(pattern.begin(), pattern.end());
        t.push_back(0);
        if (mkdtemp(t.data())) {
            char real[PATH_MAX];
            // Symbolic links are resolved so that path_ agrees with what getcwd reports after the
            // chdir. If mkdtemp fails, path_ stays empty and the check below reports it.
            path_ = realpath(t.data(), real) ? real : t.data();
        }
        EXPECT_FALSE(path_.empty());
        EXPECT_EQ(chdir(path_.c_str()), 0);
        clear_drive_map();
    }
    ~TempDir() {
        clear_drive_map();
        // Step out before the removal, so the process is not left in a deleted directory.
        if (!previous_.empty() && chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_;
        // With an error_code, remove_all reports a failed removal there instead of throwing out of
        // the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string host(const std::string& relative) const { return path_ + "/" + relative; }
    // The DOS form of this directory ("C:\TMP\KELP-TEST-AB12CD").
    std::string dos() const { return dos_form_of(path_); }

    void write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::path p = host(relative);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // A file that cannot be opened reads as "", just like an empty one; exists() tells them apart.
    std::string read(const std::string& relative) const {
        std::ifstream in(host(relative), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& relative) const {
        struct stat st;
        // lstat does not follow links, so a dangling symbolic link counts as existing.
        return lstat(host(relative).c_str(), &st) == 0;
    }
    void mkdir(const std::string& relative) const { std::filesystem::create_directories(host(relative)); }

private:
    std::string previous_;
    std::string path_;
};

// Every code that reaches the error routine, in order (warnings included).
class ErrorRecorder {
public:
    ErrorRecorder() {
        codes().clear();
        // The lambda captures nothing and reaches its lists through static functions, so all
        // recorders share them.
        set_error_observer([](int code, const char* message) {
            codes().push_back(code);
            messages().push_back(message ? message : "");
        });
    }
    ~ErrorRecorder() { set_error_observer(nullptr); }
    static std::vector<int>& codes() {
        static std::vector<int> c;
        return c;
    }
    static std::vector<std::string>& messages() {
        static std::vector<std::string> m;
        return m;
    }
    // The codes seen so far, and start afresh.
    std::vector<int> take() {
        // Copied first, because codes() is a reference to the list about to be cleared.
        // last_message() is also empty afterwards.
        std::vector<int> c = codes();
        codes().clear();
        messages().clear();
        return c;
    }
    std::string last_message() const { return messages().empty() ? std::string() : messages().back(); }
};

}  // namespace kelp::testing
