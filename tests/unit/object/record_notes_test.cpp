// What a written structure record of the swap file holds is noted, and the note is used only
// while the record still holds the bytes it describes.
#include "object/record_notes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/config.h"
#include "object/elements.h"
#include "support/deletion_store.h"

namespace kelp {
namespace {

using testing::structure_with;

class RecordNotes : public testing::DeletionStoreTest {
protected:
    // A stored structure of the swap file holding a number, a long string and `held`, read back
    // and written again as the flush writes what loading marked changed.
    Value written_holder(const Value& held) {
        Value s = swap_structure({{"n", "7"}, {"text", "a string long enough to be stored in the record"}});
        set_element_value(&s, "held", &held);
        // This first write puts the three members into the record. write_as_loaded drops the
        // cached image, so a member not written by then would be lost.
        write_structure(object_of(&s));
        write_as_loaded(s);
        return s;
    }
    // Dropping the cache first makes object_of load the record again, so the image written is a
    // loaded one and not the one the test built.
    static void write_as_loaded(const Value& s) {
        drop_cached_objects();
        write_structure(object_of(&s));
    }
    // False means either no note or a note without this reference, so callers that care about the
    // difference test the note pointer as well. Datum, file and type must all match.
    static bool names(const RecordNote* note, const Value& v) {
        if (!note) return false;
        for (const Value& r : note->references)
            if (r.datum() == v.datum() && r.file() == v.file() && r.type() == v.type()) return true;
        return false;
    }
};

TEST_F(RecordNotes, AWrittenRecordIsNotedWithTheRecordsItNames) {
    Value held = swap_structure({{"n", "1"}});
    Value built = swap_structure({{"n", "7"}});
    set_element_value(&built, "held", &held);
    write_structure(object_of(&built));
    EXPECT_EQ(nullptr, record_note(&built)) << "written from the image a program built, with room for more members, "
                                               "the record is not what writing a loaded image back makes of it";
    // The same structure gets its note once it has been loaded and written back, with no change to
    // its members.
    write_as_loaded(built);
    EXPECT_TRUE(names(record_note(&built), held));

    Value s = written_holder(held);
    const RecordNote* note = record_note(&s);
    ASSERT_NE(nullptr, note);
    // Element 0, which carries the class name, counts too: with n, text and held that makes 4.
    EXPECT_EQ(4, note->elements);
    ASSERT_EQ(1u, note->references.size()) << "the number and the string name no record";
    EXPECT_TRUE(names(note, held));
    Value plain = swap_structure({{"n", "2"}});
    // A record that names no others still has a note, with an empty list; a null pointer would
    // mean that nothing is known about the record.
    write_as_loaded(plain);
    ASSERT_NE(nullptr, record_note(&plain));
    EXPECT_TRUE(record_note(&plain)->references.empty());

    Value in_class = structure_with({{"n", "3"}});
    make_stored(class_file, &in_class);
    EXPECT_EQ(nullptr, record_note(&in_class)) << "only records of the swap file are noted";
}

// Each case starts from a noted holder of `held`, runs one step on it, then looks up the note
// again. The step must either leave a note that fits the new bytes or leave none.
TEST_F(RecordNotes, ANoteHoldsOnlyWhileTheRecordHoldsItsBytes) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, which lets them convert to this plain function pointer;
        // what they work on comes in as arguments.
        void (*between)(RecordNotes*, Value& s, const Value& other);
        bool noted;   // a note is still given
        bool names_held;
    } cases[] = {
        {"written again with the same bytes",
         [](RecordNotes*, Value& s, const Value&) {
             // No member is assigned here, so the image is marked changed by hand before it is
             // written.
             mark_changed(object_of(&s));
             write_structure(object_of(&s));
         },
         true, true},
        {"written again naming another record",
         [](RecordNotes*, Value& s, const Value& other) {
             set_element_value(&s, "held", &other);
             write_structure(object_of(&s));
         },
         true, false},
        {"its record written over another way",
         [](RecordNotes*, Value& s, const Value&) {
             // These bytes reach the record through write_record, bypassing write_structure. The
             // length is set on a copy, which leaves s as it was for the lookup afterwards.
             std::string bytes(120, 'z');
             Value r = s;
             r.set_len(32);
             write_record(&r, bytes.data(), bytes.size(), 0);
         },
         false, false},
        {"its record deleted",
         [](RecordNotes*, Value& s, const Value&) {
             Value r = s;
             delete_record(&r);
         },
         false, false},
        {"the swap file closed",
         [](RecordNotes*, Value&, const Value&) { close_all_record_files(); }, false, false},
        {"written in multi-user mode",
         [](RecordNotes*, Value& s, const Value& other) {
             // The assignment and write are those of the second case; the switch alone makes the
             // difference between a new note and none.
             config().switches |= CS_MULTIUSER;
             set_element_value(&s, "held", &other);
             write_structure(object_of(&s));
         },
         false, false},
    };
    // Every case builds its own structures, since a step may overwrite or delete the record or
    // close the file.
    for (const Case& c : cases) {
        Value held = swap_structure({{"n", "1"}});
        Value other = swap_structure({{"n", "2"}});
        Value s = written_holder(held);
        // Without a note naming `held` at the start, the cases that expect none afterwards would
        // pass without testing anything.
        ASSERT_TRUE(names(record_note(&s), held)) << c.what;
        c.between(this, s, other);
        const RecordNote* note = record_note(&s);
        EXPECT_EQ(c.noted, note != nullptr) << c.what;
        EXPECT_EQ(c.names_held, names(note, held)) << c.what;
        // For the case that assigns `other`, losing `held` is not enough: the note has to name the
        // record that took its place.
        if (c.noted && !c.names_held) {
            EXPECT_TRUE(names(note, other)) << c.what;
        }
        // Cleared after every case, so that the switch does not stay on beyond the case that sets
        // it.
        config().switches &= static_cast<uint16_t>(~CS_MULTIUSER);
    }
    errors.take();
}

}  // namespace
}  // namespace kelp
