/*
 * Checks how an array maps an index to a slot, in its small form as one block and in its large
 * form as a header block with pages chained behind it. Asking for an element makes the storage the
 * index needs and moves the length, so the tests call array_element and then look at the header,
 * the chain and the page lookup. Insertion, deletion, clearing and freeing are judged by the same
 * structures. The pages are blocks of their own, so an array is cleared before it is freed.
 */
#include "object/array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/elements.h"
#include "base/memory.h"
#include "object/structure.h"
#include "support/arrays.h"
#include "support/runtime.h"

namespace kelp {
namespace {

class ArrayTest : public testing::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
    }
    void TearDown() override {
        // The page found last is remembered outside the array, so it is forgotten while the
        // runtime still stands; otherwise a later lookup could meet a page of an array that is
        // gone.
        forget_array_page();
        RuntimeTest::TearDown();
    }
    Image* array_of(const std::vector<std::string>& items) { return testing::new_array_of(items); }
    std::string items(Image* a) { return testing::items_of(a); }
    void release(Image* a) {
        // Freeing the array alone would leave its pages allocated.
        clear_contents(a);
        free_object(a);
    }
};

TEST_F(ArrayTest, NewArrayHasItsHeader) {
    Image* a = new_array();
    EXPECT_EQ(T_ARRAY, a->head.type());
    EXPECT_EQ(4, a->capacity);
    EXPECT_EQ(1, a->count);
    EXPECT_STREQ("array", block_tag(a));
    EXPECT_TRUE(is_null(&a->elements[0].value));
    EXPECT_STREQ("kelp", text_of(&a->elements[0].label));
    EXPECT_EQ(0, array_length(a));
    release(a);
}

// Indexes 0 to 15 live in the array's own block. Beyond them the page is the index divided by 16,
// rounded down, and the slot is the rest: 100 is 6 * 16 + 4, so page 6, slot 4, and -17 is -2 * 16
// + 15, so page -2, slot 15.
TEST_F(ArrayTest, WhereAnIndexLives) {
    struct Case {
        int32_t index;
        int32_t length;      // Arr:Len afterwards
        bool large;
        int32_t negative;    // element 19 of the large form
        int32_t page_line;   // the page's number (in its line count field), or none
        int slot;
    } cases[] = {
        {5, 5, false, 0, 0, 5},
        {15, 15, false, 0, 0, 15},
        {16, 16, true, 0, 1, 0},
        {100, 100, true, 0, 6, 4},
        {-3, 0, true, 3, -1, 13},
        {-16, 0, true, 16, -1, 0},
        {-17, 0, true, 17, -2, 15},
    };
    for (const Case& c : cases) {
        Image* a = new_array();
        Element* e = array_element(a, c.index);
        ASSERT_NE(nullptr, e) << c.index;
        stoklong_plain("x", &e->value);
        EXPECT_EQ(c.index, int_of(&e->label)) << "a slot is labelled with its index";
        EXPECT_EQ(c.length, array_length(a)) << c.index;
        EXPECT_EQ(c.large, array_is_large(a)) << c.index;
        if (c.large) {
            // The large header keeps the 16 slots of indexes 0 to 15 and has four elements after
            // them, whatever index made the array large.
            EXPECT_EQ(20, a->count);
            EXPECT_EQ(c.length, int_of(&a->elements[kHighIndexElement].value));
            EXPECT_EQ(c.negative, int_of(&a->elements[kNegativeIndexElement].value));
            Image* page = array_page_if_present(a, c.index);
            ASSERT_NE(nullptr, page) << c.index;
            EXPECT_EQ(c.page_line, static_cast<int32_t>(page->line_count()));
            EXPECT_EQ(a, page->first_line);
            EXPECT_EQ(page, a->next_line);
            EXPECT_STREQ("array", block_tag(page));
            EXPECT_EQ(e, &page->elements[c.slot]);
            // A page counts up to the slot in use, so index 100 at slot 4 gives a count of 5, not
            // 16.
            EXPECT_EQ(c.slot + 1, page->count);
        } else {
            EXPECT_EQ(c.index + 1, a->count);
            EXPECT_EQ(e, &a->elements[c.slot]);
            for (int32_t i = 1; i < c.index; ++i) EXPECT_TRUE(is_null(&a->elements[i].value)) << i;
        }
        release(a);
    }
}

