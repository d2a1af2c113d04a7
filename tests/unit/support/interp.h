// An interpreter for unit tests: the runtime fixture with the interpreter core connected, the
// first frame pushed, methods entered in memory from source text, and a few test built-ins (a
// log the methods write their observations to).
#pragma once

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "interp/builtin_table.h"
#include "interp/calls.h"
#include "base/errors.h"
#include "interp/error_display.h"
#include "interp/evaluator.h"
#include "interp/events.h"
#include "app/wiring.h"
#include "interp/method_lookup.h"
#include "interp/name_table.h"
#include "interp/stack.h"
#include "interp/operators.h"
#include "interp/statements.h"
#include "interp/tracing.h"
#include "object/array.h"
#include "object/elements.h"
#include "object/structure.h"
#include "object/text.h"
#include "lib/word_builtins.h"
#include "support/runtime.h"
#include "support/test_ui.h"

namespace kelp::testing {

// Observations of the test built-ins.
inline std::vector<std::string>& test_log() {
    static std::vector<std::string> log;
    return log;
}
inline std::vector<int>& error_codes() {
    static std::vector<int> codes;
    return codes;
}
inline std::vector<std::string>& error_boxes() {
    static std::vector<std::string> boxes;
    return boxes;
}

// A Value shown with its kind: "int:14", "float:3.5", "str:abc", "date:11", "null", ...
inline std::string show(const Value& v) {
    if (is_null(&v) && v.type() != T_FLOAT) return "null";
    const char* t = text_of(&v);
    std::string text = t ? t : "";
    switch (v.type()) {
    case T_INT: return "int:" + text;
    case T_FLOAT: return "float:" + text;
    case T_DATE: return "date:" + std::to_string(v.as_int());
    case T_TIME: return "time:" + std::to_string(v.as_int());
    case T_STRING:
    case T_LSTRING:
    case T_STORED: return "str:" + text;
    case T_STRUCT: return "struct";
    case T_ARRAY: return "array";
    case T_TEXT: return "text:" + text;
    case T_VARREF: return "ref";
    default: return "type" + std::to_string(v.type());
    }
}

inline std::string log_text(const Value* v) {
    if (!v) return "none";
    Value d{};
    copy_value(&d, v);
    // References are shown as what they stand for.
    const char* t = text_of(&d);
    if (is_null(&d)) return "null";
    if (d.type() == T_VARREF || (d.is_object_type() && d.len() > 32)) return t ? t : "null";
    if (d.is_object_type()) return d.type() == T_ARRAY ? "array" : (d.type() == T_TEXT ? (t ? t : "") : "struct");
    return t ? t : "";
}

// t:log(a, b, ...): one log line, the arguments' texts joined by "|".
inline Value* test_builtin_log(Value* const* a) {
    std::string line;
    int last = -1;
    for (int k = 0; k < 5; ++k)
        if (a[k]) last = k;
    for (int k = 0; k <= last; ++k) {
        if (k) line += "|";
        line += log_text(a[k]);
    }
    test_log().push_back(line);
    return nullptr;
}
inline Value* test_builtin_len(Value* const* a) {
    const char* t = a[0] ? text_of(a[0]) : nullptr;
    return result_int(t ? static_cast<int32_t>(std::strlen(t)) : 0);
}
inline Value* test_builtin_date(Value* const* a) {
    Value* r = builtin_result();
    r->clear();
    int32_t n = a[0] ? int_of(a[0]) : 0;
    if (n) {
        itok(r, n);
        r->set_tf(T_DATE);
    }
    return n ? r : nullptr;
}
inline Value* test_builtin_time(Value* const* a) {
    Value* r = builtin_result();
    r->clear();
    int32_t n = a[0] ? int_of(a[0]) : 0;
    if (n) {
        itok(r, n);
        r->set_tf(T_TIME);
    }
    return n ? r : nullptr;
}
// t:kind(a): the kind of the argument as show() gives it.
inline Value* test_builtin_kind(Value* const* a) {
    Value v{};
    if (a[0]) copy_value(&v, a[0]);
    if (v.type() == T_VARREF) {
        if (Value* s = variable_slot(&v)) copy_value(&v, s);
    }
    static std::string k;
    k = show(v);
    return result_text(k.c_str());
}
// t:obj(): a new structure of class "thing".
inline Value* test_builtin_obj(Value* const*) {
    Image* s = create_object(2, T_STRUCT, nullptr, nullptr, "test");
    s->count = 1;
    stoklong_plain("thing", &s->elements[0].label);
    Value* r = builtin_result();
    copy_value(r, &s->head);
    return r;
}
inline Value* test_builtin_eleven(Value* const*) { return nullptr; }

inline const BuiltinEntry kTestBuiltins[] = {
    {"t", "log", test_builtin_log, 5},
    {"t", "len", test_builtin_len, 1},
    {"t", "date", test_builtin_date, 1},
    {"t", "time", test_builtin_time, 1},
    {"t", "kind", test_builtin_kind, 1},
    {"t", "obj", test_builtin_obj, 0},
    {"t", "eleven", test_builtin_eleven, 11},
    {nullptr, nullptr, nullptr, 0},
};

// The interpreter core on top of a runtime fixture: name tables, the first frame, the start-up
// events, the test built-ins, error reports and boxes recorded.
// For tests, after every block was released: the interpreter's tables and frames forgotten.
inline void forget_interpreter_state() {
    forget_name_tables();
    forget_stack_state();
    forget_events();
    forget_trace_state();
    clear_memory_methods();
}

inline void start_test_interpreter() {
    forget_interpreter_state();
    connect_layers();
    enter_name_tables();
    enter_builtin_table(kTestBuiltins);
    run().stack_level = 1;
    push_first_frame();
    add_startup_events();
    test_log().clear();
    error_codes().clear();
    error_boxes().clear();
    set_error_observer([](int code, const char*) { error_codes().push_back(code); });
}
inline void stop_test_interpreter() {
    set_error_observer(nullptr);
    pop_all_frames(0);
    forget_interpreter_state();
}

// What the interpreter tests share: evaluating lines, methods from source text, calls.
template <class Base>
class InterpFixture : public Base {
protected:
    // Error boxes are recorded (error_boxes()) instead of shown.
    struct BoxRecorder : TestUi {
        BoxRecorder() {
            box = [](const char* title, const char* text) {
                error_boxes().push_back(std::string(title) + ": " + text);
                return false;
            };
        }
    } boxes_;

