// Objects in real record files with object deletion and the flush connected: stack frames made
// by hand as the call machinery makes them (a structure flagged as a frame, "method" and "from",
// its base in the line count field) and hung from a job slot.
#pragma once

#include <gtest/gtest.h>

#include "app/wiring.h"
#include "object/array.h"
#include "object/deletion.h"
#include "object/elements.h"
#include "object/text.h"
#include "persist/flush.h"
#include "support/object_store.h"

namespace kelp::testing {

class DeletionStoreTest : public ObjectStoreTest {
protected:
    void SetUp() override {
        ObjectStoreTest::SetUp();
        connect_object_model();
        forget_held_in_memory();
    }

public:
    // A frame at the top of job 0's stack whose caller is the frame there before; locals are
    // added with set_element and lie below the base, temporaries with push_temporary above it.
    Image* push_frame() {
        Image* f = create_object(8, T_STRUCT, nullptr, nullptr, "Stack");
        f->iflags |= IF_FRAME;
        stoklong_plain("method", &f->elements[0].label);
        stoklong_plain("from", &f->elements[1].label);
        copy_value(&f->elements[1].value, &run().jobs[0].stack_top);
        f->count = 2;
        f->set_line_count(2);
        copy_value(&run().jobs[0].stack_top, &f->head);
        return f;
    }
    void add_local(Image* f, const char* name, const Value& v) {
        push_temporary(f, v);
        stoklong_plain(name, &f->elements[f->count - 1].label);
        f->set_line_count(f->count);
    }
    void push_temporary(Image* f, const Value& v) {
        grow_image(f, f->count + 1);
        Element& e = f->elements[f->count++];
        std::memset(static_cast<void*>(&e), 0, sizeof e);
        copy_value(&e.value, &v);
    }
    // The frame job 0's stack top names now (the flush may have given it a record).
    Image* top_frame() { return object_of(&run().jobs[0].stack_top); }

    // A structure stored in the swap file with members given as (name, text).
    Value swap_structure(std::initializer_list<std::pair<const char*, const char*>> members) {
        Value v = structure_with(members);
        make_stored(1, &v);
        return v;
    }
    // Whether the record cache holds an image for v now.
    static bool cached(const Value& v) {
        Value key = v;
        key.set_len(32);
        return find_record(&key) != nullptr;
    }
};

}  // namespace kelp::testing
