// Large arrays in record files: pages as records with index entries, read back after the
// caches were emptied, released, and copied into another file.
#include "object/array_storage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/array.h"
#include "object/caches.h"
#include "object/loading.h"
#include "base/memory.h"
#include "object/writing.h"
#include "store/btree.h"
#include "support/arrays.h"
#include "support/object_store.h"

namespace kelp {
namespace {

class ArrayStorageTest : public testing::ObjectStoreTest {
protected:
    void SetUp() override {
        ObjectStoreTest::SetUp();
    }
    void TearDown() override {
        forget_array_page();
        ObjectStoreTest::TearDown();
    }
    // Writes every changed object the record cache holds, as the flush does before it empties it.
    static void write_changed() {
        std::vector<Value> changed;
        const Cache& c = record_cache();
        for (uint32_t i = 0; c.slots && i < c.slot_count; ++i) {
            Value* e = c.slots[i];
            if (e && e->tf() && is_object(e) && e->elem() == 0 && (image_of(e)->iflags & IF_CHANGED)) {
                Value v;
                copy_value(&v, e);
                changed.push_back(v);
            }
        }
        for (Value& v : changed) write_value(&v);
    }
    void set(const Value& a, int32_t i, const char* text) {
        Element* e = array_element(object_of(&a), i);
        ASSERT_NE(nullptr, e) << i;
        stoklong_plain(text, &e->value);
    }
    std::string get(const Value& a, int32_t i) {
        Element* e = array_element_if_present(object_of(&a), i);
        const char* t = e ? text_of(&e->value) : nullptr;
        return t ? t : "_";
    }
    // The page numbers the array's index holds, and whether page p's entry names a live page.
    std::vector<int32_t> pages(const Value& a) { return stored_page_numbers(object_of(&a)); }
    Value array_value(Image* a) {
        Value v;
        copy_value(&v, &a->head);
        return v;
    }
};

TEST_F(ArrayStorageTest, PagesAreRecordsWithIndexEntries) {
    Value a = array_value(new_array());
    EXPECT_TRUE(a.memlink());
    set(a, 3, "three");
    EXPECT_TRUE(object_of(&a)->head.memlink()) << "a small array stays in memory";
    set(a, 100, "hundred");
    Image* im = object_of(&a);
    EXPECT_FALSE(im->head.memlink()) << "a large array is stored in the swap file";
    EXPECT_EQ(1, im->head.file());
    EXPECT_TRUE(im->head.tf() & F_TEMP);
    EXPECT_EQ(100, array_length(im));
    EXPECT_EQ(std::vector<int32_t>{6}, pages(a));
    Image* page = array_page_if_present(im, 100);
    ASSERT_NE(nullptr, page);
    EXPECT_FALSE(page->head.memlink());
    EXPECT_EQ(1, page->head.file());
    EXPECT_EQ(im->head.datum(), page->line_count()) << "a page knows its array's record";

    set(a, -3, "minus three");
    set(a, 20, "twenty");
    EXPECT_EQ((std::vector<int32_t>{1, 6, -1}), pages(a)) << "index order: 0 and up, then negative";
}

TEST_F(ArrayStorageTest, ReadBackAfterTheCachesWereEmptied) {
    Value a = array_value(new_array());
    for (int32_t i : {1, 2, 15, 16, 40, 100, -1, -3, -40}) set(a, i, ("value " + std::to_string(i)).c_str());
    Value stored;
    copy_value(&stored, &object_of(&a)->head);
    write_changed();
    drop_cached_objects();
    forget_array_page();
    Image* im = object_of(&stored);
    ASSERT_NE(nullptr, im);
    EXPECT_EQ(100, array_length(im));
    for (int32_t i : {1, 2, 15, 16, 40, 100, -1, -3, -40}) EXPECT_EQ("value " + std::to_string(i), get(stored, i)) << i;
    EXPECT_EQ("_", get(stored, 50));
    EXPECT_EQ(40, int_of(&im->elements[kNegativeIndexElement].value));
}

// The pages in memory, in the order of the array's chain.
std::vector<Image*> chain_of(const Image* a) {
    std::vector<Image*> out;
    for (Image* pg = a->next_line; pg && out.size() < 64; pg = pg->next_line) out.push_back(pg);
    return out;
}

TEST_F(ArrayStorageTest, PagesJoinTheChainOnceInTheOrderFirstFound) {
    Value a = array_value(new_array());
    for (int32_t i : {16, 40, 100}) set(a, i, "x");
    Image* im = object_of(&a);
    Image* p1 = array_page_if_present(im, 16);
    Image* p2 = array_page_if_present(im, 40);
    Image* p6 = array_page_if_present(im, 100);
    EXPECT_EQ((std::vector<Image*>{p1, p2, p6}), chain_of(im));
    // Found again after the one-entry page cache was forgotten: already in the chain.
    for (int32_t i : {100, 16, 40, 100}) {
        forget_array_page();
        EXPECT_NE(nullptr, array_page_if_present(im, i));
    }
    EXPECT_EQ((std::vector<Image*>{p1, p2, p6}), chain_of(im));
    set(a, 50, "y");
    Image* p3 = array_page_if_present(im, 50);
    EXPECT_EQ((std::vector<Image*>{p1, p2, p6, p3}), chain_of(im)) << "a new page goes last";

    // A page read again over its image in memory loses its links: the chain ends there, and a
    // page that stood after it joins again at the end when it is found next.
    auto* fresh = static_cast<Image*>(far_alloc(kImageBaseSize + 1, "test"));
    copy_value(&fresh->head, &p2->head);
    fresh->first_line = fresh;
    ASSERT_EQ(p2, enter_loaded_image(fresh));
    EXPECT_EQ((std::vector<Image*>{p1, p2}), chain_of(im));
    for (int32_t i : {100, 40, 16, 50}) {
        forget_array_page();
        EXPECT_NE(nullptr, array_page_if_present(im, i)) << i;
    }
    EXPECT_EQ((std::vector<Image*>{p1, p2, p6, p3}), chain_of(im));
    for (Image* pg : chain_of(im)) EXPECT_EQ(im, pg->first_line);
}

TEST_F(ArrayStorageTest, ReleasedPagesLeaveTheFile) {
    Value a = array_value(new_array());
    for (int32_t i = 1; i <= 100; ++i) set(a, i, "x");
    set(a, -20, "y");
    Image* im = object_of(&a);
    Value page_head;
    copy_value(&page_head, &array_page_if_present(im, 100)->head);
    std::vector<int32_t> before = pages(a);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, -2}), before);

    // Deleting from a large array releases the pages wholly past the new end, and only those.
    array_insert_delete(im, 1, -60);
    EXPECT_EQ(40, array_length(im));
    EXPECT_EQ((std::vector<int32_t>{1, 2, -2}), pages(a));
    EXPECT_EQ(std::string(4, '\0'), record_bytes(page_head, 4)) << "the page's record is deleted";
    EXPECT_EQ("x", get(a, 40));
    EXPECT_EQ("y", get(a, -20));

    // Clearing the array releases every page.
    clear_contents(im);
    EXPECT_TRUE(pages(a).empty());
}

