// Object deletion: the reference check, the sweep, the window check, deleting an object and
// releasing what a cleared object owned.
#include "object/deletion.h"

#include <unordered_set>
#include <vector>

#include "base/run_state.h"
#include "object/array.h"
#include "object/array_storage.h"
#include "object/caches.h"
#include "object/global_variables.h"
#include "object/loading.h"
#include "base/memory.h"
#include "object/record_notes.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/value_access.h"
#include "object/writing.h"
#include "store/record_file.h"
#include "object/class_indexes.h"
#include "base/ui_port.h"
#include "object/frames.h"

namespace kelp {

namespace {


// Deletions nest (a deleted object releases its own temporaries, which may hold more); past this
// depth they are queued and done by the outermost deletion, so a long chain of temporaries
// cannot exhaust the machine stack.
constexpr int kDeleteDepth = 64;
int g_delete_depth = 0;
std::vector<Value> g_pending_deletes;

// The object a reference names, loaded when needed: an element reference names its whole object,
// a variable reference the object its variable holds. None for anything else.
Image* container_of(const Value* v) {
    if (!v || v->tf() == 0) return nullptr;
    Value key;
    copy_value(&key, v);
    if (key.type() == T_VARREF) {
        Value* held = resolve(&key);
        if (!held || held->type() == T_VARREF) return nullptr;
        if (held->is_object_type() && (held->tf() & F_HEAD)) return held->datum() ? image_of(held) : nullptr;
        copy_value(&key, held);
    }
    if (!is_object(&key)) return nullptr;
    if (key.len() > 32) key.set_len(32);
    return object_of(&key);
}

// One reference check. Containers are searched depth first, each element from the last to the
// first, and each container only once.
class Checker {
public:
    // x is taken as it is: a Value of datum 0 with a file number (every reference into that
    // file, with RC_ANY_DATUM) is not null here.
    Checker(const Value* x, int flags) : x_(*x), flags_(flags) {
        x_.b[9] &= 0x3F;
        x_memlink_ = x_.memlink();
    }

    bool run(const Value* y) {
        if (open(y, nullptr)) return true;
        while (!todo_.empty()) {
            Level& top = todo_.back();
            if (top.walk >= 0) {
                if (next_page(top.walk)) return true;
                continue;
            }
            Image* c = top.container;
            if (top.next < 0 || !c->elements || top.next >= c->count) {
                Level done = top;
                todo_.pop_back();
                if (done.loaded) drop_page(c);
                if (c->head.type() != T_ARRAY || (flags_ & RC_ONE_PAGE) || !done.chained) continue;
                if (pages_by_index(c)) {
                    start_page_walk(c);
                    continue;
                }
                // Elements done: an array goes on with its next page in memory.
                Image* page = c->next_line;
                if (page && open(&page->head, page)) return true;
                continue;
            }
            int k = top.next--;
            Value* v = &c->elements[k].value;
            if (v->len() <= 8) continue;
            if (matches(v)) {
                if (!(flags_ & RC_CLEAR)) return true;
                v->set_datum(0);
                mark_changed(c);
                continue;
            }
            uint8_t t = v->type();
            if (t != T_STRUCT && t != T_ARRAY && t != T_VARREF) continue;
            if (k == 0 && (c->iflags & IF_FRAME)) continue;
            if (t != T_VARREF && nothing_to_find_in(*v, t == T_ARRAY)) continue;
            Image* o = container_of(v);
            if (!o || o == c) continue;
            if (open(&o->head, o)) return true;
        }
        return false;
    }

private:
    struct Level {
        Image* container;
        int next;              // the element to look at next, counting down
        bool chained = true;   // an array goes on with its further pages once its elements are done
        bool loaded = false;   // a page loaded for this check only: it goes again once searched
        int walk = -1;         // not a container but the walk over an array's pages (walks_)
    };
    // The pages of a stored array, by page number, as its file's index lists them.
    struct PageWalk {
        Value array;
        uint32_t image = 0;   // the array's image while it lives (block handle)
        std::vector<int32_t> pages;
        size_t next = 0;
    };

    // The Value that names a container: x itself is a yes; otherwise its elements are queued
    // (a text is not searched).
    bool open(const Value* y, Image* im, bool chained = true, bool loaded = false) {
        if (!y || y->tf() == 0) return false;
        if (y->len() > 8 && y->file() == x_.file() && ((flags_ & RC_FILE_WIDE) || y->datum() == x_.datum()))
            return true;
        if (y->type() == T_TEXT) return false;
        if (!im) im = container_of(y);
        if (!im || im->head.type() == T_TEXT) return false;
        if (!seen_.insert(block_handle(im)).second) {
            if (loaded) drop_page(im);
            return false;
        }
        todo_.push_back({im, static_cast<int>(im->count) - 1, chained, loaded});
        return false;
    }

