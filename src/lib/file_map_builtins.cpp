// File:Map and the map text.
#include "lib/file_map_builtins.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "object/image.h"
#include "object/line_splitter.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/value_access.h"
#include "store/file_map.h"

namespace kelp {

namespace {

constexpr const char* kMapTypes = "dlm-sdf-fixed-dbase-unix";

// One element of a map line, copied out of the image. A plain word has an empty label.
struct Word {
    std::string label;
    std::string value;
};

// What the map text says, line by line.
struct MapReading {
    ProgramFile* pf = nullptr;
    MapDetail* m = nullptr;
    // Stays -1 until the first line with content sets it.
    int base_indent = -1;
    bool ended = false;
    // Sum of the field lengths so far, which is also the offset of the next field.
    uint32_t width = 0;
    // 0 means that no recwid line gave a width.
    uint32_t explicit_width = 0;
};

// The search starts at word 1 because word 0 is the line's own label. The first match wins, and a
// missing label gives an empty string, which number16 turns into 0.
std::string value_named(const std::vector<Word>& words, const char* label) {
    for (size_t i = 1; i < words.size(); ++i)
        if (name_equal(words[i].label.c_str(), label)) return words[i].value;
    return std::string();
}

// Clamps instead of wrapping: "-5" and "abc" give 0, "70000" gives 65535.
uint16_t number16(const std::string& t) {
    long n = std::strtol(t.c_str(), nullptr, 10);
    return static_cast<uint16_t>(n < 0 ? 0 : (n > 0xFFFF ? 0xFFFF : n));
}

void take_line(MapReading& r, Image* line) {
    if (r.ended) return;
    const char* text = text_line_of(line);
    size_t indent = 0;
    while (text[indent] == ' ') ++indent;
    // Skipped before base_indent is set, so a blank or "|" line above the fields can neither fix
    // the indentation nor end the map.
    if (!text[indent] || text[indent] == '|') return;
    if (r.base_indent < 0) r.base_indent = static_cast<int>(indent);
    if (static_cast<int>(indent) < r.base_indent) {
        r.ended = true;
        return;
    }
    ensure_line_words(line);
    std::vector<Word> words;
    for (uint16_t i = 0; i < line->count; ++i) {
        const Element& e = line->elements[i];
        Word w;
        w.label = text_copy(&e.label);
        w.value = text_copy(&e.value);
        // A lone "|" after other words starts a remark: the rest of the line is dropped.
        if (w.label.empty() && w.value == "|") break;
        if (w.label.empty() && w.value.empty()) continue;
        words.push_back(w);
    }
    if (words.empty()) return;
    // The line's own label: a labelled first word names its label, a plain one its word.
    std::string label = words[0].label.empty() ? words[0].value : words[0].label;
    std::string value = words[0].label.empty() ? std::string() : words[0].value;
    MapDetail* m = r.m;
    if (name_equal(label.c_str(), "header")) {
        r.pf->map.header = number16(value);
        // Replaces the 0 that file_map_attach stored before the map text was read, so the kept
        // position lies past the header.
        r.pf->saved_position = r.pf->map.header;
    } else if (name_equal(label.c_str(), "recwid")) {
        r.explicit_width = number16(value);
    } else if (name_equal(label.c_str(), "ntx")) {
        IndexDef d;
        d.file_name = value;
        d.expression = value_named(words, "exp");
        d.width = number16(value_named(words, "wid"));
        m->indexes.push_back(std::move(d));
    } else {
        MapField f;
        f.element = ascii_lower(label);
        std::string db = value_named(words, "dbname");
        if (db.empty()) db = label;
        // Only 10 bytes of the name are kept: "customername" becomes "customerna".
        if (db.size() > 10) db.resize(10);
        std::memcpy(f.dbname, db.data(), db.size());
        std::string type = value_named(words, "dbtype");
        // Only the first letter counts, in upper case: "numeric" gives 'N', and no dbtype gives
        // 'C'.
        f.type = type.empty() ? 'C' : type[0];
        if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 32);
        f.length = number16(value_named(words, "len"));
        f.decimals = number16(value_named(words, "dec"));
        // Fields lie one after the other in the order of their lines. Lengths 30 and 10 give
        // offsets 0 and 30 and a width of 40; in a dBASE map, which starts at 1 for the deletion
        // flag, they give 1 and 31 and a width of 41.
        f.offset = r.width;
        r.width += f.length;
        m->fields.push_back(std::move(f));
    }
}

void read_map_text(MapReading& r, const Value* map_text) {
    const Value* v = follow_variables(map_text);
    if (v && v->type() == T_TEXT) {
        if (Image* first = text_first_line(text_object_of(v))) {
            // The visitor answers false once the map has ended; take_line ignores later lines as
            // well.
            auto visit = [&](Image* line) {
                take_line(r, line);
                return !r.ended;
            };
            walk_text_lines(first, visit);
        }
        return;
    }
    // A string: its lines one by one.
    std::string all = text_copy(v);
    size_t start = 0;
    while (start <= all.size() && !r.ended) {
        // CR and LF each end a line, so CR LF yields an extra empty line, which take_line skips:
        // "a\r\nb" is read as "a", "" and "b".
        size_t end = all.find_first_of("\r\n", start);
        if (end == std::string::npos) end = all.size();
        std::string one = all.substr(start, end - start);
        // The temporary line can go right after take_line, which keeps only copies of its words.
        if (Image* line = make_temporary_line(one.c_str())) {
            take_line(r, line);
            release_temporary_line(line);
        }
        start = end + 1;
    }
}

}  // namespace

