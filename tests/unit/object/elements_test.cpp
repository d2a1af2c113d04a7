#include "object/elements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/structure.h"
#include "object/text.h"
#include "base/ui_port.h"
#include "support/objects.h"
#include "support/runtime.h"
#include "object/interpreter_link.h"

namespace kelp {
namespace {

using testing::joined;
using testing::new_structure;
using testing::ref_of;

// Counts the changes a window structure would be told of.
class ChangeCountingUi : public UiPort {
public:
    ChangeCountingUi() {
        mirrors_windows = true;
        set_ui(this);
    }
    ~ChangeCountingUi() override { set_ui(nullptr); }
    void window_change(Image*, Element*, const Value*) override { ++changes; }
    int changes = 0;
};

class ElementTest : public testing::RuntimeTest {
protected:
    void TearDown() override {
        for (Image* l : lines_) release_temporary_line(l);
        clear_class_declarations();
        RuntimeTest::TearDown();
    }
    // A declaration text of one or more lines, entered under its class name.
    void declare(const char* name, std::vector<const char*> text) {
        Image* first = nullptr;
        Image* prev = nullptr;
        for (const char* t : text) {
            Image* l = create_object(0, T_TEXT, t, prev, "test");
            lines_.push_back(l);
            if (!first) first = l;
            prev = l;
        }
        enter_class_declaration(name, first);
    }
    Value name(const char* n) {
        Value v;
        stoklong_plain(n, &v);
        return v;
    }
    std::vector<Image*> lines_;
};

TEST_F(ElementTest, ElementAtModesAndBounds) {
    Image* s = new_structure("point");
    Value sv = ref_of(s);
    set_element_text(&sv, "x", "ten");
    EXPECT_EQ(&s->elements[1].value, element_at(s, 1, EM_VALUE_SLOT));
    EXPECT_EQ(&s->elements[1].label, element_at(s, 1, EM_LABEL_SLOT));
    EXPECT_STREQ("ten", text_of(element_at(s, 1, EM_VALUE)));
    EXPECT_STREQ("x", text_of(element_at(s, 1, EM_LABEL)));
    EXPECT_EQ(nullptr, element_at(s, 2, EM_VALUE_SLOT));
    EXPECT_EQ(nullptr, element_at(s, -1, EM_VALUE_SLOT));
    // A line is split into words on first access.
    Image* l = create_object(0, T_TEXT, "one two:three", nullptr, "test");
    lines_.push_back(l);
    EXPECT_STREQ("three", text_of(element_at(l, 1, EM_VALUE)));
    EXPECT_STREQ("two", text_of(element_at(l, 1, EM_LABEL)));
    EXPECT_EQ(4, l->elements[1].column);
    // A line the evaluator has prepared keeps its elements here.
    l->iflags |= IF_PREPARED;
    stoklong_plain("prepared", &l->elements[0].value);
    EXPECT_STREQ("prepared", text_of(element_at(l, 0, EM_VALUE)));
    free_object(s);
}

TEST_F(ElementTest, FindElementSetsTheCursor) {
    Image* s = new_structure("point");
    Value sv = ref_of(s);
    set_element_text(&sv, "x", "one");
    set_element_text(&sv, "averylongname", "two");
    Value n = name("AVERYLONGNAME");
    EXPECT_EQ(&s->elements[2].label, find_element(s, 1, EM_LABEL, &n));
    EXPECT_EQ(2, s->cursor);
    Value missing = name("z");
    EXPECT_EQ(nullptr, find_element(s, 1, EM_LABEL, &missing));
    EXPECT_EQ(s->count, s->cursor);
    // The search starts at the given index.
    Value x = name("x");
    EXPECT_EQ(nullptr, find_element(s, 2, EM_LABEL, &x));
    // A name given as a number matches the word of that text.
    Image* l = create_object(0, T_TEXT, "a 123 b", nullptr, "test");
    lines_.push_back(l);
    Value num;
    itok(&num, 123);
    EXPECT_NE(nullptr, find_element(l, 0, EM_VALUE, &num));
    EXPECT_EQ(1, l->cursor);
    free_object(s);
}

TEST_F(ElementTest, AssigningMembers) {
    ChangeCountingUi ui;
    int& g_window_changes = ui.changes;
    Image* s = new_structure("kelp");
    Value sv = ref_of(s);
    Value v1;
    itok(&v1, 1);
    set_element_value(&sv, "a", &v1);
    set_element_value(&sv, "b", &v1);
    EXPECT_EQ("a b", joined(s, true, 1));
    EXPECT_EQ(0, g_window_changes) << "adding is not a change of an existing element";
    Value v2;
    itok(&v2, 2);
    set_element_value(&sv, "A", &v2);   // names compare ignoring case
    EXPECT_EQ("2 1", joined(s, false, 1));
    EXPECT_EQ(1, g_window_changes);
    s->iflags = 0;
    set_element_value(&sv, "a", &v2);   // the same value again
    EXPECT_EQ(1, g_window_changes);
    EXPECT_TRUE(s->iflags & IF_CHANGED);
    free_object(s);
}

TEST_F(ElementTest, EmptyFirstMemberIsReused) {
    Image* s = new_structure("kelp");
    s->count = 2;   // element 1 wholly empty, as New makes it
    Value sv = ref_of(s);
    set_element_text(&sv, "first", "x");
    EXPECT_EQ(2, s->count);
    EXPECT_EQ("first", joined(s, true, 1));
    Image* t = new_structure("kelp");
    t->count = 2;
    Value tv = ref_of(t);
    Value n = name("member");
    Value none{};
    Element* e = seek_element(&tv, &n, &none);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(&t->elements[1], e);
    EXPECT_EQ(2, t->count);
    free_object(s);
    free_object(t);
}

TEST_F(ElementTest, SeekWithoutTargetDoesNotAdd) {
    Image* s = new_structure("kelp");
    Value sv = ref_of(s);
    Value n = name("missing");
    EXPECT_EQ(nullptr, seek_element(&sv, &n, nullptr));
    EXPECT_EQ(1, s->count);
    Value target{};
    Element* e = seek_element(&sv, &n, &target);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(2, s->count);
    EXPECT_TRUE(is_null(&e->value));
    EXPECT_STREQ("missing", text_of(&e->label));
    EXPECT_EQ(e, seek_element(&sv, &n, nullptr));
    free_object(s);
}

TEST_F(ElementTest, NamingErrors) {
    Image* s = new_structure("point");
    Value sv = ref_of(s);
    Value none{};
    EXPECT_EQ(nullptr, seek_element(&sv, &none, nullptr));
    EXPECT_EQ(711, take_error());
    set_element(&sv, &none, &none);
    EXPECT_EQ(714, take_error());
    // A class that is not declared: reading with a target is refused.
    Value n = name("x");
    Value target{};
    EXPECT_EQ(nullptr, seek_element(&sv, &n, &target));
    EXPECT_EQ(712, take_error());
    EXPECT_EQ("Element x is not a member of Class point", error_state().message);
    EXPECT_EQ(1, s->count);
    // A stack frame is assigned with error 715, and the assignment still happens.
    s->iflags |= IF_FRAME;
    Value v;
    itok(&v, 5);
    set_element(&sv, &n, &v);
    EXPECT_EQ(715, take_error());
    EXPECT_EQ(5, element_int(&sv, "x"));
    free_object(s);
}

// One member site read again after each change that could make what it remembers wrong: it
// gives what seek_member gives, with the same cursor and the same errors.
TEST_F(ElementTest, AMemberSiteGivesWhatSeekingGives) {
    declare("item", {"class:item name qty price"});
    Image* s = new_structure("item", 8);
    Image* other = new_structure("item", 8);
    Value sv = ref_of(s), ov = ref_of(other);
    set_element_text(&sv, "price", "3");
    set_element_text(&sv, "qty", "4");
    set_element_text(&ov, "qty", "9");
    MemberSite site;
    Value qty = name("qty");
    struct Step {
        const char* what;
        Image* in;
        int relabel = -1;              // an element given the label below
        const char* label = nullptr;
        const char* declaration = nullptr;   // item declared anew with this text
    } steps[] = {
        {"first read", s},
        {"read again", s},
        {"another structure of the class", other},
        {"back", s},
        {"an earlier element takes the name", s, 1, "QTY"},
        {"the earlier one gives it up", s, 1, "price"},
        {"the element found loses it", s, 2, "name"},
        {"the class declared again without it", s, -1, nullptr, "class:item name price"},
        {"declared with it again", s, -1, nullptr, "class:item qty"},
        {"the structure of another class", s, 0, "point"},
    };
    for (const Step& st : steps) {
        if (st.relabel >= 0) st.in->elements[st.relabel].label = name(st.label);
        if (st.declaration) declare("item", {st.declaration});
        Value target{};
        Element* cached = seek_member_at(st.in, &qty, &target, site);
        int cached_error = take_error();
        uint16_t cursor = st.in->cursor;
        uint16_t count = st.in->count;
        Value target2{};
        Element* sought = seek_member(st.in, &qty, &target2);
        EXPECT_EQ(sought, cached) << st.what;
        EXPECT_EQ(take_error(), cached_error) << st.what;
        EXPECT_EQ(st.in->cursor, cursor) << st.what;
        EXPECT_EQ(st.in->count, count) << st.what << ": the cached read added nothing seeking would not";
    }
    free_object(s);
    free_object(other);
}

TEST_F(ElementTest, MembersDeclaredByClassesAndParents) {
    declare("win", {"class:win title parent:winpos parent:wininp", " text | comment words", " ( paren ) _under"});
    declare("winpos", {"class:winpos row col"});
    declare("wininp", {"class:wininp field parent:winpos"});
    declare("loopa", {"class:loopa a parent:loopb"});
    declare("loopb", {"class:loopb b parent:loopa"});
    struct Case {
        const char* cls;
        const char* member;
        bool declared;
    } cases[] = {
        {"win", "title", true},
        {"win", "TEXT", true},       // a later line, from its first word
        {"win", "row", true},        // from a parent
        {"win", "field", true},      // from the second parent
        {"win", "comment", false},   // after "|"
        {"win", "(", false},         // punctuation names nothing
        {"win", "_under", true},
        {"win", "win", false},       // the header's class word is not a member
        {"win", "parent", false},
        {"winpos", "title", false},
        {"kelp", "anything", true},  // the root class accepts every name
        {"", "anything", true},
        {"nosuch", "x", false},      // no declaration: nothing is declared
        {"loopa", "b", true},
        {"loopa", "zzz", false},     // parent cycles end
    };
    for (const Case& c : cases) {
        Value m = name(c.member);
        EXPECT_EQ(c.declared, find_in_class(c.cls, &m, nullptr)) << c.cls << " " << c.member;
    }
    // The declaring word is copied into an empty target.
    Value m = name("col");
    Value target{};
    EXPECT_TRUE(find_in_class("win", &m, &target));
    EXPECT_STREQ("col", text_of(&target));

    // Seeking with a target in a structure of class win: declared members are added.
    Image* s = new_structure("win");
    Value sv = ref_of(s);
    Value row = name("row");
    Value t{};
    EXPECT_NE(nullptr, seek_element(&sv, &row, &t));
    EXPECT_EQ(0, take_error());
    Value bad = name("comment");
    EXPECT_EQ(nullptr, seek_element(&sv, &bad, &t));
    EXPECT_EQ(712, take_error());
    free_object(s);
}

// Whether a class declares a member is asked at every member read; the answer found last must
// give way to every change that could change it.
Image* g_hooked_declaration = nullptr;
uint32_t g_hooked_stamp = 0;
Image* hooked_declaration(const char*) { return g_hooked_declaration; }
uint32_t hooked_stamp() { return g_hooked_stamp; }

TEST_F(ElementTest, MemberAnswersFollowEveryChangeOfTheDeclarations) {
    Value z = name("z");
    declare("point", {"class:point x y"});
    EXPECT_FALSE(find_in_class("point", &z, nullptr));
    // The declaration's text changed in place.
    change_line(lines_.back(), "class:point x y z");
    EXPECT_TRUE(find_in_class("point", &z, nullptr));
    // Another declaration entered under the name.
    declare("point", {"class:point x y"});
    EXPECT_FALSE(find_in_class("point", &z, nullptr));
    // A parent gains the member.
    declare("base", {"class:base w"});
    declare("point", {"class:point x parent:base"});
    EXPECT_FALSE(find_in_class("point", &z, nullptr));
    change_line(lines_.back(), "class:base w z");
    EXPECT_TRUE(find_in_class("point", &z, nullptr));

    // A class lookup of the interpreter's: its stamp tells when its answers change.
    Image* first = create_object(0, T_TEXT, "class:shape a", nullptr, "test");
    Image* second = create_object(0, T_TEXT, "class:shape a z", nullptr, "test");
    lines_.push_back(first);
    lines_.push_back(second);
    link_interpreter({.find_class_declaration = hooked_declaration, .class_lookup_stamp = hooked_stamp});
    g_hooked_declaration = first;
    EXPECT_FALSE(find_in_class("shape", &z, nullptr));
    g_hooked_declaration = second;
    ++g_hooked_stamp;
    EXPECT_TRUE(find_in_class("shape", &z, nullptr));
    // Without a stamp every question goes to the lookup.
    link_interpreter({.find_class_declaration = hooked_declaration});
    g_hooked_declaration = first;
    EXPECT_FALSE(find_in_class("shape", &z, nullptr));
    g_hooked_declaration = second;
    EXPECT_TRUE(find_in_class("shape", &z, nullptr));
    // Names that differ only in case are different keys, with the same answers.
    link_interpreter({.find_class_declaration = hooked_declaration, .class_lookup_stamp = hooked_stamp});
    Value upper = name("Z");
    EXPECT_TRUE(find_in_class("SHAPE", &upper, nullptr));
    EXPECT_TRUE(find_in_class("shape", &z, nullptr));
}

TEST_F(ElementTest, MembersByNameInEveryForm) {
    Image* s = new_structure("kelp");
    Value sv = ref_of(s);
    set_element_int(&sv, "n", 42);
    set_element_text(&sv, "t", "Hello there");
    EXPECT_EQ(42, element_int(&sv, "n"));
    EXPECT_STREQ("Hello there", element_text(&sv, "t"));
    EXPECT_STREQ("42", text_of(element_value(&sv, "N")));
    EXPECT_EQ(nullptr, element_value(&sv, "missing"));
    EXPECT_EQ(0, element_int(&sv, "missing"));
    set_element_window(&sv, "w");   // no window: the member holds null
    EXPECT_EQ(4, s->count);
    EXPECT_TRUE(is_null(&s->elements[3].value));
    free_object(s);
}

TEST_F(ElementTest, MembersStopAt256) {
    Image* s = new_structure("kelp");
    Value sv = ref_of(s);
    char n[16];
    for (int i = 1; i < 256; ++i) {
        std::snprintf(n, sizeof n, "m%d", i);
        set_element_int(&sv, n, i);
    }
    EXPECT_EQ(0, take_error());
    EXPECT_EQ(256, s->count);
    set_element_int(&sv, "one_too_many", 1);
    EXPECT_EQ(334, take_error());
    EXPECT_EQ(256, s->count);
    EXPECT_EQ(255, element_int(&sv, "m255"));
    free_object(s);
}

}  // namespace
}  // namespace kelp