    // The pages of an array of the swap file are not all in memory: a flush writes and drops
    // them like other objects. They are searched through the index instead of the chain of those
    // that happen to be in memory, so that a reference a dropped page holds is found (and
    // cleared) as if the page had stayed.
    static bool pages_by_index(const Image* a) {
        return !array_is_page(a) && array_is_large(a) && a->head.file() == 1 && array_has_file(a);
    }
    void start_page_walk(Image* a) {
        PageWalk w;
        copy_value(&w.array, &a->head);
        w.array.set_len(32);
        w.image = block_handle(a);
        w.pages = stored_page_numbers(a);
        walks_.push_back(std::move(w));
        todo_.push_back({nullptr, 0, false, false, static_cast<int>(walks_.size() - 1)});
    }
    // Opens the walk's next page, loading it when it is not in memory; ends the walk after the
    // last one.
    bool next_page(int walk) {
        PageWalk& w = walks_[static_cast<size_t>(walk)];
        Image* a = nullptr;
        if (w.next < w.pages.size()) {
            a = static_cast<Image*>(handle_block(w.image));
            if (!a) {
                a = object_of(&w.array);
                w.image = a ? block_handle(a) : 0;
            }
        }
        if (!a || !is_array_image(a)) {
            todo_.pop_back();
            return false;
        }
        int32_t p = w.pages[w.next++];
        Value key;
        if (!stored_page_reference(a, p, &key)) return false;
        Value* found = find_record(&key);
        bool loaded = false;
        if (!found && ((page_record_plain(&key) && !could_name_x(key)) || nothing_to_find_in(key, false)))
            return false;   // nothing in it to look at
        if (!found) {
            CurrentFile current(key.file());
            found = load_object(&key);
            loaded = found != nullptr;
        }
        if (!found || found->type() != T_ARRAY || !(found->tf() & F_HEAD) || found->datum() == 0) return false;
        return open(found, image_of(found), false, loaded);
    }
    // Whether x could be the record itself or a string stored in it (the only things a record
    // that holds no references can answer yes for).
    bool could_name_x(const Value& record) const {
        return record.file() == x_.file() &&
               ((flags_ & (RC_ANY_DATUM | RC_FILE_WIDE)) || record.datum() == x_.datum());
    }
    // Whether searching the structure or array that `ref` names (read as an array, `as_array`,
    // with the pages of a large one) can be left out. It is not in memory, and the note of its
    // record (what the record was last written with, record_notes.h) shows that loading it
    // through ref and searching it would find nothing and load nothing else, and that writing
    // it back, as the flush would since loading marks it changed, would leave the record as it
    // is: x is not that record, and every Value in it that names a record neither matches x nor
    // leads anywhere but to records of that kind which name no record at all (`leaf`: this
    // must be one). A check over many stored objects then reads none of them back.
    bool nothing_to_find_in(const Value& ref, bool as_array, bool leaf = false) {
        Value key;
        copy_value(&key, &ref);
        if (key.len() > 32) key.set_len(32);
        if (key.len() != 32 || key.memlink() || key.datum() == 0 || key.file() != 1 || key.elem() != 0) return false;
        if (key.type() != T_STRUCT && key.type() != T_ARRAY) return false;
        if (could_name_x(key)) return false;
        const RecordNote* note = record_note(&key);
        if (!note || note->head_flags != (key.tf() & 0x3F) || (as_array && note->elements >= kLargeArrayElements))
            return false;
        if (leaf && !note->references.empty()) return false;
        if (find_record(&key)) return false;
        for (const Value& r : note->references) {
            if (matches(&r)) return false;
            uint8_t t = r.type();
            if (t == T_VARREF) return false;
            if ((t == T_STRUCT || t == T_ARRAY) && (leaf || !nothing_to_find_in(r, t == T_ARRAY, true))) return false;
        }
        return true;
    }
    // A page loaded only to be searched is released again (written first when the search cleared
    // something in it), so that a check over a large array does not fill the record cache.
    static void drop_page(Image* page) {
        if (page->iflags & IF_CHANGED) write_structure(page);
        if (page->iflags & IF_CHANGED) return;   // not written: it stays for the flush to try again
        note_page_let_go(page);
        free_object(page);
    }

    bool matches(const Value* v) {
        if (!x_memlink_) {
            bool datum = (flags_ & RC_ANY_DATUM) || v->datum() == x_.datum();
            bool file = v->file() == x_.file() || ((flags_ & RC_FILE_WIDE) && is_object(v));
            if (datum && file) return true;
        }
        // A line of a text held only in memory names the text through its first line.
        if (x_.type() != T_TEXT || v->type() != T_TEXT || !v->memlink() || v->datum() == 0) return false;
        Image* mine = first_line_of_x();
        if (!mine) return false;
        Value line;
        copy_value(&line, v);
        line.set_len(32);
        Image* theirs = text_object_of(&line);
        return theirs && text_first_line(theirs) == mine;
    }

    Image* first_line_of_x() {
        if (!x_first_looked_) {
            x_first_looked_ = true;
            Value line;
            copy_value(&line, &x_);
            line.set_len(32);
            if (Image* im = text_object_of(&line)) x_first_ = text_first_line(im);
        }
        return x_first_;
    }