// The array turns large at -3 while it holds four items, so the length has to be carried over into
// the header's element. Index 20 comes after 40 and must not pull the length back.
TEST_F(ArrayTest, TheLargeFormKeepsTheLengthSoFar) {
    Image* a = array_of({"a", "b", "c", "d"});
    array_element(a, -3);
    EXPECT_EQ(4, array_length(a)) << "a negative index does not shorten the array";
    array_element(a, 40);
    EXPECT_EQ(40, array_length(a));
    array_element(a, 20);
    EXPECT_EQ(40, array_length(a));
    EXPECT_EQ("a b c d", items(a).substr(0, 7));
    EXPECT_EQ(3, int_of(&a->elements[kNegativeIndexElement].value));
    // Pages in the order they were first used, each once.
    int pages = 0;
    // Indexes -3, 40 and 20 need pages -1, 2 and 1; the four items stay in the array's own block
    // and need none.
    for (Image* p = a->next_line; p; p = p->next_line) ++pages;
    EXPECT_EQ(3, pages);
    release(a);
}

// A positive n inserts empty slots before position q, a negative one deletes from q on. An
// insertion past the end fills the gap as well: five items with q 7 and n 2 grow to 6 for the gap
// and then to 8.
TEST_F(ArrayTest, InsertAndDelete) {
    std::vector<std::string> five = {"a", "b", "c", "d", "e"};
    std::vector<std::string> forty;
    for (int i = 1; i <= 40; ++i) forty.push_back("v" + std::to_string(i));
    struct Case {
        std::vector<std::string> start;
        int32_t q, n;
        int32_t length;
        std::string head;   // the items from index 1 on (prefix compared)
    } cases[] = {
        {{"a", "b", "c"}, 2, 2, 5, "a _ _ b c"},
        {{"a", "b", "c"}, 1, -1, 2, "b c"},
        {five, 2, -2, 3, "a d e"},
        {five, 4, -9, 3, "a b c"},     // no more than there are
        {five, 9, -1, 5, "a b c d e"}, // past the end: nothing
        {five, 0, -1, 4, "b c d e"},   // the header stays: positions start at 1
        {five, 7, 2, 8, "a b c d e _ _ _"},
        {five, 1, 14, 19, "_ _ _ _ _ _ _ _ _ _ _ _ _ _ a b c d e"},   // into the large form
        {forty, 1, -10, 30, "v11 v12"},
        {forty, 5, 3, 43, "v1 v2 v3 v4 _ _ _ v5 v6"},
    };
    for (const Case& c : cases) {
        Image* a = array_of(c.start);
        array_insert_delete(a, c.q, c.n);
        EXPECT_EQ(c.length, array_length(a)) << c.q << " " << c.n;
        EXPECT_EQ(c.head, items(a).substr(0, c.head.size())) << c.q << " " << c.n;
        EXPECT_STREQ("kelp", text_of(&a->elements[0].label));
        release(a);
    }
}

