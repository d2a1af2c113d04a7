// Name tables and the built-in table.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "interp/builtin_table.h"
#include "interp/name_table.h"
#include "support/interp.h"

namespace kelp::testing {
namespace {

// Checks the tables that map a class and method name to a value or a handler, and the list of
// built-ins entered into them. name_enter stores under a key made from both names, and name_lookup
// finds it again whatever the case of the letters. What a second entry under the same key does
// depends on the table: the built-in table keeps the first, while the class table takes the newer
// one. The last test compares the built-in tables with a list of names and argument counts written
// out here.
class NameTableTest : public InterpTest {};

// The tests compare the addresses of these two handlers to tell which entry a table has kept.
Value* handler_a(Value* const*) { return result_int(1); }
Value* handler_b(Value* const*) { return result_int(2); }

TEST_F(NameTableTest, KeyHashCoversBothMarkers) {
    // The text hash of "\x01str:in\x01", worked out by hand from 16-bit little-endian words.
    const unsigned char key[] = {0x01, 's', 't', 'r', ':', 'i', 'n', 0x01};
    uint16_t h = 0;
    // The key has 8 bytes, so it splits evenly into four words: 0x7301, 0x7274, 0x693A and 0x016E.
    // The hash goes 0x7301, 0x9476, 0x41D6, 0x82C2; the cast drops the bit that the shift pushes
    // out of 16 bits.
    for (size_t i = 0; i < sizeof key; i += 2) h = static_cast<uint16_t>((h << 1) ^ (key[i] | (key[i + 1] << 8)));
    // The names are given in mixed case while the key above is lower case, so the hash must ignore
    // case.
    EXPECT_EQ(name_key_hash("Str", "In"), h);
}

TEST_F(NameTableTest, KeyDoesNotMatchALongerName) {
    NameValue v;
    v.fn = handler_a;
    name_enter(40, "str", "ind", v, 1);
    // "str:in" is the beginning of "str:ind". The marker that closes the key keeps a short name
    // from matching a longer one.
    EXPECT_FALSE(name_lookup(40, "str", "in"));
    EXPECT_TRUE(name_lookup(40, "STR", "IND"));
}

TEST_F(NameTableTest, FirstEntryWinsInTableZero) {
    NameValue a, b;
    a.fn = handler_a;
    b.fn = handler_b;
    name_enter(kBuiltinTable, "x", "same", a, 1);
    name_enter(kBuiltinTable, "x", "same", b, 2);
    NameValue found;
    int argc = 0;
    ASSERT_TRUE(name_lookup(kBuiltinTable, "x", "same", &found, &argc));
    // Handler and argument count must both come from the first entry; a mix of the two would call
    // a handler with the wrong number of arguments.
    EXPECT_EQ(found.fn, handler_a);
    EXPECT_EQ(argc, 1);
}

TEST_F(NameTableTest, EnteringAgainReplacesInOtherTables) {
    NameValue a, b;
    itok(&a.v, 1);
    itok(&b.v, 2);
    int first = name_enter(kClassTable, "class", "thing", a);
    int second = name_enter(kClassTable, "class", "thing", b);
    // The second entry takes over the place of the first, so the returned position does not change
    // and the table does not grow.
    EXPECT_EQ(first, second);
    NameValue found;
    ASSERT_TRUE(name_lookup(kClassTable, "class", "thing", &found));
    EXPECT_EQ(int_of(&found.v), 2);
}

TEST_F(NameTableTest, ManyEntriesAndClearing) {
    for (int k = 0; k < 500; ++k) {
        NameValue v;
        // The value is k + 1, so m377 must hold 378. With 500 names in one table, the lookup has
        // to tell many neighbours apart.
        itok(&v.v, k + 1);
        name_enter(method_location_table(2), "c", ("m" + std::to_string(k)).c_str(), v);
    }
    NameValue found;
    ASSERT_TRUE(name_lookup(method_location_table(2), "c", "m377", &found));
    EXPECT_EQ(int_of(&found.v), 378);
    clear_method_locations(2);
    EXPECT_FALSE(name_lookup(method_location_table(2), "c", "m377"));
    // Clearing must also bring the count back to zero, not just make the names impossible to find.
    EXPECT_EQ(name_table_size(method_location_table(2)), 0);
}

// The module name alone decides. The second call brings another table but the same name, so it is
// refused and nothing from it is entered: the size grows by one entry, not two.
TEST_F(NameTableTest, ModulesAreEnteredOnceByMarker) {
    static const BuiltinEntry module_a[] = {{"mod", "go", handler_a, 0}, {nullptr, nullptr, nullptr, 0}};
    static const BuiltinEntry module_b[] = {{"mod", "go", handler_b, 0}, {nullptr, nullptr, nullptr, 0}};
    int before = name_table_size(kBuiltinTable);
    EXPECT_TRUE(enter_module("mine", module_a));
    EXPECT_FALSE(enter_module("mine", module_b));
    EXPECT_EQ(name_table_size(kBuiltinTable), before + 1);
    EXPECT_TRUE(name_lookup(kModuleMarkerTable, "module", "mine"));
}

// Keywords such as while are stored without a class and methods such as exit with one. Neither
// kind may be found in the other's form, so a lookup must not fall back from one to the other.
TEST_F(NameTableTest, AKeywordIsFoundOnlyWithoutAClass) {
    EXPECT_TRUE(find_builtin(nullptr, "while", nullptr, nullptr));
    EXPECT_FALSE(find_builtin("kelp", "while", nullptr, nullptr));
    EXPECT_TRUE(find_builtin("kelp", "exit", nullptr, nullptr));
    EXPECT_FALSE(find_builtin(nullptr, "exit", nullptr, nullptr));
}

TEST_F(NameTableTest, SharedHandlers) {
    BuiltinFn t = nullptr, o = nullptr, f = nullptr, n = nullptr;
    ASSERT_TRUE(find_builtin(nullptr, "true", &t, nullptr));
    ASSERT_TRUE(find_builtin(nullptr, "ok", &o, nullptr));
    ASSERT_TRUE(find_builtin(nullptr, "false", &f, nullptr));
    ASSERT_TRUE(find_builtin(nullptr, "null", &n, nullptr));
    // Ok is a second name for true, and null shares its handler with false. A change to either
    // handler therefore affects two words of the language.
    EXPECT_EQ(t, o);
    EXPECT_EQ(f, n);
}

TEST_F(NameTableTest, BuiltInClassesAreDeclared) {
    Image* d = find_class_declaration_text("winpos");
    ASSERT_NE(d, nullptr);
    Value row{}, nosuch{};
    stoklong_plain("mouserow", &row);
    stoklong_plain("nosuch", &nosuch);
    EXPECT_TRUE(declaration_declares(d, &row, nullptr));
    // The negative case matters: a check that said yes to every name would pass the line above.
    EXPECT_FALSE(declaration_declares(d, &nosuch, nullptr));
    // win inherits winpos's members.
    EXPECT_TRUE(find_in_class("win", &row, nullptr));
    EXPECT_NE(find_class_declaration_text("rule"), nullptr);
    EXPECT_NE(find_class_declaration_text("wininp"), nullptr);
}

// The built-in table as the language defines it: class, method, argument count. Every entry that
// the subsystems provide must be one of these with this count, and no name may be entered twice.
const struct {
    // Empty for keywords, which gives keys such as ":while". The test below builds the same key
    // for an entry whose class is null.
    const char* cls;
    const char* methods;   // "name argc" pairs
} kDefinedBuiltins[] = {
    {"arr", "ins 3 del 3 dir 3 len 1 pick 7 printers 0 sort 3"},
    {"bold", "print 1 say 1"},
    {"char", "del 1 get 0 ins 1 put 1 print 2"},
    {"class", "at 2 atput 3 in 2 read 1 write 0"},
    {"date", "add 4 get 0 set 1 setfmt 1 str 2 sub 4"},
    {"db", "append 2 close 1 create 1 delete 2 go 2 info 2 lock 2 map 4 ntxord 2 pack 2 read 2 recall 2 seek 2 "
           "set 3 skip 3 unlock 2 write 2"},
    {"event", "add 3 del 1 do 2"},
    {"", "false 0 for 3 step 0 thru 0 to 0 here 0 if 0 else 0 new 0 null 0 ok 0 return 0 switch 0 case 0 true 0 "
         "while 0 continue 0 break 0"},
    {"file", "append 2 backup 1 chdir 1 close 1 copy 2 create 1 del 1 exist 2 len 1 map 5 load 1 lock 1 moveto 2 "
             "ok 1 print 3 rename 2 read 3 save 2 unlock 1 write 4"},
    {"flrco", "print 1 say 1"},
    {"kelp", "cls 0 del 1 do 2 dup 1 exit 3 file 2 flush 1 global 0 info 1 ini 0 lock 1 move 3 pack 0 print 1 "
             "printer 0 rebuild 0 say 1 show 2 stacktop 0 stacklevel 0 stackvars 0 status 0 statusclear 0 sound 2 "
             "system 3 unlock 1 wintop 0 write 2"},
    {"key", "add 1 del 1 find 1 next 1 prev 1"},
    {"kbd", "bye 0 get 1 hit 0 got 0 put 1"},
    {"line", "del 1 inp 5 ins 1 out 5 rel 0"},
    {"magic", "print 1 say 1"},
    {"mem", "ptr 0"},
    {"msg", "add 0"},
    {"method", "add 1 arr 1 del 1 find 2"},
    {"move", "to 2 by 2"},
    {"num", "abs 1 btw 3 exp 1 int 1 log 1 max 2 min 2 pow 2 rand 2 sqrt 1 str 4"},
    {"rep", "add 7"},
    {"rule", "add 1 del 1 find 1 next 1 prev 1"},
    {"str", "aft 2 at 3 atchar 2 atcut 2 atdel 3 atput 3 atset 4 in 2 ind 1 len 1 npad 2 pad 2 print 2 put 1 "
            "putline 1 rpad 2"},
    {"struct", "find 3 next 3 prev 3"},
    {"text", "add 2 at 2 chg 2 top 1 bot 1 len 3 next 1 pos 1 prev 1 ptr 1 wid 3"},
    {"time", "add 4 get 0 set 1 setfmt 1 sub 4 str 2 ticks 0"},
    {"to", "ascii 1 caps 1 char 1 date 2 int 1 lcs 1 num 2 str 4 time 2 ucs 1"},
    {"trace", "on 0 off 0 do 0 end 0 add 1 del 1"},
    {"win", "add 0 attr 1 block 2 chg 6 del 0 dsp 0 flrco 1 magic 1 msg 1 ptr 0 pause 1 repl 3 srch 2"},
    {"word", "at 2 atdel 3 atins 3 atput 3 in 2 len 1"},
};

// The check goes one way: what the tables contain must be in the list, but a listed name without
// an entry is not reported.
TEST_F(NameTableTest, EveryEnteredBuiltInIsDefinedWithItsArgumentCount) {
    std::map<std::string, int> defined;
    for (const auto& d : kDefinedBuiltins) {
        std::istringstream in(d.methods);
        std::string name;
        int argc = 0;
        while (in >> name >> argc) defined[std::string(d.cls) + ":" + name] = argc;
    }
    // Guards the list itself. Reading stops at the first pair that lacks its number, and a name
    // listed twice fills just one place in the map, so either slip would make the total fall short
    // of 227.
    EXPECT_EQ(defined.size(), 227u);
    std::set<std::string> seen;
    // The outer list ends with a null pointer and each table with an entry whose method is null. A
    // table without that last entry would be read past its end.
    for (const BuiltinEntry* const* t = kBuiltinTables; *t; ++t)
        for (const BuiltinEntry* e = *t; e->method; ++e) {
            std::string key = std::string(e->cls ? e->cls : "") + ":" + e->method;
            auto it = defined.find(key);
            // Must stop the test here, because the next line reads through the iterator.
            ASSERT_NE(it, defined.end()) << key << " is not a built-in";
            EXPECT_EQ(it->second, e->argc) << key;
            // insert reports false for a key already seen. The built-in table would keep the first
            // entry and ignore the second without an error, so a duplicate has to be caught here.
            EXPECT_TRUE(seen.insert(key).second) << key << " entered twice";
        }
}

}  // namespace
}  // namespace kelp::testing
