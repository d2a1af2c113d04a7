// dBASE tables and memo files at the byte level: the header this program writes, headers it
// refuses, the field forms, the tables other programs wrote (read record by record and compared
// with their listings), memo blocks and their end marks.
#include "store/dbase_memo.h"
#include "store/dbase_table.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/runtime.h"
#include "support/temp_dir.h"

#ifndef KELP_DBASE_FIXTURES
#define KELP_DBASE_FIXTURES ""
#endif

namespace kelp {
namespace {

using testing::ErrorRecorder;
using testing::TempDir;

// Binary mode keeps every byte as stored. A path that cannot be opened gives an empty string
// rather than an error, so the caller's comparisons are what fail.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}


// The offset is not set here; dbf_header_bytes fills it in. strncpy pads a short name with zeros,
// but at ten characters it writes no terminator, so the end of the name then depends on what
// DbField itself holds there.
DbField field(const char* name, char type, uint16_t length, uint16_t decimals = 0) {
    DbField f;
    std::strncpy(f.name, name, 10);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

// Tests open files by plain name and read or write the same names through dir, so both must
// resolve to the same directory.
class DbaseFilesTest : public testing::RuntimeTest {
protected:
    // Files still listed are closed before the base class tears down the runtime, so a test that
    // stops at a failed ASSERT leaves none open.
    void TearDown() override {
        for (OpenFile* f : opened) file_close(f);
        RuntimeTest::TearDown();
    }
    OpenFile* open(const std::string& name, const char* mode = "r+b") {
        OpenFile* f = file_open(name.c_str(), mode);
        if (f) opened.push_back(f);
        return f;
    }
    // The file leaves the list before it is closed; otherwise TearDown would close it a second
    // time. The loop must stop after erase, which invalidates the iterator.
    void close(OpenFile* f) {
        for (auto it = opened.begin(); it != opened.end(); ++it)
            if (*it == f) {
                opened.erase(it);
                break;
            }
        file_close(f);
    }
    std::vector<OpenFile*> opened;
    TempDir dir;
    ErrorRecorder errors;
};

// ---- the header ------------------------------------------------------------------------------

TEST_F(DbaseFilesTest, HeaderOfANewTableIsLaidOutByTheTable) {
    DbHeader h;
    // The name is given in lower case and must come out as NAME, zero-filled to 11 bytes.
    h.fields = {field("name", 'C', 10), field("AGE", 'N', 3)};
    std::vector<uint8_t> b = dbf_header_bytes(&h);
    // 32 x 2 + 34 bytes, records of 1 + 10 + 3.
    ASSERT_EQ(b.size(), 98u);
    EXPECT_EQ(b[0], 0x03);
    // Numbers in the header are little-endian, so they are put together byte by byte and do not
    // depend on the machine. No record count was set, so this one is 0.
    EXPECT_EQ(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24, 0);
    EXPECT_EQ(b[8] | b[9] << 8, 98);
    EXPECT_EQ(b[10] | b[11] << 8, 14);
    // Checking starts at byte 12. Bytes 1 to 3, where dBASE keeps the date of the last update, are
    // left out of the test.
    for (int i = 12; i < 32; ++i) EXPECT_EQ(b[i], 0) << i;
    const uint8_t* d = b.data() + 32;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), 11), std::string("NAME\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(d[11], 'C');
    EXPECT_EQ(d[16], 10);
    EXPECT_EQ(d[17], 0);
    EXPECT_EQ(d[32 + 11], 'N');
    EXPECT_EQ(d[32 + 16], 3);
    EXPECT_EQ(b[96], 0x0D);
    EXPECT_EQ(b[97], 0x00);
    // Writing the header also sets the offsets in the caller's DbHeader. Byte 0 of a record is the
    // deletion mark, so the first field starts at 1 and the second at 1 + 10 = 11.
    EXPECT_EQ(h.fields[0].offset, 1u);
    EXPECT_EQ(h.fields[1].offset, 11u);

    DbHeader memo;
    // An M field is what turns the version byte from 0x03 into 0x83.
    memo.fields = {field("NOTE", 'M', 10), field("LONG", 'C', 300)};
    b = dbf_header_bytes(&memo);
    EXPECT_EQ(b[0], 0x83);
    // A C field longer than 255 keeps its length in bytes 16 and 17.
    EXPECT_EQ(b[32 + 32 + 16], 300 & 0xFF);
    // 300 is 0x012C: byte 16 holds 0x2C and byte 17 holds 1. For a number field byte 17 is the
    // count of decimals, so the reader must look at the type before joining the two.
    EXPECT_EQ(b[32 + 32 + 17], 300 >> 8);
    DbHeader back;
    ASSERT_EQ(parse_dbf_header(b.data(), b.size(), &back), DbHeaderFault::None);
    EXPECT_EQ(back.fields[1].length, 300);
    // 1 for the deletion mark + 10 + 300.
    EXPECT_EQ(back.record_length, 311);
}

TEST_F(DbaseFilesTest, HeadersThatCannotBeUsed) {
    DbHeader h;
    h.fields = {field("A", 'C', 5)};
    // The sound header is 32 + 32 + 2 = 66 bytes long with records of 1 + 5 = 6. Each case changes
    // a fresh copy of it, so one case cannot affect the next.
    std::vector<uint8_t> good = dbf_header_bytes(&h);
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
        DbHeaderFault fault;
    };
    // The values sit just past what is allowed: 0x2801 is 10,241, one above the widest record; 40
    // is less than the 64 bytes that one field needs; 200 is more than the 66 bytes given; a
    // record length of 3 cannot hold 6. 0x0D in place of the first field name ends the field list
    // at once.
    const Case cases[] = {
        {"version 0x02", [](std::vector<uint8_t>& b) { b[0] = 0x02; }, DbHeaderFault::NotDbase},
        {"version 0x83", [](std::vector<uint8_t>& b) { b[0] = 0x83; }, DbHeaderFault::None},
        {"version 0x30 (read only)", [](std::vector<uint8_t>& b) { b[0] = 0x30; }, DbHeaderFault::None},
        {"records wider than 10,240", [](std::vector<uint8_t>& b) { b[10] = 0x01; b[11] = 0x28; }, DbHeaderFault::TooWide},
        {"header length below one field", [](std::vector<uint8_t>& b) { b[8] = 40; }, DbHeaderFault::Damaged},
        {"header length past the bytes", [](std::vector<uint8_t>& b) { b[8] = 200; }, DbHeaderFault::Damaged},
        {"fields longer than the record", [](std::vector<uint8_t>& b) { b[10] = 3; }, DbHeaderFault::Damaged},
        {"a field of length 0", [](std::vector<uint8_t>& b) { b[32 + 16] = 0; }, DbHeaderFault::Damaged},
        {"no field", [](std::vector<uint8_t>& b) { b[32] = 0x0D; }, DbHeaderFault::Damaged},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(20); }, DbHeaderFault::Damaged},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        c.spoil(b);
        DbHeader out;
        EXPECT_EQ(parse_dbf_header(b.data(), b.size(), &out), c.fault) << c.what;
    }
    // Parsing and writing are separate questions: 0x30 parses without a fault above, yet a table
    // of that version must not be written.
    EXPECT_TRUE(dbf_version_writable(0x03));
    EXPECT_TRUE(dbf_version_writable(0x83));
    EXPECT_FALSE(dbf_version_writable(0x30));
    EXPECT_FALSE(dbf_version_writable(0x8B));
}

