// The write-heavy program of the crash and signal tests (tests/crash/crash.k) in a temporary
// directory: its runs, its check, and the class file as the next interpreter to open it finds it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/kelp_process.h"
#include "support/record_file_check.h"
#include "support/record_files.h"

namespace kelp::testing {

class CrashProgramTest : public RecordFileTest {
public:
    // Copies the program in and runs it once to its end (run 1): it is compiled, and the time a
    // run takes is known.
    // With a configuration file (its lines), every run of the program uses it.
    void configure(const std::string& ini_lines) {
        dir.write("crash.ini", ini_lines);
        ini_ = {"--ini", "crash.ini"};
    }
    std::vector<std::string> with_ini(std::vector<std::string> args) const {
        args.insert(args.begin(), ini_.begin(), ini_.end());
        return args;
    }
    uint64_t prepare(int items, int every) {
        std::ifstream program(KELP_CRASH_PROGRAM);
        EXPECT_TRUE(program) << KELP_CRASH_PROGRAM;
        std::string source((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
        dir.write("crash.k", source);
        uint64_t start = now_ms();
        KelpRun first = run_kelp(dir.path(), with_ini({"crash.k", "1", std::to_string(items), std::to_string(every)}));
        EXPECT_EQ(first.exit_code, 0) << first.err;
        return now_ms() - start;
    }
    KelpRun write_run(int run, int items, int every, const KelpRunOptions& o) {
        return run_kelp(dir.path(), with_ini({"crash.klp", std::to_string(run), std::to_string(items), std::to_string(every)}), o);
    }
    // The record file as the next interpreter to open it finds it: the file and its journal
    // copied beside and opened (which rolls a hot journal back).
    std::string as_next_opener_sees() {
        std::string view = "view.klp";
        dir.write(view, dir.read("crash.klp"));
        if (dir.exists("crash.klp-journal")) dir.write(view + "-journal", dir.read("crash.klp-journal"));
        else if (dir.exists(view + "-journal")) std::remove(dir.host(view + "-journal").c_str());
        use_file(view.c_str());
        count_units();
        release_file_list(true);
        reset_file_list();
        return dir.read(view);
    }
    // kelp-store check on a copy of the class file and its journal (the tool rolls a hot
    // journal back, as the next interpreter would): "" when it finds the file sound (exit status
    // 0), else what it printed.
    std::string store_tool_check() {
        dir.write("tool.klp", dir.read("crash.klp"));
        if (dir.exists("crash.klp-journal")) dir.write("tool.klp-journal", dir.read("crash.klp-journal"));
        else if (dir.exists("tool.klp-journal")) std::remove(dir.host("tool.klp-journal").c_str());
        std::string command = std::string("'") + KELP_STORE_BINARY + "' check '" + dir.host("tool.klp") + "' 2>&1";
        std::string report;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, p)) report += buffer;
            int status = pclose(p);
            if (status == 0) return "";
            report += "kelp-store check exited with status " + std::to_string(status);
        } else {
            report = "kelp-store could not be started";
        }
        return report;
    }
    bool journal_hot() const {
        if (!dir.exists("crash.klp-journal")) return false;
        std::string j = dir.read("crash.klp-journal");
        return j.size() >= 12 && j[8] == 1;
    }
    // The check of a fresh run (run `run` whole, the others in part; every run whole for 0):
    // "" when everything flushed is there and intact, else what check.txt says.
    std::string check(int run) {
        std::vector<std::string> args = {"crash.klp", "check"};
        if (run) args.push_back(std::to_string(run));
        KelpRun r = run_kelp(dir.path(), with_ini(args));
        std::string said = dir.exists("check.txt") ? dir.read("check.txt") : "no check.txt";
        last_check_ = said;
        if (r.exit_code != 0) return "check run exit " + std::to_string(r.exit_code) + ": " + r.err;
        if (said.find("all intact") != std::string::npos || said.find("nothing flushed") != std::string::npos) return "";
        return said;
    }
    const std::string& last_check() const { return last_check_; }

private:
    std::string last_check_;
    std::vector<std::string> ini_;
};

}  // namespace kelp::testing
