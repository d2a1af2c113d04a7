// The Db built-ins and File:Map: maps and their widths, records as structures, the moves and
// their flags, seeks, memos, packing, errors; and a random sequence of operations on a table
// of 10,000 records with two indexes, checked against a model after every step.
#include "lib/db_builtins.h"
#include "lib/file_builtins.h"
#include "lib/file_map_builtins.h"
#include "lib/mapped_records.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstring>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "base/config.h"
#include "object/elements.h"
#include "object/text.h"
#include "store/file_map.h"
#include "store/ntx_index.h"
#include "support/builtin_call.h"
#include "support/interp.h"
#include "support/temp_dir.h"

namespace kelp {
namespace {

using testing::Arg;
using testing::error_codes;
using testing::show;
using testing::I;
using testing::S;
using testing::TempDir;
using testing::V;
using testing::kMissing;

// Looks a built-in up by its method name; the table ends at the entry whose method is null. An
// unknown name fails the test and gives null, which the caller would then try to call.
BuiltinFn db(const char* method) {
    for (const BuiltinEntry* e = kDbBuiltins; e->method; ++e)
        if (std::strcmp(e->method, method) == 0) return e->fn;
    ADD_FAILURE() << "no Db:" << method;
    return nullptr;
}
BuiltinFn file_map_fn() { return kFileMapBuiltins[0].fn; }
Value* builtin(BuiltinFn fn, std::initializer_list<Arg> args) { return testing::call(fn, args); }

// Gives a Value of its own, so that a result can be kept while further built-ins run. A null
// result becomes a zeroed Value.
Value copy(const Value* v) {
    Value out{};
    if (v) copy_value(&out, v);
    return out;
}
std::string text(const Value* v) { return testing::text(v); }
// Null counts as 0. Record numbers start at 1, so 0 means "no record" in the comparisons below.
int32_t number(const Value* v) { return v ? int_of(v) : 0; }

class DbTest : public testing::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        // The switches are shared state and one test turns on multi-user mode, so each test starts
        // from the defaults.
        config().switches = kDefaultSwitches;
    }
    void TearDown() override {
        // Stopped before the interpreter is torn down; dir, a member, is destroyed only after
        // TearDown, so the directory is still there.
        program_files_stop();
        InterpTest::TearDown();
    }
    // A text of the lines, as a map.
    Value text_of_lines(const std::vector<std::string>& lines) {
        Image* t = nullptr;
        Image* first = nullptr;
        for (const std::string& l : lines) {
            t = add_line(l.c_str(), t);
            if (!first) first = t;
        }
        return copy(&first->head);
    }
    // Gives the file a map of the named type, one field or index per line, and tells whether it
    // was accepted.
    bool map(const char* file, const char* type, const std::vector<std::string>& lines) {
        Value m = text_of_lines(lines);
        return builtin(file_map_fn(), {S(file), kMissing, S(type), S("kelp"), V(&m)}) != nullptr;
    }
    Value structure() {
        Value v{};
        EXPECT_TRUE(new_structure("kelp", &v));
        return v;
    }
    // A null or empty text sets the member to null, so a blank field comes from a null member.
    void set(Value& s, const char* name, const char* t) {
        Value v{};
        set_element_value(&s, name, t && *t ? stoklong_plain(t, &v) : nullptr);
    }
    void set(Value& s, const char* name, int32_t n) {
        Value v{};
        set_element_value(&s, name, itok(&v, n));
    }
    void set_float(Value& s, const char* name, double d) {
        Value v{};
        set_element_value(&s, name, ftok(&v, d));
    }
    std::string member(const Value& s, const char* name) { return text(element_value(&s, name)); }
    int32_t record_number(const Value* v) { return number(v); }

    TempDir dir;
};

