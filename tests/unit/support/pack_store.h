// Packing and rebuilding on real record files: the object store with texts, arrays, rules, keys
// and class indexes connected, a class file filled through their interfaces, and what a program
// can observe of it rendered as one text, so that a file is compared before and after its
// records were renumbered.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "object/array.h"
#include "object/elements.h"
#include "object/text.h"
#include "store/btree.h"
#include "persist/pack.h"
#include "support/deletion_store.h"
#include "support/rule_store.h"

namespace kelp::testing {

class PackStoreTest : public RuleStoreTest {
protected:
    void SetUp() override {
        RuleStoreTest::SetUp();
        connect_object_model();
        declare("person", {"class:person name index:name city"});
    }
    void TearDown() override {
        forget_array_page();
        RuleStoreTest::TearDown();
    }

    // A text of the given lines (written into the current file when it is stored).
    static Value text_of_lines(const std::vector<std::string>& lines) {
        Image* first = nullptr;
        Image* last = nullptr;
        for (const std::string& l : lines) {
            last = add_line(l.c_str(), last);
            if (!first) first = last;
        }
        write_text(first);
        Value v;
        copy_value(&v, &first->head);
        return v;
    }
    static std::vector<std::string> numbered(int n, const char* prefix) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i));
        return out;
    }

    // A Value as a program sees it: its type and text; objects with their contents.
    static std::string describe(const Value* v, int depth = 0) {
        if (!v || is_null(v)) return "null";
        Value c;
        copy_value(&c, v);
        if (c.type() == T_TEXT) {
            Image* first = text_first_line(text_object_of(&c));
            if (!first) return "text?";
            // Its lines: how many, the first and the last, and a sum over all of them.
            uint32_t last = text_last_index(first);
            std::string first_text, last_text;
            uint32_t sum = 2166136261u;
            for (uint32_t n = 0; n <= last; ++n) {
                Image* l = text_line(first, n);
                std::string t = l ? text_line_of(l) : "<missing>";
                if (n == 0) first_text = t;
                last_text = t;
                for (char ch : t + "|") sum = (sum ^ static_cast<uint8_t>(ch)) * 16777619u;
            }
            return "text(" + std::to_string(last + 1) + " " + first_text + "|...|" + last_text + " " +
                   std::to_string(sum) + ")";
        }
        if (c.type() == T_ARRAY) {
            Image* a = object_of(&c);
            if (!is_array_image(a)) return "array?";
            std::string out = "array(" + std::to_string(array_length(a)) + ")[";
            for (int32_t i = -3; i <= array_length(a); ++i) {
                Element* e = array_element_if_present(a, i);
                if (!e || is_null(&e->value)) continue;
                out += std::to_string(i) + "=" + describe(&e->value, depth + 1) + " ";
            }
            return out + "]";
        }
        if (c.type() == T_STRUCT) {
            Image* s = object_of(&c);
            if (!s) return "struct?";
            if (depth > 3) return "struct";
            std::string out = "struct " + std::string(class_name_of(s) ? class_name_of(s) : "?") + "{";
            for (int k = 1; k < s->count; ++k) {
                Value label = s->elements[k].label, value = s->elements[k].value;
                out += text(&label) + "=" + describe(&value, depth + 1) + " ";
            }
            return out + "}";
        }
        std::string t = text(&c);
        char type[8];
        std::snprintf(type, sizeof type, "%d:", resolve(&c) ? resolve(&c)->type() : c.type());
        return type + t;
    }

    // Every entry of the current file's index of kind `kind` (key entries with 0x80 added), as
    // "obj att val prob -> ptr" with what ptr names, one a line, sorted (entries whose keys hold
    // long strings are ordered by the strings' record numbers, which a rebuild changes).
    static std::string entries_of(uint8_t kind) {
        std::vector<std::string> lines;
        IndexEntry c{};
        char mode = IX_FIND;
        while (Value* p = index_search(kind, 0, mode, 0, &c, nullptr, nullptr, nullptr, nullptr, nullptr)) {
            mode = IX_NEXT;
            Value ptr = *p;
            std::string out = describe(cursor_obj(&c)) + " ";
            if (kind & 0x80) out += std::string(cursor_text(&c)) + " ";
            else out += describe(cursor_att(&c)) + " " + describe(cursor_val(&c)) + " ";
            lines.push_back(out + std::to_string(cursor_probability(&c)) + " -> " + describe(&ptr) + "\n");
        }
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const std::string& l : lines) out += l;
        return out;
    }

    // File sizes on disk after everything was written out.
    long file_size(const char* name) {
        sync_record_files();
        return static_cast<long>(disk(name).size());
    }
};

}  // namespace kelp::testing