    void SetUp() override {
        Base::SetUp();
        start_test_interpreter();
    }
    void TearDown() override {
        stop_test_interpreter();
        Base::TearDown();
    }

    // Evaluates one line in the current frame and gives its result.
    Value eval(const char* line) {
        run().stop = 0;   // an error shown after the previous line stopped the (test's) method
        Image* l = make_temporary_line(line);
        Value r{};
        execute_line(l, &r);
        release_temporary_line(l);
        return r;
    }
    std::string eval_shown(const char* line) { return show(eval(line)); }

    // Enters the methods and declarations of a source text in memory: a line that starts with
    // a character other than a space starts an entry; "|" lines at the margin are comments.
    void load(const std::string& source) {
        std::vector<std::vector<std::string>> entries;
        std::istringstream in(source);
        std::string line;
        while (std::getline(in, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (!line.empty() && line[0] == '|') continue;
            if (!line.empty() && line[0] != ' ') entries.push_back({line});
            else if (!entries.empty()) entries.back().push_back(line);
        }
        for (auto& e : entries) {
            while (e.size() > 1 && e.back().empty()) e.pop_back();
            Image* first = create_object(0, T_TEXT, e[0].c_str(), nullptr, "test method");
            Image* prev = first;
            for (size_t k = 1; k < e.size(); ++k) prev = create_object(0, T_TEXT, e[k].c_str(), prev, "test method");
            char cls[80], method[80];
            header_names(e[0].c_str(), cls, sizeof cls, method, sizeof method);
            if (std::strcmp(cls, "class") == 0) enter_memory_declaration(method, &first->head);
            else enter_memory_method(cls, method, &first->head);
        }
    }

    // Calls cls:method with string arguments, as the run loop calls `start`.
    void call(const char* cls, const char* method, std::vector<const char*> args = {}) {
        MethodTarget t = find_method(cls, method);
        std::vector<Value> values(args.size());
        std::vector<Value*> ptrs;
        for (size_t k = 0; k < args.size(); ++k) {
            stoklong_plain(args[k], &values[k]);
            ptrs.push_back(&values[k]);
        }
        Value r{};
        if (t.kind == MethodKind::None) report_missing_method(cls, method);
        else call_target(t, ptrs.data(), static_cast<int>(ptrs.size()), &r);
        last_result = r;
        show_pending_error();
    }

    std::string log_joined() const {
        std::string s;
        for (const std::string& l : test_log()) {
            if (!s.empty()) s += "\n";
            s += l;
        }
        return s;
    }
    bool saw_error(int code) const {
        for (int c : error_codes())
            if (c == code) return true;
        return false;
    }

    Value last_result{};
};

class InterpTest : public InterpFixture<RuntimeTest> {};

}  // namespace kelp::testing