// Binary mode keeps line ends and the 0x1A end mark as they are in the file. A file that cannot be
// opened gives an empty string.
std::string file_bytes(const std::string& dir, const char* name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---- maps ------------------------------------------------------------------------------------------

TEST_F(DbTest, MapWidthsTypesAndLimits) {
    struct Case {
        const char* type;
        std::vector<std::string> lines;
        int width;   // -1: refused
        int error;
    };
    // The width is the sum of the fields plus what the type adds: 2 for the line end of sdf, 1 for
    // that of unix, 1 for the deletion mark of dbase. So 5 + 3 gives 10, 9 and 9. recwid replaces
    // the sum of the fields, but the line end still comes on top: 20 + 2. The limit of 10240 holds
    // for the whole record, so an sdf field of 10239 is already too long.
    const std::vector<Case> cases = {
        {"fixed", {"a len:5", "b len:7"}, 12, 0},
        {"fixed", {"a len:5", "b len:7", "recwid:30"}, 30, 0},
        {"sdf", {"a len:5", "recwid:20"}, 22, 0},
        {"sdf", {"a len:5", "b len:3"}, 10, 0},
        {"unix", {"a len:5", "b len:3"}, 9, 0},
        {"dbase", {"a len:5", "b dbtype:N len:3"}, 9, 0},
        {"x", {"a len:5"}, 5, 0},
        {"fixed", {"a len:10240"}, 10240, 0},
        {"fixed", {"a len:10241"}, -1, 313},
        {"sdf", {"a len:10239"}, -1, 313},
        {"cobol", {"a len:5"}, -1, 310},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.lines[0]);
        // Cleared for each row, so that the first code below belongs to this row.
        error_codes().clear();
        bool ok = map("m.txt", c.type, c.lines);
        if (c.width < 0) {
            EXPECT_FALSE(ok);
            ASSERT_FALSE(error_codes().empty());
            EXPECT_EQ(error_codes()[0], c.error);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(program_file("m.txt")->map.width, c.width);
        // The map keeps its type as one character: '3' for dbase, otherwise the first letter of
        // the name.
        EXPECT_EQ(program_file("m.txt")->map.type, c.type[0] == 'd' && c.type[1] == 'b' ? '3' : c.type[0]);
    }
    // Without a map text only a dBASE map is accepted (its fields come from the table).
    error_codes().clear();
    EXPECT_FALSE(builtin(file_map_fn(), {S("m.txt"), kMissing, S("fixed"), S("kelp"), kMissing}));
    EXPECT_TRUE(saw_error(312));
    EXPECT_TRUE(builtin(file_map_fn(), {S("m.dbf"), kMissing, S("dbase"), S("kelp"), kMissing}));
}

TEST_F(DbTest, MappedTextFilesReadAndWriteStructures) {
    ASSERT_TRUE(map("d.txt", "dlm", {"name len:10", "town len:10", "qty len:10"}));
    // The comma in "Rome, Italy" lies inside quotes and so belongs to the field.
    dir.write("d.txt", "\"Smith\",\"Rome, Italy\",42\r\n\"Jones\",\"Oslo\",7\r\n");
    Value r = copy(builtin(file_read, {S("d.txt"), I(0), I(0)}));
    EXPECT_EQ(member(r, "name"), "Smith");
    EXPECT_EQ(member(r, "town"), "Rome, Ital");   // cut to its length
    EXPECT_EQ(member(r, "qty"), "42");
    // The same call again gives the next record: reading moves on through the file.
    r = copy(builtin(file_read, {S("d.txt"), I(0), I(0)}));
    EXPECT_EQ(member(r, "town"), "Oslo");
    ASSERT_TRUE(map("out.txt", "dlm", {"name len:10", "qty len:5"}));
    Value s = structure();
    set(s, "name", "Ann");
    set(s, "qty", 3);
    builtin(file_write, {S("out.txt"), V(&s), I(0), I(0)});
    // Closed before the file is read from outside, so that the written record is on the disk.
    builtin(file_close_builtin, {S("out.txt")});
    // The member was set as a number, yet it is quoted: the field has no numeric type in this map.
    EXPECT_EQ(dir.read("out.txt"), "\"Ann\",\"3\"\r\n");

    ASSERT_TRUE(map("s.txt", "sdf", {"name len:6", "qty dbtype:N len:4 dec:1"}));
    set_float(s, "qty", 2.5);
    builtin(file_append, {S("s.txt"), V(&s)});
    set(s, "name", "Bo");
    set(s, "qty", 12);
    builtin(file_append, {S("s.txt"), V(&s)});
    builtin(file_close_builtin, {S("s.txt")});
    // Text is filled with blanks on the right and numbers on the left, with the decimals of the
    // map: 2.5 takes the four places as " 2.5" and 12 as "12.0".
    EXPECT_EQ(dir.read("s.txt"), "Ann    2.5\r\nBo    12.0\r\n");
    r = copy(builtin(file_read, {S("s.txt"), I(0), I(1)}));
    EXPECT_EQ(member(r, "name"), "Bo");
    // "12.0" has no fraction, so it comes back as an integer.
    EXPECT_EQ(show(*element_value(&r, "qty")), "int:12");

    // A number too long for its field is refused, and nothing is written.
    set(s, "qty", 123456);
    error_codes().clear();
    // With its one decimal the number would need eight characters, "123456.0", and the field has
    // four.
    EXPECT_FALSE(builtin(file_append, {S("s.txt"), V(&s)}));
    EXPECT_TRUE(saw_error(228));
    builtin(file_close_builtin, {S("s.txt")});
    // Each record has 6 + 4 characters and a line end of 2, so two records make 24 bytes.
    EXPECT_EQ(dir.read("s.txt").size(), 24u);

    ASSERT_TRUE(map("f.bin", "fixed", {"code len:4", "n dbtype:N len:3"}));
    set(s, "code", "ab");
    set(s, "n", 5);
    builtin(file_write, {S("f.bin"), V(&s), I(0), I(0)});
    builtin(file_close_builtin, {S("f.bin")});
    // A fixed record has no line end, and its text is filled with zero bytes. The length 7 is
    // given because the literal would otherwise end at the first of them.
    EXPECT_EQ(dir.read("f.bin"), std::string("ab\0\0  5", 7));
}

// ---- tables: the edges -----------------------------------------------------------------------------

class DbTableTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(map("t.dbf", "dbase", {"name len:10", "age dbtype:N len:3"}));
        ASSERT_TRUE(builtin(db("create"), {S("t.dbf")}));
    }
    // Appends a record and returns the number it got, which the built-in hands back as the member
    // kdbrec.
    uint32_t add(const char* name, int age) {
        Value s = structure();
        set(s, "name", name);
        set(s, "age", age);
        Value r = copy(builtin(db("append"), {S("t.dbf"), V(&s)}));
        return static_cast<uint32_t>(number(element_value(&r, "kdbrec")));
    }
    // Reads one member of the structure that Db:Info gives. The flags eof, bof and found describe
    // the last move, so ask before the next one.
    int32_t info(const char* what) {
        Value i = copy(builtin(db("info"), {S("t.dbf"), kMissing}));
        return number(element_value(&i, what));
    }
};

TEST_F(DbTableTest, CreatingAndAppendingWriteTheLayout) {
    std::string f = dir.read("t.dbf");
    ASSERT_EQ(f.size(), 99u);   // the header and the end mark
    EXPECT_EQ(static_cast<uint8_t>(f[0]), 0x03);
    // The header length is stored low byte first at offset 8. 98 is below 128, so the sign of char
    // does not matter.
    EXPECT_EQ(f[8] | f[9] << 8, 98);
    EXPECT_EQ(f[10], 14);
    EXPECT_EQ(add("Smith", 42), 1u);
    f = dir.read("t.dbf");
    // The record count in the header follows each append.
    EXPECT_EQ(f[4], 1);
    // 15 bytes are the record and the end mark 0x1A behind it.
    EXPECT_EQ(f.substr(98, 15), " Smith      42\x1A");
    EXPECT_EQ(add("Jones", -7), 2u);
    // The second record starts at 112, where the end mark stood, and the mark moves behind it.
    EXPECT_EQ(dir.read("t.dbf").substr(112, 15), " Jones      -7\x1A");
    EXPECT_EQ(info("lastrec"), 2);
}

TEST_F(DbTableTest, DeleteRecallAndTheirResults) {
    add("a", 1);
    add("b", 2);
    EXPECT_TRUE(builtin(db("delete"), {S("t.dbf"), I(1)}));
    EXPECT_EQ(dir.read("t.dbf")[98], '*');
    // Deleting a deleted record gives null, as does recalling a live one. The result tells whether
    // the mark changed, and the model test relies on this.
    EXPECT_FALSE(builtin(db("delete"), {S("t.dbf"), I(1)}));
    EXPECT_TRUE(builtin(db("recall"), {S("t.dbf"), I(1)}));
    EXPECT_EQ(dir.read("t.dbf")[98], ' ');
    EXPECT_FALSE(builtin(db("recall"), {S("t.dbf"), I(1)}));
}

