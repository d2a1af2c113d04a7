// Kelp:Pack and Kelp:Rebuild on a class file that holds everything a program can keep there:
// structures with numbers, dates, floats, long strings and texts, a text of several blocks,
// a large array with pages, long strings shared through the index, method entries, rules, keys
// and class indexes. After the rebuild every one of them reads back the same, found through
// the index alone, and the file is no larger than before.
#include "persist/pack.h"

#include <gtest/gtest.h>

#include <string>

#include "object/text_storage.h"
#include "persist/flush.h"
#include "persist/pack_writer.h"
#include "support/pack_store.h"

namespace kelp {
namespace {

using testing::S;
using testing::V;

constexpr uint8_t kMethods = 'y';
constexpr uint8_t kRules = 7;
constexpr uint8_t kKeys = 8 | 0x80;

class PackRebuildTest : public testing::PackStoreTest {
protected:
    // A class file with a bit of everything; some of it freed again, as a program's file is.
    void fill() {
        Value long_text = text_of_lines(numbered(300, "a line of a long text, number "));
        Value short_text = text_of_lines({"first line", "  second line", "third (line)"});
        Value lost = text_of_lines({"a text nothing names"});
        (void)lost;

        Value person = testing::ref_of(testing::new_structure("person", 12));
        set_element_text(&person, "name", "Ada Lovelace");
        set_element_text(&person, "city", "London");
        set_element_int(&person, "n", 12);
        Value f;
        ftok(&f, 1.5);
        set_element_value(&person, "f", &f);
        Value date{};
        date.set_datum(33000);
        date.set_len(4);
        date.set_tf(T_DATE);
        set_element_value(&person, "born", &date);
        set_element_text(&person, "motto", "a string that is well over seven characters");
        set_element_text(&person, "paren", "(not a reference");
        set_element_text(&person, "lines", "one\r\ntwo");
        set_element_text(&person, "quote", "say \"hi\": now");
        set_element_value(&person, "notes", &short_text);

        Value a = testing::ref_of(new_array());
        for (int32_t i : {1, 2, 3, 17, 40, 100, -3}) {
            Element* e = array_element(object_of(&a), i);
            ASSERT_NE(nullptr, e);
            stoklong_plain(("item " + std::to_string(i)).c_str(), &e->value);
        }
        set_element_value(&person, "list", &a);
        set_element_value(&person, "book", &long_text);
        write_value(&person);

        // Something written and deleted again leaves freed blocks behind.
        Value gone = text_of_lines(numbered(80, "soon gone "));
        delete_stored_blocks(&gone);
        Value second = testing::ref_of(testing::new_structure("person", 4));
        set_element_text(&second, "name", "Charles Babbage");
        write_value(&second);

        // Rules and keys, one with a long string as its object.
        for (const char* obj : {"engine", "an object name longer than seven"}) {
            Value r = testing::ref_of(testing::new_structure("rule", 10));
            set_element_text(&r, "obj", obj);
            set_element_text(&r, "att", "inventor");
            set_element_int(&r, "val", 1837);
            set_element_int(&r, "prob", 80);
            set_element_value(&r, "ptr", &second);
            set_element_int(&r, "type", kRules);
            builtin("rule", "add", {V(&r)});
        }
        Value k = testing::ref_of(testing::new_structure("rule", 10));
        set_element_text(&k, "obj", "people");
        set_element_text(&k, "str", "Ada");
        set_element_value(&k, "ptr", &person);
        set_element_int(&k, "type", kKeys & 0x7F);
        builtin("key", "add", {V(&k)});

        // Method entries as the class-file reader makes them.
        Value start = text_of_lines({"hello:start(x)", "  Return x"});
        Value cls = *stok("hello"), method = *stok("start"), decl = *stok("class"), kelp = *stok("kelp");
        index_add(kMethods, 100, nullptr, &start, nullptr, nullptr, &method, &cls);
        index_add(kMethods, 100, nullptr, &kelp, nullptr, nullptr, &cls, &decl);
        Value long_method = *stok("amethodnamelongerthanseven");
        index_add(kMethods, 100, nullptr, &start, nullptr, nullptr, &long_method, &cls);
        flush('r');
    }

    // What the file shows a program, found through its index.
    std::string observed() {
        drop_cached_objects();
        std::string out = entries_of(kMethods) + entries_of(kRules) + entries_of(kKeys);
        Value* first = builtin("struct", "find", {S("person"), S("name"), S("")});
        Value p = first ? *first : Value{};
        out += "first person: " + describe(&p) + "\n";
        drop_cached_objects();
        return out;
    }
};

// In multi-user mode the rebuilt contents are copied into the file, which other instances hold
// open; otherwise the new file is renamed over it.
TEST_F(PackRebuildTest, EverythingReadsBackTheSameAndTheFileIsNoLarger) {
    for (bool multiuser : {false, true}) {
        SCOPED_TRACE(multiuser ? "multi-user" : "one user");
        const char* name = multiuser ? "shared.klp" : "class.klp";
        if (multiuser) {
            config().switches |= CS_MULTIUSER;
            use_file(name);
        }
        fill();
        std::string before = observed();
        long size_before = file_size(name);
        EXPECT_NE(before.find("text(300 a line of a long text, number 1|...|a line of a long text, number 300"),
                  std::string::npos)
            << before;
        EXPECT_NE(before.find("100=5:item 100"), std::string::npos) << before;
        EXPECT_NE(before.find(" n=12:12 "), std::string::npos) << "a number stays a number";

        ASSERT_TRUE(rebuild_current_file());
        EXPECT_EQ(take_error(), 0);
        EXPECT_EQ(observed(), before);
        EXPECT_LT(file_size(name), size_before) << "what was freed is not in the rebuilt file";
        EXPECT_FALSE(dir.exists(multiuser ? "shared.kpk" : "class.kpk")) << "the pack file is deleted after a rebuild";
        EXPECT_FALSE(dir.exists(multiuser ? "shared.krb" : "class.krb"));
        // Rebuilding it again changes nothing that a program sees, and it does not grow.
        long size_rebuilt = file_size(name);
        ASSERT_TRUE(rebuild_current_file());
        EXPECT_EQ(observed(), before);
        EXPECT_EQ(file_size(name), size_rebuilt);
    }
}

}  // namespace
}  // namespace kelp