TEST_F(DbaseFilesTest, NumberFieldsAreRightAlignedWithTheirDecimals) {
    struct Case {
        double value;
        uint16_t length, decimals;
        const char* written;   // none: does not fit
    };
    // The decimals are always written, and blanks fill the left side. A value that rounds to zero
    // loses its minus sign: -0.001 gives 0.00. Sign and point count towards the length, so -1234
    // needs 5 places and 12.5 needs 4; such values are refused, not cut.
    const Case cases[] = {
        {42, 5, 0, "   42"},     {-7.25, 8, 2, "   -7.25"}, {3.14159, 6, 2, "  3.14"}, {0, 4, 1, " 0.0"},
        {-0.001, 5, 2, " 0.00"}, {99999, 5, 0, "99999"},    {100000, 5, 0, nullptr},  {-1234, 4, 0, nullptr},
        {1.5, 3, 1, "1.5"},      {12.5, 3, 1, nullptr},
    };
    for (const Case& c : cases) {
        char out[32] = {};
        bool fits = format_number_field(c.value, c.length, c.decimals, out);
        if (!c.written) {
            EXPECT_FALSE(fits) << c.value;
            continue;
        }
        ASSERT_TRUE(fits) << c.value;
        // The string is built from the field length, so leading blanks count and no terminator is
        // needed.
        EXPECT_EQ(std::string(out, c.length), c.written) << c.value;
    }
}