TEST_F(DbTableTest, MovesSetTheirFlagsAndStepOverDeletedRecords) {
    // An empty table: top gives null and sets eof.
    EXPECT_FALSE(builtin(db("go"), {S("t.dbf"), S("top")}));
    EXPECT_EQ(info("eof"), 1);
    for (int i = 1; i <= 5; ++i) add(("n" + std::to_string(i)).c_str(), i);
    EXPECT_EQ(record_number(builtin(db("go"), {S("t.dbf"), S("top")})), 1);
    EXPECT_EQ(info("eof"), 0);
    EXPECT_EQ(record_number(builtin(db("go"), {S("t.dbf"), S("bottom")})), 5);
    // A step past the last record gives null and sets eof; a step back from the first one sets
    // bof.
    EXPECT_FALSE(builtin(db("skip"), {S("t.dbf"), I(5), I(1)}));
    EXPECT_EQ(info("eof"), 1);
    EXPECT_FALSE(builtin(db("skip"), {S("t.dbf"), I(1), I(-1)}));
    EXPECT_EQ(info("bof"), 1);
    builtin(db("delete"), {S("t.dbf"), I(2)});
    builtin(db("delete"), {S("t.dbf"), I(3)});
    // Records 2 and 3 are deleted, so one step from 1 ends on 4, and one step back from 4 ends on
    // 1.
    EXPECT_EQ(record_number(builtin(db("skip"), {S("t.dbf"), I(1), I(1)})), 4);
    EXPECT_EQ(record_number(builtin(db("skip"), {S("t.dbf"), I(4), I(-1)})), 1);
    builtin(db("delete"), {S("t.dbf"), I(1)});
    // With record 1 deleted as well, the first live record is 4. Skip to the top looks for a live
    // one; Go does not.
    EXPECT_EQ(record_number(builtin(db("skip"), {S("t.dbf"), S("top")})), 4);
    EXPECT_EQ(record_number(builtin(db("go"), {S("t.dbf"), S("top")})), 1);   // Go stops on it
    EXPECT_EQ(info("deleted"), 1);
    // Shown deleted records stop the skip; the result of Db:Set is the setting before.
    EXPECT_FALSE(builtin(db("set"), {S("t.dbf"), S("deleted"), I(1)}));
    EXPECT_EQ(record_number(builtin(db("skip"), {S("t.dbf"), I(1), I(1)})), 2);
    // True here because the setting before was on; the call above gave null because it was off.
    EXPECT_TRUE(builtin(db("set"), {S("t.dbf"), S("deleted"), I(0)}));
    // Db:Skip without a record starts from the current one.
    builtin(db("go"), {S("t.dbf"), I(4)});
    // Without a count the step is one record forward.
    EXPECT_EQ(record_number(builtin(db("skip"), {S("t.dbf"), kMissing, kMissing})), 5);
    // Db:File:MoveTo hands over to Db:Go.
    EXPECT_EQ(record_number(builtin(file_move_to, {S("t.dbf"), S("bottom")})), 5);
}

TEST_F(DbTableTest, SeekWithoutAnIndexAndIndexNumbersTooHigh) {
    add("a", 1);
    Value r = copy(builtin(db("seek"), {S("t.dbf"), S("whatever")}));
    // With no index to search, the key comes back unchanged.
    EXPECT_EQ(text(&r), "whatever");
    // A number without an index behind it is accepted here; the error comes with the first move
    // that needs the index.
    EXPECT_TRUE(builtin(db("ntxord"), {S("t.dbf"), I(3)}));
    error_codes().clear();
    EXPECT_FALSE(builtin(db("skip"), {S("t.dbf"), S("top")}));
    EXPECT_TRUE(saw_error(227));
}

TEST_F(DbTableTest, ReadWriteLockUnlockAndTheirStructures) {
    add("Smith", 42);
    add("Jones", 7);
    Value r = copy(builtin(db("read"), {S("t.dbf"), I(2)}));
    EXPECT_EQ(member(r, "name"), "Jones");
    EXPECT_EQ(show(*element_value(&r, "age")), "int:7");
    // The structure carries its record number along, which is how the write below knows where to
    // go.
    EXPECT_EQ(number(element_value(&r, "kdbrec")), 2);
    set(r, "age", 8);
    ASSERT_TRUE(builtin(db("write"), {S("t.dbf"), V(&r)}));
    // Record 2 is rewritten in place at 112.
    EXPECT_EQ(dir.read("t.dbf").substr(112, 14), " Jones       8");
    // Writing keeps the deletion mark.
    builtin(db("delete"), {S("t.dbf"), I(2)});
    ASSERT_TRUE(builtin(db("write"), {S("t.dbf"), V(&r)}));
    EXPECT_EQ(dir.read("t.dbf")[112], '*');
    Value l = copy(builtin(db("lock"), {S("t.dbf"), I(1)}));
    EXPECT_EQ(member(l, "name"), "Smith");
    Value u = copy(builtin(db("unlock"), {S("t.dbf"), I(1)}));
    EXPECT_EQ(member(u, "name"), "Smith");
    // The table has two records, so there is no third to read.
    EXPECT_FALSE(builtin(db("read"), {S("t.dbf"), I(3)}));
    // File:Read of a table reads its current record.
    builtin(db("go"), {S("t.dbf"), I(1)});
    Value c = copy(builtin(file_read, {S("t.dbf"), I(0), I(0)}));
    EXPECT_EQ(member(c, "name"), "Smith");
}

