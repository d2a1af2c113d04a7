// Rules, keys and the search of class indexes.
#include "persist/rules.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/run_state.h"
#include "object/elements.h"
#include "object/image.h"
#include "object/value_access.h"
#include "object/writing.h"
#include "store/btree.h"
#include "object/class_indexes.h"
#include "store/index_key.h"

namespace kelp {

namespace {

enum class Op { Add, Del, Find, Next, Prev };

// Kinds whose entries hold the file's own data (methods, shared strings and array pages, text
// blocks): programs may search them but not add or remove entries.
bool system_kind(uint8_t kind) { return kind == 0x79 || kind == 0x7A || kind == 0x7C; }

// The structure a rule or key built-in works on, or none.
Image* rule_structure(const Value* arg) {
    Image* im = object_of(arg);
    return im && im->head.type() == T_STRUCT && im->count > 0 ? im : nullptr;
}

// A member as a key part: the Value the element holds, not what it names, so that a record
// that has gone since still gives the same key. Stored strings, element references and
// variable references are read through; a missing member is null.
void member_key(Image* s, const char* name, Value* out) {
    out->clear();
    Value n;
    stoklong_plain(name, &n);
    Element* e = seek_element(&s->head, &n, nullptr);
    if (!e) return;
    const Value* v = &e->value;
    if (v->type() == T_VARREF || v->type() == T_STORED || (v->is_object_type() && v->len() > 32)) v = resolve(v);
    if (v) copy_value(out, v);
}

// A field of an entry read from the file, as a program may hold it: a key never holds a memory
// link, a variable reference or a stored string, so such bytes (a damaged node) read as null.
const Value* sound_field(const Value* f) {
    if (!f || is_null(f) || f->memlink()) return nullptr;
    switch (f->type()) {
    case T_STRING:
    case T_LSTRING:
    case T_STRUCT:
    case T_DATE:
    case T_TIME:
    case T_ARRAY:
    case T_FLOAT:
    case T_TEXT:
    case T_INT: return f;
    default: return nullptr;
    }
}

void set_member(Image* s, const char* name, const Value* v) { set_element_value(&s->head, name, sound_field(v)); }

// A walk with Next or Prev builds its key from what the structure holds, which the step before
// filled in from the entry it found. In a sound index that key is the entry again; in a damaged
// one a field may not come back as it was (bytes that are no Value a key holds read as null, a
// reference keeps bytes its key form drops), the key then lies before the entry, and the walk
// would find the same entries again and again. So each find or step remembers, for its
// structure, the members it filled in and the entry found (stored form); a step from the
// structure as it was left must move past that entry.
struct LastStep {
    const Image* structure = nullptr;
    uint16_t file = 0;
    uint8_t kind = 0;
    Value obj{}, att{}, val{}, ptr{};
    int prob = 0;
    std::string text;
    IndexEntry found{};
};
LastStep g_last_step;

bool same_value(const Value& a, const Value* b) {
    Value empty{};
    return std::memcmp(a.b, (b ? b : &empty)->b, sizeof a.b) == 0;
}

Value* rule_or_key(Value* const* args, bool key, Op op) {
    Image* s = rule_structure(args[0]);
    if (!s) return nullptr;
    Value obj, att, val, ptr;
    member_key(s, "obj", &obj);
    member_key(s, "ptr", &ptr);
    uint8_t kind = static_cast<uint8_t>(element_int(&s->head, "type") & 0xFF);
    int probability = 0;
    std::string text;
    att.clear();
    val.clear();
    if (key) {
        // A key kind keeps its key layout: 0x80 is set, not added (a type of 128 or more would
        // otherwise make an entry that drops the text).
        kind |= kKeyEntryBit;
        text = text_copy(element_value(&s->head, "str"));
    } else {
        member_key(s, "att", &att);
        member_key(s, "val", &val);
        probability = element_int(&s->head, "prob");
        // A rule kind of 128 or more is laid out like a key entry: att stands as its text.
        if (kind & kKeyEntryBit) text = class_index_value_text(&att);
    }
    const char* str = text.empty() ? nullptr : text.c_str();
    auto given = [](const Value& v) { return is_null(&v) ? nullptr : &v; };
    const Value* attp = (kind & kKeyEntryBit) ? nullptr : given(att);
    const Value* valp = (kind & kKeyEntryBit) ? nullptr : given(val);
    uint16_t prob = static_cast<uint16_t>(probability);

    if ((op == Op::Add || op == Op::Del) && system_kind(kind)) {
        char number[8];
        std::snprintf(number, sizeof number, "%d", kind);
        raise_error(502, number);
        return nullptr;
    }
    if (op == Op::Add) {
        index_add(kind, prob, nullptr, given(ptr), valp, str, attp, given(obj));
        return args[0];
    }
    IndexEntry cursor{};
    if (op == Op::Del) {
        index_delete(kind, prob, &cursor, given(ptr), valp, str, attp, given(obj));
        set_element_int(&s->head, "fnd", cursor.found() == 1 ? 1 : 0);
        return args[0];
    }
    bool stepping = op != Op::Find && !is_null(element_value(&s->head, "fnd"));
    char mode = !stepping ? IX_FIND : (op == Op::Next ? IX_NEXT : IX_PREVIOUS);
    int parts = element_int(&s->head, "klen");
    // A step from the structure as the last find or step left it.
    const LastStep& last = g_last_step;
    bool continues = stepping && last.structure == s && last.kind == kind && last.file == current_file_number() &&
                     same_value(last.obj, given(obj)) && same_value(last.ptr, given(ptr)) &&
                     same_value(last.att, attp) && same_value(last.val, valp) && last.prob == probability &&
                     last.text == text;
    Value* found = index_search(kind, prob, mode, parts, &cursor, given(ptr), valp, str, attp, given(obj));
    IndexEntry entry;
    if (found) index_stored_form(cursor, &entry);
    if (found && continues) {
        int c = key_compare(entry.b, last.found.b);
        if (mode == IX_NEXT ? c <= 0 : c >= 0) {
            report_walk_stuck();
            found = nullptr;
        }
    }
    set_element_int(&s->head, "fnd", found ? 1 : 0);
    if (!found) {
        if (g_last_step.structure == s) g_last_step.structure = nullptr;
        return args[0];
    }
    set_member(s, "obj", cursor_obj(&cursor));
    set_member(s, "ptr", cursor_ptr(&cursor));
    if (key) {
        set_element_text(&s->head, "str", cursor_text(&cursor));
    } else if (cursor.is_key_entry()) {
        set_element_text(&s->head, "att", cursor_text(&cursor));
        set_element_value(&s->head, "val", nullptr);
        set_element_int(&s->head, "prob", 0);
    } else {
        set_member(s, "att", cursor_att(&cursor));
        set_member(s, "val", cursor_val(&cursor));
        set_element_int(&s->head, "prob", cursor_probability(&cursor));
    }
    // What the next step starts from: the members as they were just filled in.
    LastStep& next = g_last_step;
    next.structure = s;
    next.kind = kind;
    next.file = current_file_number();
    next.found = entry;
    auto held = [](Value* to, const Value* from) {
        const Value* v = sound_field(from);
        if (v) copy_value(to, v);
        else to->clear();
    };
    held(&next.obj, cursor_obj(&cursor));
    held(&next.ptr, cursor_ptr(&cursor));
    next.att.clear();
    next.val.clear();
    next.prob = 0;
    next.text.clear();
    if (key || cursor.is_key_entry()) {
        const char* t = cursor_text(&cursor);
        next.text = t ? t : "";
    } else {
        held(&next.att, cursor_att(&cursor));
        held(&next.val, cursor_val(&cursor));
        next.prob = cursor_probability(&cursor);
    }
    return args[0];
}

Value* rule_add(Value* const* a) { return rule_or_key(a, false, Op::Add); }
Value* rule_del(Value* const* a) { return rule_or_key(a, false, Op::Del); }
Value* rule_find(Value* const* a) { return rule_or_key(a, false, Op::Find); }
Value* rule_next(Value* const* a) { return rule_or_key(a, false, Op::Next); }
Value* rule_prev(Value* const* a) { return rule_or_key(a, false, Op::Prev); }
Value* key_add(Value* const* a) { return rule_or_key(a, true, Op::Add); }
Value* key_del(Value* const* a) { return rule_or_key(a, true, Op::Del); }
Value* key_find(Value* const* a) { return rule_or_key(a, true, Op::Find); }
Value* key_next(Value* const* a) { return rule_or_key(a, true, Op::Next); }
Value* key_prev(Value* const* a) { return rule_or_key(a, true, Op::Prev); }

// ---- Struct:Find, Next, Prev -------------------------------------------------------------

// Struct:Find (class k, index member e, value or structure x), Next and Prev.
Value* struct_search(Value* const* args, Op op) {
    std::string cls = text_copy(args[0]);
    for (char& c : cls)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    std::vector<std::string> names = class_index_names(cls.c_str());
    const Value* e = args[1];
    std::string wanted = is_null(e) ? std::string() : text_copy(e);
    int n = -1;
    for (int i = 0; i < static_cast<int>(names.size()) && n < 0; ++i)
        if (wanted.empty() || name_equal(names[i].c_str(), wanted.c_str())) n = i;
    if (n < 0) {
        raise_error(501, cls.c_str(), " does not contain index ", wanted.c_str());
        n = 0;
    }
    std::string member = names.empty() ? wanted : names[static_cast<size_t>(n)];

    uint16_t file = current_file_number();
    const Value* x = args[2];
    bool x_given = !is_null(x);
    Image* xs = x_given ? object_of(x) : nullptr;
    if (xs && xs->head.type() != T_STRUCT) xs = nullptr;
    std::string text = xs ? class_index_member_text(xs, member) : class_index_value_text(x);
    char mode = op == Op::Find || !x_given ? IX_FIND : (op == Op::Next ? IX_NEXT : IX_PREVIOUS);
    if (op == Op::Prev && !x_given) {
        text.assign(kKeyTextMax, '\xFF');
        mode = IX_PREVIOUS;
    }
    // The structure itself positions the walk among entries of equal text. Anything else
    // names no entry of this index, and is not written into the file just to be searched for:
    // the search goes by the text alone.
    Value ptr{};
    if (xs && !xs->head.memlink() && xs->head.datum() != 0 && xs->head.file() == file) {
        copy_value(&ptr, &xs->head);
        ptr.set_elem(0);
        ptr.set_len(32);
    }

    Value word;
    class_word(cls.c_str(), &word);
    if (file >= 1 && word.len() > 8) place_key_object(&word, file, true);
    uint8_t kind = static_cast<uint8_t>(kClassIndexKindBase + n + 1);
    IndexEntry cursor{};
    Value* found = index_search(kind, kClassIndexProbability, mode, 1, &cursor, is_null(&ptr) ? nullptr : &ptr,
                                nullptr, text.empty() ? nullptr : text.c_str(), nullptr,
                                is_null(&word) ? nullptr : &word);
    // A step from the structure the last step gave must move past the entry it came from (a
    // damaged entry that the structure does not give back as it is would be found again).
    static struct {
        uint8_t kind = 0;
        uint16_t file = 0;
        Value result{};
        IndexEntry entry{};
    } last;
    if (found) {
        IndexEntry entry;
        index_stored_form(cursor, &entry);
        if (mode != IX_FIND && last.kind == kind && last.file == file && !is_null(&ptr) &&
            std::memcmp(last.result.b, ptr.b, 8) == 0) {
            int c = key_compare(entry.b, last.entry.b);
            if (mode == IX_NEXT ? c <= 0 : c >= 0) {
                report_walk_stuck();
                found = nullptr;
            }
        }
        if (found) {
            last.kind = kind;
            last.file = file;
            last.entry = entry;
            copy_value(&last.result, found);
            last.result.set_elem(0);
        }
    }
    if (!found) return nullptr;
    // Only the class word as a whole counts: a short class word would match the longer class
    // names it begins as a prefix.
    Value a = *cursor_obj(&cursor), b;
    restore_stored_key_value(&a);
    if (!stored_key_value(&word, kind, file, &b) || std::memcmp(a.b, b.b, sizeof a.b) != 0) return nullptr;
    const Value* result = sound_field(found);
    if (!result) return nullptr;
    copy_value(builtin_result(), result);
    return builtin_result();
}

Value* struct_find(Value* const* a) { return struct_search(a, Op::Find); }
Value* struct_next(Value* const* a) { return struct_search(a, Op::Next); }
Value* struct_prev(Value* const* a) { return struct_search(a, Op::Prev); }

}  // namespace

const BuiltinEntry kRuleBuiltins[] = {
    {"rule", "add", rule_add, 1},
    {"rule", "del", rule_del, 1},
    {"rule", "find", rule_find, 1},
    {"rule", "next", rule_next, 1},
    {"rule", "prev", rule_prev, 1},
    {"key", "add", key_add, 1},
    {"key", "del", key_del, 1},
    {"key", "find", key_find, 1},
    {"key", "next", key_next, 1},
    {"key", "prev", key_prev, 1},
    {"struct", "find", struct_find, 3},
    {"struct", "next", struct_next, 3},
    {"struct", "prev", struct_prev, 3},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
