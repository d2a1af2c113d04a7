#include "app/wiring.h"

#include <string_view>

#include "base/memory.h"
#include "interp/method_lookup.h"
#include "interp/text_eval.h"
#include "object/deletion.h"
#include "object/interpreter_link.h"
#include "object/writing.h"
#include "persist/flush.h"
#include "store/object_model_link.h"
#include "base/errors.h"
#include "interp/statements.h"
#include "interp/builtin_table.h"
#include "interp/calls.h"
#include "interp/tracing.h"
#include "ui/file_print.h"
#include "ui/key_builtins.h"
#include "ui/line_builtins.h"
#include "ui/menu_builtins.h"
#include "ui/message_box.h"
#include "ui/report.h"
#include "ui/search_replace.h"
#include "ui/system_command.h"
#include "ui/window_block.h"
#include "ui/window_builtins.h"

namespace kelp {

void connect_object_model() {
    // A class file closed for good loses the references to its records; a key naming an object
    // not yet in the index's file is written or copied there first, so that it never reads back
    // as another record.
    ObjectModelLink objects;
    objects.sweep_file_references = sweep_file_references;
    objects.place_key_object = place_key_object;
    link_object_model(objects);
    // The memory check asks for the flush when memory runs short.
    set_flush_request([] { flush('r'); });
}

void connect_interpreter() {
    InterpreterLink interpreter;
    interpreter.find_class_declaration = find_class_declaration_text;
    interpreter.class_lookup_stamp = class_lookup_stamp;
    interpreter.evaluate_with_variable = eval_string_with_variable;
    interpreter.evaluate_with_variables = eval_string_with_variables;
    interpreter.forget_method_locations = forget_method_locations;
    interpreter.text_changing = copy_executing_texts;
    interpreter.text_deleted = forget_text_breakpoints;
    link_interpreter(interpreter);
    set_executing_line_source(fill_executing_line);
    // Ctrl-break read by a key wait stops the program for the debugger there.
    trace_hooks().start_debugger = stop_for_break_key;
}

void connect_window_builtins() {
    add_builtin_table(kWindowBuiltins);
    add_builtin_table(kKeyBuiltins);
    add_builtin_table(kLineBuiltins);
    add_builtin_table(kMenuBuiltins);
    add_builtin_table(kSearchBuiltins);
    add_builtin_table(kMessageBuiltins);
    add_builtin_table(kBlockBuiltins);
    add_builtin_table(kFilePrintBuiltins);
    add_builtin_table(kReportBuiltins);
    // An input field's binding may be a variable or member that holds nothing yet.
    for (const BuiltinEntry* e = kLineBuiltins; e->method; ++e)
        if (std::string_view(e->method) == "inp" || std::string_view(e->method) == "out") keep_first_argument_reference(e->fn);
    add_builtin_table(kSystemCommandBuiltins);
}

void connect_layers() {
    connect_object_model();
    connect_interpreter();
    connect_window_builtins();
}

}  // namespace kelp