TEST_F(DbTableTest, RecordLocksHeldByAnotherProgram) {
    add("a", 1);
    add("b", 2);
    ASSERT_TRUE(builtin(db("go"), {S("t.dbf"), S("top")}));
    // Turns on multi-user mode for this test; the defaults come back at the end.
    config().switches |= CS_MULTIUSER;
    // Limits how often a locked record is tried before the call gives up. The count is shared, so
    // it is restored below.
    locked_read_tries() = 20;
    // Another holder of the table (another handle excludes this one as another program would)
    // locks record 2: 14 bytes at 98 + 14.
    OpenFile* other = file_open("t.dbf", "r+b");
    ASSERT_TRUE(other);
    ASSERT_TRUE(file_lock_region(other, 112, 14));
    EXPECT_FALSE(builtin(db("lock"), {S("t.dbf"), I(2)}));
    // Record 1 lies outside the locked bytes 112 to 125, so it can still be locked. This lock
    // stays until the write further down.
    Value mine = copy(builtin(db("lock"), {S("t.dbf"), I(1)}));
    EXPECT_EQ(member(mine, "name"), "a");
    // A read of the locked record waits with "File locked . . ." shown, then gives up.
    error_codes().clear();
    boxes_.shown.clear();
    EXPECT_FALSE(builtin(db("read"), {S("t.dbf"), I(2)}));
    EXPECT_TRUE(saw_error(140));
    // The message is shown once for the whole wait and taken away afterwards.
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"locked 1", "locked 0"}));
    ASSERT_TRUE(file_unlock_region(other, 112, 14));
    Value r = copy(builtin(db("read"), {S("t.dbf"), I(2)}));
    EXPECT_EQ(member(r, "name"), "b");
    // While the other holds the whole table, appending waits and then gives null.
    ASSERT_TRUE(file_lock(other));
    Value s = structure();
    set(s, "name", "c");
    boxes_.shown.clear();
    EXPECT_FALSE(builtin(db("append"), {S("t.dbf"), V(&s)}));
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"locked 1", "locked 0"}));
    ASSERT_TRUE(file_unlock(other));
    EXPECT_TRUE(builtin(db("append"), {S("t.dbf"), V(&s)}));
    EXPECT_EQ(info("lastrec"), 3);
    // Db:Write hands the record's lock back: the other holder can lock it then.
    set(mine, "age", 5);
    ASSERT_TRUE(builtin(db("write"), {S("t.dbf"), V(&mine)}));
    // Bytes 98 to 111 are record 1, locked through this program's handle until the write just
    // above.
    EXPECT_TRUE(file_lock_region(other, 98, 14));
    file_close(other);
    locked_read_tries() = kLockedReadTries;
    config().switches = kDefaultSwitches;
}

TEST_F(DbTest, ErrorsOfTheTableChecks) {
    // The list is cleared before each group of checks, because saw_error would also find a code
    // left by an earlier one.
    error_codes().clear();
    EXPECT_FALSE(builtin(db("read"), {kMissing, I(1)}));
    EXPECT_TRUE(saw_error(222));
    ASSERT_TRUE(map("plain.txt", "fixed", {"a len:3"}));
    error_codes().clear();
    EXPECT_FALSE(builtin(db("read"), {S("plain.txt"), I(1)}));
    EXPECT_TRUE(saw_error(222));
    // A map can be made for a table that does not exist; the missing file shows only when the
    // table is used.
    ASSERT_TRUE(builtin(db("map"), {S("none.dbf"), kMissing, S("kelp"), kMissing}));
    error_codes().clear();
    EXPECT_FALSE(builtin(db("go"), {S("none.dbf"), S("top")}));
    EXPECT_TRUE(saw_error(223));
    // 98 bytes with the version byte 2: long enough for a header, but refused because of its
    // version.
    dir.write("two.dbf", std::string("\x02") + std::string(97, '\0'));
    ASSERT_TRUE(builtin(db("map"), {S("two.dbf"), kMissing, S("kelp"), kMissing}));
    error_codes().clear();
    EXPECT_FALSE(builtin(db("go"), {S("two.dbf"), S("top")}));
    EXPECT_TRUE(saw_error(221));
    // A table whose memo file is gone: the memo is not found.
    ASSERT_TRUE(map("m.dbf", "dbase", {"note dbtype:M"}));
    ASSERT_TRUE(builtin(db("create"), {S("m.dbf")}));
    std::remove((dir.path() + "/m.dbt").c_str());
    Value s = structure();
    set(s, "note", "x");
    error_codes().clear();
    EXPECT_FALSE(builtin(db("append"), {S("m.dbf"), V(&s)}));
    EXPECT_TRUE(saw_error(225));
    // Creating refuses unknown field types and index widths outside 1..256.
    ASSERT_TRUE(map("u.dbf", "dbase", {"a dbtype:Q len:3"}));
    error_codes().clear();
    EXPECT_FALSE(builtin(db("create"), {S("u.dbf")}));
    EXPECT_TRUE(saw_error(310));
    ASSERT_TRUE(map("w.dbf", "dbase", {"a len:3", "ntx:w exp:a wid:300"}));
    error_codes().clear();
    EXPECT_FALSE(builtin(db("create"), {S("w.dbf")}));
    EXPECT_TRUE(saw_error(220));
    // The create is refused before any table file is left behind.
    EXPECT_FALSE(dir.exists("w.dbf"));
}

TEST_F(DbTest, CreateForcesTheLengthsOfLogicalDateAndMemoFields) {
    // The lengths given here are wrong on purpose: the types L, D and M have fixed lengths of 1, 8
    // and 10.
    ASSERT_TRUE(map("k.dbf", "dbase", {"ok dbtype:L len:5", "day dbtype:D len:3", "note dbtype:M len:1"}));
    ASSERT_TRUE(builtin(db("create"), {S("k.dbf")}));
    std::string f = dir.read("k.dbf");
    // 0x83 instead of 0x03 marks a table with a memo file.
    EXPECT_EQ(static_cast<uint8_t>(f[0]), 0x83);
    // Each field has an entry of 32 bytes after the first 32 of the header, with its length at
    // offset 16.
    EXPECT_EQ(f[32 + 16], 1);
    EXPECT_EQ(f[64 + 16], 8);
    EXPECT_EQ(f[96 + 16], 10);
    // A new memo file is just its header, one block of 512 bytes.
    EXPECT_EQ(dir.read("k.dbt").size(), 512u);
    Value s = structure();
    set(s, "ok", 1);
    Value day{};
    day.set_datum(static_cast<uint32_t>(day_number(1996, 8, 13)));
    day.set_len(4);
    day.set_tf(T_DATE);
    set_element_value(&s, "day", &day);
    set(s, "note", "a\r\nb");
    ASSERT_TRUE(builtin(db("append"), {S("k.dbf"), V(&s)}));
    f = dir.read("k.dbf");
    // The header takes 32 + 3 * 32 + 2 = 130 bytes and the record 1 + 1 + 8 + 10 = 20. The memo
    // field holds the number of its first block, 1, since block 0 is the header.
    EXPECT_EQ(f.substr(130, 20), " T19960813         1");
    Value r = copy(builtin(db("read"), {S("k.dbf"), I(1)}));
    EXPECT_EQ(show(*element_value(&r, "ok")), "int:1");
    EXPECT_EQ(element_value(&r, "day")->type(), T_DATE);
    EXPECT_EQ(element_value(&r, "day")->as_int(), day.as_int());
    EXPECT_EQ(memo_bytes_of(element_value(&r, "note")), "a\r\nb");
    EXPECT_EQ(number(element_value(&r, "kmrnnote")), 4);
}