Value* file_map_attach(const Value* file, const Value* type_arg, const Value* cls, const Value* map_text) {
    std::string type = ascii_lower(text_copy(type_arg));
    // A null type is accepted and gives map type 0, while an empty string is refused.
    if (!is_null(type_arg) && (type.empty() || !std::strstr(kMapTypes, type.c_str()))) {
        raise_error(310, type.c_str());
        return nullptr;
    }
    std::string name = text_copy(file);
    if (name.empty()) {
        raise_error(312, "");
        return nullptr;
    }
    ProgramFile* pf = program_file(name.c_str());
    MapDetail* m = make_map_detail(pf);
    if (!m) return nullptr;
    // The fourth argument is the map text when it is a text; then there is no class.
    const Value* c = follow_variables(cls);
    if (c && c->type() == T_TEXT) {
        map_text = cls;
        cls = nullptr;
    }
    // The type and the name are checked before this point, so a refusal there leaves the earlier
    // map alone. From here on the old map is gone, even if a later step fails.
    clear_map(pf);
    close_map_files(pf);
    m->class_name = text_copy(cls);
    m->type_text = type.substr(0, 5);
    m->current = 0;
    pf->saved_position = 0;
    if (pf->file) file_seek(pf->file, 0, 0);
    bool dbase = type == "dbase";
    // Only the full word "dbase" gives '3'; the other types go by their first letter, so "fix"
    // works like "fixed".
    pf->map.type = dbase ? '3' : (type.empty() ? 0 : type[0]);
    pf->map.width = dbase ? 1 : 0;
    if (is_null(map_text)) {
        if (!dbase) {
            raise_error(312, canonical_name(pf).c_str());
            return nullptr;
        }
        return result_true();
    }
    MapReading r;
    r.pf = pf;
    r.m = m;
    r.width = dbase ? 1 : 0;
    read_map_text(r, map_text);
    uint32_t width = r.width;
    char t = pf->map.type;
    // An explicit width replaces the sum of the fields, but the line end is still added: recwid:80
    // gives 82 for SDF and 81 for Unix.
    if (r.explicit_width) width = r.explicit_width;
    if (t == 's') width += 2;        // carriage return and line feed
    else if (t == 'u') width += 1;   // line feed
    // Tested while the width still has 32 bits, since the cast to 16 bits below would wrap a
    // larger sum.
    if (width > kMaxRecordWidth) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "Map width %d is too long, limit %d in file", static_cast<int>(width),
                      static_cast<int>(kMaxRecordWidth));
        report_error(313, msg, canonical_name(pf).c_str());
        return nullptr;
    }
    pf->map.width = static_cast<uint16_t>(width);
    return result_true();
}

namespace {

Value* file_map(Value* const* args) { return file_map_attach(args[0], args[2], args[3], args[4]); }

}  // namespace

const BuiltinEntry kFileMapBuiltins[] = {
    {"file", "map", file_map, 5},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
