// Records of mapped files read into structures and built from them.
#include "lib/mapped_records.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/calendar.h"
#include "base/errors.h"
#include "object/elements.h"
#include "object/interpreter_link.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/value_access.h"

namespace kelp {

namespace {

// Limit on the lines memo_text_value collects. Once it is reached, the rest of the memo is
// dropped, the part after the last break included.
constexpr size_t kMaxMemoLines = 65536;

// Zero bytes count as blanks because fixed-width maps pad their fields with them. Tabs and line
// ends do not count.
bool blank(uint8_t c) { return c == ' ' || c == 0; }

// Cuts both ends and leaves inner blanks alone. A field of nothing but blanks gives an empty
// string, which the setters below turn into a null member.
std::string trimmed(const uint8_t* p, size_t n) {
    size_t a = 0, z = n;
    while (a < z && blank(p[a])) ++a;
    while (z > a && blank(p[z - 1])) --z;
    return std::string(reinterpret_cast<const char*>(p + a), z - a);
}

// A structure to read into: the target when it is one, else a new one of the map's class.
Image* target_structure(const MapDetail* m, const Value* target) {
    if (target && target->type() == T_STRUCT)
        if (Image* s = object_of(target)) return s;
    std::string cls = m && !m->class_name.empty() ? ascii_lower(m->class_name) : "kelp";
    const InterpreterLink& link = interpreter_link();
    // The class name is checked only when the interpreter has supplied the lookup; without it the
    // name is taken as it stands.
    if (cls != "kelp" && link.find_class_declaration && !link.find_class_declaration(cls.c_str())) cls = "kelp";
    Image* s = create_object(2, T_STRUCT, nullptr, nullptr, "New");
    if (!s) return nullptr;
    // Element 0 carries the class name in its label and element 1 is the empty first member.
    // read_mapped_record relies on this layout when it lowers the count to append its own members.
    s->count = 2;
    stoklong_plain(cls.c_str(), &s->elements[0].label);
    return s;
}

// Where the fields of a record go: the members of a structure, set by name; in a structure made
// for the record, whose members are all new and all different, they are appended in order.
struct Members {
    Image* s = nullptr;
    bool fresh = false;
};

// Setting by name goes through set_element_value. The append path does no lookup, so it is right
// only while no name occurs twice and the structure is not yet visible to anyone else.
void put_member(Members& to, const std::string& name, const Value* v) {
    Image* s = to.s;
    if (!to.fresh) {
        set_element_value(&s->head, name.c_str(), v);
        return;
    }
    if (s->count >= s->capacity && !grow_image(s, s->count + 8)) return;
    Element& e = s->elements[s->count];
    // The slot may still hold an earlier member, and a null `v` leaves the value as zeroed here,
    // so the clearing must come before the label is set.
    std::memset(&e, 0, sizeof e);
    stoklong_plain(name.c_str(), &e.label);
    if (v) copy_value(&e.value, v);
    ++s->count;
}

// Empty text still produces the member, with a null value, so a blank field can be told from one
// that was not in the record.
void set_text(Members& s, const std::string& name, const std::string& text) {
    Value v{};
    const Value* made = text.empty() ? nullptr : stoklong_plain(text.c_str(), &v);
    put_member(s, name, made);
}

// Whole numbers become integers and other numbers floats. Only an empty field gives null: text
// that is not a number still goes through read_decimal and is stored as a float.
void set_number_text(Members& s, const std::string& name, const std::string& text) {
    Value v{};
    if (!text.empty() && text_is_number(text.c_str())) {
        if (numeric_text_is_integer(text.c_str())) itok(&v, static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)));
        else ftok(&v, read_decimal(text.c_str()));
    } else if (!text.empty()) {
        ftok(&v, read_decimal(text.c_str()));
    }
    put_member(s, name, &v);
}