TEST_F(DbTest, MemoLinesAndTheirBreaks) {
    // CR LF, a lone CR or LF and the soft break 0x8D 0x0A each end one line; empty lines stay;
    // a lone 0x8D is a character of its line.
    Value t = copy(memo_text_value("one\x8d\ntwo\r\n\r\nthree\nfour\rfi\x8dve"));
    std::vector<std::string> lines;
    for (Image* l = text_object_of(&t); l; l = text_next_line(l)) lines.push_back(text_line_of(l));
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three", "four", "fi\x8dve"}));
    // Written back, each break becomes CR LF, whatever it was before; only the lines survive the
    // round trip, not the kind of break.
    EXPECT_EQ(memo_bytes_of(&t), "one\r\ntwo\r\n\r\nthree\r\nfour\r\nfi\x8dve");
    // A memo that ends in a line end keeps it.
    t = copy(memo_text_value("last\r\n"));
    EXPECT_EQ(memo_bytes_of(&t), "last\r\n");
    // An empty memo has no lines, so there is no text to build and the result is null.
    EXPECT_EQ(memo_text_value(""), nullptr);
}

TEST_F(DbTest, TablesOfOtherVersionsAreReadButNotWritten) {
    ASSERT_TRUE(map("v.dbf", "dbase", {"name len:4"}));
    ASSERT_TRUE(builtin(db("create"), {S("v.dbf")}));
    Value s = structure();
    set(s, "name", "abc");
    ASSERT_TRUE(builtin(db("append"), {S("v.dbf"), V(&s)}));
    // Closed before the bytes are changed, so that the next call opens the table again and meets
    // the new version byte.
    builtin(db("close"), {S("v.dbf")});
    std::string f = dir.read("v.dbf");
    f[0] = 0x30;
    dir.write("v.dbf", f);
    Value r = copy(builtin(db("read"), {S("v.dbf"), I(1)}));
    EXPECT_EQ(member(r, "name"), "abc");
    error_codes().clear();
    EXPECT_FALSE(builtin(db("append"), {S("v.dbf"), V(&s)}));
    EXPECT_FALSE(builtin(db("delete"), {S("v.dbf"), I(1)}));
    EXPECT_FALSE(builtin(db("write"), {S("v.dbf"), V(&r)}));
    EXPECT_TRUE(saw_error(224));
    // The whole file is compared, so a refused call must not have touched the header or the record
    // either.
    EXPECT_EQ(dir.read("v.dbf"), f);
}

TEST_F(DbTest, MemosAreRewrittenInPlaceOrAtTheEnd) {
    ASSERT_TRUE(map("m.dbf", "dbase", {"id len:3", "note dbtype:M"}));
    ASSERT_TRUE(builtin(db("create"), {S("m.dbf")}));
    Value s = structure();
    for (const char* id : {"a", "b"}) {
        set(s, "id", id);
        set(s, "note", std::string(600, id[0]).c_str());
        builtin(db("append"), {S("m.dbf"), V(&s)});
    }
    // The number of the next free block stands low byte first at the start of the memo file; two
    // bytes are enough for the small files here.
    auto next_free = [&] { std::string d = dir.read("m.dbt"); return static_cast<uint8_t>(d[0]) | static_cast<uint8_t>(d[1]) << 8; };
    // 600 bytes take two blocks of 512. Block 0 is the header, "a" has 1 and 2, "b" has 3 and 4,
    // so 5 is free.
    EXPECT_EQ(next_free(), 5);
    // Shorter: the same blocks. Longer: the end of the file, and the next free block grows.
    Value r = copy(builtin(db("read"), {S("m.dbf"), I(1)}));
    set(r, "note", "short");
    ASSERT_TRUE(builtin(db("write"), {S("m.dbf"), V(&r)}));
    EXPECT_EQ(next_free(), 5);
    // The record starts at 98; after the mark and the three characters of id, the memo field
    // begins at 102.
    EXPECT_EQ(dir.read("m.dbf").substr(102, 10), "         1");
    set(r, "note", std::string(1500, 'z').c_str());
    ASSERT_TRUE(builtin(db("write"), {S("m.dbf"), V(&r)}));
    // 1500 bytes need three blocks, and the memo had only two. It moves to 5, 6 and 7, and the
    // record then points to 5.
    EXPECT_EQ(next_free(), 8);
    EXPECT_EQ(dir.read("m.dbf").substr(102, 10), "         5");
    // The other record's memo is as it was.
    Value b = copy(builtin(db("read"), {S("m.dbf"), I(2)}));
    EXPECT_EQ(memo_bytes_of(element_value(&b, "note")), std::string(600, 'b'));
    // An appended record never takes another record's blocks.
    set(s, "note", "third");
    builtin(db("append"), {S("m.dbf"), V(&s)});
    // One block, number 8, is enough for the short text.
    EXPECT_EQ(next_free(), 9);
}

