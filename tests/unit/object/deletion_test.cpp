// The reference check and sweep, deleting objects and releasing what a cleared object owned.
#include "object/deletion.h"

#include <gtest/gtest.h>

#include "object/global_variables.h"
#include "interp/object_builtins.h"
#include "support/test_ui.h"
#include "support/builtin_call.h"
#include "support/deletion_store.h"

namespace kelp {
namespace {

using testing::ref_of;
using testing::structure_with;

class DeletionTest : public testing::DeletionStoreTest {
protected:
    // Element `name` of s holds v.
    static void put(const Value& s, const char* name, const Value& v) { set_element_value(&s, name, &v); }
    // Whether member `name` of s reads null.
    static bool null_member(const Value& s, const char* name) { return is_null(element_value(&s, name)); }
    // Whether the record a Value names still holds a live record.
    bool record_live(const Value& v) {
        std::string rec = record_bytes(v, 2);
        return rec[1] == 0x22;
    }
    // An empty array of the swap file, held by local `a` of a running frame.
    Value stored_array_held_by_a_frame() {
        Value av = ref_of(new_array());
        make_stored(1, &av);
        add_local(push_frame(), "a", av);
        return av;
    }
};

TEST_F(DeletionTest, ReferenceCheckFlags) {
    // y names a with a member and b through a nested structure; a is stored in the class file.
    Value a = structure_with({{"n", "1"}});
    make_stored(class_file, &a);
    Value b = swap_structure({{"n", "2"}});
    Value inner = swap_structure({});
    put(inner, "b", b);
    struct Case {
        const char* what;
        int flags;
        Value x;
        bool expect;
    };
    Value any_in_class{};
    any_in_class.set_file(class_file);
    Value elsewhere = a;
    elsewhere.set_datum(a.datum() + 1000);
    const Case cases[] = {
        {"direct member", 0, a, true},
        {"member of a nested structure", 0, b, true},
        {"another record of the file", 0, elsewhere, false},
        {"any datum of the file", RC_ANY_DATUM, any_in_class, true},
        {"datum 0 of the file, datum compared", 0, any_in_class, false},
    };
    for (const Case& c : cases) {
        Value y = swap_structure({});
        put(y, "a", a);
        put(y, "inner", inner);
        EXPECT_EQ(c.expect, reference_check(&c.x, &y, c.flags)) << c.what;
    }
}

TEST_F(DeletionTest, ClearFlagClearsEveryReferringElementAndMarksItsHolder) {
    Value x = swap_structure({{"n", "1"}});
    Value y = swap_structure({});
    Value inner = swap_structure({});
    put(y, "first", x);
    put(y, "inner", inner);
    put(inner, "again", x);
    put(y, "last", x);
    flush('r');   // everything written; images dropped
    EXPECT_FALSE(reference_check(&x, &y, RC_CLEAR)) << "a stored x is cleared, not answered";
    EXPECT_TRUE(null_member(y, "first"));
    EXPECT_TRUE(null_member(y, "last"));
    EXPECT_TRUE(null_member(inner, "again"));
    EXPECT_TRUE(object_of(&y)->iflags & IF_CHANGED);
    EXPECT_TRUE(object_of(&inner)->iflags & IF_CHANGED);
    EXPECT_FALSE(reference_check(&x, &y, 0));
}

TEST_F(DeletionTest, CyclesAndSharedStructuresEnd) {
    // A structure naming itself, two naming each other, and a ladder in which every rung names
    // the next two (searched naively, the paths double with every rung).
    Value self = swap_structure({});
    put(self, "me", self);
    Value p = swap_structure({}), q = swap_structure({});
    put(p, "q", p);
    put(p, "other", q);
    put(q, "other", p);
    std::vector<Value> rungs(60);
    for (Value& r : rungs) r = swap_structure({});
    for (size_t i = 0; i + 2 < rungs.size(); ++i) {
        put(rungs[i], "next", rungs[i + 1]);
        put(rungs[i], "skip", rungs[i + 2]);
    }
    Value lost = swap_structure({});
    EXPECT_FALSE(reference_check(&lost, &self, 0));
    EXPECT_FALSE(reference_check(&lost, &p, 0));
    EXPECT_FALSE(reference_check(&lost, &rungs[0], 0));
    put(rungs.back(), "found", lost);
    EXPECT_TRUE(reference_check(&lost, &rungs[0], 0));
}

TEST_F(DeletionTest, NeverWrittenObjectIsFoundOnlyWhereAStructureLeadsToIt) {
    Value fresh = structure_with({{"n", "1"}});   // memory-linked
    Value y = swap_structure({});
    EXPECT_FALSE(reference_check(&fresh, &y, 0));
    put(y, "m", fresh);
    EXPECT_TRUE(reference_check(&fresh, &y, 0));
    EXPECT_TRUE(reference_check(&fresh, &y, RC_CLEAR)) << "the clear flag cannot clear it";
    EXPECT_FALSE(null_member(y, "m"));
}

TEST_F(DeletionTest, OnePageStopsAtTheArrayImage) {
    Image* a = new_array();
    Value av = ref_of(a);
    Value x = swap_structure({});
    copy_value(&array_element(a, 40)->value, &x);   // index 40 lives on page 2
    EXPECT_TRUE(reference_check(&x, &av, 0));
    EXPECT_FALSE(reference_check(&x, &av, RC_ONE_PAGE));
}

TEST_F(DeletionTest, PagesOfASwapFileArrayThatAFlushDroppedAreSearchedToo) {
    // 2,000 elements (125 pages) in a cache of 96 slots: the check loads the dropped pages one
    // after another and lets each go again once searched, so the cache does not fill.
    cache_create(record_cache(), 96);
    Value av = stored_array_held_by_a_frame();
    Value x = swap_structure({{"n", "1"}});
    Value y = swap_structure({{"n", "2"}});
    Value other = structure_with({{"n", "3"}});
    make_stored(class_file, &other);
    for (int32_t i = 1; i <= 2000; ++i) {
        Image* now = object_of(&av);
        itok(&array_element(now, i)->value, i);
        if (i % 160 == 0) flush('r');
    }
    copy_value(&array_element(object_of(&av), 1000)->value, &x);
    copy_value(&array_element(object_of(&av), 1900)->value, &other);
    copy_value(&array_element(object_of(&av), 1901)->value, &y);
    flush('r');
    size_t before = 0;
    for_each_filled_slot(record_cache(), [&](uint32_t, Value* e) { before += e != nullptr; });

    EXPECT_TRUE(reference_sweep(&x, 0));
    EXPECT_FALSE(reference_check(&x, &av, RC_ONE_PAGE));
    Value any_in_class{};
    any_in_class.set_file(class_file);
    EXPECT_FALSE(reference_sweep(&any_in_class, RC_CLEAR | RC_ANY_DATUM)) << "a file's references are cleared";
    delete_object(&x);
    EXPECT_TRUE(record_live(x)) << "still named by a dropped page";
    size_t after = 0;
    for_each_filled_slot(record_cache(), [&](uint32_t, Value* e) { after += e != nullptr; });
    EXPECT_LT(after, before + 10) << "a few images loaded on the way, not the 125 pages";
    EXPECT_EQ(std::vector<int>{}, errors.take());

    flush('r');
    Image* now = object_of(&av);
    EXPECT_EQ(999, int_of(&array_element_if_present(now, 999)->value));
    EXPECT_TRUE(is_object(&array_element_if_present(now, 1000)->value));
    EXPECT_EQ(0u, array_element_if_present(now, 1900)->value.datum()) << "the cleared reference was written";
    EXPECT_TRUE(is_object(&array_element_if_present(now, 1901)->value));
}

TEST_F(DeletionTest, DroppedPagesThatHoldOnlyImmediateValuesAreNotReadForACheck) {
    // 2,000 numbers and long strings (stored in the pages' own records): no page can name
    // anything, so a sweep reads none of them back; once a page is given a reference (and
    // written with it), that page is read and the reference found.
    Value av = stored_array_held_by_a_frame();
    for (int32_t i = 1; i <= 2000; ++i) {
        Element* e = array_element(object_of(&av), i);
        std::string text = "the long string of element " + std::to_string(i);
        if (i % 2) itok(&e->value, i);
        else stoklong_plain(text.c_str(), &e->value);
        if (i % 160 == 0) flush('r');
    }
    flush('r');
    Value x = swap_structure({{"n", "1"}});
    uint32_t reads = memory_stats().file_reads;
    EXPECT_FALSE(reference_sweep(&x, 0));
    EXPECT_LT(memory_stats().file_reads - reads, 20u) << "not one read for each of the 125 pages";
    copy_value(&array_element(object_of(&av), 1500)->value, &x);
    flush('r');
    EXPECT_TRUE(reference_sweep(&x, 0));
    EXPECT_EQ(std::vector<int>{}, errors.take());
    Image* now = object_of(&av);
    EXPECT_STREQ("the long string of element 1998", text_of(&array_element_if_present(now, 1998)->value));
}

TEST_F(DeletionTest, StoredStructuresThatNameNothingAreNotReadForACheck) {
    // 400 structures of a number and a long string, kept in an array and dropped by flushes.
    // A check may read a record back while it is not yet what writing the image that loading
    // makes would write (the array's pages, written from the images the program built: the
    // flush after the check writes them back in that form); from then on a sweep reads neither
    // the pages nor the structures. What one of them comes to name afterwards is found, and
    // cleared, wherever it is held.
    Value av = stored_array_held_by_a_frame();
    std::vector<Value> kept;
    for (int32_t i = 1; i <= 400; ++i) {
        std::string n = std::to_string(i);
        Value s = swap_structure({{"n", n.c_str()}, {"text", "a string long enough to be stored in its record"}});
        copy_value(&array_element(object_of(&av), i)->value, &s);
        kept.push_back(s);
        if (i % 100 == 0) flush('r');
    }
    flush('r');
    Value x = swap_structure({{"n", "0"}});
    Value other = swap_structure({{"n", "-1"}});
    flush('r');
    uint32_t reads = memory_stats().file_reads;
    EXPECT_FALSE(reference_sweep(&x, 0));
    EXPECT_FALSE(cached(kept[200])) << "written from an image with no room to spare, it is not read";
    flush('r');
    reads = memory_stats().file_reads;
    EXPECT_FALSE(reference_sweep(&x, 0));
    EXPECT_FALSE(reference_sweep(&x, RC_CLEAR));
    EXPECT_LT(memory_stats().file_reads - reads, 20u) << "not the 25 pages, not the 400 structures";
    EXPECT_FALSE(cached(kept[200]));

    struct Case {
        const char* what;
        size_t at;   // the structure that comes to name x
        void (*give)(DeletionTest*, const Value& s, const Value& x, const Value& other);
    } cases[] = {
        {"a member written into its record", 10,
         [](DeletionTest*, const Value& s, const Value& x, const Value&) {
             put(s, "link", x);
             flush('r');
         }},
        {"a member of its changed image, not yet written", 150,
         [](DeletionTest*, const Value& s, const Value& x, const Value&) { put(s, "link", x); }},
        {"a member of a stored structure it names", 250,
         [](DeletionTest* t, const Value& s, const Value& x, const Value&) {
             Value inner = t->swap_structure({{"n", "inner"}});
             put(inner, "link", x);
             put(s, "inner", inner);
             flush('r');
         }},
        {"a member of a stored structure that a written one names", 300,
         [](DeletionTest*, const Value& s, const Value& x, const Value& other) {
             put(other, "link", x);
             put(s, "other", other);
             flush('r');
         }},
        {"a record given to it after its own was deleted", 399,
         [](DeletionTest* t, const Value& s, const Value& x, const Value&) {
             // The array still names the record; the structure written into it now names x.
             Value r = s;
             r.set_len(32);
             drop_cached_objects();
             delete_record(&r);
             Value again = t->swap_structure({{"n", "again"}});
             put(again, "link", x);
             flush('r');
             ASSERT_EQ(s.datum(), again.datum()) << "the freed record is taken again";
         }},
    };
    for (const Case& c : cases) {
        c.give(this, kept[c.at], x, other);
        EXPECT_TRUE(reference_sweep(&x, 0)) << c.what;
        EXPECT_FALSE(reference_sweep(&x, RC_CLEAR)) << c.what;
        EXPECT_FALSE(reference_sweep(&x, 0)) << c.what << ": cleared";
        flush('r');
        EXPECT_FALSE(reference_sweep(&x, 0)) << c.what << ": cleared and written";
    }
    // A text is matched, never searched: a written structure that names one is read for it.
    Value* made = make_text_object("a line of a stored text", "test", true);
    ASSERT_TRUE(made && is_object(made) && !made->memlink());
    Value text;
    copy_value(&text, made);
    put(kept[5], "text", text);
    flush('r');
    EXPECT_TRUE(reference_sweep(&text, 0));
    EXPECT_EQ(std::vector<int>{}, errors.take());
    Image* now = object_of(&av);
    EXPECT_STREQ("7", element_text(&array_element_if_present(now, 7)->value, "n"));
    EXPECT_TRUE(null_member(kept[10], "link"));
}

TEST_F(DeletionTest, SweepReachesGlobalsFramesAndTheJobValues) {
    Value x = swap_structure({{"n", "1"}});
    EXPECT_FALSE(reference_sweep(&x, 0));
    // Where a reference to x can be, whether the clear flag takes it away (a job's own Value
    // that is x itself answers yes and stays), and what is left to reset.
    struct Place {
        const char* what;
        void (*put)(DeletionTest*, const Value&);
        bool cleared;
    };
    const Place places[] = {
        {"a global", [](DeletionTest*, const Value& v) { set_element_value(global_structure(), "g", &v); }, true},
        {"a local of a caller's frame",
         [](DeletionTest* t, const Value& v) {
             Image* caller = t->push_frame();
             t->add_local(caller, "v", v);
             t->push_frame();
         },
         true},
        {"the trace-stop frame",
         [](DeletionTest* t, const Value& v) {
             Image* f = t->push_frame();
             t->add_local(f, "v", v);
             copy_value(&run().jobs[0].trace_frame, &f->head);
             run().jobs[0].stack_top.clear();
         },
         true},
        {"the return value", [](DeletionTest*, const Value& v) { copy_value(&run().jobs[0].trace_result, &v); }, false},
        {"the second job's return value",
         [](DeletionTest*, const Value& v) {
             run().jobs[1].exists = true;
             copy_value(&run().jobs[1].trace_result, &v);
         },
         false},
    };
    for (const Place& p : places) {
        p.put(this, x);
        EXPECT_TRUE(reference_sweep(&x, 0)) << p.what;
        EXPECT_EQ(!p.cleared, reference_sweep(&x, RC_CLEAR)) << p.what;
        EXPECT_EQ(!p.cleared, reference_sweep(&x, 0)) << p.what << " after clearing";
        for (Job& j : run().jobs) {
            j.stack_top.clear();
            j.trace_frame.clear();
            j.trace_result.clear();
        }
    }
}

TEST_F(DeletionTest, DeletedObjectsReferencesAreSweptAndItsRecordFreed) {
    Value x = swap_structure({{"n", "1"}});
    Value holder = swap_structure({});
    put(holder, "x", x);
    set_element_value(global_structure(), "holder", &holder);
    Image* f = push_frame();
    add_local(f, "local", x);
    BuiltinFn del = nullptr;
    for (const BuiltinEntry* e = kObjectBuiltins; e->method; ++e)
        if (std::string(e->method) == "del") del = e->fn;
    testing::call(del, {testing::V(&x)});
    EXPECT_TRUE(null_member(holder, "x")) << "a structure that named it reads null";
    EXPECT_TRUE(is_null(&top_frame()->elements[2].value)) << "the local that named it is cleared";
    EXPECT_FALSE(record_live(x));
}

TEST_F(DeletionTest, ObjectStillNamedIsNotDeleted) {
    Value fresh = structure_with({{"n", "1"}});
    Image* f = push_frame();
    add_local(f, "local", fresh);
    delete_object(&fresh);
    EXPECT_STREQ("1", element_text(&fresh, "n")) << "a never-written object the frame names stays";

    Value stored = swap_structure({{"n", "2"}});
    set_element_value(global_structure(), "g", &stored);
    delete_object(&stored);
    EXPECT_TRUE(record_live(stored));
    set_element_value(global_structure(), "g", nullptr);
    delete_object(&stored);
    EXPECT_FALSE(record_live(stored));
}

TEST_F(DeletionTest, ClearingAStructureReleasesTheTemporariesOnlyItNames) {
    Value owner = swap_structure({});
    Value alone = swap_structure({{"n", "1"}});
    Value shared = swap_structure({{"n", "2"}});
    Value twice = swap_structure({{"n", "3"}});
    Value in_class = structure_with({{"n", "4"}});
    make_stored(class_file, &in_class);
    put(owner, "alone", alone);
    put(owner, "shared", shared);
    put(owner, "twice", twice);
    put(owner, "twice2", twice);
    put(owner, "in_class", in_class);
    set_element_value(global_structure(), "keeps", &shared);
    clear_contents(object_of(&owner));
    EXPECT_FALSE(record_live(alone));
    EXPECT_FALSE(record_live(twice)) << "named twice by the cleared structure itself";
    EXPECT_TRUE(record_live(shared)) << "the globals still name it";
    EXPECT_TRUE(record_live(in_class)) << "objects of class files are not temporary";
}

TEST_F(DeletionTest, ReleaseCascadesThroughALongChainOfTemporaries) {
    constexpr int kLength = 3000;
    std::vector<Value> chain(kLength);
    for (int i = 0; i < kLength; ++i) {
        chain[i] = swap_structure({{"n", "x"}});
        if (i > 0) put(chain[i - 1], "next", chain[i]);
        if (i % 500 == 0) flush('r');   // as the memory check would
    }
    delete_object(&chain[0]);
    int live = 0;
    for (const Value& v : chain) live += record_live(v);
    EXPECT_EQ(0, live);
}

TEST_F(DeletionTest, FrameReleasesItsTemporariesFromItsBase) {
    Image* f = push_frame();
    Value local = swap_structure({});
    Value temporary = swap_structure({});
    add_local(f, "local", local);
    push_temporary(f, temporary);
    clear_contents(f);
    EXPECT_TRUE(record_live(local)) << "variables below the base are not the frame's to release";
    EXPECT_FALSE(record_live(temporary));
    run().jobs[0].stack_top.clear();
    free_object(f);
}

// Two windows: window 0 shows a text, window 1's structure names an object.
Value g_window_text{};
Value g_window_structure{};

TEST_F(DeletionTest, WindowsKeepTheTextTheyShowAndLoseOtherReferences) {
    testing::TestUi ui;
    ui.window_text_of = [](int, int w) -> const Value* { return w == 0 ? &g_window_text : nullptr; };
    ui.window_structure_of = [](int, int w) -> const Value* { return w == 1 ? &g_window_structure : nullptr; };
    run().jobs[0].window_count = 2;
    Image* text = add_line("shown", nullptr);
    copy_value(&g_window_text, &text->head);
    Value x = swap_structure({{"n", "1"}});
    g_window_structure = swap_structure({});
    put(g_window_structure, "x", x);

    EXPECT_TRUE(window_check(&g_window_text, true));
    EXPECT_TRUE(window_check(&x, false));
    EXPECT_FALSE(window_check(&x, true));
    EXPECT_TRUE(null_member(g_window_structure, "x"));

    Value shown = g_window_text;
    delete_object(&shown);
    EXPECT_STREQ("shown", text_line_of(text)) << "a text a window shows stays";
    run().jobs[0].window_count = 0;
    g_window_text.clear();
    g_window_structure.clear();
}

}  // namespace
}  // namespace kelp
