// Elements: access by position, search and assignment by label, members of classes.
#include "object/elements.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "object/line_splitter.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/value_access.h"
#include "object/array.h"
#include "base/ui_port.h"
#include "object/interpreter_link.h"

namespace kelp {

namespace {

struct DeclaredClass {
    std::string name;   // lower case
    Image* first_line;
};
std::vector<DeclaredClass>& declared_classes() {
    static std::vector<DeclaredClass> table;
    return table;
}

// The text a name Value stands for, and its length; none for a missing or empty name.
const char* name_text(const Value* name, size_t* n) {
    const char* t = is_null(name) ? nullptr : text_of(name);
    if (!t || !*t) return nullptr;
    *n = std::strlen(t);
    return t;
}

// Whether the text of a Value has the name's text, ignoring case.
bool text_is_name(const char* t, const char* name) {
    if (!t) return false;
    if ((t[0] & ~0x20) != (name[0] & ~0x20)) return false;
    return name_equal(t, name);
}

// The types whose length byte is that of their datum, not of their text: numbers, dates, times.
constexpr uint32_t kNumberTypes = (1u << T_INT) | (1u << T_FLOAT) | (1u << T_DATE) | (1u << T_TIME);

// A number, a date or a time, compared by its text. (Out of line, as the lookups of members,
// which meet strings only, pass value_has_name for every element.)
[[gnu::noinline]] bool number_has_name(const Value* v, const char* name) { return text_is_name(text_of(v), name); }

// Whether an element's Value has the name's text (the name being `n` characters long). The
// length byte of a string counts its text and the NUL, which rules most elements out at once; a
// number, a date or a time is compared by its text.
[[gnu::always_inline]] inline bool value_has_name(const Value* v, const char* name, size_t n) {
    if (v->len() != n + 1) return ((1u << v->type()) & kNumberTypes) && number_has_name(v, name);
    const char* t;
    if ((v->type() == T_STRING || v->type() == T_LSTRING) && v->len() <= 8)
        t = v->inline_text();
    else
        t = text_of(v);
    return text_is_name(t, name);
}

// The image of an object Value that is to be read (none for anything else).
Image* object_image(const Value* v) {
    Value* m = memory_value(v);
    if (!m || !m->is_object_type() || !(m->tf() & F_HEAD) || m->datum() == 0) return nullptr;
    return image_of(m);
}

// Room for one more element, growing by `step` but never past the limit of 256.
bool room_for_one(Image* o, int step) {
    if (o->count < o->capacity) return true;
    int wanted = o->count + step;
    if (o->count < kMaxElements && wanted > kMaxElements) wanted = kMaxElements;
    return grow_image(o, wanted);
}

// Step shared by seeking and assigning: a structure of exactly two elements whose element 1 is
// wholly empty takes its next member in element 1.
void reuse_empty_first_member(Image* o) {
    if (o->count != 2) return;
    const Element& e = o->elements[1];
    if (is_null(&e.value) && e.value.tf() == 0 && is_null(&e.label) && e.label.tf() == 0) {
        --o->count;
        if (o->cursor > 0) --o->cursor;
        note_layout_change(o);
    }
}

// Adds an element labelled with the name (lower case) and a copy of v as its value.
Element* add_named_element(Image* o, const Value* name, const Value* v) {
    reuse_empty_first_member(o);
    if (!room_for_one(o, 8)) return nullptr;
    Element& e = o->elements[o->count];
    std::memset(&e, 0, sizeof e);
    size_t n = 0;
    const char* t = name_text(name, &n);
    std::string label = ascii_lower(t);
    stoklong_plain(label.c_str(), &e.label);
    copy_value(&e.value, v);
    ++o->count;
    mark_changed(o);
    return &e;
}

bool declares(Image* declaration, const char* name, size_t n, Value* target, std::vector<Image*>& visited) {
    for (Image* seen : visited)
        if (seen == declaration) return false;   // each class is searched once (cycles end here)
    visited.push_back(declaration);
    int first = 1;
    for (Image* line = declaration; line; line = next_text_line(line), first = 0) {
        split_if_unsplit(line);
        for (int k = first; k < line->count; ++k) {
            Element& e = line->elements[k];
            const char* word = text_of(&e.value);
            if (word && word[0] && !word[1]) {
                char c = word[0];
                if (c == '|') break;
                bool name_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                if (!name_char) continue;
            }
            const char* label = text_of(&e.label);
            if (label && name_equal(label, "parent") && !is_null(&e.value)) {
                word = text_of(&e.value);
                std::string parent = word ? word : "";
                Image* pd = class_declaration(parent.c_str());
                if (pd && declares(pd, name, n, target, visited)) return true;
                continue;
            }
            if (value_has_name(&e.value, name, n)) {
                if (target && target->tf() == 0) copy_value(target, &e.value);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

Element* element_slot(Image* o, int32_t index) {
    if (!o) return nullptr;
    split_if_unsplit(o);
    if (o->head.type() == T_ARRAY) return array_element(o, index);
    if (index < 0 || index >= o->count || !o->elements) return nullptr;
    return &o->elements[index];
}

Value* element_at(Image* o, int32_t index, char mode) {
    Element* e = element_slot(o, index);
    if (!e) return nullptr;
    switch (mode) {
    case EM_VALUE: return resolve(&e->value);
    case EM_VALUE_SLOT: return &e->value;
    case EM_LABEL: return resolve(&e->label);
    case EM_LABEL_SLOT: return &e->label;
    default: return nullptr;
    }
}

namespace {
// find_element for a name's text of n characters (none: nothing is found), held where reading
// the elements cannot change it.
Value* find_named_element(Image* o, int first, char mode, const char* t, size_t n) {
    split_if_unsplit(o);
    int k = first < 0 ? 0 : first;
    if (t && n < 256 && o->elements) {
        for (; k < o->count; ++k) {
            Value* v = mode == EM_LABEL ? &o->elements[k].label : &o->elements[k].value;
            if (value_has_name(v, t, n)) {
                o->cursor = static_cast<uint16_t>(k);
                return v;
            }
        }
    }
    o->cursor = o->count;
    return nullptr;
}

bool class_has_member(const char* class_name, const char* m, size_t mn, const Value* member);
}  // namespace

Value* find_element(Image* o, int first, char mode, const Value* name) {
    if (!o) return nullptr;
    size_t n = 0;
    const char* given = name_text(name, &n);
    // The name's text may sit in the shared conversion buffer that reading the elements reuses.
    char t[256];
    bounded_copy(t, given, sizeof t);
    return find_named_element(o, first, mode, given ? t : nullptr, n);
}

Element* seek_element(const Value* object, const Value* name, Value* target) {
    Image* o = object_image(object);
    return o ? seek_member(o, name, target) : nullptr;
}

Element* seek_member(Image* o, const Value* name, Value* target) {
    size_t n = 0;
    const char* given = name_text(name, &n);
    if (!given) {
        raise_error(711, class_name_of(o));
        return nullptr;
    }
    // The name's text, found once, where reading the class and the elements cannot change it.
    char t[256];
    bounded_copy(t, given, sizeof t);
    if (o->count > 0 && target && !class_has_member(class_name_of(o), t, n, name)) {
        std::string member = t;
        const char* cls = class_name_of(o);
        raise_error(712, member.c_str(), "is not a member of Class", cls ? cls : "");
        return nullptr;
    }
    if (find_named_element(o, 1, EM_LABEL, t, n)) return &o->elements[o->cursor];
    if (!target) return ui().mirrors_windows ? ui().window_element(o, name) : nullptr;
    Element* e = add_named_element(o, name, nullptr);
    if (e && ui().mirrors_windows) ui().window_new_element(o, e, name);
    return e;
}

void set_element(const Value* object, const Value* name, const Value* v) {
    Value* r = resolve_for_write(object);
    if (!r || !r->is_object_type() || !(r->tf() & F_HEAD) || r->datum() == 0) return;
    Image* o = image_of(r);
    if (o->count < 1) return;
    size_t n = 0;
    if (!name_text(name, &n)) {
        raise_error(714, class_name_of(o));
        return;
    }
    if (o->iflags & IF_FRAME) raise_error(715);
    mark_changed(o);
    if (find_element(o, 1, EM_LABEL, name)) {
        Element& e = o->elements[o->cursor];
        if (equal(&e.value, v)) return;
        if (ui().mirrors_windows) ui().window_change(o, &e, v);
        copy_value(&e.value, v);
        return;
    }
    add_named_element(o, name, v);
}

bool declaration_declares(Image* declaration, const Value* member, Value* target) {
    size_t n = 0;
    const char* t = name_text(member, &n);
    if (!declaration || !t) return false;
    std::string name = t;   // the text may live in the shared conversion buffer
    std::vector<Image*> visited;
    return declares(declaration, name.c_str(), n, target, visited);
}

namespace {
// Answers of find_in_class without a target, by the exact bytes of the class and the member
// name (every member read of a structure asks, with the class looked up and its declaration
// walked each time). An answer holds while no text changed, no text image went, nothing the
// class lookup reads changed and no declaration was entered: the same lookup would find the
// same declaration, with the same words. A direct-mapped table; names too long for an entry
// are not kept.
struct MemberAnswer {
    uint32_t text_epoch = 0;
    uint32_t lookup_stamp = 0;
    uint32_t declarations = 0;
    bool used = false;
    bool declares = false;
    uint8_t class_len = 0, member_len = 0;
    char cls[31], member[31];
};
constexpr unsigned kMemberAnswers = 128;
MemberAnswer g_member_answers[kMemberAnswers];
uint32_t g_declarations_entered = 0;

uint32_t class_lookup_stamp() {
    return interpreter_link().class_lookup_stamp ? interpreter_link().class_lookup_stamp() : 0;
}

MemberAnswer& member_answer_slot(const char* cls, size_t cn, const char* member, size_t mn) {
    uint32_t h = 2166136261u;
    for (size_t k = 0; k < cn; ++k) h = (h ^ static_cast<unsigned char>(cls[k])) * 16777619u;
    h = (h ^ ':') * 16777619u;
    for (size_t k = 0; k < mn; ++k) h = (h ^ static_cast<unsigned char>(member[k])) * 16777619u;
    return g_member_answers[(h ^ (h >> 15)) % kMemberAnswers];
}

bool answer_holds(const MemberAnswer& a, const char* cls, size_t cn, const char* member, size_t mn) {
    return a.used && a.class_len == cn && a.member_len == mn && a.text_epoch == text_change_epoch() &&
           a.declarations == g_declarations_entered && a.lookup_stamp == class_lookup_stamp() &&
           std::memcmp(a.cls, cls, cn) == 0 && std::memcmp(a.member, member, mn) == 0;
}

bool class_declares(const char* class_name, const Value* member, Value* target) {
    std::string cls = class_name;
    Image* d = class_declaration(cls.c_str());
    return d && declaration_declares(d, member, target);
}

// find_in_class without a target, for the member `member` whose text is m (mn characters,
// held where the search cannot change it).
bool class_has_member(const char* class_name, const char* m, size_t mn, const Value* member) {
    if (!class_name || !*class_name || name_equal(class_name, "kelp")) return true;
    size_t cn = std::strlen(class_name);
    // (A class lookup that does not say when its answers change is asked every time.)
    const InterpreterLink& h = interpreter_link();
    bool keep = !h.find_class_declaration || h.class_lookup_stamp;
    if (!keep || !m || cn > sizeof(MemberAnswer::cls) || mn > sizeof(MemberAnswer::member))
        return class_declares(class_name, member, nullptr);
    MemberAnswer& a = member_answer_slot(class_name, cn, m, mn);
    if (answer_holds(a, class_name, cn, m, mn)) return a.declares;
    MemberAnswer found;
    found.class_len = static_cast<uint8_t>(cn);
    found.member_len = static_cast<uint8_t>(mn);
    std::memcpy(found.cls, class_name, cn);
    std::memcpy(found.member, m, mn);
    // The stamps are taken before the search: what it loads or changes makes the answer go.
    found.text_epoch = text_change_epoch();
    found.declarations = g_declarations_entered;
    found.lookup_stamp = class_lookup_stamp();
    found.declares = class_declares(class_name, member, nullptr);
    found.used = true;
    a = found;
    return found.declares;
}
}  // namespace

namespace {
inline bool same_bits(const Value& a, const Value& b) { return std::memcmp(a.b, b.b, sizeof a.b) == 0; }

// A label whose bits name one text for as long as they are the same: inline characters, or a
// memory link to a string block (shared, never written; its handle does not come back).
inline bool fixed_label(const Value& v) {
    return (v.type() == T_STRING || v.type() == T_LSTRING) && (v.len() <= 8 || v.memlink());
}
}  // namespace

Element* seek_member_at(Image* o, const Value* name, Value* target, MemberSite& site) {
    if (site.used && target && same_bits(site.name, *name) && o->elements &&
        site.index < o->count && same_bits(o->elements[site.index].label, site.label) &&
        same_bits(o->elements[0].label, site.class_label) && site.text_epoch == text_change_epoch() &&
        site.declarations == g_declarations_entered && site.lookup_stamp == class_lookup_stamp()) {
        bool earlier = false;
        for (int k = 1; k < site.index && !earlier; ++k)
            earlier = value_has_name(&o->elements[k].label, site.text, site.name_len);
        if (!earlier) {
            o->cursor = site.index;
            return &o->elements[site.index];
        }
    }
    site.used = false;
    // (The stamps are taken before the search, as the class answers take theirs.)
    uint32_t text_epoch = text_change_epoch(), declarations = g_declarations_entered, lookup = class_lookup_stamp();
    Element* e = seek_member(o, name, target);
    size_t n = 0;
    bool keep = target && e && fixed_label(*name) && o->head.type() == T_STRUCT && o->elements && o->count > 0;
    const char* t = keep ? name_text(name, &n) : nullptr;
    if (!t || n >= sizeof site.text || e < o->elements || e >= o->elements + o->count) return e;
    long index = e - o->elements;
    if (index < 1 || !fixed_label(e->label) || !fixed_label(o->elements[0].label)) return e;
    std::memcpy(site.text, t, n);
    site.text[n] = 0;
    site.name_len = static_cast<uint8_t>(n);
    site.index = static_cast<uint16_t>(index);
    site.name = *name;
    site.label = e->label;
    site.class_label = o->elements[0].label;
    site.text_epoch = text_epoch;
    site.declarations = declarations;
    site.lookup_stamp = lookup;
    site.used = true;
    return e;
}

bool find_in_class(const char* class_name, const Value* member, Value* target) {
    if (!class_name || !*class_name || name_equal(class_name, "kelp")) return true;
    if (target) return class_declares(class_name, member, target);
    size_t mn = 0;
    const char* m = name_text(member, &mn);
    // (The text may sit in the shared conversion buffer, which the search reuses.)
    char t[256];
    bounded_copy(t, m, sizeof t);
    return class_has_member(class_name, m ? t : nullptr, mn, member);
}

void enter_class_declaration(const char* name, Image* first_line) {
    ++g_declarations_entered;
    std::string key = ascii_lower(name);
    for (DeclaredClass& c : declared_classes())
        if (c.name == key) {
            c.first_line = first_line;
            return;
        }
    declared_classes().push_back({key, first_line});
}

void clear_class_declarations() {
    ++g_declarations_entered;
    declared_classes().clear();
}

Image* class_declaration(const char* name) {
    if (!name || !*name) return nullptr;
    if (interpreter_link().find_class_declaration) return interpreter_link().find_class_declaration(name);
    std::string key = ascii_lower(name);
    for (const DeclaredClass& c : declared_classes())
        if (c.name == key) return c.first_line;
    return nullptr;
}

// ---- members by name -------------------------------------------------------------------

namespace {
struct NameValue {
    Value v{};
    explicit NameValue(const char* name) { stoklong_plain(name, &v); }
};
}  // namespace

Value* element_value(const Value* object, const char* name) {
    NameValue nv(name);
    Element* e = seek_element(object, &nv.v, nullptr);
    return e ? resolve(&e->value) : nullptr;
}

int32_t element_int(const Value* object, const char* name) {
    NameValue nv(name);
    Element* e = seek_element(object, &nv.v, nullptr);
    return e ? int_of(&e->value) : 0;
}

const char* element_text(const Value* object, const char* name) {
    NameValue nv(name);
    Element* e = seek_element(object, &nv.v, nullptr);
    return e ? text_of(&e->value) : nullptr;
}

void set_element_value(const Value* object, const char* name, const Value* v) {
    NameValue nv(name);
    set_element(object, &nv.v, v);
}

void set_element_int(const Value* object, const char* name, int32_t n) {
    Value v;
    itok(&v, n);
    set_element_value(object, name, &v);
}

void set_element_text(const Value* object, const char* name, const char* text) {
    Value v;
    stoklong_plain(text, &v);
    set_element_value(object, name, &v);
}

void set_element_window(const Value* object, const char* name) {
    const Value* w = ui().current_window_structure();
    set_element_value(object, name, w);
}

}  // namespace kelp
