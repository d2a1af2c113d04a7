// The flush: writing changed objects back, emptying and refilling the caches, what stays in
// memory, its modes, its guard, and Kelp:Flush.
#include "persist/flush.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/global_variables.h"
#include "store/os_file.h"
#include "store/record_file.h"
#include "support/test_ui.h"
#include "support/builtin_call.h"
#include "support/file_faults.h"
#include "support/deletion_store.h"
#include "support/texts.h"

namespace kelp {
namespace {

using testing::structure_with;

class FlushTest : public testing::DeletionStoreTest {
protected:
    static std::string member(const Value& s, const char* name) {
        const char* t = element_text(&s, name);
        return t ? t : "";
    }
    static bool changed(const Value& s) {
        Image* im = object_of(&s);
        return im && (im->iflags & IF_CHANGED);
    }
    // Overwrites the flag byte of a record's first block on disk, through a handle of its own
    // as a program's file would, so that writing the record again finds no record there.
    void damage_first_block(const Value& v) {
        Extent* x = extent_by_number(v.file());
        ASSERT_TRUE(x);
        // The record reaches the file first (a class file changes at its commits only).
        ASSERT_TRUE(sync_record_files());
        OpenFile* f = file_open(DosName{x->name, x->host}, "r+b");
        ASSERT_TRUE(f);
        const uint8_t zero = 0;
        EXPECT_TRUE(file_seek(f, static_cast<int64_t>(v.datum()) * 64 + 4, 0));
        EXPECT_TRUE(file_write_block(f, 1, &zero));
        file_close(f);
    }
};

TEST_F(FlushTest, ChangedStructureIsReadBackWithItsNewContentsAfterItsImageWasDropped) {
    for (uint16_t file : {uint16_t{1}, class_file}) {
        Value s = structure_with({{"name", "before the flush"}, {"n", "1"}});
        make_stored(file, &s);
        set_element_text(&s, "name", "changed in memory only");
        set_element_int(&s, "n", 2);
        flush('r');
        EXPECT_FALSE(cached(s)) << file;
        EXPECT_EQ("changed in memory only", member(s, "name")) << file;
        EXPECT_EQ(2, element_int(&s, "n")) << file;
        EXPECT_EQ(0, memory_stats().ndel_count) << file;
    }
}

TEST_F(FlushTest, AFlushInsideAFlushIsRefused) {
    static char inner = 0;
    struct FlushingUi : testing::TestUi {
        void commit_input_field() override { flush(inner); }
    } ui;
    struct Case {
        char mode;
        std::vector<int> errors;
    };
    const Case cases[] = {{'r', {10201}}, {'i', {10201}}, {'n', {}}, {'x', {}}};
    for (const Case& c : cases) {
        inner = c.mode;
        uint32_t before = memory_stats().flushes;
        errors.take();
        flush('r');
        EXPECT_EQ(c.errors, errors.take()) << c.mode;
        EXPECT_EQ(before + 2, memory_stats().flushes) << c.mode << ": the refused one counts too";
        EXPECT_FALSE(run_flag(RF_BUSY | RF_FLUSH_WANTED)) << c.mode;
        run().fatal = 0;
        run().quit = run().stop = 0;
        clear_run_flag(RF_EXIT);
    }
}

TEST_F(FlushTest, StackFramesAndPinnedValuesStay) {
    set_run_flag(RF_BUSY);
    Value* pinned = stok("a string made while busy");
    clear_run_flag(RF_BUSY);
    // Strings nothing names: released (once there are enough of them to be worth a walk).
    std::vector<std::string> loose;
    for (int i = 0; i < 300; ++i) {
        loose.push_back("a string nothing names, number " + std::to_string(i));
        stok(loose.back().c_str());
    }
    Value held;
    copy_value(&held, stok("a string a local holds"));
    Value fresh = structure_with({{"a_long_member_name", "a long string in a never-written object"}});

    Image* caller = push_frame();
    add_local(caller, "text", held);
    Image* f = push_frame();
    add_local(f, "local", fresh);
    Value n;
    itok(&n, 7);
    push_temporary(f, n);

    flush('r');
    EXPECT_EQ(f, top_frame()) << "the frame's image stays";
    EXPECT_TRUE(cached(run().jobs[0].stack_top));
    EXPECT_EQ(caller, object_of(&f->elements[1].value)) << "and so does its caller";
    EXPECT_EQ("a string a local holds", testing::text(&caller->elements[2].value));
    EXPECT_EQ(7, int_of(&f->elements[3].value));
    EXPECT_EQ("a long string in a never-written object", member(fresh, "a_long_member_name"));
    EXPECT_EQ(pinned, find_string(pinned->block_text(), pinned->len(), pinned->type()));
    for (const std::string& text : loose)
        EXPECT_EQ(nullptr, find_string(text.c_str(), static_cast<uint8_t>(text.size() + 1), T_LSTRING)) << text;
    EXPECT_EQ(2u, memory_stats().ndel_count);
}

TEST_F(FlushTest, DeepRecursionKeepsAllItsFrames) {
    // More than the 512 entries the keep list starts with: it grows, no error ends the run.
    std::vector<Image*> frames;
    for (int i = 0; i < 700; ++i) frames.push_back(push_frame());
    flush('r');
    EXPECT_EQ(std::vector<int>{}, errors.take());
    EXPECT_EQ(700u, memory_stats().ndel_count);
    Image* f = top_frame();
    for (size_t i = frames.size(); i-- > 0 && f;) {
        EXPECT_EQ(frames[i], f) << i;
        f = object_of(&f->elements[1].value);
    }
    flush('r');
    EXPECT_EQ(700u, memory_stats().ndel_count);
}

TEST_F(FlushTest, AnUnchangedRecordIsNotWrittenAgain) {
    Value s = structure_with({{"name", "stored once and read back"}});
    make_stored(1, &s);
    flush('r');
    EXPECT_EQ("stored once and read back", member(s, "name"));
    EXPECT_TRUE(changed(s)) << "reading its own items marks a loaded structure changed";
    uint32_t writes = memory_stats().file_writes;
    flush('r');
    EXPECT_EQ(writes, memory_stats().file_writes);
    set_element_text(&s, "name", "now really changed");
    flush('r');
    EXPECT_LT(writes, memory_stats().file_writes);
    EXPECT_EQ("now really changed", member(s, "name"));
}

TEST_F(FlushTest, AFailedWriteKeepsItsImageChangedAndInMemory) {
    // (good lives in the swap file: the class file that failed is read only from then on.)
    Value bad = structure_with({{"name", "first"}});
    Value good = structure_with({{"name", "first"}});
    make_stored(class_file, &bad);
    make_stored(1, &good);
    set_element_text(&bad, "name", "kept in memory");
    set_element_text(&good, "name", "written");
    damage_first_block(bad);
    errors.take();
    flush('r');
    EXPECT_EQ(std::vector<int>{107}, errors.take());
    take_error();
    EXPECT_TRUE(cached(bad));
    EXPECT_TRUE(changed(bad));
    EXPECT_EQ("kept in memory", member(bad, "name"));
    EXPECT_FALSE(cached(good)) << "the flush went on with the next object";
    EXPECT_EQ("written", member(good, "name"));
    EXPECT_FALSE(run_flag(RF_BUSY));
}

TEST_F(FlushTest, AFlushThatCannotWriteTheClassFileLeavesItAsItWasAndKeepsTheChangesForTheNext) {
    Value s = structure_with({{"name", "as first stored, long enough for a string of its own"}});
    make_stored(class_file, &s);
    flush('r');
    ASSERT_TRUE(sync_record_files());
    Extent* x = extent_by_number(class_file);
    ASSERT_TRUE(x);
    std::string before = dir.read("class.klp");
    set_element_text(&s, "name", "changed before a flush that finds the disk full");
    errors.take();
    {
        testing::FileFaults faults;
        faults.fail_all_writes(ENOSPC);
        flush('r');
    }
    EXPECT_EQ(errors.take(), std::vector<int>{142});
    EXPECT_TRUE(run().storage_failed);
    EXPECT_EQ(dir.read("class.klp"), before) << "rolled back";
    // The structure's image was written into the file's pages and let go: the change is still
    // there, read back from them, and the next flush puts it into the file.
    EXPECT_EQ(member(s, "name"), "changed before a flush that finds the disk full");
    flush('r');
    EXPECT_TRUE(errors.take().empty());
    EXPECT_NE(dir.read("class.klp"), before);
    release_file_list(true);
    reset_file_list();
    class_file = use_file("class.klp")->number;
    EXPECT_EQ(member(s, "name"), "changed before a flush that finds the disk full");
}

TEST_F(FlushTest, WrittenObjectsThatFindTheCacheFullAreReadAgainFromTheirRecords) {
    cache_create(record_cache(), 64);
    Value holder = swap_structure({});
    std::vector<Value> parts;
    for (int i = 0; i < 100; ++i) {
        std::string text = "the text of part " + std::to_string(i);
        parts.push_back(structure_with({{"text", text.c_str()}}));
        std::string name = "p" + std::to_string(i);
        set_element_value(&holder, name.c_str(), &parts.back());
    }
    flush('r');
    EXPECT_EQ(std::vector<int>{}, errors.take());
    EXPECT_FALSE(run_flag(RF_BUSY));
    for (int i = 0; i < 100; ++i) {
        std::string name = "p" + std::to_string(i);
        Value* part = element_value(&holder, name.c_str());
        ASSERT_TRUE(part);
        EXPECT_EQ("the text of part " + std::to_string(i), member(*part, "text"));
    }
}

TEST_F(FlushTest, FramesThatFindTheCacheFullGoInAgainIntoALargerTable) {
    // 100 frames must stay; 64 slots cannot hold them. The refill makes the table larger once
    // it is done with it, and every frame goes in.
    cache_create(record_cache(), 64);
    Value s = structure_with({{"name", "before"}});
    make_stored(class_file, &s);
    for (int i = 0; i < 100; ++i) push_frame();
    flush('r');
    EXPECT_EQ(std::vector<int>{}, errors.take());
    EXPECT_GE(record_cache().slot_count, 128);
    EXPECT_TRUE(top_frame()) << "the frames stayed in the cache";
    EXPECT_FALSE(run_flag(RF_BUSY));
    set_element_text(&s, "name", "saved by the final flush");
    flush('n');
    EXPECT_FALSE(record_cache().on());
    EXPECT_FALSE(string_cache().on());
    std::string rec = record_bytes(s, 200);
    EXPECT_NE(std::string::npos, rec.find("saved by the final flush"));
}

TEST_F(FlushTest, AnIdleFlushStopsAsSoonAsInputIsPending) {
    static int checks = 0, quiet = 0;
    testing::TestUi ui;
    ui.pending = [] { return ++checks > quiet ? 0x1C : 0; };
    auto shown = [&](const char* what) {
        for (const std::string& s : ui.shown)
            if (s == what) return true;
        return false;
    };
    // The checks that answer "nothing pending" before a key arrives, and what the flush did.
    struct Case {
        int quiet;
        bool committed, stacks, windows, written, emptied, reloaded;
    };
    const Case cases[] = {
        {0, false, false, false, false, false, false},
        {1, true, false, false, false, false, false},
        {2, true, true, false, false, false, true},
        {3, true, true, true, false, false, true},
        {4, true, true, true, true, false, true},
        {5, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        checks = 0;
        quiet = c.quiet;
        ui.shown.clear();
        set_job_frame(0, nullptr);
        run().jobs[0].stack_top.clear();
        Image* f = push_frame();
        Value s = swap_structure({{"name", "stored"}});
        set_element_text(&s, "name", "changed");
        uint32_t before = memory_stats().flushes;
        flush('i');
        EXPECT_EQ(before + 1, memory_stats().flushes) << c.quiet;
        EXPECT_EQ(c.committed, shown("commit")) << c.quiet;
        EXPECT_EQ(c.stacks, !f->head.memlink()) << c.quiet;
        EXPECT_EQ(c.windows, shown("window out")) << c.quiet;
        EXPECT_EQ(c.emptied, !cached(s)) << c.quiet;
        if (!c.emptied) {
            EXPECT_EQ(!c.written, changed(s)) << c.quiet;
        }
        EXPECT_EQ(c.reloaded, current_frame() == f) << c.quiet;
        EXPECT_FALSE(run_flag(RF_BUSY)) << c.quiet;
    }
}

TEST_F(FlushTest, ModesDifferInTheReloadAndInWhatIsLeft) {
    set_job_frame(0, nullptr);
    Image* f = push_frame();
    flush('x');
    EXPECT_EQ(nullptr, current_frame()) << "no reload in a mode other than r and i";
    flush('r');
    EXPECT_EQ(f, current_frame());

    run().job().class_file = 0;
    Value memory_only = structure_with({{"n", "1"}});
    write_value(&memory_only);
    EXPECT_EQ(0, memory_only.file());
    EXPECT_NE(0u, memory_only.datum());
    flush('r');
    EXPECT_EQ("1", member(memory_only, "n")) << "a memory-only object stays";
    flush('n');
    EXPECT_FALSE(record_cache().on());
    Value again = structure_with({});
    make_memory_only(&object_of(&again)->head);
    EXPECT_EQ(1u, object_of(&again)->head.datum()) << "the memory-only numbers start again";
    run().job().class_file = 1;
}

TEST_F(FlushTest, KelpFlushFlushesAtOnceForAReserveOfZeroOrLess) {
    const BuiltinFn kelp_flush = kFlushBuiltins[0].fn;
    struct Case {
        int reserve;
        bool flushes;
    };
    const Case cases[] = {{0, true}, {-5, true}, {1, false}};
    for (const Case& c : cases) {
        Value s = swap_structure({{"n", "1"}});
        uint32_t before = memory_stats().flushes;
        EXPECT_EQ(nullptr, testing::call(kelp_flush, {testing::I(c.reserve)}));
        EXPECT_EQ(before + (c.flushes ? 1 : 0), memory_stats().flushes) << c.reserve;
        EXPECT_EQ(!c.flushes, cached(s)) << c.reserve;
    }
}

TEST_F(FlushTest, MoreThan2000FarBlocksMakeTheMemoryCheckFlush) {
    std::vector<std::string> texts;
    while (memory_stats().far_count <= 2000) {
        texts.push_back("a string of its own, number " + std::to_string(texts.size()));
        stok(texts.back().c_str());
    }
    uint32_t before = memory_stats().flushes;
    memory_check(0);
    EXPECT_EQ(before + 1, memory_stats().flushes);
    EXPECT_LT(memory_stats().far_count, 2000u);
    EXPECT_FALSE(run_flag(RF_FLUSH_WANTED));
}

TEST_F(FlushTest, AFlushWhileALargeArrayIsCopiedLeavesTheCopyWhole) {
    // A program holding more than 2,000 blocks: the memory check between the pages flushes.
    Image* a = new_array();
    Value av = testing::ref_of(a);
    make_stored(1, &av);
    for (int32_t i = 1; i <= 100; ++i) itok(&array_element(a, i)->value, i * 3);
    std::vector<std::string> texts;
    while (memory_stats().far_count <= 2100) {
        texts.push_back("a string that keeps the block count up, number " + std::to_string(texts.size()));
        stok(texts.back().c_str());
    }
    uint32_t before = memory_stats().flushes;
    Value copy{};
    copy_into_file(class_file, &av, &copy);
    EXPECT_LT(before, memory_stats().flushes);
    ASSERT_EQ(class_file, copy.file());
    Image* c = object_of(&copy);
    ASSERT_TRUE(c);
    EXPECT_EQ(100, array_length(c));
    for (int32_t i = 1; i <= 100; ++i) {
        Image* again = object_of(&copy);
        Element* e = again ? array_element_if_present(again, i) : nullptr;
        EXPECT_EQ(i * 3, e ? int_of(&e->value) : -1) << i;
        Image* source = object_of(&av);
        Element* s = source ? array_element_if_present(source, i) : nullptr;
        EXPECT_EQ(i * 3, s ? int_of(&s->value) : -1) << "the source, an array of the swap file, " << i;
    }
}

// The entries the record cache holds now.
size_t record_cache_entries() {
    size_t n = 0;
    for_each_filled_slot(record_cache(), [&](uint32_t, Value* e) { n += e != nullptr; });
    return n;
}

TEST_F(FlushTest, AnArrayOfTheSwapFileWithMorePagesThanTheRecordCacheHasSlots) {
    // 128 slots and an array of 4,000 elements (250 pages), built and read back by a frame
    // that must stay, with a flush every 10 pages: the pages are written and dropped like
    // other objects and read again through the array's index.
    cache_create(record_cache(), 128);
    Image* a = new_array();
    Value av = testing::ref_of(a);
    make_stored(1, &av);
    Image* f = push_frame();
    add_local(f, "a", av);
    constexpr int32_t kLength = 4000;
    for (int32_t i = 1; i <= kLength; ++i) {
        Image* now = object_of(&av);
        ASSERT_TRUE(now) << i;
        itok(&array_element(now, i)->value, i * 7);
        if (i % 160 == 0) {
            flush('r');
            ASSERT_EQ(std::vector<int>{}, errors.take()) << "after index " << i;
            EXPECT_LT(record_cache_entries(), 16u) << "after index " << i;
        }
    }
    for (int32_t i = kLength; i >= 1; --i) {
        Image* now = object_of(&av);
        Element* e = now ? array_element_if_present(now, i) : nullptr;
        ASSERT_EQ(i * 7, e ? int_of(&e->value) : -1) << i;
        if (i % 400 == 0) flush('r');
    }
    EXPECT_EQ(std::vector<int>{}, errors.take());
    EXPECT_EQ(kLength, array_length(object_of(&av)));
    EXPECT_TRUE(top_frame()) << "the frame stayed in the cache";
    EXPECT_TRUE(cached(av)) << "the array's own image stays, as arrays of the swap file do";
}

// Two places name one object that no record holds yet: a never-written structure (a "pocket" a
// running frame holds) and one of the places that get the object written, by the flush or
// before it. After the flush both reach the object whole.
class TwoHoldersTest : public FlushTest {
protected:
    void SetUp() override {
        FlushTest::SetUp();
    }

    enum Kind { kText, kStructure, kLongString };
    static Value make(Kind kind, const char* content) {
        if (kind == kStructure) return structure_with({{"name", content}});
        Value v;
        copy_value(&v, kind == kText ? &testing::text_with({content, "a second line"})->head : stok(content));
        return v;
    }
    // What a holder reaches: the first line of a text, the member "name" of a structure, or
    // the string itself.
    static std::string content(Kind kind, const Value* v) {
        if (!v) return "<none>";
        if (kind == kText) {
            Image* line = text_object_of(v);
            return line ? text_line_of(text_first_line(line)) : "<no text>";
        }
        if (kind == kStructure) return member(*v, "name");
        return testing::text(v);
    }
    // A new frame whose local "pocket" is a never-written structure with member "m" = x.
    Image* frame_with_pocket(const Value& x) {
        Image* f = push_frame();
        Value pocket = structure_with({});
        set_element_value(&pocket, "m", &x);
        add_local(f, "pocket", pocket);
        return f;
    }
    static const Value* in_pocket(Image* f) { return element_value(&f->elements[2].value, "m"); }
    // The pocket's member as it holds it (not resolved).
    static const Value* pocket_slot(Image* f) {
        Image* pocket = object_of(&f->elements[2].value);
        for (int k = 1; pocket && k < pocket->count; ++k)
            if (testing::text(&pocket->elements[k].label) == "m") return &pocket->elements[k].value;
        return nullptr;
    }
};

TEST_F(TwoHoldersTest, AnObjectWrittenThroughOneHolderIsStillReachedThroughTheOther) {
    enum Other { kLocal, kReturned, kStoredMember, kWrittenBefore };
    struct Case {
        const char* what;
        Kind kind;
        Other other;
    };
    const Case cases[] = {
        {"a text a local names too (the stack's writing stores it)", kText, kLocal},
        {"a text being returned while a local names it", kText, kReturned},
        {"a structure a stored structure names too", kStructure, kStoredMember},
        {"a text a stored structure names too", kText, kStoredMember},
        {"a structure written before the flush", kStructure, kWrittenBefore},
        {"a text written before the flush", kText, kWrittenBefore},
        {"a long string written before the flush", kLongString, kWrittenBefore},
    };
    for (const Case& c : cases) {
        Value x = make(c.kind, c.what);
        Image* f = frame_with_pocket(x);
        Value stored = swap_structure({});
        switch (c.other) {
        case kLocal:
            add_local(f, "x", x);
            break;
        case kReturned:
            add_local(f, "x", x);
            copy_value(&run().jobs[0].trace_result, &x);
            break;
        case kStoredMember:
            set_element_value(&stored, "m", &x);
            break;
        case kWrittenBefore: {
            Value copy = x;
            make_stored(1, &copy);
            break;
        }
        }
        // The other holder as it is after a flush (none for the copy written before).
        auto other = [&]() -> const Value* {
            switch (c.other) {
            case kLocal: return &f->elements[3].value;
            case kReturned: return &run().jobs[0].trace_result;
            case kStoredMember: return element_value(&stored, "m");
            case kWrittenBefore: break;
            }
            return nullptr;
        };
        for (int round = 1; round <= 2; ++round) {
            flush('r');
            EXPECT_EQ(c.what, content(c.kind, in_pocket(f))) << c.what << ", flush " << round;
            if (c.other != kWrittenBefore) {
                EXPECT_EQ(c.what, content(c.kind, other())) << c.what << ", flush " << round;
            }
        }
        run().jobs[0].trace_result.clear();
    }
    EXPECT_EQ(std::vector<int>{}, errors.take());
}

TEST_F(TwoHoldersTest, BesideMuchHeldInMemoryWrittenImagesWaitForTheNextWalk) {
    // A frame holds a chain of 400 never-written structures, so the flush's walk of what memory
    // holds costs 400 images; it is made again only once a quarter as many objects have been
    // written out of memory links. Until then what was written stays, and a link still reaches
    // it; afterwards the links name the records and the images go.
    Value chain{};
    for (int i = 0; i < 400; ++i) {
        Value link = structure_with({{"name", "a link of the chain"}});
        set_element_value(&link, "next", &chain);
        chain = link;
    }
    Image* f = push_frame();
    add_local(f, "chain", chain);
    Value first = structure_with({{"name", "written before the first walk"}});
    make_stored(1, &first);
    flush('r');
    Value x = make(kStructure, "written out of a link");
    frame_with_pocket(x);
    Value copy = x;
    make_stored(1, &copy);
    flush('r');
    EXPECT_TRUE(cached(copy)) << "its image waits for the walk";
    ASSERT_TRUE(pocket_slot(top_frame()));
    EXPECT_TRUE(pocket_slot(top_frame())->memlink()) << "the pocket still links to the image";
    EXPECT_EQ("written out of a link", content(kStructure, in_pocket(top_frame())));
    for (int i = 0; i < 100; ++i) {
        Value more = structure_with({{"name", "written too"}});
        make_stored(1, &more);
    }
    flush('r');
    EXPECT_FALSE(cached(copy)) << "the walk is done: the image went";
    EXPECT_FALSE(pocket_slot(top_frame())->memlink()) << "the pocket names the record now";
    EXPECT_EQ("written out of a link", content(kStructure, in_pocket(top_frame())));
    const Value* second = element_value(&f->elements[2].value, "next");
    EXPECT_EQ("a link of the chain", second ? member(*second, "name") : "<none>");
}

}  // namespace
}  // namespace kelp