// Accepts exactly eight digits that form a real calendar day; anything else gives a null member.
// "20240229" is taken, while "20240230" fails the month_length test.
void set_date_text(Members& s, const std::string& name, const std::string& text) {
    Value v{};
    bool digits = text.size() == 8;
    for (char c : text)
        if (c < '0' || c > '9') digits = false;
    if (digits) {
        int y = std::atoi(text.substr(0, 4).c_str());
        int mo = std::atoi(text.substr(4, 2).c_str());
        int d = std::atoi(text.substr(6, 2).c_str());
        if (mo >= 1 && mo <= 12 && d >= 1 && d <= month_length(y, mo)) {
            v.set_datum(static_cast<uint32_t>(day_number(y, mo, d)));
            v.set_len(4);
            v.set_tf(T_DATE);
        }
    }
    put_member(s, name, &v);
}

// The field holds a block number, with 0 meaning no memo. The size member is set in every case, so
// an absent memo gives a null text and a size of 0.
void read_memo_field(MapDetail* m, Members& s, const MapField& f, const uint8_t* rec) {
    uint32_t block = memo_block_of(rec + f.offset, f.length);
    std::string bytes;
    if (block && m->memo.file) memo_read(&m->memo, block, &bytes);
    put_member(s, f.element, memo_text_value(bytes));
    Value size{};
    itok(&size, static_cast<int32_t>(bytes.size()));
    put_member(s, "kmrn" + f.element, &size);
}

void read_fields(MapDetail* m, bool table, Members& s, const uint8_t* rec, uint32_t n) {
    for (const MapField& f : m->fields) {
        // A record shorter than the map ends the loop at the first field that does not fit. The
        // remaining members are not touched: absent from a new structure, unchanged in a target.
        if (f.offset + f.length > n) break;
        const uint8_t* p = rec + f.offset;
        switch (f.type) {
        case 'N':
        case 'F': set_number_text(s, f.element, trimmed(p, f.length)); break;
        case 'D': set_date_text(s, f.element, trimmed(p, f.length)); break;
        case 'L': {
            DbField d;
            d.offset = f.offset;
            d.length = f.length;
            Value v{};
            // Only 'T' gives 1. Every other answer, unknown as well as false, leaves the member
            // null.
            if (logical_of(rec, d) == 'T') itok(&v, 1);
            put_member(s, f.element, &v);
            break;
        }
        case 'M':
            if (table) {
                read_memo_field(m, s, f, rec);
                break;
            }
            set_text(s, f.element, trimmed(p, f.length));
            break;
        default: set_text(s, f.element, trimmed(p, f.length)); break;
        }
    }
}

