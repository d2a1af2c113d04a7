// The bytes the storage layer leaves: whole programs (the benchmark programs at small sizes, the
// program tests, the crash test's writer) run in a directory of their own, and the swap file as
// shutdown leaves it (copied when it is deleted) and every class file in the directory after the
// run must be byte for byte what storage_bytes.golden lists (length and FNV-1a hash of each).
//
// The list was made by the build before the flush gathered its writes, loading read records by
// the bytes they need and the file layer kept lengths for appends: those changes are ones of
// speed, and nothing a file holds may change with them. A change that is meant to change the
// bytes files hold makes the list again, and says why in its commit:
//
//   KELP_STORAGE_GOLDEN=/path/to/storage_bytes.golden kelp_unit_tests --gtest_filter='Storage*'
//
// writes the lines of every case run into that file (replacing it) instead of comparing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "interp/command_line.h"
#include "interp/compiled_method.h"
#include "interp/name_table.h"
#include "interp/startup.h"
#include "store/file_calls.h"
#include "support/interp.h"
#include "support/temp_dir.h"
#include "ui/platform/headless/headless_platform.h"

namespace kelp::testing {
namespace {

const std::string kSourceRoot = std::string(KELP_EXAMPLES_DIR) + "/..";
const std::string kGolden = kSourceRoot + "/tests/unit/persist/storage_bytes.golden";

struct Case {
    const char* name;      // the case's name in the golden list
    const char* program;   // relative to the source root
    const char* words;     // after the program's name
    const char* then;      // words of a second run, of the class file NAME.klp it left; or none
};

// The benchmarks at sizes that still pass the memory rules' flush limits (more than 2,000
// blocks held), the program tests that write into record files, and the crash test's writer.
const Case kCases[] = {
    {"structs", "bench/programs/structs_bench.k", "5000", nullptr},
    {"array", "bench/programs/array_bench.k", "20000", nullptr},
    {"files", "bench/programs/files_bench.k", "3000", nullptr},
    {"append", "bench/programs/append_bench.k", "3000", nullptr},
    {"inserts", "bench/programs/inserts_bench.k", "700", nullptr},
    {"crash", "tests/crash/crash.k", "1 300 40", "check"},
    {"calls", "tests/programs/calls.k", "", nullptr},
    {"class_files", "tests/programs/class_files.k", "", nullptr},
    {"classindex", "tests/programs/classindex.k", "", "again"},
    {"deletions", "tests/programs/deletions.k", "", nullptr},
    {"flush_holders", "tests/programs/flush_holders.k", "", nullptr},
    {"flush_links", "tests/programs/flush_links.k", "", nullptr},
    {"flush_texts", "tests/programs/flush_texts.k", "", nullptr},
    {"libraries", "tests/programs/libraries.k", "", nullptr},
    {"long_text", "tests/programs/long_text.k", "", nullptr},
    {"many_arrays", "tests/programs/many_arrays.k", "", nullptr},
    {"many_objects", "tests/programs/many_objects.k", "", nullptr},
    {"objects", "tests/programs/objects.k", "", nullptr},
    {"repeats", "tests/programs/repeats.k", "", nullptr},
    {"rules", "tests/programs/rules.k", "", "again"},
    {"statements", "tests/programs/statements.k", "", nullptr},
};

// ---- the swap file as shutdown leaves it ----------------------------------------------------

std::string& kept_swap() {
    static std::string bytes;
    return bytes;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool is_swap_file(const char* path) {
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    return strcasecmp(base, "swapfile.klp") == 0;
}

int keeping_unlink(const char* path) {
    if (is_swap_file(path)) {
        struct stat st;
        if (stat(path, &st) == 0) kept_swap() = file_bytes(path);
    }
    return system_file_calls().unlink(path);
}

// While one exists, the swap file's bytes are copied when it is deleted.
class SwapKeeper {
public:
    SwapKeeper() {
        kept_swap().clear();
        table_ = system_file_calls();
        table_.unlink = keeping_unlink;
        previous_ = set_file_calls(&table_);
    }
    ~SwapKeeper() { set_file_calls(previous_); }
    SwapKeeper(const SwapKeeper&) = delete;
    SwapKeeper& operator=(const SwapKeeper&) = delete;

private:
    FileCalls table_{};
    const FileCalls* previous_ = nullptr;
};

// ---- what may differ from one run to the next -----------------------------------------------

// The globals the swap file holds name the interpreter's path and the working directory: the
// interpreter is given one path, and the directory is one of a fixed length whose random part
// is masked before the bytes are hashed. Free memory is the host's cap (most machines report
// more), so that the memory checks flush at the same points everywhere.
class FixedSystem : public platform::HeadlessSystem {
public:
    using HeadlessSystem::HeadlessSystem;
    std::string program_path() const override { return "/usr/local/bin/kelp"; }
    uint32_t free_memory_kb() const override { return host::kFreeMemoryCapKb; }
};

class BytesDir {
public:
    BytesDir() {
        char buf[PATH_MAX];
        if (getcwd(buf, sizeof buf)) previous_ = buf;
        char pattern[] = "/tmp/kelp-bytes-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
        EXPECT_FALSE(path_.empty());
        EXPECT_EQ(chdir(path_.c_str()), 0);
        clear_drive_map();
    }
    ~BytesDir() {
        clear_drive_map();
        if (!previous_.empty() && chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    BytesDir(const BytesDir&) = delete;
    BytesDir& operator=(const BytesDir&) = delete;
    const std::string& path() const { return path_; }
    std::string host(const std::string& relative) const { return path_ + "/" + relative; }
    // The bytes with the directory's random part (as the host and as a DOS name spell it) masked.
    std::string masked(std::string bytes) const {
        std::string part = path_.substr(path_.size() - 6);
        std::string upper = part;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& p : {part, upper})
            for (size_t at = bytes.find(p); at != std::string::npos; at = bytes.find(p, at + 6))
                bytes.replace(at, 6, "XXXXXX");
        return bytes;
    }

private:
    std::string previous_;
    std::string path_;
};

// ---- the lines of a case -------------------------------------------------------------------

uint64_t fnv1a(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string line_of(const std::string& name, const std::string& file, const std::string& bytes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%zu %016llx", bytes.size(), static_cast<unsigned long long>(fnv1a(bytes)));
    return name + " " + file + " " + buf;
}

// The class files in the directory, by name.
std::vector<std::string> class_files(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string n = entry.path().filename().string();
        std::string lower = n;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (entry.is_regular_file() && lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".klp") == 0 &&
            lower != "swapfile.klp")
            out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::map<std::string, std::vector<std::string>> golden_lines() {
    std::map<std::string, std::vector<std::string>> out;
    std::ifstream in(kGolden);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        out[line.substr(0, line.find(' '))].push_back(line);
    }
    return out;
}

class StorageBytes : public InterpTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        host::set_system(std::make_unique<FixedSystem>(platform::use_headless()));
        pop_all_frames(0);
        run() = RunState{};
        forget_name_tables();
        // Which objects are in memory when a flush runs, and so what the swap file holds, depends
        // on how methods run (a compiled frame makes fewer passing objects than a walked line):
        // the list pins the storage layer's bytes under the walk, which the compiled form is
        // held to in every other respect.
        set_compiled_methods(false);
    }
    void TearDown() override {
        set_compiled_methods(true);
        // A whole run ends with its own shutdown: the frames it left were freed with its memory.
        set_job_frame(0, nullptr);
        set_job_frame(1, nullptr);
        InterpTest::TearDown();
    }
    // One run of the program (copied into the directory) with the words given.
    int run_words(const std::string& first, const std::string& words) {
        std::vector<std::string> all{first};
        for (const std::string& w : split_words(words)) all.push_back(w);
        return run_interpreter(all);
    }
    BytesDir dir;
};

TEST_P(StorageBytes, FilesLeftAreAsBefore) {
    const Case& c = GetParam();
    std::string source = kSourceRoot + "/" + c.program;
    std::string base = std::filesystem::path(source).filename().string();
    ASSERT_TRUE(std::filesystem::exists(source)) << source;
    std::filesystem::copy_file(source, dir.host(base));
    std::vector<std::string> lines;
    {
        SwapKeeper keeper;
        run_words(base, c.words);
        lines.push_back(line_of(c.name, "swap", dir.masked(kept_swap())));
        if (c.then) {
            // The second run starts as a new process would.
            pop_all_frames(0);
            run() = RunState{};
            forget_name_tables();
            std::string first = std::filesystem::path(base).stem().string() + ".klp";
            run_words(first, c.then);
            lines.push_back(line_of(c.name, "swap-then", dir.masked(kept_swap())));
        }
    }
    for (const std::string& f : class_files(dir.path())) lines.push_back(line_of(c.name, f, dir.masked(file_bytes(dir.host(f)))));

    if (const char* out = std::getenv("KELP_STORAGE_GOLDEN")) {
        std::ofstream(out, std::ios::app) << [&] {
            std::string s;
            for (const std::string& l : lines) s += l + "\n";
            return s;
        }();
        return;
    }
    std::vector<std::string> expected = golden_lines()[c.name];
    EXPECT_EQ(expected, lines) << "the files " << c.program << " leaves differ from " << kGolden;
}

INSTANTIATE_TEST_SUITE_P(Programs, StorageBytes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelp::testing
