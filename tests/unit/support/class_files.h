// Class files in a temporary directory: the record file setup of start-up, the hooks that
// storing methods needs, and a record of what the message window was asked to show.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "interp/class_directory.h"
#include "interp/class_files.h"
#include "interp/method_index.h"
#include "interp/method_lookup.h"
#include "app/wiring.h"
#include "interp/name_table.h"
#include "object/text.h"
#include "object/writing.h"
#include "store/index_key.h"
#include "interp/method_text.h"
#include "support/test_ui.h"
#include "support/builtin_call.h"
#include "support/object_store.h"
#include "support/record_files.h"

namespace kelp::testing {

// Sets a file's modification time to `seconds` after a fixed moment.
inline void set_file_time(const TempDir& d, const std::string& name, long seconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = 1700000000 + seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, d.host(name).c_str(), times, 0), 0) << name;
}

// Starts with the swap file current (the object store's own class file stays in the list).
class ClassFileTest : public ObjectStoreTest {
protected:
    void SetUp() override {
        ObjectStoreTest::SetUp();
        leave_class_file_level(2);
        run().stack_level = 2;
        connect_object_model();
        shown().clear();
    }
    void TearDown() override {
        // The places of methods found in the class files, and the sources read into them, go
        // with the files.
        forget_name_tables();
        release_class_directory();
        ObjectStoreTest::TearDown();
    }

    // What the message window was asked to show, in order.
    std::vector<std::string>& shown() { return ui.shown; }
    const std::vector<std::string>& shown() const { return ui.shown; }
    TestUi ui;
    bool was_read(const std::string& dos_path) const {
        for (const std::string& s : shown())
            if (s == "open Reading \"" + dos_path + "\"") return true;
        return false;
    }

    // The canonical name of a file in the test directory.
    std::string dos(const std::string& name) const { return dir.dos() + "\\" + dos_upper(name); }

    void set_time(const std::string& name, long seconds) const { set_file_time(dir, name, seconds); }

    // Kelp:File(name) at the given stack level; the text of its result.
    std::string kelp_file_call(const char* name, int level = 0) {
        return text(call(kelp_file, {S(name), I(level)}));
    }
    uint16_t current() const { return current_file_number(); }

    // Class:Read(name); true when it gave the true value.
    bool read(const char* name) { return call(class_read, {S(name)}) != nullptr; }

    // The lines of the method stored under (cls, method) in the current file, joined by "|";
    // "<none>" when there is no such entry, "<word>" when it holds no text.
    std::string method_text(const char* cls, const char* method) {
        Value v{};
        if (!method_index_find(cls, method, &v)) return "<none>";
        if (v.type() != T_TEXT) return "<" + text(&v) + ">";
        std::vector<std::string> lines;
        if (!stored_text_lines(v, &lines)) return "<unreadable>";
        std::string out;
        for (size_t i = 0; i < lines.size(); ++i) out += (i ? "|" : "") + lines[i];
        return out;
    }
    // Every entry of the current file's method index in index order: "cls:method=lines".
    std::vector<std::string> index_listing() {
        std::vector<std::pair<std::string, std::string>> keys;
        method_index_walk(nullptr, [&](const MethodIndexEntry& e) {
            keys.emplace_back(e.cls, e.method);
            return true;
        });
        std::vector<std::string> out;
        for (auto& [c, m] : keys) out.push_back(c + ":" + m + "=" + method_text(c.c_str(), m.c_str()));
        return out;
    }
};

// A record file that holds nothing: its header unit alone (64 bytes).
inline std::string empty_class_file() { return header_unit(1, 0, 0); }
// A record file with one unit in use (128 bytes).
inline std::string used_class_file() { return header_unit(2, 0, 0) + block(0, 0x02, "x"); }

}  // namespace kelp::testing
