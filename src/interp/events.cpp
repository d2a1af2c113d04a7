// The event stack.
#include "interp/events.h"

#include <cstring>
#include <string>

#include "interp/calls.h"
#include "base/errors.h"
#include "interp/method_lookup.h"
#include "base/run_state.h"
#include "interp/stack.h"
#include "base/memory.h"
#include "object/value_access.h"
#include "base/ui_port.h"

namespace kelp {

namespace {

constexpr size_t kNameSize = 32;   // 31 characters and the NUL

struct EventEntry {
    uint16_t level;
    char name[kNameSize];
    char cls[kNameSize];
    EventEntry* next;
};

EventEntry* head() { return static_cast<EventEntry*>(run().job().events); }

// For each job, a level no entry of its event stack lies above (add_event, which makes every
// entry, raises it): leaving a level above it removes nothing, so the stack is not walked then.
uint16_t g_event_level_bound[2] = {0, 0};

// Unlinks e (whose predecessor is prev, none for the head) and frees it.
void unlink(EventEntry* prev, EventEntry* e) {
    if (prev) prev->next = e->next;
    else run().job().events = e->next;
    near_free("EventStack", e);
}

void copy_lower(char* out, const char* in) {
    size_t n = 0;
    for (const char* p = in ? in : ""; *p && n + 1 < kNameSize; ++p)
        out[n++] = (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p + 32) : *p;
    out[n] = 0;
}

// Runs a handler method as any call, with the job's state around it kept.
void run_handler(const MethodTarget& t, const char* mode, Value* const* args, int nargs, Value* result) {
    RunState& rs = run();
    Job& job = rs.job();
    uint16_t level = rs.stack_level;
    uint8_t stop = rs.stop;
    bool error_pending = rs.flags & RF_ERROR_PENDING;
    if (mode && mode[0] == 't') {
        if (Image* f = current_frame()) copy_value(&job.trace_frame, &f->head);
        copy_value(&job.trace_window, &job.current_window);
    }
    rs.stop = 0;
    clear_error_pending();
    call_target(t, args, nargs, result);
    rs.stack_level = level;
    rs.stop = stop;
    if (error_pending) set_error_pending();
    if (rs.exit_requested()) rs.stop = 1;
}

// Offers a name to a class: its method of that name, else its Else method with the name.
bool offer(const char* cls, const Value* name, const char* mode, Value* result) {
    result->clear();
    const char* t = text_of(name);
    std::string method = t ? t : "";
    MethodTarget target = method.empty() ? MethodTarget{} : find_method(cls, method.c_str());
    if (target.kind != MethodKind::None) {
        run_handler(target, mode, nullptr, 0, result);
    } else {
        target = find_method(cls, "else");
        if (target.kind == MethodKind::None) return false;
        Value arg;
        copy_value(&arg, name);
        Value* args[1] = {&arg};
        run_handler(target, mode, args, 1, result);
    }
    return !is_null(result);
}

}  // namespace

void add_event(const char* cls, const char* event, int level) {
    auto* e = static_cast<EventEntry*>(near_alloc(sizeof(EventEntry), "EventStack"));
    if (!e) return;
    e->level = static_cast<uint16_t>(level > 0 ? level : run().stack_level);
    copy_lower(e->name, event && *event ? event : "key");
    copy_lower(e->cls, cls);
    e->next = head();
    run().job().events = e;
    uint16_t& bound = g_event_level_bound[run().current_job];
    if (e->level > bound) bound = e->level;
}

void delete_event(const char* event) {
    uint16_t level = run().stack_level;
    char name[kNameSize];
    copy_lower(name, event);
    bool one = event && *event;
    EventEntry* prev = nullptr;
    for (EventEntry* e = head(); e;) {
        EventEntry* next = e->next;
        if (e->level >= level && (!one || std::strcmp(e->name, name) == 0)) {
            unlink(prev, e);
            if (one) return;
        } else {
            prev = e;
        }
        e = next;
    }
}

void remove_events_from_level(int level) {
    uint16_t& bound = g_event_level_bound[run().current_job];
    if (level > bound) return;
    // What stays lies below the level.
    bound = static_cast<uint16_t>(level > 0 ? level - 1 : 0);
    EventEntry* prev = nullptr;
    for (EventEntry* e = head(); e;) {
        EventEntry* next = e->next;
        if (e->level >= level) unlink(prev, e);
        else prev = e;
        e = next;
    }
}

void raise_event(const Value* name, const char* event, Value* result) {
    result->clear();
    char wanted[kNameSize];
    copy_lower(wanted, event && *event ? event : "key");
    const char* mode = std::strcmp(wanted, "error") == 0 ? "e" : std::strcmp(wanted, "trace") == 0 ? "t" : nullptr;
    Value offered;
    copy_value(&offered, name);
    // The walk follows the list as it was: a handler may add or delete bindings, so each step
    // finds its place again by counting.
    int position = 0;
    for (;;) {
        EventEntry* e = head();
        for (int k = 0; e && k < position; ++k) e = e->next;
        if (!e) break;
        ++position;
        if (std::strcmp(e->name, wanted) != 0) continue;
        if (!e->cls[0]) return;
        char cls[kNameSize];
        std::memcpy(cls, e->cls, kNameSize);
        if (offer(cls, &offered, mode, result)) return;
    }
    if (ui().input_being_edited()) offer("editkey", &offered, mode, result);
}

int event_count() {
    int n = 0;
    for (EventEntry* e = head(); e; e = e->next) ++n;
    return n;
}

void add_startup_events() {
    add_event("trace", "trace", 0);
    add_event("error", "error", 0);
}

int raise_error_event(int code) {
    Value name{}, result{};
    itok(&name, code);
    raise_event(&name, "error", &result);
    if (is_null(&result)) return 0;
    const char* t = text_of(&result);
    // The true value: the word "1" (True and Ok give the integer 1, which reads the same).
    return (t && std::strcmp(t, "1") == 0) ? 1 : -1;
}

namespace {

Value* event_add(Value* const* a) {
    std::string cls = a[0] && text_of(a[0]) ? text_of(a[0]) : "";
    std::string event = a[1] && text_of(a[1]) ? text_of(a[1]) : "";
    add_event(cls.c_str(), event.c_str(), a[2] ? int_of(a[2]) : 0);
    return result_true();
}

Value* event_del(Value* const* a) {
    std::string event = a[0] && text_of(a[0]) ? text_of(a[0]) : "";
    delete_event(event.c_str());
    return result_true();
}

Value* event_do(Value* const* a) {
    std::string event = a[1] && text_of(a[1]) ? text_of(a[1]) : "";
    Value name{};
    if (a[0]) copy_value(&name, a[0]);
    Value* out = builtin_result();
    Value r{};
    raise_event(&name, event.c_str(), &r);
    copy_value(out, &r);
    return is_null(out) ? nullptr : out;
}

}  // namespace

const BuiltinEntry kEventBuiltins[] = {
    {"event", "add", event_add, 3},
    {"event", "del", event_del, 1},
    {"event", "do", event_do, 2},
    {nullptr, nullptr, nullptr, 0},
};

void forget_events() {
    run().jobs[0].events = nullptr;
    run().jobs[1].events = nullptr;
}

}  // namespace kelp
