// Kelp:Pack and Kelp:Rebuild: the pack file of a small class file against its layout written
// out by hand, what is left out of it, the files that are refused (the swap file, a file whose
// method is running, a file that something kept in memory still names), and damaged pack files,
// which leave the record file as it was.
#include "persist/pack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "interp/stack.h"
#include "persist/flush.h"
#include "persist/pack_format.h"
#include "persist/pack_reader.h"
#include "persist/pack_writer.h"
#include "persist/progress.h"
#include "support/pack_store.h"

namespace kelp {
namespace {

using testing::put16;
using testing::put32;

// A text block record written out from its layout: 1, 0x22, length, byte 9 of the text, 32,
// 1, 0, the line count, block number 0, last line index, the lines with CR LF and a NUL.
std::string text_block(const std::vector<std::string>& lines) {
    std::string body;
    for (const std::string& l : lines) body += l + "\r\n";
    std::string r(18, '\0');
    r[0] = 1;
    r[1] = 0x22;
    put16(r, 2, static_cast<uint16_t>(18 + body.size() + 1));
    r[4] = 10;
    r[5] = 32;
    r[6] = 1;
    put16(r, 8, static_cast<uint16_t>(lines.size()));
    put32(r, 14, static_cast<uint32_t>(lines.size() - 1));
    return r + body + std::string(1, '\0');
}

class PackTest : public testing::PackStoreTest {
protected:
    Value* call(const char* method) {
        for (const BuiltinEntry* e = kPackBuiltins; e->method; ++e)
            if (std::string(e->method) == method) return testing::call(e->fn, {});
        ADD_FAILURE() << method;
        return nullptr;
    }
    // The class file and its pack file as they stand on disk.
    std::string file_bytes() {
        sync_record_files();
        return disk("class.klp");
    }
};

TEST_F(PackTest, APackFileHoldsTheRecordsOfTheFileInItsLayout) {
    // A text, a structure whose element names it, and a text that nothing names.
    uint32_t text = write_new(text_block({"hello", "  world"}));
    std::string ref = "(" + std::string("00000001") + "0002" + "0000" + "20" + "0a" + ")";
    uint32_t s = write_new(testing::structure_record(2, {2, 0, 2, 0, 0, 0, 0}, testing::items_of({"", "test", ref, "t"})));
    uint32_t lost = write_new(text_block({"nobody names me"}));
    ASSERT_EQ(text, 1u);
    ASSERT_EQ(s, 2u);
    ASSERT_EQ(lost, 4u);

    ASSERT_NE(call("pack"), nullptr);
    EXPECT_EQ(take_error(), 0);
    std::string expected =
        std::string("KelpData:\"1,34,35,10,32,1,2,0,1,1\"\r\n") + "hello\r\n  world\r\n" + std::string(1, '\0') + "\r\n\r\n" +
        "KelpData:\"2,34,65,2,32,0,0,0,0,0\"\r\n" + "  Struct:\"2,0,2,0,0,0,0\"\r\n" + "  test:\r\n" +
        "  t:(1,0,10,32)\r\n" + "\r\n" + "KelpEntries:\"0\"\r\n" + "\r\n" + "Count:1/2           \x1A";
    EXPECT_EQ(dir.read("class.kpk"), expected);

    // Rebuilt from it, the structure names the text under its new number.
    std::string before = file_bytes();
    ASSERT_NE(call("rebuild"), nullptr);
    EXPECT_EQ(take_error(), 0);
    EXPECT_FALSE(dir.exists("class.kpk"));
    EXPECT_LT(file_bytes().size(), before.size());
    int structures = 0;
    Value r{};
    while (next_record(&r, nullptr)) {
        uint8_t head[18] = {};
        Value q = r;
        read_record(&q, head, sizeof head);
        if (head[0] != 2) continue;
        ++structures;
        Value v = r;
        v.set_len(32);
        v.set_tf(T_STRUCT);
        EXPECT_EQ(describe(&v).substr(0, 39), "struct test{t=text(2 hello|...|  world ");
    }
    EXPECT_EQ(structures, 1);
}

TEST_F(PackTest, FilesThatAreNotPackedOrRebuilt) {
    Value t = text_of_lines({"kept:start", "  Return 1"});
    struct Case {
        const char* what;
        const char* method;
        int code;
    } cases[] = {
        {"the swap file", "pack", 283},
        {"the swap file", "rebuild", 283},
        {"a method of the file runs", "pack", 284},
        {"a method of the file runs", "rebuild", 284},
        {"an image of the file stays in memory", "rebuild", 284},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.method);
        std::string before = file_bytes();
        Image* pinned = nullptr;
        if (std::string(c.what) == "the swap file") run().job().class_file = 1;
        if (std::string(c.what) == "a method of the file runs") push_frame(&t);
        if (std::string(c.what) == "an image of the file stays in memory") {
            pinned = text_object_of(&t);
            ASSERT_NE(pinned, nullptr);
            pinned->head.set_tf(pinned->head.tf() | F_PINNED);
        }
        EXPECT_EQ(call(c.method), nullptr);
        EXPECT_EQ(take_error(), c.code);
        EXPECT_FALSE(dir.exists("class.kpk"));
        if (pinned) pinned->head.set_tf(pinned->head.tf() & ~F_PINNED);
        pop_all_frames(0);
        run().job().class_file = class_file;
        select_current_file();
        EXPECT_EQ(file_bytes(), before);
    }
    // An error not yet shown holds everything back.
    raise_error(405);
    EXPECT_EQ(call("pack"), nullptr);
    EXPECT_EQ(take_error(), 405);
    EXPECT_FALSE(dir.exists("class.kpk"));
}

// Damaged pack files: each is read back into the class file, which must stay as it was, with
// the pack file kept and no new file left beside it.
TEST_F(PackTest, ADamagedPackFileLeavesTheRecordFileAsItWas) {
    Value long_text = text_of_lines(numbered(120, "line number "));
    Value s = testing::ref_of(testing::new_structure("person", 6));
    set_element_text(&s, "name", "Ada Lovelace");
    set_element_int(&s, "n", 12);
    set_element_value(&s, "book", &long_text);
    write_value(&s);
    Value k = testing::ref_of(testing::new_structure("rule", 10));
    set_element_text(&k, "obj", "people");
    set_element_text(&k, "str", "ada");
    set_element_value(&k, "ptr", &s);
    set_element_int(&k, "type", 8);
    builtin("key", "add", {testing::V(&k)});
    flush('r');

    Extent* x = current_file();
    DosName pack = pack_file_name(x);
    Progress progress;
    ASSERT_TRUE(write_pack_file(x, pack, &progress));
    const std::string good = dir.read("class.kpk");
    const std::string before = file_bytes();
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string p = good;
        size_t at = p.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) p.replace(at, from.size(), to);
        return p;
    };
    std::string first_data = good.substr(0, good.find("\r\n"));
    // The data line of a text block up to its length (type 10, length byte 32, byte 6 1 follow).
    size_t text_at = good.find(",10,32,1,");
    ASSERT_NE(text_at, std::string::npos);
    size_t line_at = good.rfind("KelpData:", text_at);
    std::string text_line = good.substr(line_at, text_at - line_at);
    std::string entries = "KelpEntries:\"";
    uint32_t referred = 0, records = 0;
    ASSERT_TRUE(parse_trailer(good.data() + good.size() - 21, &referred, &records));
    std::string count = good.substr(good.size() - 21);
    struct Case {
        const char* what;
        std::string pack;   // empty: no pack file
        int code;
    } cases[] = {
        {"no pack file", "", 281},
        {"no trailer", good.substr(0, good.size() - 21), 282},
        {"not a pack file", "hello", 282},
        {"one record more counted", replaced(count, format_trailer(referred, records + 1)), 282},
        {"one more referred to", replaced(count, format_trailer(referred + 1, records)), 282},
        {"a record left out", replaced(first_data, "Kelp" + first_data.substr(5)), 282},
        {"an entry more counted", replaced(entries, entries + "1"), 282},
        {"a text longer than its bytes", replaced(text_line, text_line + "9"), 281},
        {"a number too large for its field", replaced(",34,", ",344,"), 281},
        {"a record that is not in the pack", replaced("(", "(9"), 281},
        {"more elements than lines", replaced("  Struct:\"", "  Struct:\"1"), 281},
        {"an element that is no value", replaced("  n:12", "  n:12x"), 281},
        {"the same record twice", replaced("KelpEntries", good.substr(0, good.find("\r\n\r\n") + 4) + "KelpEntries"), 281},
        {"bytes in the middle", replaced("  name:", std::string("\x01\xff\0\x1a", 4) + "  name:"), 281},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.pack.empty()) std::remove(dir.host("class.kpk").c_str());
        else dir.write("class.kpk", c.pack);
        EXPECT_FALSE(rebuild_from_pack(current_file(), pack, &progress));
        EXPECT_EQ(take_error(), c.code);
        EXPECT_EQ(file_bytes(), before);
        EXPECT_EQ(dir.exists("class.kpk"), !c.pack.empty());
        EXPECT_FALSE(dir.exists("class.krb"));
    }

    // The new file cannot be made beside the original.
    dir.write("class.kpk", good);
    dir.mkdir("class.krb");
    EXPECT_FALSE(rebuild_from_pack(current_file(), pack, &progress));
    EXPECT_EQ(take_error(), 105);
    EXPECT_EQ(file_bytes(), before);
    std::filesystem::remove(dir.host("class.krb"));

    // The sound pack file rebuilds it.
    EXPECT_TRUE(rebuild_from_pack(current_file(), pack, &progress));
    EXPECT_EQ(take_error(), 0);
    drop_cached_objects();
    Value* p = builtin("key", "find", {testing::V(&k)});
    ASSERT_NE(p, nullptr);
    Value found = *element_value(p, "ptr");
    EXPECT_EQ(describe(&found).substr(0, 40), "struct person{name=1:Ada Lovelace n=12:1");
}