TEST_F(ArrayStorageTest, CopyIntoAClassFileTakesEveryPage) {
    Value a = array_value(new_array());
    set(a, 1, "one");
    set(a, 100, "hundred");   // pages 1 to 5 do not exist
    set(a, -3, "minus three");
    Value source;
    copy_value(&source, &object_of(&a)->head);
    Value copy{};
    {
        CurrentFile current(class_file);
        copy_into_file(class_file, &source, &copy);
    }
    ASSERT_EQ(class_file, copy.file());
    EXPECT_EQ((std::vector<int32_t>{6, -1}), pages(copy));
    write_changed();
    drop_cached_objects();
    forget_array_page();
    EXPECT_EQ(100, array_length(object_of(&copy)));
    EXPECT_EQ("one", get(copy, 1));
    EXPECT_EQ("hundred", get(copy, 100));
    EXPECT_EQ("minus three", get(copy, -3));
    Image* page = array_page_if_present(object_of(&copy), 100);
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(class_file, page->head.file());
    EXPECT_EQ(copy.datum(), page->line_count());
}

TEST_F(ArrayStorageTest, MovedStringsKeepTheirText) {
    // Long strings read back from a page are stored strings naming an item of that page's
    // record; moved to another slot they keep their own text once the pages are written again.
    Value a = array_value(new_array());
    for (int32_t i = 1; i <= 40; ++i) set(a, i, ("long string " + std::to_string(i + 10)).c_str());
    Value stored;
    copy_value(&stored, &object_of(&a)->head);
    write_changed();
    drop_cached_objects();
    forget_array_page();
    Element* e = array_element_if_present(object_of(&stored), 20);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(T_STORED, e->value.type());

    array_insert_delete(object_of(&stored), 1, -10);
    write_changed();
    drop_cached_objects();
    forget_array_page();
    for (int32_t i = 1; i <= 30; ++i) EXPECT_EQ("long string " + std::to_string(i + 20), get(stored, i)) << i;

    Value* sorted = nullptr;
    for (const BuiltinEntry* b = kArrayBuiltins; b->method; ++b) {
        if (std::string(b->method) != "sort") continue;
        Value* args[kMaxBuiltinArgs] = {&stored};
        Value d;
        stoklong_plain("d", &d);
        args[2] = &d;
        sorted = b->fn(args);
    }
    ASSERT_NE(nullptr, sorted);
    write_changed();
    drop_cached_objects();
    forget_array_page();
    for (int32_t i = 1; i <= 30; ++i) EXPECT_EQ("long string " + std::to_string(51 - i), get(stored, i)) << i;
}

}  // namespace
}  // namespace kelp