// A delimited record: fields in double quotes (a quote followed by a comma ends one) or bare
// up to the next comma, each cut to its length and trimmed.
void read_delimited(MapDetail* m, Members& s, const uint8_t* rec, uint32_t n) {
    const char* p = reinterpret_cast<const char*>(rec);
    size_t i = 0;
    for (const MapField& f : m->fields) {
        // `i` equal to n means the line is used up, and n + 1 that a bare field ran to its end.
        // The first field is let through at i == n, so an empty line still sets it to null. In
        // "a," the second field is not set, because after the comma i is already n.
        if (i > n || (i == n && &f != &m->fields.front())) break;
        std::string text;
        if (i < n && p[i] == '"') {
            // A quote inside the field is kept unless a comma or the end of the line follows it:
            // "say "hi" now",5 gives the text say "hi" now.
            size_t start = ++i;
            while (i < n && !(p[i] == '"' && (i + 1 == n || p[i + 1] == ','))) ++i;
            text.assign(p + start, i - start);
            if (i < n) ++i;                 // the closing quote
            if (i < n && p[i] == ',') ++i;
        } else {
            size_t start = i;
            while (i < n && p[i] != ',') ++i;
            text.assign(p + start, i - start);
            if (i < n) ++i;
            else i = n + 1;
        }
        // The cut comes before the trimming, so leading blanks use up part of the length. A length
        // of 0 means no limit.
        if (f.length && text.size() > f.length) text.resize(f.length);
        set_text(s, f.element, trimmed(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
}

// ---- building -----------------------------------------------------------------------------------

void report_number(const MapField& f, const char* text) {
    report_error(228, error_message(228), text, "in field", f.dbname[0] ? f.dbname : f.element.c_str());
}

// A null element is written as 0. Integers, floats, dates and times are taken by their numeric
// value, and anything else is read as decimal text. On failure the error is reported and `out` is
// left as it was.
bool put_number(const MapField& f, const Value* v, uint8_t* out) {
    double d = 0;
    const Value* r = follow_variables(v);
    if (r && (r->type() == T_INT || r->type() == T_FLOAT || r->type() == T_DATE || r->type() == T_TIME)) {
        d = float_of(r);
    } else if (!is_null(r)) {
        std::string t = text_copy(r);
        d = read_decimal(t.c_str());
    }
    char buf[400];
    // The length test must stay first: it keeps format_number_field within `buf`. A field wider
    // than the buffer is reported like a number that does not fit.
    if (f.length > sizeof buf || !format_number_field(d, f.length, f.decimals, buf)) {
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.*f", f.decimals > 15 ? 15 : f.decimals, d);
        report_number(f, shown);
        return false;
    }
    std::memcpy(out, buf, f.length);
    return true;
}

// Null gives F and any value that is not a string gives T, whatever it holds. A string is judged
// by its first character: F or N in either case gives F, '?' is kept, and the rest, an empty
// string included, gives T.
void put_logical(const MapField& f, const Value* v, uint8_t* out) {
    char c = 'F';
    const Value* r = follow_variables(v);
    if (!is_null(r)) {
        c = 'T';
        if (r->is_string_type()) {
            std::string t = text_copy(r);
            char first = t.empty() ? 'T' : t[0];
            if (first == 'F' || first == 'f' || first == 'N' || first == 'n') c = 'F';
            else if (first == '?') c = '?';
        }
    }
    std::memset(out, ' ', f.length);
    out[0] = static_cast<uint8_t>(c);
}

// The field is blanked first, so null, unreadable text and years outside 0 to 9999 all leave it
// blank without an error. "03/15/2024" and "2024-03-15" are both written as 20240315.
void put_date(const MapField& f, const Value* v, uint8_t* out) {
    std::memset(out, ' ', f.length);
    const Value* r = follow_variables(v);
    if (is_null(r)) return;
    std::string digits;
    int32_t day = 0;
    if (r->type() == T_DATE) {
        day = r->as_int();
    } else {
        std::string t = text_copy(r);
        bool all = t.size() == 8;
        for (char c : t)
            if (c < '0' || c > '9') all = false;
        // Eight digits are copied as given, with no calendar check; set_date_text makes that check
        // when the record is read back.
        if (all) digits = t;
        else if (!read_date(t.c_str(), "mm/dd/yyyy", &day) && !read_date(t.c_str(), "yyyy-mm-dd", &day)) return;
    }
    if (digits.empty()) {
        CalendarDate c = calendar_date(day);
        if (c.year < 0 || c.year > 9999) return;
        char b[16];
        std::snprintf(b, sizeof b, "%04d%02d%02d", static_cast<int>(c.year), c.month, c.day);
        digits = b;
    }
    std::memcpy(out, digits.data(), digits.size() < f.length ? digits.size() : f.length);
}

bool put_memo(MapDetail* m, const MapField& f, const Value* v, uint8_t* out, const uint8_t* on_disk) {
    // The old block number comes from the record on disk, since the buffer being built does not
    // contain it. 0 tells memo_write that there is no earlier block to reuse.
    uint32_t old_block = on_disk ? memo_block_of(on_disk + f.offset, f.length) : 0;
    std::memset(out, ' ', f.length);
    std::string bytes = memo_bytes_of(v);
    // An empty memo leaves the field blank and writes nothing to the memo file.
    if (bytes.empty()) return true;
    if (!m->memo.file) return true;
    uint32_t block = 0;
    if (!memo_write(&m->memo, old_block, bytes, &block)) return false;
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(block));
    // The number is right-aligned: block 57 in a field of 10 becomes eight blanks and "57". One
    // with more digits than the field fails the record instead of being cut.
    if (n > f.length) return false;
    std::memcpy(out + (f.length - n), digits, static_cast<size_t>(n));
    return true;
}

}  // namespace

bool new_structure(const std::string& cls, Value* out) {
    // The temporary MapDetail only carries the class name, so that target_structure can apply its
    // fallback to class kelp here too.
    MapDetail none;
    none.class_name = cls;
    Image* s = target_structure(&none, nullptr);
    if (!s) return false;
    copy_value(out, &s->head);
    return true;
}

bool read_mapped_record(ProgramFile* pf, const uint8_t* bytes, uint32_t n, const Value* target, uint32_t record,
                        Value* out) {
    out->clear();
    MapDetail* m = map_detail(pf);
    if (!m || m->fields.empty()) {
        std::string t(reinterpret_cast<const char*>(bytes), n);
        Value v{};
        if (!t.empty()) {
            const Value* made = stoklong_plain(t.c_str(), &v);
            if (made) copy_value(out, made);
        }
        return true;
    }
    Members s;
    // This must be the same test that target_structure uses to accept the target. Were they to
    // differ, members would be appended to the caller's structure beside existing ones of the same
    // name.
    s.fresh = !(target && target->type() == T_STRUCT && object_of(target));
    s.s = target_structure(m, target);
    if (!s.s) return false;
    // A delimited record may hold fewer fields: its structure's members are set by name.
    char type = pf->map.type;
    if (type == 'd') s.fresh = false;
    if (s.fresh) {
        // Drops the empty first member so that the first field lands in element 1, and makes room
        // up front. Memo fields add two members each, so put_member may still have to grow the
        // structure.
        s.s->count = 1;
        grow_image(s.s, static_cast<int>(m->fields.size()) + 4);
    }
    if (type == 'd') read_delimited(m, s, bytes, n);
    else if (type == 's' || type == 'f' || type == 'u' || type == '3') read_fields(m, type == '3', s, bytes, n);
    if (type == '3') {
        Value rec{};
        itok(&rec, static_cast<int32_t>(record));
        put_member(s, "kdbrec", &rec);
    }
    if (s.fresh) {
        if (s.s->count == 1) s.s->count = 2;   // a structure keeps its empty first member
        // Appended members were written straight into the elements, so the change is marked once
        // here, after the last of them.
        mark_changed(s.s);
    }
    copy_value(out, &s.s->head);
    return true;
}

bool build_mapped_record(ProgramFile* pf, const Value* value, uint8_t* buf, uint32_t width, const uint8_t* on_disk) {
    MapDetail* m = map_detail(pf);
    char type = pf->map.type;
    if (!m || m->fields.empty()) {
        // Without fields the value's text is the whole record, cut to the width or padded with
        // zero bytes.
        std::memset(buf, 0, width);
        std::string t = text_copy(value);
        std::memcpy(buf, t.data(), t.size() < width ? t.size() : width);
        return true;
    }
    // The padding is laid down first because text fields copy only their own bytes and rely on it
    // for the rest.
    std::memset(buf, type == 'f' ? 0 : ' ', width);
    // Maps of other types (any part of the type list is taken) lay out no fields.
    if (type != 's' && type != 'f' && type != 'u' && type != '3') return true;
    const Value* obj = follow_variables(value);
    bool structure = obj && obj->type() == T_STRUCT && object_of(obj);
    for (const MapField& f : m->fields) {
        if (f.offset + f.length > width) break;
        // When the value is not a structure, each field is built from null: numbers become 0,
        // logicals F, and dates and memos blank.
        const Value* v = structure ? element_value(obj, f.element.c_str()) : nullptr;
        uint8_t* out = buf + f.offset;
        switch (f.type) {
        case 'N':
        case 'F':
            // Earlier fields are already in `buf` by now, so after a false result it holds only
            // part of a record.
            if (!put_number(f, v, out)) return false;
            break;
        case 'L': put_logical(f, v, out); break;
        case 'D': put_date(f, v, out); break;
        case 'M':
            if (type == '3') {
                if (!put_memo(m, f, v, out, on_disk)) return false;
                break;
            }
            [[fallthrough]];
        default: {
            std::string t = text_copy(v);
            std::memcpy(out, t.data(), t.size() < f.length ? t.size() : f.length);
            break;
        }
        }
    }
    // The first byte of a dBASE record is its deletion flag; a blank marks the record as live.
    if (type == '3') buf[0] = ' ';
    // The line end is part of the width and is written after the fields, so it replaces whatever a
    // field put in the last two bytes.
    if (type == 's' && width >= 2) {
        buf[width - 2] = '\r';
        buf[width - 1] = '\n';
    }
    if (type == 'u' && width >= 1) buf[width - 1] = '\n';
    return true;
}

// Each field is quoted, numbers too, so elements a and 5 give "a","5". Texts are not cut to the
// field length here; read_delimited does that on reading. No line end is added.
std::string delimited_line(ProgramFile* pf, const Value* value) {
    MapDetail* m = map_detail(pf);
    if (!m || m->fields.empty()) return text_copy(value);
    const Value* obj = follow_variables(value);
    bool structure = obj && obj->type() == T_STRUCT && object_of(obj);
    std::string line;
    for (size_t i = 0; i < m->fields.size(); ++i) {
        const Value* v = structure ? element_value(obj, m->fields[i].element.c_str()) : nullptr;
        line += '"';
        line += text_copy(v);
        line += '"';
        if (i + 1 < m->fields.size()) line += ',';
    }
    return line;
}

std::string memo_bytes_of(const Value* v) {
    const Value* r = follow_variables(v);
    if (is_null(r)) return std::string();
    if (r->type() == T_TEXT && text_object_of(r)) {
        std::string bytes;
        bool first = true;
        auto take = [](void* ctx, const char* line) {
            auto* state = static_cast<std::pair<std::string*, bool*>*>(ctx);
            // The separator goes before each line but the first, which leaves none after the last.
            // A flag is needed because `bytes` is still empty after an empty first line, whose
            // line end must be kept.
            if (!*state->second) *state->first += "\r\n";
            *state->second = false;
            *state->first += line;
            return true;
        };
        std::pair<std::string*, bool*> state{&bytes, &first};
        file_each_line_of_text(r, take, &state);
        return bytes;
    }
    return text_copy(r);
}

Value* memo_text_value(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0, i = 0, n = bytes.size();
    while (i < n && lines.size() < kMaxMemoLines) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t skip = 0;
        // CR LF is tested before a lone CR, or it would count as two breaks and add an empty line.
        // 0x8D breaks a line only before LF; elsewhere it stays in the text as an ordinary
        // character.
        if (c == '\r') skip = (i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
        else if (c == '\n') skip = 1;
        else if (c == 0x8D && i + 1 < n && bytes[i + 1] == '\n') skip = 2;
        if (!skip) {
            ++i;
            continue;
        }
        lines.emplace_back(start, i - start);
        i += skip;
        start = i;
    }
    // What follows the last break is a line even when empty, so "a" CR LF gives two lines, "a" and
    // "". memo_bytes_of turns these back into the same bytes.
    if (lines.size() < kMaxMemoLines) lines.emplace_back(start, n - start);
    Image* first = nullptr;
    Image* last = nullptr;
    for (const auto& l : lines) {
        // Each line is linked after the one before it. If one cannot be made, the text ends with
        // the lines made so far.
        Image* made = add_line("", last, "Memo");
        if (!made) break;
        // Longer lines are cut to kMaxLineLength; the excess is not carried over to a new line.
        size_t len = l.second < kMaxLineLength ? l.second : kMaxLineLength;
        if (len) set_line_text(made, bytes.data() + l.first, len);
        if (!first) first = made;
        last = made;
    }
    return first ? &first->head : nullptr;
}

}  // namespace kelp