    Value x_;
    int flags_;
    bool x_memlink_ = false;
    bool x_first_looked_ = false;
    Image* x_first_ = nullptr;
    std::vector<Level> todo_;
    std::vector<PageWalk> walks_;
    std::unordered_set<uint32_t> seen_;
};

// Makes the memory check wait while objects are deleted: a flush in the middle would drop images
// that the deletion is working on.
class NoMemoryCheck {
public:
    NoMemoryCheck() : was_(run_flag(RF_NO_MEMCHECK)) { set_run_flag(RF_NO_MEMCHECK); }
    ~NoMemoryCheck() {
        if (!was_) clear_run_flag(RF_NO_MEMCHECK);
    }
    NoMemoryCheck(const NoMemoryCheck&) = delete;
    NoMemoryCheck& operator=(const NoMemoryCheck&) = delete;

private:
    bool was_;
};

void delete_now(const Value* v) {
    Value* m = memory_value(v);
    if (!m || !is_object(m)) return;
    Value x;
    copy_value(&x, m);
    x.set_len(32);
    if (reference_sweep(&x, 0) || window_check(&x, false)) return;
    Image* im = object_of(&x);
    if (!im) return;
    if (!im->head.memlink()) maintain_class_indexes(im, 'd');
    if (im->head.type() == T_TEXT) {
        delete_text(im);
        return;
    }
    release_value(&im->head);
}


}  // namespace

bool is_temporary(const Value* v) { return v && (v->memlink() || v->file() == 1); }

bool reference_check(const Value* x, const Value* y, int flags) {
    if (!x || !y || y->tf() == 0) return false;
    Checker c(x, flags);
    return c.run(y);
}

bool reference_sweep(const Value* x, int flags) {
    if (!x) return false;
    RunState& rs = run();
    if (rs.running()) {
        const Value* g = global_structure();
        if (g && reference_check(x, g, flags)) return true;
    }
    if (Image* f = current_frame()) {
        copy_value(&rs.job().stack_top, &f->head);
        rs.job().stack_top.set_len(32);
    }
    for (Job& job : rs.jobs) {
        if (!job.exists) continue;
        for (const Value* v : {&job.trace_result, &job.stack_top, &job.trace_frame})
            if (reference_check(x, v, flags)) return true;
    }
    return false;
}

bool window_check(const Value* x, bool clear) {
    if (!x) return false;
    Value f = *x;
    f.b[9] &= 0x3F;
    Image* first = nullptr;
    if (f.type() == T_TEXT) {
        f.set_len(32);
        if (Image* line = text_object_of(&f)) first = text_first_line(line);
        if (first) copy_value(&f, &first->head);
    }
    RunState& rs = run();
    for (int j = 0; j < 2; ++j) {
        if (!rs.jobs[j].exists) continue;
        for (int w = 0; w < rs.jobs[j].window_count; ++w) {
            if (first) {
                const Value* t = ui().window_text(j, w);
                if (t && t->type() == T_TEXT && t->datum() == f.datum() && t->file() == f.file()) {
                    Value shown;
                    copy_value(&shown, t);
                    shown.set_len(32);
                    Image* line = text_object_of(&shown);
                    if (line && text_first_line(line) == first) return true;   // a shown text stays
                }
            }
            const Value* s = ui().window_structure(j, w);
            if (s && reference_check(&f, s, clear ? RC_CLEAR : 0)) return true;
        }
    }
    return false;
}

void delete_object(const Value* v) {
    if (!v) return;
    if (g_delete_depth >= kDeleteDepth) {
        Value later;
        copy_value(&later, v);
        g_pending_deletes.push_back(later);
        return;
    }
    NoMemoryCheck hold;
    ++g_delete_depth;
    delete_now(v);
    --g_delete_depth;
    if (g_delete_depth == 0) {
        while (!g_pending_deletes.empty()) {
            Value next = g_pending_deletes.back();
            g_pending_deletes.pop_back();
            ++g_delete_depth;
            delete_now(&next);
            --g_delete_depth;
        }
    }
}

void release_owned_objects(Image* o) {
    if (!o || o->head.type() == T_TEXT) return;
    int first = 1;
    if (o->head.type() == T_ARRAY) first = 0;
    else if (o->iflags & IF_FRAME) first = static_cast<int>(o->line_count());
    for (int k = first; k < o->count && o->elements; ++k) {
        Value* v = &o->elements[k].value;
        Value held;
        copy_value(&held, v);
        if (held.type() == T_VARREF) {
            Value* r = resolve(&held);
            if (!r) continue;
            copy_value(&held, r);
        }
        if (!is_object(&held) || !is_temporary(&held)) continue;
        Image* q = container_of(&held);
        if (!q || q == o || !is_temporary(&q->head) || keep_entry(&q->head)) continue;
        v->set_datum(0);
        Value named;
        copy_value(&named, &q->head);
        named.set_len(32);
        if (!reference_check(&named, &o->head, 0)) delete_object(&named);
    }
}


void sweep_file_references(uint16_t file) {
    Value in_file{};
    in_file.set_file(file);
    reference_sweep(&in_file, RC_CLEAR | RC_ANY_DATUM);
}

}  // namespace kelp