TEST_F(DbaseFilesTest, LogicalFieldsReadTheirLetters) {
    DbField f = field("L", 'L', 1);
    // No header is built here, so the offset is set by hand. The first character of each case
    // stands for the deletion mark and the second is the field.
    f.offset = 1;
    const char* cases[][2] = {{" T", "T"}, {" y", "T"}, {" F", "F"}, {" n", "F"}, {" ?", "?"}, {"  ", "?"}, {" x", "?"}};
    for (auto& c : cases) {
        char got = logical_of(reinterpret_cast<const uint8_t*>(c[0]), f);
        EXPECT_EQ(std::string(1, got), c[1]) << c[0];
    }
}

// ---- the tables other programs wrote --------------------------------------------------------------

// A listing as the fixtures' listings are written.
std::string escaped(const std::string& s) {
    std::string out;
    // The loop variable is unsigned so that bytes from 0x80 up print as two hex digits; a signed
    // char would be widened to a negative int. The backslash is doubled so that text containing
    // one cannot be mistaken for an escape.
    for (unsigned char c : s) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c > 0x7E) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

TEST_F(DbaseFilesTest, TablesOtherProgramsWroteEqualTheirListings) {
    std::string dir_path = KELP_DBASE_FIXTURES;
    // Only test.dbf is probed. Once it is there, another table missing from the directory fails
    // the test instead of skipping it.
    if (dir_path.empty() || !std::ifstream(dir_path + "/test.dbf")) GTEST_SKIP() << "no dBASE fixtures";
    for (const char* name : {"ntx-char", "test", "dbase_83"}) {
        SCOPED_TRACE(name);
        std::string base = dir_path + "/" + name;
        std::string expected = read_file(base + ".expected.txt");
        std::istringstream lines(expected);
        // The listing starts with a line about the table and a line about its fields; after these
        // comes one line per record, read in step with the table below.
        std::string first, second;
        std::getline(lines, first);
        std::getline(lines, second);

        OpenFile* f = open(base + ".dbf", "rb");
        ASSERT_TRUE(f);
        DbTable t;
        // The file must be set before dbf_read_header, which reads through it.
        t.file = f;
        ASSERT_TRUE(dbf_read_header(&t, f->name));
        EXPECT_FALSE(t.writable);   // opened for reading only
        char head[200];
        std::snprintf(head, sizeof head, "# table %s.dbf version 0x%02x records %u header %u record-length %u", name,
                      t.header.version, t.header.records, t.header.header_length, t.header.record_length);
        EXPECT_EQ(head, first);
        // Two fields would give, for example, "# fields NAME C 10 0 | AGE N 3 0".
        std::string fields = "# fields";
        for (size_t i = 0; i < t.header.fields.size(); ++i) {
            const DbField& d = t.header.fields[i];
            fields += (i ? " | " : " ") + std::string(d.name) + " " + d.type + " " + std::to_string(d.length) + " " +
                      std::to_string(d.decimals);
        }
        EXPECT_EQ(fields, second);

        MemoFile memo;
        OpenFile* mf = nullptr;
        if (t.header.version == 0x83) {
            mf = open(base + ".dbt", "rb");
            ASSERT_TRUE(mf);
            // False selects the older memo form, whose texts run to their end marks; true selects
            // the one that stores a length.
            memo_open(&memo, mf, false);
        }
        std::vector<uint8_t> rec(t.header.record_length);
        // Records are numbered from 1, and the last one is the header's record count.
        for (uint32_t n = 1; n <= t.header.records; ++n) {
            ASSERT_TRUE(dbf_read_record(&t, n, rec.data())) << n;
            std::string line = std::to_string(n) + "\t" + (rec[0] == '*' ? "*" : " ");
            for (const DbField& d : t.header.fields) {
                std::string value;
                if (d.type == 'M') {
                    ASSERT_TRUE(memo_read(&memo, memo_block_of(rec.data() + d.offset, d.length), &value));
                } else if (d.type == 'C') {
                    // Text fields lose their trailing blanks but keep the leading ones, which
                    // belong to the value.
                    value.assign(reinterpret_cast<const char*>(rec.data() + d.offset), d.length);
                    while (!value.empty() && value.back() == ' ') value.pop_back();
                } else {
                    value = trimmed_field(rec.data(), d);
                }
                line += "\t" + std::string(d.name) + "=" + escaped(value);
            }
            // If the listing runs out early, want stays empty and the comparison fails.
            std::string want;
            std::getline(lines, want);
            EXPECT_EQ(line, want);
        }
    }
    EXPECT_TRUE(errors.codes().empty());
}

