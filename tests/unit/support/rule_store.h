// Rules, keys and class indexes on real record files: the object store with the index hooks
// connected as start-up connects them, class declarations entered in memory, the Rule, Key and
// Struct built-ins called by name, and the bytes of a one-node index.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "object/elements.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/writing.h"
#include "object/class_indexes.h"
#include "store/index_key.h"
#include "persist/rules.h"
#include "support/builtin_call.h"
#include "support/object_store.h"
#include "store/object_model_link.h"

namespace kelp::testing {

class RuleStoreTest : public ObjectStoreTest {
protected:
    void SetUp() override {
        ObjectStoreTest::SetUp();
        link_object_model({.sweep_file_references = nullptr, .place_key_object = place_key_object});
    }
    void TearDown() override {
        for (Image* l : lines_) release_temporary_line(l);
        clear_class_declarations();
        ObjectStoreTest::TearDown();
    }

    // A class declaration of one or more lines, entered under its class name.
    void declare(const char* name, std::vector<const char*> text) {
        Image* prev = nullptr;
        Image* first = nullptr;
        for (const char* t : text) {
            prev = create_object(0, T_TEXT, t, prev, "test");
            lines_.push_back(prev);
            if (!first) first = prev;
        }
        enter_class_declaration(name, first);
    }

    // The handler of kRuleBuiltins for "class:method".
    static BuiltinFn handler(const char* cls, const char* method) {
        for (const BuiltinEntry* e = kRuleBuiltins; e->method; ++e)
            if (std::strcmp(e->cls, cls) == 0 && std::strcmp(e->method, method) == 0) return e->fn;
        ADD_FAILURE() << "no built-in " << cls << ":" << method;
        return nullptr;
    }
    Value* builtin(const char* cls, const char* method, std::initializer_list<Arg> args) {
        BuiltinFn fn = handler(cls, method);
        return fn ? call(fn, args) : nullptr;
    }

    // The root node of the current file's index as it stands in the file.
    std::string root_node() {
        sync_record_files();
        Value root;
        index_root_get(&root);
        std::string b(1024, '\0');
        if (root.datum()) read_record(&root, b.data(), b.size());
        return b;
    }

    std::vector<Image*> lines_;
};

// A 48-byte index entry written out from the entry layout.
struct EntryBytes {
    std::string b = std::string(48, '\0');
    EntryBytes& kind(uint8_t k) {
        b[0] = static_cast<char>(k);
        return *this;
    }
    // A short string key Value: its characters, zero padding, length byte, lower-case type 5.
    EntryBytes& short_string(size_t at, const char* s) {
        size_t n = std::strlen(s);
        std::memcpy(&b[at], s, n);
        b[at + 8] = static_cast<char>(n + 1);
        b[at + 9] = 5;
        return *this;
    }
    EntryBytes& text(const char* s) {
        std::memcpy(&b[11], s, std::strlen(s));
        return *this;
    }
    EntryBytes& probability_byte(uint8_t p) {
        b[21] = static_cast<char>(p);
        return *this;
    }
    // A record reference key Value: record number, element index and file number 0, length,
    // type.
    EntryBytes& record(size_t at, uint32_t rec, uint8_t len, uint8_t type) {
        put32(b, at, rec);
        b[at + 8] = static_cast<char>(len);
        b[at + 9] = static_cast<char>(type);
        return *this;
    }
    EntryBytes& integer(size_t at, int32_t n) {
        uint32_t u = static_cast<uint32_t>(n);
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(u >> (24 - 8 * i));
        b[at + 8] = 4;
        b[at + 9] = 12;
        return *this;
    }
    EntryBytes& found() {
        b[42] = 1;
        return *this;
    }
};

}  // namespace kelp::testing
