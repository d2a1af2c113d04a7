// Kelp:Dup, Kelp:Del, Kelp:Lock, Kelp:Unlock, Kelp:Write, Kelp:Move.
#include "interp/object_builtins.h"

#include <cstring>
#include <string>
#include <vector>

#include "interp/class_directory.h"
#include "base/errors.h"
#include "base/run_state.h"
#include "interp/stack.h"
#include "object/caches.h"
#include "object/deletion.h"
#include "object/elements.h"
#include "object/loading.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/text_storage.h"
#include "object/value_access.h"
#include "object/writing.h"
#include "store/record_file.h"
#include "interp/class_files.h"

namespace kelp {

namespace {

// A text's class file has a source file read this run: its entry is marked for Class:Write.
void mark_source_changed(const Image* first) {
    if (!first || first->head.memlink() || first->head.file() < 2) return;
    if (Extent* x = extent_by_number(first->head.file()))
        if (ClassDirEntry* e = class_directory_entry_for(x->name)) e->changed = 1;
}

// What resolving an argument with write intent reached: the memory form, and the last element
// slot passed on the way (with its holder), which the built-in may clear or assign.
struct Reached {
    Value* form = nullptr;
    Value* slot = nullptr;
    Image* holder = nullptr;
};

Reached resolve_argument(const Value* v) {
    Reached r;
    if (!v) return r;
    bool saved = write_intent();
    write_intent() = true;
    Value* at = follow_element_references(v, FOLLOW_ARRAYS | FOLLOW_BOXES);
    r.slot = last_element_slot();
    r.holder = last_element_container();
    if (at) r.form = resolve(at);
    write_intent() = saved;
    return r;
}

// The object an argument names; a text is taken by its first line.
Image* object_or_first_line(const Value* v) {
    Image* im = object_of(v);
    if (im && im->head.type() == T_TEXT) im = text_first_line(im);
    return im;
}

// The reference that names an image as a whole object.
Value reference_of(const Image* im) {
    Value r;
    copy_value(&r, &im->head);
    r.set_len(32);
    return r;
}

// The image of an element's object when the record cache holds it (nothing is loaded).
Image* cached_element_object(const Value* e) {
    if (!is_object(e) || e->memlink()) return nullptr;
    Value key;
    copy_value(&key, e);
    key.set_len(32);
    Value* found = find_record(&key);
    if (!found || !found->is_object_type() || !(found->tf() & F_HEAD)) return nullptr;
    return image_of(found);
}

Value* result_of(bool ok) { return ok ? result_true() : nullptr; }

// The place an argument was taken from (the element slot passed, or its variable) takes v; a
// text keeps naming the line it named.
void assign_back(const Value* arg, const Reached& r, const Value& v) {
    Value* slot = r.slot;
    if (!slot && arg && arg->type() == T_VARREF) slot = variable_slot(arg);
    if (!slot) return;
    Value put = v;
    if (put.type() == T_TEXT && slot->type() == T_TEXT) put.set_elem(slot->elem());
    copy_value(slot, &put);
}

// ---- Kelp:Dup ------------------------------------------------------------------------------

Value* kelp_dup(Value* const* args) {
    Reached r = resolve_argument(args[0]);
    if (!r.form) return nullptr;
    Value* out = builtin_result();
    if (!is_object(r.form)) {
        copy_value(out, r.form);
        return out;
    }
    Value source;
    copy_value(&source, r.form);
    if (source.is_object_type()) source.set_len(32);
    // A never-written object is stored first: copying it must give a second object, not write
    // the first one into the file and hand it back.
    if (source.memlink()) make_stored(1, &source);
    copy_into_file(current_file_number(), &source, out);
    return out;
}

// ---- Kelp:Del ------------------------------------------------------------------------------

Value* kelp_del(Value* const* args) {
    Reached r = resolve_argument(args[0]);
    if (!r.form) return nullptr;
    Value target;
    copy_value(&target, r.form);
    if (target.is_object_type()) target.set_len(32);
    if (r.slot) {
        r.slot->clear();
        mark_changed(r.holder);
    }
    if (target.type() == T_TEXT) mark_source_changed(object_or_first_line(&target));
    reference_sweep(&target, RC_CLEAR);
    window_check(&target, true);
    delete_object(&target);
    return nullptr;
}

// ---- Kelp:Lock and Kelp:Unlock ---------------------------------------------------------------

// Reads an object again from its record; a text is written and its cached lines dropped, so
// that its next use reads the record.
void reload_from_record(Image* im) {
    if (im->head.type() == T_TEXT) {
        Image* first = text_first_line(im);
        if (!first) return;
        Value ref = reference_of(first);
        write_value(&ref);
        if (Image* again = text_object_of(&ref)) drop_cached_text_lines(text_first_line(again));
        return;
    }
    Value ref = reference_of(im);
    load_object(&ref);
}

Value* kelp_lock(Value* const* args) {
    Image* im = object_or_first_line(args[0]);
    if (!im) return nullptr;
    if (im->head.memlink()) {
        write_value(&im->head);
    } else {
        reload_flag() = true;
        Value ref = reference_of(im);
        Value* fresh = load_object(&ref);
        if (fresh && fresh->is_object_type() && (fresh->tf() & F_HEAD)) im = image_of(fresh);
        if (fresh && record_multiuser() && im->head.type() == T_STRUCT) {
            for (int k = 0; k < im->count && im->elements; ++k)
                if (Image* o = cached_element_object(&im->elements[k].value)) reload_from_record(o);
        }
        reload_flag() = false;
        if (!fresh) return nullptr;
    }
    Value ref = reference_of(im);
    if (ref.memlink() || ref.file() == 0 || ref.datum() == 0) return nullptr;
    return result_of(record_lock(&ref, 'l'));
}

Value* kelp_unlock(Value* const* args) {
    Reached r = resolve_argument(args[0]);
    Image* im = r.form ? object_or_first_line(r.form) : nullptr;
    if (!im || im->head.memlink()) return nullptr;
    Value ref = reference_of(im);
    if (ref.file() == 0) return nullptr;
    // The place the argument came from names the record from now on: a link to the image
    // (left from before the object was written) would name nothing once it is dropped.
    assign_back(args[0], r, ref);
    // The image is dropped so that the next use reads the record afresh. What its elements
    // named is not released: the record still names it.
    drop_contents(im);
    im->head.set_datum(0);
    return result_of(record_lock(&ref, 'u'));
}

// ---- Kelp:Write ------------------------------------------------------------------------------

// Makes the named class file current, as Kelp:File opens it.
void open_named_file(const Value* name) { open_program(given_name(name), run().stack_level); }

Value* kelp_write(Value* const* args) {
    Reached r = resolve_argument(args[0]);
    if (!r.form) return nullptr;
    Value w;
    copy_value(&w, r.form);
    if (w.type() == T_TEXT) {
        Value line = w;
        line.set_len(32);
        if (Image* first = object_or_first_line(&line)) copy_value(&w, &first->head);
    }
    Value* m = memory_value(&w);
    if (!m) return nullptr;
    copy_value(&w, m);
    if (w.is_object_type()) w.set_len(32);

    RunState& rs = run();
    uint16_t remembered = rs.job().class_file;
    const bool named = !is_null(args[1]);
    if (named) open_named_file(args[1]);
    if (named || w.file() < 2) copy_wrapper(current_file_number(), &w, &w);
    write_value(&w);
    if (w.type() == T_TEXT) mark_source_changed(object_or_first_line(&w));
    if (record_multiuser() && w.type() == T_STRUCT) {
        if (Image* s = object_of(&w)) {
            for (int k = 0; k < s->count && s->elements; ++k) {
                if (Image* o = cached_element_object(&s->elements[k].value)) {
                    Value ref = reference_of(o);
                    write_value(&ref);
                }
            }
        }
    }
    // What Kelp:Write wrote is in the file from now on, whatever stops the process.
    if (!w.memlink() && w.file() >= 2) commit_record_file(w.file());
    rs.job().class_file = remembered;
    if (remembered) select_current_file();
    // The written Value goes back where the argument came from.
    assign_back(args[0], r, w);
    if (w.memlink() || w.file() == 0 || w.datum() == 0) return nullptr;
    return result_of(record_lock(&w, 'u'));
}

// ---- Kelp:Move -------------------------------------------------------------------------------

bool class_name_counts(const char* n) { return n && *n && !name_equal(n, "kelp"); }

// The label of element 0 (the class) of an image, "" when it has none.
std::string class_of(const Image* im) {
    const char* c = class_name_of(im);
    return c ? c : "";
}

Value* kelp_move(Value* const* args) {
    Value* s = memory_value(args[0]);
    Reached d = resolve_argument(args[1]);
    std::string n = args[2] && text_of(args[2]) ? text_of(args[2]) : "";
    for (char& c : n)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    Value* dv = d.form;
    if (dv && (dv->tf() & F_HEAD) && dv->datum() != 0) {
        uint8_t t = dv->type();
        if ((t == T_STRUCT || t == T_ARRAY) && move_structure(image_of(dv), s, n.c_str())) return result_true();
        if (t == T_TEXT) {
            Image* source = s ? text_object_of(s) : nullptr;
            if (source && move_text(source, image_of(dv))) return result_true();
        }
    }
    std::string from = text_copy(s);
    std::string to = text_copy(args[1]);
    raise_error(702, from.c_str(), "to", to.c_str());
    return nullptr;
}

}  // namespace

bool move_structure(Image* d, const Value* s, const char* class_name) {
    if (!d) return false;
    bool counts = class_name_counts(class_name);
    if (!s || s->tf() == 0) {
        if (counts && !name_equal(class_name, class_of(d).c_str())) {
            for (int k = 1; k < d->count && d->elements; ++k)
                if (find_in_class(class_name, &d->elements[k].label, nullptr)) d->elements[k].value.clear();
            return true;
        }
        if (d->elements && d->capacity > 1)
            std::memset(static_cast<void*>(d->elements + 1), 0, sizeof(Element) * (d->capacity - 1u));
        if (d->count > 1) d->count = 1;
        note_layout_change(d);
        mark_changed(d);
        return true;
    }
    if (s->type() != T_STRUCT && s->type() != T_VARREF) return false;
    Value key;
    copy_value(&key, s);
    if (key.type() == T_VARREF) {
        Value* held = resolve(&key);
        if (!held) return false;
        copy_value(&key, held);
        if (key.type() != T_STRUCT) return false;
    }
    key.set_len(32);
    Image* src = object_of(&key);
    if (!src || (src->iflags & IF_FRAME)) return false;
    if (src == d) return true;
    // Every element as its record holds it, long texts made independent strings, so that
    // nothing in d points into the source's record.
    std::vector<Element> els(src->count);
    for (int k = 0; k < src->count; ++k) {
        if (src->elements) els[k] = src->elements[k];
        if (src->text) read_element(k, 1, &els[k], src);
    }
    if (counts && !name_equal(class_name, class_of(src).c_str())) {
        Value target = reference_of(d);
        for (int k = 1; k < static_cast<int>(els.size()); ++k)
            if (find_in_class(class_name, &els[k].label, nullptr)) set_element(&target, &els[k].label, &els[k].value);
        mark_changed(d);
        write_value(&d->head);
        return true;
    }
    if (!grow_image(d, src->count)) return false;
    if (!els.empty()) std::memcpy(static_cast<void*>(d->elements), els.data(), sizeof(Element) * els.size());
    if (d->capacity > src->count)
        std::memset(static_cast<void*>(d->elements + src->count), 0, sizeof(Element) * (d->capacity - src->count));
    d->count = src->count;
    d->cursor = 0;
    note_layout_change(d);
    d->iflags = src->iflags;
    mark_changed(d);
    write_value(&d->head);
    return true;
}

const BuiltinEntry kObjectBuiltins[] = {
    {"kelp", "dup", kelp_dup, 1},
    {"kelp", "del", kelp_del, 1},
    {"kelp", "lock", kelp_lock, 1},
    {"kelp", "unlock", kelp_unlock, 1},
    {"kelp", "write", kelp_write, 2},
    {"kelp", "move", kelp_move, 3},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
