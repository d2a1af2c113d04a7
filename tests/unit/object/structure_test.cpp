/*
 * Builds images in memory with create_object, changes them through the structure calls and checks
 * what is left in the head, the flags and the memory blocks. An image's head starts with a memory
 * link, a handle naming the image itself. Several tests replace that by hand with a datum and file
 * number, so that the image looks written without a record file being involved. The record cache
 * then finds it by that reference. The reload flag is state shared by all the tests, so the
 * fixture clears it.
 */
#include "object/structure.h"

#include <gtest/gtest.h>

#include <string>

#include "object/caches.h"
#include "object/loading.h"
#include "base/memory.h"
#include "support/objects.h"
#include "support/runtime.h"

namespace kelp {
namespace {

class StructureTest : public testing::RuntimeTest {
protected:
    void TearDown() override {
        // The reload flag is global and outlives a test, so a test that stops early would
        // otherwise change how enter_loaded_image behaves in the next one.
        reload_flag() = false;
        RuntimeTest::TearDown();
    }
};

TEST_F(StructureTest, NewImageHeadAndText) {
    Image* im = create_object(3, T_STRUCT, "  indented", nullptr, "test");
    ASSERT_NE(nullptr, im);
    EXPECT_EQ(32, im->head.len());
    EXPECT_EQ(T_STRUCT | F_HEAD | F_MEMLINK, im->head.tf());
    EXPECT_EQ(im, handle_block(im->head.datum())) << "a new image names itself by its handle";
    EXPECT_EQ(3, im->capacity);
    EXPECT_EQ(0, im->count);
    EXPECT_TRUE(im->iflags & IF_FIRST);
    EXPECT_EQ(im, im->first_line);
    EXPECT_TRUE(im->text_inline());
    EXPECT_STREQ("  indented", im->text);
    EXPECT_EQ(2, im->indentation);
    EXPECT_STREQ("Array Words", block_tag(im->elements));
    free_object(im);

    // 255 characters still fit inline; 256 get a block of their own.
    std::string t255(255, 'a'), t256(256, 'b');
    Image* a = create_object(0, T_TEXT, t255.c_str(), nullptr, "test");
    EXPECT_TRUE(a->text_inline());
    EXPECT_EQ(t255, a->text);
    Image* b = create_object(0, T_TEXT, t256.c_str(), nullptr, "test");
    EXPECT_FALSE(b->text_inline());
    EXPECT_STREQ("Array Text", block_tag(b->text));
    EXPECT_EQ(t256, b->text);
    EXPECT_EQ(nullptr, b->elements);
    free_object(a);
    free_object(b);
}

TEST_F(StructureTest, GrowKeepsElementsAndStopsAt256) {
    // The text argument may be null, and so may the previous line, which makes the image the first
    // one.
    Image* im = create_object(2, T_STRUCT, nullptr, nullptr, "test");
    // create_object leaves count at 0; setting it by hand marks both elements as in use before the
    // array is replaced.
    im->count = 2;
    stoklong_plain("keep", &im->elements[1].value);
    EXPECT_TRUE(grow_image(im, 256));
    EXPECT_EQ(256, im->capacity);
    EXPECT_STREQ("keep", text_of(&im->elements[1].value));
    // A request below the present capacity succeeds and changes nothing: asking for 10 leaves 256.
    // The check for error 0 that follows shows that 334 comes from the refused 257 alone.
    EXPECT_TRUE(grow_image(im, 10)) << "already large enough";
    EXPECT_EQ(0, take_error());
    EXPECT_FALSE(grow_image(im, 257));
    EXPECT_EQ(334, take_error());
    EXPECT_EQ("Cannot exceed 256 elements in structure or line", error_state().message);
    EXPECT_EQ(256, im->capacity);
    free_object(im);
}

TEST_F(StructureTest, ClearContentsEmptiesTheImage) {
    // 300 characters are too many for the inline buffer, so the image owns two blocks besides its
    // own: the text and the array of four elements. That is the 2 in the block count below.
    Image* im = create_object(4, T_STRUCT, std::string(300, 'x').c_str(), nullptr, "test");
    im->count = 3;
    im->cursor = 2;
    im->iflags |= IF_CHANGED | IF_PREPARED;
    uint32_t far_before = memory_stats().far_count;
    clear_contents(im);
    EXPECT_EQ(far_before - 2, memory_stats().far_count) << "text block and element array released";
    EXPECT_EQ(nullptr, im->text);
    EXPECT_EQ(nullptr, im->elements);
    EXPECT_EQ(0, im->count + im->cursor + im->capacity);
    EXPECT_FALSE(im->iflags & (IF_CHANGED | IF_PREPARED));
    // Being the first line is a property of the image's place in the chain, not of its contents,
    // so this flag survives the clearing.
    EXPECT_TRUE(im->iflags & IF_FIRST);
    free_object(im);
}

TEST_F(StructureTest, FreedImageLeavesTheRecordCache) {
    Image* im = create_object(2, T_STRUCT, nullptr, nullptr, "test");
    // As if written: a record reference instead of the memory link.
    im->head.set_datum(7);
    im->head.set_file(2);
    im->head.set_tf(T_STRUCT | F_HEAD);
    enter_record(&im->head);
    Value key;
    // The key has to be a copy, because im->head goes away with the image and could not be used
    // for the second lookup.
    copy_value(&key, &im->head);
    ASSERT_EQ(&im->head, find_record(&key));
    free_object(im);
    EXPECT_EQ(nullptr, find_record(&key));
}

TEST_F(StructureTest, ReleaseValueByKind) {
    // A never-written object: its image is freed.
    Image* fresh = create_object(2, T_STRUCT, nullptr, nullptr, "test");
    // The handle is noted first; after the release the pointer must not be used, and only the
    // handle can show that the block is gone.
    uint32_t handle = fresh->head.datum();
    release_value(&fresh->head);
    EXPECT_EQ(nullptr, handle_block(handle));

    // A memory-only object (file 0) has no record: its contents go and its datum is cleared.
    Image* memonly = create_object(2, T_STRUCT, nullptr, nullptr, "test");
    memonly->count = 1;
    memonly->head.set_datum(4);
    memonly->head.set_tf(T_STRUCT | F_HEAD | F_PINNED);
    release_value(&memonly->head);
    EXPECT_EQ(0u, memonly->head.datum());
    EXPECT_FALSE(memonly->head.tf() & F_PINNED);
    EXPECT_EQ(0, memonly->count);
    EXPECT_EQ(nullptr, memonly->elements);
    // Only the contents went above, so the image itself is still the test's to free.
    free_object(memonly);

    // An immediate memory Value only loses its pin.
    Value* v = itok(nullptr, 77);
    v->set_tf(static_cast<uint8_t>(v->tf() | F_PINNED));
    release_value(v);
    EXPECT_EQ(T_INT | F_HEAD, v->tf());
    EXPECT_EQ(77, v->as_int());
}

TEST_F(StructureTest, LinesAfterAPreviousLine) {
    Image* l0 = create_object(0, T_TEXT, "line zero", nullptr, "test");
    Image* l1 = create_object(0, T_TEXT, "line one", l0, "test");
    Image* l2 = create_object(0, T_TEXT, "line two", l1, "test");
    EXPECT_EQ(l1, l0->next_line);
    EXPECT_EQ(l2, l1->next_line);
    EXPECT_EQ(l0, l2->first_line);
    EXPECT_EQ(2, l2->head.elem());
    EXPECT_FALSE(l2->iflags & IF_FIRST);
    // line_count() holds the index of the last line, not the number of lines: three lines give 2.
    EXPECT_EQ(2u, l0->line_count());
    EXPECT_EQ(IF_CHANGED | IF_REWRITE, l0->iflags & (IF_CHANGED | IF_REWRITE));
    for (Image* l : {l2, l1, l0}) free_object(l);

    // After a stored line the new line shares its record and enters the record cache.
    Image* s0 = create_object(0, T_TEXT, "stored", nullptr, "test");
    s0->head.set_datum(40);
    s0->head.set_file(2);
    s0->head.set_tf(T_TEXT | F_HEAD);
    enter_record(&s0->head);
    Image* s1 = create_object(0, T_TEXT, "next", s0, "test");
    EXPECT_EQ(40u, s1->head.datum());
    EXPECT_EQ(2, s1->head.file());
    EXPECT_EQ(1, s1->head.elem());
    EXPECT_FALSE(s1->head.memlink());
    Value key;
    copy_value(&key, &s1->head);
    EXPECT_EQ(&s1->head, find_record(&key));
    free_object(s1);
    free_object(s0);
}

TEST_F(StructureTest, EnteringAnImageThatIsAlreadyCached) {
    // Every image made here claims the same record, 12 in file 2, so a second one meets the first
    // in the record cache. The count 5 stands for what the record says.
    auto stored_line = [](const char* text) {
        Image* im = create_object(0, T_TEXT, text, nullptr, "test");
        im->head.set_datum(12);
        im->head.set_file(2);
        im->head.set_tf(T_TEXT | F_HEAD);
        im->set_line_count(5);
        return im;
    };
    Image* cached = stored_line("unsaved change");
    EXPECT_EQ(cached, enter_loaded_image(cached));
    // Moved away from 5 so that the 5 checked below can only have come from the second image.
    cached->set_line_count(1);

    Image* again = stored_line("from the record");
    // The datum is a record number by now, so the handle is asked of the block itself, before
    // enter_loaded_image frees it.
    uint32_t handle = again->head.datum() ? block_handle(again) : 0;
    EXPECT_EQ(cached, enter_loaded_image(again));
    EXPECT_EQ(nullptr, handle_block(handle)) << "the new image is freed";
    EXPECT_STREQ("unsaved change", cached->text) << "outside a reload the cached text stays";
    EXPECT_EQ(5u, cached->line_count());
    EXPECT_EQ(cached, cached->first_line);

    reload_flag() = true;
    // 35 characters replace 14, and then 5 replace 35, so the cached image takes over both a
    // longer and a shorter text while its address stays the same.
    Image* reload = stored_line("from the record, longer than before");
    EXPECT_EQ(cached, enter_loaded_image(reload));
    EXPECT_STREQ("from the record, longer than before", cached->text);
    Image* shorter = stored_line("short");
    EXPECT_EQ(cached, enter_loaded_image(shorter));
    EXPECT_STREQ("short", cached->text);
    reload_flag() = false;
    free_object(cached);
}

}  // namespace
}  // namespace kelp
