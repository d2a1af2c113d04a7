// Objects written to real record files: a class file next to the swap file, dropping what the
// caches hold (as the flush does) so that objects are read back from their records, and the
// record layouts written out by hand from the layout tables.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "object/caches.h"
#include "object/image.h"
#include "base/memory.h"
#include "object/structure.h"
#include "object/writing.h"
#include "store/record_file.h"
#include "support/objects.h"
#include "support/record_files.h"

namespace kelp::testing {

class ObjectStoreTest : public RecordFileTest {
protected:
    void SetUp() override {
        RecordFileTest::SetUp();
        reset_memory_only_counter();
        class_file = use_file("class.klp")->number;
    }

    // Releases every cached object that the flush would not keep, and empties both caches but
    // for the kept entries.
    static void drop_cached_objects() {
        std::set<Value*> seen;
        std::vector<Value*> kept_strings, kept_records;
        for (Cache* c : {&string_cache(), &record_cache()}) {
            for (uint32_t i = 0; c->slots && i < c->slot_count; ++i) {
                Value* e = c->slots[i];
                if (!e || e->tf() == 0) continue;   // empty, or a removed entry's marker
                if (keep_entry(e)) {
                    (c == &string_cache() ? kept_strings : kept_records).push_back(e);
                    continue;
                }
                if (!seen.insert(e).second) continue;
            }
        }
        cache_clear_slots(string_cache());
        cache_clear_slots(record_cache());
        for (Value* e : seen) {
            if (e->is_object_type() && (e->tf() & F_HEAD) && e->len() == 32) free_object(image_of(e));
            else far_free("test", e);
        }
        for (Value* e : kept_strings) enter_string(e);
        for (Value* e : kept_records) enter_record(e);
    }

    // The bytes of a record as read back from its file.
    std::string record_bytes(const Value& ref, size_t n) {
        Value r = ref;
        std::string out(n, '\0');
        read_record(&r, out.data(), n);
        return out;
    }

    uint16_t class_file = 0;
};

// ---- layouts written out from the tables ---------------------------------------------
inline void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

// The image fields a structure record keeps at offset 18.
struct StoredFields {
    uint16_t count, cursor, capacity, flags, line, indentation;
    uint32_t line_count;
};

// Structure record: 2, 0x22, length, byte 9 & 0x3F, 32, zeros, line count at 14, the stored
// fields at 18, the item text and its NUL at 34.
inline std::string structure_record(uint8_t tf, const StoredFields& f, const std::string& items) {
    std::string r(34, '\0');
    r[0] = 2;
    r[1] = 0x22;
    put16(r, 2, static_cast<uint16_t>(34 + items.size() + 1));
    r[4] = static_cast<char>(tf);
    r[5] = 32;
    put32(r, 14, f.line_count);
    put16(r, 18, f.count);
    put16(r, 20, f.cursor);
    put16(r, 22, f.capacity);
    put16(r, 24, f.flags);
    put16(r, 26, f.line);
    put16(r, 28, f.indentation);
    put32(r, 30, f.line_count);
    return r + items + std::string(1, '\0');
}

// String record: 1, 0x22, length, byte 9, length byte, 0, 0, the text and its NUL.
inline std::string string_record(uint8_t tf, const std::string& text) {
    std::string r(8, '\0');
    r[0] = 1;
    r[1] = 0x22;
    put16(r, 2, static_cast<uint16_t>(text.size() + 1 + 8));
    r[4] = static_cast<char>(tf);
    r[5] = static_cast<char>(text.size() + 1);
    return r + text + std::string(1, '\0');
}

// Items joined by the separator 0x01.
inline std::string items_of(std::initializer_list<std::string> items) {
    std::string out;
    bool first = true;
    for (const std::string& i : items) {
        if (!first) out += '\x01';
        out += i;
        first = false;
    }
    return out;
}

}  // namespace kelp::testing
