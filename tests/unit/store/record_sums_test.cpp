// A rewrite with the bytes a record holds already writes nothing, and only while nothing else
// can have changed the record.
#include "store/record_sums.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/config.h"
#include "base/memory.h"
#include "store/record_file.h"
#include "support/record_files.h"

namespace kelp {
namespace {

using testing::pattern;

class RecordSums : public testing::RecordFileTest {
protected:
    void SetUp() override {
        RecordFileTest::SetUp();
        x = use_file("sums.klp");
    }
    // Writes bytes over record r; whether anything reached the file.
    bool rewrite(uint32_t r, const std::string& bytes, bool* ok = nullptr) {
        uint32_t before = memory_stats().file_writes;
        Value ref = this->ref(r, x->number);
        bool written = write_record(&ref, bytes.data(), bytes.size(), 0);
        if (ok) *ok = written;
        return memory_stats().file_writes != before;
    }

public:
    // Changes the record's first data byte on disk, behind the file layer's back.
    void change_on_disk(uint32_t r, char c) {
        std::fstream f(x->host, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(r) * 64 + 5);
        f.put(c);
    }
    Extent* x = nullptr;
};

TEST_F(RecordSums, TheSameBytesAreNotWrittenAgain) {
    std::string a = pattern(150, 'a'), b = pattern(150, 'b');
    uint32_t r = write_new(a);
    bool ok = false;
    EXPECT_FALSE(rewrite(r, a, &ok));
    EXPECT_TRUE(ok);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"other bytes of the same length", b},
        {"the same bytes and one more", b + "x"},
        {"one byte less", b.substr(1)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(rewrite(r, c.bytes)) << c.what;
        EXPECT_EQ(c.bytes, read_back(r, c.bytes.size())) << c.what;
    }
}

TEST_F(RecordSums, WhatMayHaveChangedTheRecordIsWrittenAgain) {
    std::string a = pattern(100, 'a');
    struct Case {
        const char* what;
        void (*between)(RecordSums*, uint32_t);
    };
    const Case cases[] = {
        {"the file was closed and changed meanwhile",
         [](RecordSums* t, uint32_t r) {
             close_all_record_files();
             t->change_on_disk(r, 'Z');
         }},
        {"multi-user mode, where another process may change it",
         [](RecordSums*, uint32_t) { config().switches |= CS_MULTIUSER; }},
    };
    for (const Case& c : cases) {
        uint32_t r = write_new(a);
        c.between(this, r);
        EXPECT_TRUE(rewrite(r, a)) << c.what;
        EXPECT_EQ(a, read_back(r, a.size())) << c.what;
        config().switches &= static_cast<uint16_t>(~CS_MULTIUSER);
    }
}

TEST_F(RecordSums, ARebuildStartsAndEndsWithoutTheSumsOfTheOtherFile) {
    // While a file is rebuilt its records are those of a new file under the same number, and
    // after an abandoned rebuild they are the original's again: a sum noted for one is no sum
    // of the other's record of the same number.
    std::string a = pattern(100, 'a'), b = pattern(100, 'b');
    struct Case {
        const char* what;
        bool abandon_first;   // the record is made in the new file and then written in the original
    };
    const Case cases[] = {
        {"a record of the original written again during the rebuild", false},
        {"a record of the abandoned new file written again in the original", true},
    };
    for (const Case& c : cases) {
        close_all_record_files();
        x = use_file(c.abandon_first ? "sums2.klp" : "sums1.klp");
        uint32_t r = write_new(a, RW_LARGE);
        Replacement rep;
        ASSERT_TRUE(begin_replacement(x, &rep)) << c.what;
        if (c.abandon_first) {
            ASSERT_EQ(r, write_new(b, RW_LARGE)) << "the first record of each file";
            abandon_replacement(&rep);
            EXPECT_TRUE(rewrite(r, b)) << c.what;
            EXPECT_EQ(b, read_back(r, b.size())) << c.what;
        } else {
            // The new file's first record, made as a node (no sum of its own), then written with
            // the bytes the original's record of that number holds.
            ASSERT_EQ(r, write_new(b, RW_NODE | RW_LARGE)) << "the first record of each file";
            EXPECT_TRUE(rewrite(r, a)) << c.what;
            EXPECT_EQ(a, read_back(r, a.size())) << c.what;
            abandon_replacement(&rep);
        }
    }
    EXPECT_EQ(std::vector<int>{}, errors.take());
}

TEST_F(RecordSums, ADeletedRecordIsNotTakenForWritten) {
    std::string a = pattern(100, 'a');
    uint32_t r = write_new(a);
    Value ref = this->ref(r, x->number);
    delete_record(&ref);
    bool ok = true;
    rewrite(r, a, &ok);
    EXPECT_FALSE(ok) << "a freed record cannot be written over";
    errors.take();
}

}  // namespace
}  // namespace kelp
