// kelp-store dump: the methods by class, the records in unit order and the index entries in key
// order, decoded for people (values in the text form of pack files, pack_format.h).
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "file_walk.h"
#include "index_walk.h"
#include "object/record_format.h"
#include "object/text_block.h"
#include "persist/pack_census.h"
#include "persist/pack_format.h"
#include "interp/method_index.h"
#include "progress.h"

namespace kelp::store_tool {

namespace {

using Json = nlohmann::ordered_json;

// The pack text of a value as a JSON string: JSON carries any byte as \u00XX (the bytes of a
// record file are code page 437, not UTF-8).
std::string latin(const std::string& bytes) {
    // Bytes below 0x80 pass unchanged. The others become the two UTF-8 bytes of the code point
    // with the same number: 0x82 gives 0xC2 0x82, and 0xE1 gives 0xC3 0xA1. The characters shown
    // are therefore those of the byte numbers, not of the code page.
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) out += static_cast<char>(c);
        else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The filter on record, entry and method kinds. It holds a reference to the options, so it must
// not outlive them; an empty list of kinds lets every kind through.
struct Filter {
    const Options& o;
    bool kind(const std::string& k) const {
        return o.kinds.empty() || std::find(o.kinds.begin(), o.kinds.end(), k) != o.kinds.end();
    }
};

// The lines of a text block record (offset 18 up to its length: lines ended by CR LF, then NUL).
std::vector<std::string> block_lines(const std::vector<uint8_t>& rec) {
    std::vector<std::string> lines;
    std::string line;
    // The record's own length field, at offset 2, is cut to the bytes really held, so a length
    // that is too large cannot lead the loop past the buffer. The record must have at least its
    // first four bytes.
    size_t end = std::min<size_t>(rec.size(), get_u16(rec.data() + 2));
    for (size_t i = kTextBlockHead; i < end && rec[i] != 0; ++i) {
        // Only CR followed by LF inside the record ends a line; a lone CR stays in the text. The
        // extra step of i passes over the LF.
        if (rec[i] == '\r' && i + 1 < end && rec[i + 1] == '\n') {
            lines.push_back(line);
            line.clear();
            ++i;
        } else {
            line += static_cast<char>(rec[i]);
        }
    }
    // Text that stops without CR LF still gives its last line, and text that ends with CR LF adds
    // no empty one: "ab", CR LF, "cd" gives two lines, with or without a final CR LF.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// A record decoded: its kind, the class of a structure, its elements or lines.
Json decode_record(uint16_t file, uint32_t r, RecordKind k) {
    Json j;
    j["record"] = r;
    j["kind"] = record_kind_name(k);
    std::vector<uint8_t> rec;
    // Nodes and records of kind Other are not read at all. They, and a record whose read fails,
    // come back with number and kind alone, so callers must test for the further keys.
    if (k == RecordKind::Node || k == RecordKind::Other || !read_live_record(file, r, &rec)) return j;
    j["length"] = get_u16(rec.data() + 2);
    if (k == RecordKind::Structure || k == RecordKind::Array) {
        StructureRecordView view;
        // A record that fails this check is marked damaged and gets no elements, since the view
        // cannot be relied on.
        if (check_structure_record(rec.data(), rec.size(), &view) != 0) {
            j["damaged"] = true;
            return j;
        }
        Json elements = Json::array();
        for (int i = 0; i < view.count; ++i) {
            PackValue value, label;
            // Each element takes two items, the value first and then its label: element 3 is items
            // 6 and 7.
            bool ok = structure_item(view.items, view.item_len, 2 * i, &value) &&
                      structure_item(view.items, view.item_len, 2 * i + 1, &label);
            // The elements decoded before the bad one stay in the output, next to the damaged
            // mark.
            if (!ok) {
                j["damaged"] = true;
                break;
            }
            // Element 0 is the header: its label names the class.
            if (i == 0 && label.kind == PackValue::Kind::Text) j["class"] = latin(label.text);
            elements.push_back({{"label", latin(format_pack_label(label))}, {"value", latin(format_pack_value(value))}});
        }
        j["elements"] = elements;
    } else if (k == RecordKind::Text || k == RecordKind::TextBlock) {
        // Only a later block carries this number, read at offset 14; print_text shows it as "of
        // text".
        if (k == RecordKind::TextBlock) j["text"] = get_u32(rec.data() + 14);
        Json lines = Json::array();
        for (const std::string& l : block_lines(rec)) lines.push_back(latin(l));
        j["lines"] = lines;
    } else if (k == RecordKind::String && check_string_record(rec.data(), rec.size()) == 0) {
        // The string is taken up to its first NUL, so bytes of the record after that are not
        // shown.
        j["string"] = latin(reinterpret_cast<const char*>(rec.data() + kStringRecordHead));
    }
    return j;
}

// A key entry gets "text" where other entries get "att" and "val". print_text tells the two forms
// apart by whether "text" is present, so exactly one form must be written.
Json decode_entry(const IndexEntry& e, uint32_t node) {
    Json j;
    j["node"] = node;
    j["kind"] = entry_kind_name(e);
    j["kind_byte"] = e.kind();
    j["probability"] = probability_of(e.b[EO_PROB]);
    j["obj"] = latin(format_pack_value(pack_value_of_field(*e.field(EO_OBJ))));
    if (e.is_key_entry()) {
        j["text"] = latin(format_pack_value(pack_value_of_key_text(e)));
    } else {
        j["att"] = latin(format_pack_value(pack_value_of_field(*e.field(EO_ATT))));
        j["val"] = latin(format_pack_value(pack_value_of_field(*e.field(EO_VAL))));
    }
    j["ptr"] = latin(format_pack_value(pack_value_of_field(*e.field(EO_PTR))));
    return j;
}

// Whether an entry names record r in any of its fields.
bool entry_names(const IndexEntry& e, uint32_t r) {
    for (size_t f : {EO_OBJ, EO_ATT, EO_VAL, EO_PTR}) {
        // A key entry is decoded with a text in place of these two fields, so they are not
        // compared as references.
        if (e.is_key_entry() && (f == EO_ATT || f == EO_VAL)) continue;
        const Value* v = e.field(f);
        // The reference test comes first because a datum equal to r names the record only when the
        // value is a reference.
        if (key_value_is_reference(v) && v->datum() == r) return true;
    }
    return false;
}

// Changes A to Z only; bytes from 0x80 up stay as they are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A missing key gives an empty string, which lets the class filter drop records without a class. A
// key that is present must hold a string, or get throws.
std::string field_text(const Json& j, const char* key) {
    return j.contains(key) ? j[key].get<std::string>() : std::string();
}

// Prints from the same document that the JSON output uses, so both forms show the same filtered
// content. Keys that decode_record sets only for some kinds are tested with contains first,
// because indexing a const Json by a missing key is not allowed.
void print_text(const Json& doc) {
    std::printf("== methods\n");
    for (const Json& m : doc["methods"])
        std::printf("%s:%s  text %u\n", m["class"].get<std::string>().c_str(), m["method"].get<std::string>().c_str(),
                    m["text"].get<uint32_t>());
    std::printf("== records\n");
    for (const Json& r : doc["records"]) {
        std::printf("record %u  %s", r["record"].get<uint32_t>(), r["kind"].get<std::string>().c_str());
        if (r.contains("class")) std::printf("  class %s", r["class"].get<std::string>().c_str());
        if (r.contains("length")) std::printf("  %u bytes", r["length"].get<unsigned>());
        if (r.contains("text")) std::printf("  of text %u", r["text"].get<uint32_t>());
        if (r.contains("damaged")) std::printf("  DAMAGED");
        std::printf("\n");
        if (r.contains("string")) std::printf("  \"%s\"\n", r["string"].get<std::string>().c_str());
        if (r.contains("elements"))
            for (size_t i = 0; i < r["elements"].size(); ++i)
                std::printf("  [%zu] %s:%s\n", i, r["elements"][i]["label"].get<std::string>().c_str(),
                            r["elements"][i]["value"].get<std::string>().c_str());
        if (r.contains("lines"))
            for (const Json& l : r["lines"]) std::printf("  | %s\n", l.get<std::string>().c_str());
    }
    std::printf("== index entries\n");
    for (const Json& e : doc["entries"]) {
        std::printf("%-12s obj:%s", e["kind"].get<std::string>().c_str(), field_text(e, "obj").c_str());
        if (e.contains("text")) std::printf("  text:%s", field_text(e, "text").c_str());
        else std::printf("  att:%s  val:%s", field_text(e, "att").c_str(), field_text(e, "val").c_str());
        std::printf("  ptr:%s  p%d  (node %u)\n", field_text(e, "ptr").c_str(), e["probability"].get<int>(),
                    e["node"].get<uint32_t>());
    }
}

}  // namespace

// The lock is held from the walk to the last decoded record, because decode_record reads from the
// file again and its bytes must still match the map. Printing waits until the lock is released.
int run_dump(const Options& o, Session& s) {
    Filter want{o};
    Extent* x = s.file();
    s.lock();
    FileMap m;
    IndexSummary index;
    Json doc;
    doc["file"] = s.path();
    doc["methods"] = Json::array();
    doc["records"] = Json::array();
    doc["entries"] = Json::array();
    bool read;
    {
        // The inner scope ends this progress display before the "decoding" one is made.
        ToolProgress progress("reading", x->header.next_free(), o.progress);
        read = walk_file(x, &m, [&](uint64_t n) { progress.step(n); });
    }
    if (read) {
        walk_index(x, &m, &index, [&](const IndexEntry& e, uint32_t node) {
            std::string kind = entry_kind_name(e);
            Json j = decode_entry(e, node);
            if (!want.kind(kind)) return;
            if (o.has_record && !entry_names(e, o.record)) return;
            // The obj field is compared in its pack text, where a text stands in quotes: the class
            // name Foo matches only "Foo" with the quotes, in the same case.
            if (!o.class_name.empty() && field_text(j, "obj") != "\"" + o.class_name + "\"") return;
            doc["entries"].push_back(j);
        });
        // Methods by class, as the method lookup reads them (long class words included).
        std::string cls = lower(o.class_name);
        if (!o.has_record && (want.kind("method") || want.kind("class")))
            method_index_walk(nullptr, [&](const MethodIndexEntry& e) {
                // An entry filed under the word "class" is a declaration and has the class name in
                // its method field, so kind and class filter both look there. Its line in the
                // output reads class:name.
                bool declaration = e.cls == "class";
                if (!want.kind(declaration ? "class" : "method")) return true;
                if (!cls.empty() && (declaration ? e.method : e.cls) != cls) return true;
                // An entry that holds no text is listed with text number 0.
                doc["methods"].push_back({{"class", latin(e.cls)}, {"method", latin(e.method)},
                                          {"text", e.is_text() ? e.value.datum() : 0}});
                return true;
            });
        ToolProgress progress("decoding", m.end, o.progress);
        for (uint32_t r = 1; r < m.end; ++r) {
            if (!m.live_record(r)) continue;
            // Steps before the filters, so progress moves on through records that are left out.
            progress.step(r);
            if (o.has_record && r != o.record) continue;
            RecordKind k = static_cast<RecordKind>(m.kind[r]);
            if (!want.kind(record_kind_name(k))) continue;
            Json j = decode_record(x->number, r, k);
            // The class is known only after decoding, from the label of element 0. This match is
            // exact in case, unlike the one for methods, and records without a class fall out
            // whenever a class is asked for.
            if (!o.class_name.empty() && field_text(j, "class") != o.class_name) continue;
            doc["records"].push_back(j);
        }
    }
    s.unlock();
    print_errors(s.path(), s.take_errors());
    // After a failed walk the document is empty or incomplete, so nothing of it is printed; the
    // library's errors have gone out already.
    if (!read) return kExitFound;
    if (o.json) std::cout << doc.dump(2) << "\n";
    else print_text(doc);
    return kExitOk;
}

}  // namespace kelp::store_tool