TEST_F(DbTest, PackRemovesDeletedRecordsAndRebuildsEveryKey) {
    ASSERT_TRUE(map("p.dbf", "dbase", {"name len:6", "note dbtype:M", "ntx:p exp:name"}));
    ASSERT_TRUE(builtin(db("create"), {S("p.dbf")}));
    Value s = structure();
    // Records 1 ("d") and 5 (a blank one) will be deleted; the other blank one, record 2, must
    // survive with its key.
    const char* names[] = {"d", "", "b", "a", "", "c"};
    for (const char* n : names) {
        set(s, "name", n);
        set(s, "note", (std::string("memo ") + n).c_str());
        builtin(db("append"), {S("p.dbf"), V(&s)});
    }
    builtin(db("delete"), {S("p.dbf"), I(1)});
    builtin(db("delete"), {S("p.dbf"), I(5)});
    boxes_.shown.clear();
    ASSERT_TRUE(builtin(db("pack"), {S("p.dbf"), I(1)}));
    // Shown while it runs: the message window, the copying and the re-indexing with their
    // percentages, each ending DONE.
    const std::vector<std::string>& shown = boxes_.shown;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().substr(0, 16), "open Rebuilding ");
    EXPECT_EQ(shown.back(), "close");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "message 0 Copying Records"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "message 0 Re-indexing records"), shown.end());
    // One DONE ends the copying and one the re-indexing.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "message 34 DONE"), 2);
    Value i = copy(builtin(db("info"), {S("p.dbf"), kMissing}));
    EXPECT_EQ(number(element_value(&i, "lastrec")), 4);
    // The pack works through files named "$"; none may be left, in either letter case.
    EXPECT_FALSE(dir.exists("$.dbf") || dir.exists("$.DBF") || dir.exists("$.dbt") || dir.exists("$.DBT"));
    std::vector<std::string> physical;
    for (int n = 1; n <= 4; ++n) {
        Value r = copy(builtin(db("read"), {S("p.dbf"), I(n)}));
        physical.push_back(member(r, "name") + "/" + memo_bytes_of(element_value(&r, "note")));
    }
    // The live records keep their physical order and are numbered again from 1.
    EXPECT_EQ(physical, (std::vector<std::string>{"/memo ", "b/memo b", "a/memo a", "c/memo c"}));
    // The blank key is in the index too.
    builtin(db("ntxord"), {S("p.dbf"), I(1)});
    std::vector<int> order;
    for (Value* r = builtin(db("skip"), {S("p.dbf"), S("top")}); r; r = builtin(db("skip"), {S("p.dbf"), kMissing, I(1)}))
        order.push_back(number(r));
    // In key order the blank name comes first, then a, b and c, which are now records 3, 2 and 4.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 4}));
    // A memo file holding only what the live records need.
    EXPECT_EQ(dir.read("p.dbt").size(), 5u * 512);
}

