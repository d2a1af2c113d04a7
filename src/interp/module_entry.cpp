// Entry points for the built-in modules.
#include "interp/module_entry.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "interp/calls.h"
#include "base/errors.h"
#include "interp/tracing.h"
#include "interp/line_ref.h"
#include "interp/method_lookup.h"
#include "interp/operators.h"
#include "interp/prepared_line.h"
#include "base/run_state.h"
#include "interp/stack.h"
#include "object/tokenizer.h"
#include "base/memory.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/value_access.h"

namespace kelp {

namespace {

void trace_current_line() {
    if (!trace_hooks().trace_line) return;
    if (Image* line = line_image(frame_line(current_frame()))) trace_hooks().trace_line(line);
}

bool new_object(const char* cls, Value* out) {
    std::string c = cls && *cls ? cls : "kelp";
    // A class without a declaration gives an object of class `kelp` instead of a failure.
    if (!find_class_declaration_text(c.c_str())) c = "kelp";
    Image* s = create_object(2, T_STRUCT, nullptr, nullptr, "New");
    if (!s) return false;
    s->count = 2;
    stoklong_plain(c.c_str(), &s->elements[0].label);
    copy_value(out, &s->head);
    return true;
}

bool add_variable(const char* name, const Value* v, Value* ref) {
    Image* f = current_frame();
    if (!f || !name || !*name) return false;
    Value label{};
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    string_value(lower.data(), lower.size(), &label);
    int index = insert_variable(f, &label, v);
    if (index < 0) return false;
    // The reference is made from the job, the stack level and the index, so it names a place in
    // this frame and not a copy of the value.
    if (ref) make_variable_reference(run().current_job, run().stack_level, index, ref);
    return true;
}

}  // namespace

// Gives a built-in module a frame of its own, whose line is a temporary text such as "Str:Len"
// made for the purpose. The returned line must be handed to module_method_exit, which uses it to
// recognise the frame and then releases it.
Image* module_method_entry(const char* cls, const char* method) {
    char text[200];
    std::snprintf(text, sizeof text, "%s:%s", cls ? cls : "", method ? method : "");
    Image* pseudo = create_object(0, T_TEXT, text, nullptr, "kfnctext");
    if (!pseudo) return nullptr;
    Image* f = push_frame(&pseudo->head);
    if (!f) {
        release_temporary_line(pseudo);
        return nullptr;
    }
    // The base is set after the push, so it lies above what push_frame has put on the frame.
    set_frame_base(f, f->count);
    trace_current_line();
    return pseudo;
}

void module_method_exit(Image* pseudo, const Value* result, Value* out) {
    Value r{};
    // The result is resolved before the frame goes, because it may refer to a variable of that
    // frame.
    deref_value(result, &r);
    if (out) copy_value(out, &r);
    Image* f = current_frame();
    // The frame is popped only when its first element leads back to this very line, so another
    // method's frame on top is left alone.
    if (f && pseudo && f->count > 0 && line_image(&f->elements[0].value) == pseudo) {
        // The job's return value holds the result while the frame goes.
        copy_value(&run().job().trace_result, &r);
        pop_frame();
        run().job().trace_result.clear();
    }
    // Released only after the pop, since the frame's first element names this line.
    if (pseudo) release_temporary_line(pseudo);
    trace_current_line();
}

bool module_local(const char* name, const char* cls, Value* ref) {
    Value obj{};
    if (!new_object(cls, &obj)) return false;
    return add_variable(name, &obj, ref);
}

bool module_parameter(const char* name, const Value* value) {
    if (!name) return false;
    // A leading "*" asks for the value as given, references included: "*x" adds a variable x that
    // keeps the reference, while "x" adds one that holds the value referred to.
    bool by_reference = name[0] == '*';
    Value v{};
    if (by_reference) copy_value(&v, value);
    else deref_value(value, &v);
    return add_variable(by_reference ? name + 1 : name, &v, nullptr);
}

bool module_text_constant(const char* const* lines, Value* text) {
    if (text) text->clear();
    if (!lines || !lines[0]) return false;
    Image* first = create_object(0, T_TEXT, lines[0], nullptr, "textalloc");
    if (!first) return false;
    Image* prev = first;
    // The array ends with a null pointer; each new line is created with the one before it as its
    // predecessor.
    for (int k = 1; lines[k]; ++k) {
        Image* next = create_object(0, T_TEXT, lines[k], prev, "textalloc more");
        if (!next) break;
        prev = next;
    }
    if (text) copy_value(text, &first->head);
    return add_variable("_ktext", &first->head, nullptr);
}

void module_call(int count, const char* cls, const char* method, const Value* const* args, Value* result) {
    result->clear();
    if (!method) return;
    bool no_class = !cls || !*cls;
    // A bare name without arguments may be a variable, and a variable wins over a method of the
    // same name.
    if (count == 0 && no_class) {
        Value ref{};
        if (lookup_variable(method, &ref)) {
            deref_value(&ref, result);
            return;
        }
    }
    Image* f = current_frame();
    if (!f) return;
    if (count < 0) count = 0;
    // The arguments are copied first: they may name the frame's own temporaries.
    auto* copies = count ? static_cast<Value*>(far_alloc(sizeof(Value) * static_cast<size_t>(count), "Kcall Kelp")) : nullptr;
    if (count && !copies) return;
    for (int k = 0; k < count; ++k) copy_value(&copies[k], args ? args[k] : nullptr);
    std::string c = no_class ? "" : cls;
    if (no_class) {
        // Without a class, the first argument decides which class is called.
        char poly[128];
        poly_class(count ? &copies[0] : nullptr, poly, sizeof poly);
        c = poly;
    }
    int top = f->count;
    // Pushed from the last to the first, so the first argument ends up on top: three arguments go
    // on as copies[2], copies[1], copies[0].
    for (int k = count - 1; k >= 0; --k) push_element(f, &copies[k], nullptr, 0);
    if (copies) far_free("KCK", copies);
    CallSite site;
    site.frame = f;
    site.line_base = top;
    site.mark = top;
    BuiltinFn fn = nullptr;
    uint16_t argc = 0;
    // A built-in of exactly this class is tried before anything else, whereas find_method asks the
    // class files first.
    if (find_builtin(c.c_str(), method, &fn, &argc)) call_builtin(fn, argc, site, result);
    else call_named(c.c_str(), method, site, result);
    // Drops whatever the call has left above the old top, so the caller finds the frame at the
    // height it had before the arguments were pushed.
    if (f->count > top) f->count = static_cast<uint16_t>(top);
}

bool module_apply(const ModuleItem* items, int count, Value* result) {
    result->clear();
    if (!items || count <= 0) return false;
    int ops = 0;
    for (int k = 0; k < count; ++k)
        if (items[k].op) ++ops;
    // Operators are counted before the list is built: 11 are accepted, and a twelfth raises error
    // 301 with the result left clear.
    if (ops > 11) {
        raise_error(301);
        return false;
    }
    Element list[64];
    int n = 0;
    for (int k = 0; k < count && n < 64; ++k, ++n) {
        std::memset(&list[n], 0, sizeof(Element));
        if (items[k].op) {
            stoklong_plain(items[k].op, &list[n].value);
            list[n].flags = TF_OPERATOR | TF_CONST;
            // An operator item carries its code in column as well as its text in value.
            list[n].column = op_code_of(items[k].op);
        } else {
            copy_value(&list[n].value, items[k].value);
        }
    }
    int left = 0;
    apply_item_list(list, n, &left, ApplyMode::All);
    // After the operators are applied, left tells how many items remain; the result is taken from
    // the first, with a reference resolved.
    if (left > 0) deref_value(&list[0].value, result);
    return true;
}

}  // namespace kelp
