// Record files in a temporary directory: the swap file and the file list set up as start-up
// does, and the unit layouts written out by hand for comparing file bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/config.h"
#include "store/node_cache.h"
#include "store/record_file.h"
#include "support/runtime.h"
#include "support/temp_dir.h"

namespace kelp::testing {

class RecordFileTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        config().switches = kDefaultSwitches | CS_MEM_STATUS;
        name_swap_file();
        reset_file_list();
        errors.take();
    }
    void TearDown() override {
        release_file_list(false);
        config().switches = kDefaultSwitches;
        RuntimeTest::TearDown();
    }

    // Adds a class file at stack level 2 and makes it current.
    Extent* use_file(const char* name) {
        add_class_file(2, false, name);
        return current_file();
    }
    Value ref(uint32_t record, uint16_t file) {
        Value r{};
        r.set_datum(record);
        r.set_file(file);
        return r;
    }
    // Writes bytes as a new record of the current file; its record number.
    uint32_t write_new(const std::string& bytes, int flags = 0) {
        Value r{};
        write_record(&r, bytes.data(), bytes.size(), flags);
        return r.datum();
    }
    std::string read_back(uint32_t record, size_t n, uint16_t file = 0) {
        Value r = ref(record, file ? file : current_file_number());
        std::string out(n, '\xEE');
        read_record(&r, out.data(), n);
        return out;
    }
    // The file's bytes on disk once what was written is committed (a class or data file holds
    // what the record layer wrote only from its next commit on).
    std::string disk(const char* name) const {
        sync_record_files();
        return dir.read(name);
    }

    TempDir dir;
    ErrorRecorder errors;
};

// ---- layouts, written out from the layout tables ----------------------------------------
inline void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Unit 0: "Kelp", 0x1A, content flags, version 21, next free, small chain, large chain, root.
inline std::string header_unit(uint32_t next_free, uint32_t small_free, uint32_t large_free, uint32_t root = 0,
                               uint8_t content = 0) {
    std::string u(64, '\0');
    u.replace(0, 5, "Kelp\x1A");
    u[5] = static_cast<char>(content);
    u[6] = 21;
    put32(u, 8, next_free);
    put32(u, 12, small_free);
    put32(u, 16, large_free);
    put32(u, 20, root);
    return u;
}
// A block: next unit, flag byte, data, zeros to the block's size.
inline std::string block(uint32_t next, uint8_t flags, const std::string& data, size_t size = 64) {
    std::string b(size, '\0');
    put32(b, 0, next);
    b[4] = static_cast<char>(flags);
    b.replace(5, data.size(), data);
    return b;
}
inline std::string freed_small(uint32_t next) { return block(next, 0x02, "####"); }
inline std::string freed_large(uint32_t next) { return block(next, 0x03, "####", 1024); }
inline std::string unit_of(const std::string& file, uint32_t unit, size_t size = 64) {
    return file.size() >= (unit + 0u) * 64 + size ? file.substr(unit * 64, size) : std::string();
}
inline std::string pattern(size_t n, char seed = 'a') {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
    return s;
}

}  // namespace kelp::testing
