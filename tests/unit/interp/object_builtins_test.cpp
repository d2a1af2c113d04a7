// Kelp:Dup, Kelp:Del, Kelp:Lock, Kelp:Unlock, Kelp:Write and Kelp:Move.
#include "interp/object_builtins.h"

#include <gtest/gtest.h>

#include <string>

#include "support/builtin_call.h"
#include "support/deletion_store.h"

namespace kelp {
namespace {

using testing::call;
using testing::I;
using testing::kMissing;
using testing::ref_of;
using testing::S;
using testing::structure_with;
using testing::V;

BuiltinFn builtin(const char* method) {
    // The walk ends at the table's closing entry, whose method is null, so that entry must stay
    // last. Names are compared exactly, case included, which is why the tests ask for "dup" and
    // not "Dup". A name that is not found gives nullptr.
    for (const BuiltinEntry* e = kObjectBuiltins; e->method; ++e)
        if (std::string(e->method) == method) return e->fn;
    return nullptr;
}

class ObjectBuiltinTest : public testing::DeletionStoreTest {
protected:
    void TearDown() override {
        // The lines and the declarations made from them go before the base class tears down, while
        // what it set up still exists. A test that declares a class therefore leaves nothing to
        // the next one.
        for (Image* l : lines_) release_temporary_line(l);
        clear_class_declarations();
        testing::DeletionStoreTest::TearDown();
    }
    // A declaration text of one line, entered under its class name.
    void declare(const char* name, const char* header) {
        // The class declaration is entered with this very image, so the image is not released here
        // but kept in lines_ until TearDown.
        Image* l = create_object(0, T_TEXT, header, nullptr, "test");
        lines_.push_back(l);
        enter_class_declaration(name, l);
    }
    static std::string member(const Value& s, const char* name) {
        // A null text becomes "", since a std::string must not be built from a null pointer. A
        // comparison with "" can therefore not tell a missing text from an empty one.
        const char* t = element_text(&s, name);
        return t ? t : "";
    }
    // The members after element 0, as "label=value ...".
    static std::string members(const Value& s) {
        // A value without an object gives an empty string. A member that is cleared but still
        // present shows as its label with nothing after the sign, as in "x= y= z=3", so clearing
        // and removing can be told apart.
        Image* im = object_of(&s);
        std::string out;
        for (int k = 1; im && k < im->count; ++k) {
            if (!out.empty()) out += ' ';
            out += testing::text(&im->elements[k].label) + "=" + testing::text(&im->elements[k].value);
        }
        return out;
    }
    Value result(Value* r) {
        // A call that returned null gives a zero-initialised Value, so a test can look at the
        // result without testing the pointer first.
        Value v{};
        if (r) copy_value(&v, r);
        return v;
    }
    std::vector<Image*> lines_;
};

TEST_F(ObjectBuiltinTest, DupOfANumberIsTheNumberAndOfAStructureAnIndependentCopy) {
    EXPECT_EQ(42, int_of(call(builtin("dup"), {I(42)})));

    // A stored structure and a never-written one: each gives a second object of its own.
    Value stored = swap_structure({{"name", "a long enough name"}});
    Value fresh = structure_with({{"name", "another long name"}});
    for (Value* original : {&stored, &fresh}) {
        // The text is taken before the copy is made and compared twice: with the copy, then with
        // the original after the copy was changed. The second comparison would fail if both
        // objects shared the string.
        std::string before = member(*original, "name");
        Value copy = result(call(builtin("dup"), {V(original)}));
        ASSERT_TRUE(is_object(&copy));
        EXPECT_NE(object_of(original), object_of(&copy));
        EXPECT_EQ(current_file_number(), copy.file());
        EXPECT_EQ(before, member(copy, "name"));
        set_element_text(&copy, "name", "changed in the copy");
        EXPECT_EQ(before, member(*original, "name"));
    }
}

TEST_F(ObjectBuiltinTest, DupIntoAClassFileCopiesWhatTheStructureNames) {
    Value inner = swap_structure({{"n", "1"}});
    Value outer = swap_structure({});
    set_element_value(&outer, "inner", &inner);
    // The class file has to be the current one before the call, because the copy goes to the
    // current file. The structures were made before the switch, so the inner one has to be copied
    // along with the outer one.
    run().job().class_file = class_file;
    select_current_file();
    Value copy = result(call(builtin("dup"), {V(&outer)}));
    EXPECT_EQ(class_file, copy.file());
    Value* copied_inner = element_value(&copy, "inner");
    ASSERT_TRUE(copied_inner);
    EXPECT_EQ(class_file, copied_inner->file()) << "a class file names only its own records";
    EXPECT_STREQ("1", element_text(copied_inner, "n"));
}

TEST_F(ObjectBuiltinTest, DelOfAMemberClearsItAndDeletesTheObject) {
    Value x = swap_structure({{"n", "1"}});
    Value holder = swap_structure({});
    set_element_value(&holder, "x", &x);
    // An element reference to member "x" (element 1).
    Value at;
    make_element_reference(1, &holder, &at);
    EXPECT_EQ(nullptr, call(builtin("del"), {V(&at)}));
    EXPECT_TRUE(is_null(element_value(&holder, "x")));
    // x is a Value of its own, so it still names the record after the holder's member was cleared,
    // and the record's bytes can be looked up through it.
    EXPECT_NE(0x22, record_bytes(x, 2)[1]) << "its record is freed";
    EXPECT_EQ(nullptr, call(builtin("del"), {kMissing}));
}

TEST_F(ObjectBuiltinTest, LockWriteAndUnlockFollowTheRecordsLockBit) {
    Value s = structure_with({{"n", "1"}});
    make_stored(class_file, &s);
    struct Step {
        const char* what;
        const char* method;
        bool result;
    };
    // The steps share one record and each starts from the lock state the one before it left, so
    // their order matters. The second "lock" succeeds only because the write before it released
    // the first.
    const Step steps[] = {
        {"write of a record never locked", "write", false},
        {"unlock of a record not locked", "unlock", false},
        {"lock", "lock", true},
        {"lock again", "lock", false},
        {"write releases the lock", "write", true},
        {"lock", "lock", true},
        {"unlock", "unlock", true},
        {"unlock again", "unlock", false},
    };
    for (const Step& st : steps) {
        Value* r = call(builtin(st.method), {V(&s), kMissing});
        EXPECT_EQ(st.result, r != nullptr) << st.what;
    }
    Value fresh = structure_with({{"n", "2"}});
    EXPECT_EQ(nullptr, call(builtin("unlock"), {V(&fresh)})) << "a never-written object has no record";
}

TEST_F(ObjectBuiltinTest, LockReadsTheRecordAgainAndUnlockDropsTheImage) {
    Value s = structure_with({{"n", "stored"}});
    make_stored(class_file, &s);
    // This changes the image alone. As nothing writes it to the record, the lock brings back
    // "stored".
    set_element_text(&s, "n", "unsaved");
    ASSERT_TRUE(call(builtin("lock"), {V(&s)}));
    EXPECT_EQ("stored", member(s, "n")) << "the record's contents replace the cached ones";

    set_element_text(&s, "n", "unsaved again");
    // The address is kept from before the unlock, because afterwards the value leads to an image
    // read anew from the record.
    Image* before = object_of(&s);
    ASSERT_TRUE(call(builtin("unlock"), {V(&s)}));
    EXPECT_EQ(0u, before->head.datum()) << "the cached image is dead";
    EXPECT_EQ("stored", member(s, "n")) << "the next use reads the record";
}

TEST_F(ObjectBuiltinTest, UnlockLeavesWhatTheRecordNames) {
    Value inner = swap_structure({{"n", "1"}});
    Value outer = swap_structure({});
    set_element_value(&outer, "inner", &inner);
    // The record must hold the link to the inner structure and be locked before the unlock can
    // succeed. Dropping the outer image must then leave the inner object usable.
    write_value(&outer);
    record_lock(&outer, 'l');
    ASSERT_TRUE(call(builtin("unlock"), {V(&outer)}));
    EXPECT_STREQ("1", element_text(element_value(&outer, "inner"), "n"));
}

TEST_F(ObjectBuiltinTest, WriteIntoANamedClassFileCopiesTheObjectThere) {
    Value s = swap_structure({{"n", "1"}});
    uint16_t before = current_file_number();
    Value* r = call(builtin("write"), {V(&s), S("other.klp")});
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(before, current_file_number()) << "the current file comes back";
    Extent* other = nullptr;
    // The file was named in lower case but is looked for in capitals, anywhere within the listed
    // name.
    for (Extent* x = file_list_head(); x; x = x->next)
        if (x->name.find("OTHER.KLP") != std::string::npos) other = x;
    ASSERT_TRUE(other);
    // The copy's record in the other file holds the member.
    Value walk{};
    uint8_t first[1019];
    // The walk over the records runs with the other file as class file, and the earlier number is
    // put back after it.
    run().job().class_file = other->number;
    bool found = false;
    // The pattern is byte 1, the character 1, byte 1 and n, looked for in the 25 bytes from offset
    // 34. Its literal is split in two because "\x011" would be read as one hexadecimal escape that
    // takes in the digit.
    while (next_record(&walk, first))
        if (first[0] == 2 && std::string(reinterpret_cast<char*>(first) + 34, 25).find("\x01" "1\x01n") != std::string::npos)
            found = true;
    run().job().class_file = before;
    EXPECT_TRUE(found);
}

TEST_F(ObjectBuiltinTest, MoveOfNullEmptiesTheDestination) {
    declare("point", "class:point x y");
    struct Case {
        const char* what;
        const char* cls;
        const char* left;
        int count;
    };
    // The counts include element 0, so an emptied structure has 1. With "point" the declared x and
    // y are cleared, while z, which the class does not declare, keeps its 3: 1 + 3 elements.
    const Case cases[] = {
        {"no class name", nullptr, "", 1},
        {"the word kelp", "kelp", "", 1},
        {"another class: its members are cleared", "point", "x= y= z=3", 4},
    };
    for (const Case& c : cases) {
        Value d = structure_with({{"x", "1"}, {"y", "2"}, {"z", "3"}});
        Value* r = call(builtin("move"), {kMissing, V(&d), c.cls ? S(c.cls) : kMissing});
        EXPECT_TRUE(r) << c.what;
        EXPECT_EQ(c.left, members(d)) << c.what;
        EXPECT_EQ(c.count, object_of(&d)->count) << c.what;
    }
}

TEST_F(ObjectBuiltinTest, MoveMakesAnIndependentCopy) {
    Value s = structure_with({{"name", "a name of some length"}, {"n", "5"}});
    make_stored(1, &s);
    flush('r');   // s is read back from its record: its long member is a stored string
    Value d = structure_with({{"old", "x"}});
    ASSERT_TRUE(call(builtin("move"), {V(&s), V(&d), kMissing}));
    EXPECT_EQ("name=a name of some length n=5", members(d));
    EXPECT_EQ("test", std::string(class_name_of(object_of(&d))));
    // Written, its strings are items of its own record, none of the source's.
    Image* dm = object_of(&d);
    for (int k = 0; k < dm->count; ++k) {
        // Only values held as stored strings carry a record to compare. Each must name the
        // destination's own record, or a later change to the source could reach the copy.
        const Value& v = dm->elements[k].value;
        if (v.type() == T_STORED) {
            EXPECT_EQ(dm->head.datum(), v.datum()) << k;
        }
    }
    set_element_text(&s, "name", "changed at the source");
    write_value(&s);
    EXPECT_EQ("a name of some length", member(d, "name"));
}

TEST_F(ObjectBuiltinTest, MoveWithAnotherClassCopiesTheDeclaredMembersByName) {
    declare("point", "class:point x y");
    // The source has its members in another order than the declaration, so copying by position
    // would give x=2. The result follows the declaration's order, leaves out the undeclared colour
    // and replaces the old x=0. "Point" also finds the class declared as "point".
    Value s = structure_with({{"y", "2"}, {"x", "1"}, {"colour", "red"}});
    Value d = structure_with({{"x", "0"}});
    ASSERT_TRUE(call(builtin("move"), {V(&s), V(&d), S("Point")}));
    EXPECT_EQ("x=1 y=2", members(d));
}

TEST_F(ObjectBuiltinTest, MoveThatCannotBeMadeIsError702) {
    Value d = structure_with({});
    Value arr = ref_of(new_array());
    struct Case {
        const char* what;
        testing::Arg source;
        testing::Arg destination;
    };
    const Case cases[] = {
        {"a number into a structure", I(5), V(&d)},
        {"an array into a structure", V(&arr), V(&d)},
        {"a structure into a number", V(&d), I(7)},
    };
    for (const Case& c : cases) {
        // Errors noted earlier are thrown away first, so the comparison below holds only if this
        // one move raised 702 exactly once and nothing else.
        errors.take();
        EXPECT_EQ(nullptr, call(builtin("move"), {c.source, c.destination, kMissing})) << c.what;
        EXPECT_EQ(std::vector<int>{702}, errors.take()) << c.what;
        take_error();
    }
}

}  // namespace
}  // namespace kelp