TEST_F(DbTest, KeysKeepTheirCaseAndSeeksFindCapitals) {
    // Two indexes on the same field: the first keeps the names as written, the second holds them
    // in capitals.
    ASSERT_TRUE(map("c.dbf", "dbase", {"name len:8", "ntx:c exp:name", "ntx:u exp:\"To:Ucs(name)\" wid:8"}));
    ASSERT_TRUE(builtin(db("create"), {S("c.dbf")}));
    Value s = structure();
    for (const char* n : {"smith", "Jones", "ADAMS"}) {
        set(s, "name", n);
        builtin(db("append"), {S("c.dbf"), V(&s)});
    }
    builtin(db("ntxord"), {S("c.dbf"), I(1)});
    struct Case {
        int index;
        const char* key;
        int record;
        int found;
    };
    // The record reached and whether the key was found: "adams" in capitals, "jones" neither as
    // given nor in capitals (it lands on the next key, "smith").
    const Case cases[] = {
        {1, "smith", 1, 1}, {1, "Jones", 2, 1}, {1, "jones", 1, 0}, {1, "ADA", 3, 1}, {1, "adams", 3, 1},
        {1, "zz", 0, 0},    {2, "SMITH", 1, 1}, {2, "jo", 2, 1},    {2, "B", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        builtin(db("ntxord"), {S("c.dbf"), I(c.index)});
        int got = number(builtin(db("seek"), {S("c.dbf"), S(c.key)}));
        Value i = copy(builtin(db("info"), {S("c.dbf"), kMissing}));
        int found = number(element_value(&i, "found"));
        EXPECT_EQ(got, c.record);
        EXPECT_EQ(found, c.found);
    }
}

// ---- the genuine index ------------------------------------------------------------------------------

TEST_F(DbTest, TheGenuineIndexThroughTheBuiltins) {
    std::string fixtures = KELP_DBASE_FIXTURES;
    // Without a fixture directory the test is skipped, not failed.
    if (fixtures.empty()) GTEST_SKIP() << "no dBASE fixtures";
    // The table and its index are copied, because the test appends to them and the fixtures must
    // stay as they are.
    dir.write("ntx-char.dbf", file_bytes(fixtures, "ntx-char.dbf"));
    dir.write("ntx-char.ntx", file_bytes(fixtures, "ntx-char.ntx"));
    // The map names only the index; the fields come from the table itself.
    ASSERT_TRUE(map("ntx-char.dbf", "dbase", {"ntx:\"ntx-char\""}));
    builtin(db("ntxord"), {S("ntx-char.dbf"), I(1)});
    std::vector<std::string> keys;
    // The limit of 100 ends the walk if the index leads in a circle.
    for (Value* r = builtin(db("skip"), {S("ntx-char.dbf"), S("top")}); r && keys.size() < 100;
         r = builtin(db("skip"), {S("ntx-char.dbf"), kMissing, I(1)})) {
        Value rec = copy(builtin(db("read"), {S("ntx-char.dbf"), kMissing}));
        keys.push_back(member(rec, "v1"));
    }
    // The walk must reach all 68 records, so the record appended below becomes number 69.
    ASSERT_EQ(keys.size(), 68u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // The decision on letter case, both ways against this index of mixed-case keys: kept as
    // given the key is found; in capitals (as an index that folded its keys would ask) it is not.
    EXPECT_EQ(number(builtin(db("seek"), {S("ntx-char.dbf"), S("5b")})), 22);
    Value i = copy(builtin(db("info"), {S("ntx-char.dbf"), kMissing}));
    EXPECT_EQ(number(element_value(&i, "found")), 1);
    // The place is the same as for "5b", the next key in order, but found is 0.
    EXPECT_EQ(number(builtin(db("seek"), {S("ntx-char.dbf"), S("5B")})), 22);
    i = copy(builtin(db("info"), {S("ntx-char.dbf"), kMissing}));
    EXPECT_EQ(number(element_value(&i, "found")), 0);
    // A record appended goes into the foreign index at its place.
    Value s = structure();
    set(s, "v1", "5c");
    ASSERT_TRUE(builtin(db("append"), {S("ntx-char.dbf"), V(&s)}));
    EXPECT_EQ(number(builtin(db("seek"), {S("ntx-char.dbf"), S("5c")})), 69);
    EXPECT_EQ(number(builtin(db("skip"), {S("ntx-char.dbf"), I(22), I(1)})), 50);   // the same key
    // Among equal keys the new record comes last, behind 50.
    EXPECT_EQ(number(builtin(db("skip"), {S("ntx-char.dbf"), I(50), I(1)})), 69);
}

// ---- the model -----------------------------------------------------------------------------------

struct ModelRecord {
    std::string name;
    int32_t num = 0;
    bool deleted = false;
};

// Keeps a plain list of records beside the real table and predicts each result from it. The
// helpers compute orders, skips and seeks by simple searching, so an error in the index code does
// not repeat itself here.
class DbModelTest : public DbTest {
protected:
    std::vector<ModelRecord> model;   // record n at n - 1
    // The fixed seed makes a failing step come back in the next run. check_all draws from the same
    // generator, so adding a draw anywhere changes all steps after it.
    std::mt19937 rng{3906};

    // Eight words, half of the time with one more letter, give at most 216 different names. Among
    // 10,000 records equal keys are therefore common. The longest, "CHARLIE" and a letter, just
    // fills the field.
    std::string random_name() {
        static const char* pool[] = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOX", "GOLF", "HOTEL"};
        std::string n = pool[rng() % 8];
        if (rng() % 2) n += static_cast<char>('A' + rng() % 26);
        return n.substr(0, 8);
    }
    // From -10000 to 10000; the lowest value takes exactly the six characters of the field.
    int32_t random_num() { return static_cast<int32_t>(rng() % 20001) - 10000; }

    // Index keys have the full width of the field, so names are compared with their blanks, as the
    // index sees them.
    std::string padded(const std::string& n) {
        std::string k = n;
        k.resize(8, ' ');
        return k;
    }
    // The records in the order of index i (0: physical), deleted ones included; made again
    // after the model changed.
    std::vector<uint32_t> cached[3];
    bool stale[3] = {true, true, true};
    // Needed after a change of names, numbers or the record list. Deleting and recalling leave the
    // order alone, because it includes deleted records.
    void changed() { stale[0] = stale[1] = stale[2] = true; }
    // The reference points into the cache: the next call for the same index after changed() fills
    // it anew.
    const std::vector<uint32_t>& order(int index) {
        if (!stale[index]) return cached[index];
        stale[index] = false;
        std::vector<uint32_t>& out = cached[index];
        out.clear();
        for (uint32_t n = 1; n <= model.size(); ++n) out.push_back(n);
        // The stable sort leaves equal keys in record order, which is the order the index is
        // expected to keep, as the list starts in that order.
        if (index == 1)
            std::stable_sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) {
                return padded(model[a - 1].name) < padded(model[b - 1].name);
            });
        if (index == 2)
            std::stable_sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) { return model[a - 1].num < model[b - 1].num; });
        return out;
    }
    // Predicts Db:Skip and gives 0 when the move runs off either end. A deleted record is passed
    // by another whole step, not by one record: from position 0 by 2, with position 2 deleted, it
    // ends at 4. The count must not be 0, or the loop would stay on a deleted start.
    uint32_t skip_model(int index, uint32_t from, int count) {
        const std::vector<uint32_t>& o = order(index);
        auto it = std::find(o.begin(), o.end(), from);
        if (it == o.end()) return 0;
        int64_t pos = it - o.begin();
        do {
            pos += count;
            if (pos < 0 || pos >= static_cast<int64_t>(o.size())) return 0;
        } while (model[o[static_cast<size_t>(pos)] - 1].deleted);
        return o[static_cast<size_t>(pos)];
    }
    // A failed ASSERT leaves only this function, so the caller goes on with its step.
    void check_record(const Value& r, uint32_t n) {
        ASSERT_EQ(member(r, "name"), model[n - 1].name) << n;
        ASSERT_EQ(number(element_value(&r, "num")), model[n - 1].num) << n;
    }
    // Compares the whole state: a sample of the records by content, then the full order of both
    // indexes. It changes shared settings of the table and puts them back at the end.
    void check_all(int active) {
        Value target = structure();
        // Steps of 1 to 7 records keep this cheap and reach different records each time.
        for (uint32_t n = 1; n <= model.size(); n += 1 + rng() % 7) {
            set(target, "kdbrec", static_cast<int32_t>(n));
            // Read takes the record number from a structure here; elsewhere it gets the number
            // itself.
            Value r = copy(builtin(db("read"), {S("m.dbf"), V(&target)}));
            check_record(r, n);
        }
        // Deleted records must be shown for the walk, since order() contains them too.
        builtin(db("set"), {S("m.dbf"), S("deleted"), I(1)});
        for (int index = 1; index <= 2; ++index) {
            builtin(db("ntxord"), {S("m.dbf"), I(index)});
            std::vector<uint32_t> got;
            // Stops one record past the expected count, so an index that runs in a circle fails
            // the comparison and does not hang.
            for (Value* r = builtin(db("go"), {S("m.dbf"), S("top")}); r && got.size() <= model.size();
                 r = builtin(db("skip"), {S("m.dbf"), kMissing, I(1)}))
                got.push_back(static_cast<uint32_t>(number(r)));
            ASSERT_EQ(got, order(index)) << "index " << index;
        }
        builtin(db("set"), {S("m.dbf"), S("deleted"), I(0)});
        // The steps go on with the index in active, so the table has to return to it.
        builtin(db("ntxord"), {S("m.dbf"), I(active)});
    }
};