// ---- memos -------------------------------------------------------------------------------------------

TEST_F(DbaseFilesTest, MemosEndInTwoMarksAndKeepTheirBlocksWhileTheyFit) {
    OpenFile* f = open("memo.dbt", "w+b");
    ASSERT_TRUE(f && memo_create(f));
    MemoFile m;
    memo_open(&m, f, false);
    std::string header = dir.read("memo.dbt");
    ASSERT_EQ(header.size(), 512u);
    // The first four bytes are the number of the next free block, little-endian. Block 0 is the
    // header itself, so a new file starts at 1.
    EXPECT_EQ(header.substr(0, 4), std::string("\x01\0\0\0", 4));

    // Blocks counted with the end marks: 510 bytes fit one block, 511 do not.
    EXPECT_EQ(memo_blocks_for(510), 1u);
    EXPECT_EQ(memo_blocks_for(511), 2u);
    EXPECT_EQ(memo_blocks_for(512), 2u);
    EXPECT_EQ(memo_blocks_for(1022), 2u);
    EXPECT_EQ(memo_blocks_for(1023), 3u);

    uint32_t a = 0, b = 0;
    // Passing block 0 asks for new blocks. 511 bytes and two marks make 513, so this text takes
    // blocks 1 and 2, the next one gets block 3, and the next free block becomes 4.
    ASSERT_TRUE(memo_write(&m, 0, std::string(511, 'a'), &a));
    ASSERT_TRUE(memo_write(&m, 0, "second", &b));
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 3u);
    std::string file = dir.read("memo.dbt");
    ASSERT_EQ(file.size(), 4u * 512);
    EXPECT_EQ(file.substr(0, 4), std::string("\x04\0\0\0", 4));
    // These two marks straddle a block boundary: the first is the last byte of block 1, the second
    // the first byte of block 2. A reader that looks for both within one block would miss them.
    EXPECT_EQ(file.substr(512 + 511, 2), "\x1A\x1A");
    EXPECT_EQ(file.substr(3 * 512, 8), std::string("second\x1A\x1A"));

    // A shorter text goes back into the old blocks; a longer one to the end. Block 0 is never
    // reused, nor a block past the file or past the next free block.
    uint32_t again = 0;
    // 1000 + 2 bytes need two blocks, as many as the old 511 bytes took, so the block number stays
    // the same.
    ASSERT_TRUE(memo_write(&m, a, std::string(1000, 'b'), &again));
    EXPECT_EQ(again, a);
    // 602 bytes need two blocks where "second" had one, so the text goes to the next free block,
    // 4.
    ASSERT_TRUE(memo_write(&m, b, std::string(600, 'c'), &again));
    EXPECT_EQ(again, 4u);
    for (uint32_t bad : {0u, 100u}) {
        ASSERT_TRUE(memo_write(&m, bad, "x", &again));
        EXPECT_NE(again, bad);
        EXPECT_NE(again, 0u);
    }
    std::string text;
    ASSERT_TRUE(memo_read(&m, a, &text));
    EXPECT_EQ(text, std::string(1000, 'b'));
    ASSERT_TRUE(memo_read(&m, 4, &text));
    EXPECT_EQ(text, std::string(600, 'c'));
    // The first memo's blocks were not touched by the others.
    ASSERT_TRUE(memo_read(&m, b, &text));
    // The longer text moved to block 4 and left block 3 as it was, so a record that still names
    // block 3 reads the old text.
    EXPECT_EQ(text, "second");
    EXPECT_TRUE(errors.codes().empty());
}

TEST_F(DbaseFilesTest, MemoBlocksInFields) {
    // The number may have blanks on either side or leading zeros. A blank field, a stray letter
    // after the digits, or a number too large for 32 bits gives 0, the header block, which no memo
    // can have.
    const char* cases[][2] = {{"         7", "7"},   {"7         ", "7"}, {"          ", "0"},
                              {"    12x   ", "0"},   {"0000000012", "12"}, {"99999999999", "0"}};
    for (auto& c : cases) {
        std::string f = c[0];
        EXPECT_EQ(std::to_string(memo_block_of(reinterpret_cast<const uint8_t*>(f.data()),
                                               static_cast<uint16_t>(f.size()))),
                  c[1])
            << f;
    }
}

