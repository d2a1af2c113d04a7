// Connecting the interpreter core to start-up, the error routine and the object model.
#include "app/interp_setup.h"

#include <string>
#include <vector>

#include "interp/builtin_table.h"
#include "interp/calls.h"
#include "base/errors.h"
#include "interp/events.h"
#include "interp/globals.h"
#include "interp/method_lookup.h"
#include "interp/name_table.h"
#include "app/run_hooks.h"
#include "interp/stack.h"
#include "interp/text_eval.h"
#include "interp/tokenizer.h"
#include "object/array.h"
#include "object/line_splitter.h"
#include "object/object_hooks.h"

namespace kelp {

namespace {

// The close step that stood in the run hooks before close_everything() took its place, or null
// when there was none.
void (*g_close_everything)() = nullptr;

// Shutdown: the method name tables go after the files.
void close_everything() {
    if (g_close_everything) g_close_everything();
    free_name_tables();
}

// Arr:Sort's command, evaluated with the element it sorts as the variable `element`.
const Value* evaluate_sort_command(const char* command, const Value* element) {
    // Each call evaluates into this same value, so a pointer returned earlier then shows the
    // newest result. A caller comparing two elements must take what it needs from the first before
    // evaluating the second.
    static Value result;
    eval_string_with_variable(command, "element", element, &result);
    return &result;
}

void run_start(const std::string& cls, const std::vector<std::string>& params) {
    std::vector<const char*> words;
    // The pointers borrow the characters of params, which must stay unchanged until the call below
    // returns.
    for (const std::string& p : params) words.push_back(p.c_str());
    run_start_method(cls.c_str(), words.data(), static_cast<int>(words.size()));
}

}  // namespace

void install_interpreter() {
    install_tokenizer();
    RunHooks& h = run_hooks();
    h.enter_name_tables = enter_name_tables;
    h.push_first_frame = push_first_frame;
    h.pop_all_frames = pop_all_frames;
    h.release_level = release_level;
    h.add_startup_events = add_startup_events;
    h.run_start = run_start;
    h.reestablish_method = reload_running_frame;
    // A second install must not save close_everything() as its own predecessor, or it would call
    // itself without end. install_run_hooks() sets its close step before it calls this function;
    // set afterwards, that step would replace this one and the name tables would not be freed.
    if (h.close_everything != close_everything) {
        g_close_everything = h.close_everything;
        h.close_everything = close_everything;
    }
    object_hooks().find_class_declaration = find_class_declaration_text;
    object_hooks().class_lookup_stamp = class_lookup_stamp;
    array_hooks().evaluate_sort_command = evaluate_sort_command;
}

void uninstall_interpreter() {
    set_line_splitter(nullptr);
    RunHooks& h = run_hooks();
    h.enter_name_tables = nullptr;
    h.push_first_frame = nullptr;
    h.pop_all_frames = nullptr;
    h.release_level = nullptr;
    h.add_startup_events = nullptr;
    h.run_start = nullptr;
    h.reestablish_method = nullptr;
    // A close step that was put in place after the install is left alone. The saved one has to go
    // back before the next line forgets it.
    if (h.close_everything == close_everything) h.close_everything = g_close_everything;
    g_close_everything = nullptr;
    object_hooks().find_class_declaration = nullptr;
    object_hooks().class_lookup_stamp = nullptr;
    array_hooks().evaluate_sort_command = nullptr;
}

void forget_interpreter_state() {
    forget_name_tables();
    forget_stack_state();
    forget_events();
    clear_memory_methods();
}

}  // namespace kelp