// Random damage of every kind: whatever the pack file holds, the rebuild either fails and leaves
// the record file as it was, or succeeds with a file that its own pack reads back.
TEST_F(PackTest, RandomlyDamagedPackFilesNeverBreakTheRecordFile) {
    Value t = text_of_lines(numbered(40, "a line "));
    Value s = testing::ref_of(testing::new_structure("person", 6));
    set_element_text(&s, "name", "Ada Lovelace");
    set_element_value(&s, "notes", &t);
    write_value(&s);
    flush('r');
    Extent* x = current_file();
    DosName pack = pack_file_name(x);
    Progress progress;
    ASSERT_TRUE(write_pack_file(x, pack, &progress));
    const std::string good = dir.read("class.kpk");
    std::mt19937 rng(1993);
    for (int round = 0; round < 300; ++round) {
        std::string p = good;
        int changes = 1 + static_cast<int>(rng() % 4);
        for (int c = 0; c < changes; ++c) {
            size_t at = rng() % p.size();
            switch (rng() % 3) {
            case 0: p[at] = static_cast<char>(rng()); break;
            case 1: p.erase(at, 1 + rng() % 8); break;
            default: p.insert(at, 1 + rng() % 4, static_cast<char>("0,:(\"\r\n9"[rng() % 8])); break;
            }
            if (p.empty()) p = "x";
        }
        SCOPED_TRACE(round);
        const std::string before = file_bytes();
        dir.write("class.kpk", p);
        if (!rebuild_from_pack(current_file(), pack, &progress)) {
            ASSERT_NE(take_error(), 0);
            ASSERT_EQ(file_bytes(), before);
        } else {
            take_error();
            ASSERT_TRUE(write_pack_file(current_file(), pack, &progress));
            ASSERT_TRUE(rebuild_from_pack(current_file(), pack, &progress));
        }
        ASSERT_FALSE(dir.exists("class.krb"));
    }
}

}  // namespace
}  // namespace kelp