TEST_F(DbaseFilesTest, MemosOfLaterVersionsAreReadByTheirLength) {
    std::string file(1024, '\0');
    file[0] = 2;
    file[20] = 0;
    file[21] = 2;   // block size 512
    // The stored length counts its own eight leading bytes: 13 is 8 + 5 for "hello".
    std::string memo = std::string("\xFF\xFF\x08\x00", 4) + std::string("\x0d\0\0\0", 4) + "hello";
    file.replace(512, memo.size(), memo);
    dir.write("iv.dbt", file);
    OpenFile* f = open("iv.dbt", "rb");
    ASSERT_TRUE(f);
    MemoFile m;
    memo_open(&m, f, true);
    std::string text;
    ASSERT_TRUE(memo_read(&m, 1, &text));
    EXPECT_EQ(text, "hello");
    // A length past the file stops at its end.
    file.replace(516, 4, std::string("\xff\xff\0\0", 4));
    // A second name is used because the first file is still open; TearDown closes both.
    dir.write("iv2.dbt", file);
    OpenFile* g = open("iv2.dbt", "rb");
    memo_open(&m, g, true);
    ASSERT_TRUE(memo_read(&m, 1, &text));
    // The length now claims 65,535 bytes, but the file ends at 1024. Block 1 starts at 512 and its
    // text eight bytes later, which leaves 504.
    EXPECT_EQ(text.size(), 512u - 8);
}

// ---- damaged tables -------------------------------------------------------------------------------------

TEST_F(DbaseFilesTest, DamagedTablesReportTheirErrors) {
    DbHeader h;
    h.fields = {field("A", 'C', 5)};
    h.records = 3;
    // The header contains zero bytes, so its length of 66 is passed explicitly. The temporary
    // vector lives until the end of this statement, long enough for the copy.
    std::string good(reinterpret_cast<const char*>(dbf_header_bytes(&h).data()), 66);
    good += " aaaaa bbbbb";   // two of the three records
    struct Case {
        const char* what;
        std::string bytes;
        int open_error;   // 0: opens; then reading record 3 fails with 140
    };
    std::string wrong_length = good;
    // The header length becomes 255, while the whole file has 66 + 12 = 78 bytes.
    wrong_length[8] = static_cast<char>(0xFF);
    std::string wide = good;
    wide[10] = 0x01;
    // Together with byte 10 this makes 0x3001, or 12,289, above the limit of 10,240. It has its
    // own error, 313, while the other refused headers give 221.
    wide[11] = 0x30;
    const Case cases[] = {
        {"records cut short", good, 0},
        {"header cut short", good.substr(0, 20), 221},
        {"header length past the file", wrong_length, 221},
        {"record too wide", wide, 313},
        {"not dBASE", std::string("\x01") + good.substr(1), 221},
        {"empty file", std::string(), 221},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("bad.dbf", c.bytes);
        OpenFile* f = open("bad.dbf", "rb");
        ASSERT_TRUE(f);
        DbTable t;
        t.file = f;
        // The recorder is shared by all rounds, so it is emptied first; the codes checked below
        // then belong to this case.
        errors.codes().clear();
        bool opened = dbf_read_header(&t, "BAD.DBF");
        if (c.open_error) {
            EXPECT_FALSE(opened);
            ASSERT_FALSE(errors.codes().empty());
            EXPECT_EQ(errors.codes()[0], c.open_error);
        } else {
            ASSERT_TRUE(opened);
            std::vector<uint8_t> rec(t.header.record_length);
            // A record count larger than the file does not stop the table from opening. The
            // records that are there still read, and the error comes with the first one that is
            // not.
            EXPECT_TRUE(dbf_read_record(&t, 2, rec.data()));
            EXPECT_FALSE(dbf_read_record(&t, 3, rec.data()));
            ASSERT_FALSE(errors.codes().empty());
            EXPECT_EQ(errors.codes().back(), 140);
        }
        // Each round writes bad.dbf again under the same name, so the file is closed here and not
        // left to TearDown.
        close(f);
    }
}

}  // namespace
}  // namespace kelp