// Page 1 covers 16 to 31 and still holds the new end, so it stays, with the cut slot 31 in it.
// Page 2 covers 32 to 47 and goes. After the array grows again both must read as empty, the kept
// slot as well as the new page.
TEST_F(ArrayTest, DeletingFromALargeArrayForgetsWhatWasCut) {
    std::vector<std::string> forty;
    for (int i = 1; i <= 40; ++i) forty.push_back("v" + std::to_string(i));
    Image* a = array_of(forty);
    array_insert_delete(a, 1, -10);
    EXPECT_EQ(30, array_length(a));
    EXPECT_STREQ("v40", text_of(&array_element(a, 30)->value));
    EXPECT_NE(nullptr, array_page_if_present(a, 31)) << "the page that holds the new end stays";
    EXPECT_EQ(nullptr, array_page_if_present(a, 32)) << "pages wholly after the end are released";
    // Growing again shows empty slots, not what was there before the deletion.
    array_element(a, 40);
    EXPECT_EQ(40, array_length(a));
    for (int32_t i = 31; i < 40; ++i) {
        Element* e = array_element_if_present(a, i);
        EXPECT_TRUE(!e || is_null(&e->value)) << i;
    }
    EXPECT_STREQ("v30", text_of(&array_element(a, 20)->value));
    release(a);
}

// The indexes use pages 1, 6, 62, -1 and -3, besides the array's own block for index 1. One page
// left behind would keep the block count above its starting value.
TEST_F(ArrayTest, ClearingReleasesEveryPage) {
    uint32_t before = memory_stats().far_count;
    Image* a = new_array();
    for (int32_t i : {1, 17, 100, 1000, -3, -40}) stoklong_plain("x", &array_element(a, i)->value);
    EXPECT_EQ(1000, array_length(a));
    Value ref;
    copy_value(&ref, &a->head);
    clear_contents(a);
    EXPECT_EQ(nullptr, a->next_line);
    EXPECT_EQ(0, a->count);
    free_object(a);
    EXPECT_EQ(before, memory_stats().far_count) << "pages of negative indexes go too";
}

// Indexes 20, 40 and 60 make pages 1, 2 and 3. Freeing page 2 must link its neighbours and also
// end its lookup, or index 40 would lead to a freed block.
TEST_F(ArrayTest, FreeingKeepsTheChainSound) {
    Image* a = new_array();
    array_element(a, 20);
    array_element(a, 40);
    array_element(a, 60);
    Image* middle = array_page_if_present(a, 40);
    ASSERT_NE(nullptr, middle);
    clear_contents(middle);
    free_object(middle);
    int pages = 0;
    for (Image* p = a->next_line; p; p = p->next_line) ++pages;
    EXPECT_EQ(2, pages) << "a released page leaves its array's chain";
    EXPECT_EQ(nullptr, array_page_if_present(a, 40));
    Image* last = array_page_if_present(a, 60);
    a->next_line = last;   // keep one page linked, then drop the array without clearing it
    last->next_line = nullptr;
    // The order is the reverse of release: the array goes first and the page outlives it, so its
    // back link can still be read.
    free_object(a);
    EXPECT_EQ(nullptr, last->first_line) << "a page of a released array no longer points to it";
    clear_contents(last);
    free_object(last);
}

TEST_F(ArrayTest, ElementsThroughTheObjectModel) {
    Image* a = array_of({"a", "b"});
    Value v;
    copy_value(&v, &a->head);
    // Element access of the object model maps through the array's layout.
    Value* slot = element_at(a, 50, EM_VALUE_SLOT);
    ASSERT_NE(nullptr, slot);
    stoklong_plain("far", slot);
    EXPECT_EQ(50, array_length(a));
    EXPECT_EQ(slot, &array_element(a, 50)->value);

    // A subscript assigned through an empty variable makes the array first.
    Value variable{};
    Element* e = array_element_for_variable(&variable, 3);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(T_ARRAY, variable.type());
    Image* made = object_of(&variable);
    EXPECT_EQ(3, array_length(made));
    Value structure{};
    Image* s = create_object(2, T_STRUCT, nullptr, nullptr, "test");
    copy_value(&structure, &s->head);
    // An empty variable becomes an array, but one that already holds a structure is refused with
    // null.
    EXPECT_EQ(nullptr, array_element_for_variable(&structure, 1));
    release(a);
    release(made);
    free_object(s);
}

}  // namespace
}  // namespace kelp