TEST_F(DbModelTest, RandomOperationsOnTenThousandRecordsWithTwoIndexes) {
    ASSERT_TRUE(map("m.dbf", "dbase", {"name len:8", "num dbtype:N len:6", "ntx:mname exp:name", "ntx:mnum exp:num"}));
    ASSERT_TRUE(builtin(db("create"), {S("m.dbf")}));
    Value s = structure();
    for (int i = 0; i < 10000; ++i) {
        ModelRecord m{random_name(), random_num(), false};
        set(s, "name", m.name.c_str());
        set(s, "num", m.num);
        ASSERT_TRUE(builtin(db("append"), {S("m.dbf"), V(&s)}));
        model.push_back(m);
    }
    changed();
    // 0 is the physical order: no index has been chosen so far.
    check_all(0);
    int active = 0;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        uint32_t n = static_cast<uint32_t>(1 + rng() % model.size());
        switch (rng() % 12) {
        case 0: {   // append
            ModelRecord m{random_name(), random_num(), false};
            set(s, "name", m.name.c_str());
            set(s, "num", m.num);
            Value r = copy(builtin(db("append"), {S("m.dbf"), V(&s)}));
            model.push_back(m);
            changed();
            // A new record goes at the end, so its number is the new count.
            ASSERT_EQ(number(element_value(&r, "kdbrec")), static_cast<int32_t>(model.size()));
            break;
        }
        case 1:
        case 2: {   // write
            Value r = copy(builtin(db("read"), {S("m.dbf"), I(static_cast<int32_t>(n))}));
            check_record(r, n);
            // Only one field changes, so the key moves in one index while the other keeps its
            // entry.
            if (rng() % 2) model[n - 1].name = random_name();
            else model[n - 1].num = random_num();
            changed();
            set(r, "name", model[n - 1].name.c_str());
            set(r, "num", model[n - 1].num);
            ASSERT_TRUE(builtin(db("write"), {S("m.dbf"), V(&r)}));
            break;
        }
        case 3: {   // delete
            // The state is taken before the model changes: the call succeeds only if the record
            // was not deleted yet.
            bool was = !model[n - 1].deleted;
            model[n - 1].deleted = true;
            ASSERT_EQ(builtin(db("delete"), {S("m.dbf"), I(static_cast<int32_t>(n))}) != nullptr, was);
            break;
        }
        case 4: {   // recall
            bool was = model[n - 1].deleted;
            model[n - 1].deleted = false;
            ASSERT_EQ(builtin(db("recall"), {S("m.dbf"), I(static_cast<int32_t>(n))}) != nullptr, was);
            break;
        }
        case 5: {   // seek
            // The index chosen for a seek stays active for the skips and moves of the later steps,
            // until another seek or a pack.
            active = 1 + static_cast<int>(rng() % 2);
            builtin(db("ntxord"), {S("m.dbf"), I(active)});
            const std::vector<uint32_t>& o = order(active);
            uint32_t want = 0;
            bool found = false;
            Value got;
            if (active == 1) {
                // One to four characters from the start of a name, so the key may match many
                // records or none.
                std::string key = random_name().substr(0, 1 + rng() % 4);
                // The first record in order whose start is not below the key is where the seek has
                // to stop, deleted or not. If there is none, want stays 0 and found stays false.
                for (uint32_t r : o)
                    if (padded(model[r - 1].name).compare(0, key.size(), key) >= 0) {
                        want = r;
                        found = padded(model[r - 1].name).compare(0, key.size(), key) == 0;
                        break;
                    }
                got = copy(builtin(db("seek"), {S("m.dbf"), S(key.c_str())}));
            } else {
                int32_t key = random_num();
                for (uint32_t r : o)
                    if (model[r - 1].num >= key) {
                        want = r;
                        found = model[r - 1].num == key;
                        break;
                    }
                got = copy(builtin(db("seek"), {S("m.dbf"), I(key)}));
            }
            ASSERT_EQ(number(&got), static_cast<int32_t>(want));
            Value i = copy(builtin(db("info"), {S("m.dbf"), kMissing}));
            ASSERT_EQ(number(element_value(&i, "found")), found ? 1 : 0);
            break;
        }
        case 6:
        case 7: {   // skip through the active order
            int count = static_cast<int>(rng() % 3) + 1;
            if (rng() % 2) count = -count;
            // The start n may itself be deleted; only the records reached are tested.
            uint32_t want = skip_model(active, n, count);
            Value got = copy(builtin(db("skip"), {S("m.dbf"), I(static_cast<int32_t>(n)), I(count)}));
            ASSERT_EQ(number(&got), static_cast<int32_t>(want)) << "from " << n << " by " << count;
            Value i = copy(builtin(db("info"), {S("m.dbf"), kMissing}));
            // Running off the end sets eof and off the beginning bof. After a good move the flags
            // are not checked.
            if (!want) {
                ASSERT_EQ(number(element_value(&i, count > 0 ? "eof" : "bof")), 1);
            }
            break;
        }
        case 8: {   // go
            uint32_t want = n;
            int kind = static_cast<int>(rng() % 3);
            Value got;
            if (kind == 0) {
                got = copy(builtin(db("go"), {S("m.dbf"), S("top")}));
                // Go stops on deleted records, so the plain first or last one is expected, without
                // a search for a live one.
                want = order(active).front();
            } else if (kind == 1) {
                got = copy(builtin(db("go"), {S("m.dbf"), S("bottom")}));
                want = order(active).back();
            } else {
                got = copy(builtin(db("go"), {S("m.dbf"), I(static_cast<int32_t>(n))}));
            }
            ASSERT_EQ(number(&got), static_cast<int32_t>(want));
            break;
        }
        case 9: {   // lock, change, write (which unlocks)
            // The lock returns the record as it stands, and the same structure goes back with the
            // write.
            Value r = copy(builtin(db("lock"), {S("m.dbf"), I(static_cast<int32_t>(n))}));
            check_record(r, n);
            model[n - 1].num = random_num();
            changed();
            set(r, "num", model[n - 1].num);
            ASSERT_TRUE(builtin(db("write"), {S("m.dbf"), V(&r)}));
            break;
        }
        case 10: {   // lock and unlock
            Value r = copy(builtin(db("lock"), {S("m.dbf"), I(static_cast<int32_t>(n))}));
            check_record(r, n);
            Value u = copy(builtin(db("unlock"), {S("m.dbf"), I(static_cast<int32_t>(n))}));
            check_record(u, n);
            break;
        }
        case 11:
            // One step in 12 comes here and one in 40 of those packs, which makes about six packs
            // in 3000 steps.
            if (rng() % 40 == 0) {   // pack, now and then
                ASSERT_TRUE(builtin(db("pack"), {S("m.dbf"), kMissing}));
                std::vector<ModelRecord> kept;
                for (const ModelRecord& m : model)
                    if (!m.deleted) kept.push_back(m);
                // The kept records close up in their old order, so a record's number is again its
                // place in the list plus one.
                model = kept;
                changed();
                // After a pack the model goes on in physical order.
                active = 0;
                Value i = copy(builtin(db("info"), {S("m.dbf"), kMissing}));
                ASSERT_EQ(number(element_value(&i, "lastrec")), static_cast<int32_t>(model.size()));
            }
            break;
        }
        // Runs after steps 499, 999 and so on, six times in all; checking all after each step
        // would take far longer.
        if (step % 500 == 499) check_all(active);
    }
    check_all(active);
    // The nulls met on the way, from deleting twice, missing a key or running off an end, are
    // ordinary results and must not have raised errors.
    EXPECT_TRUE(error_codes().empty());
}

}  // namespace
}  // namespace kelp
