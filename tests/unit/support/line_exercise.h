// One source line run as a method line in a frame that holds a few variables of every kind
// (a number, a float, a string, a text, an array, a structure), twice, so that the second run
// takes the prepared form the first one left. Whatever the line holds, it must end without a
// crash, a hang or a report outside the error routine. Used by the fuzz-style unit test and by
// the libFuzzer target under tests/fuzz/; both connect the interpreter core first.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "interp/calls.h"
#include "base/errors.h"
#include "interp/error_display.h"
#include "interp/method_lookup.h"
#include "base/run_state.h"
#include "object/structure.h"
#include "object/text.h"

namespace kelp::testing {

// The method that holds the line: its variables are set before the line runs.
inline std::vector<std::string> line_method(const std::string& line) {
    return {
        "fz:go(p, q)",
        "  New a, b, s, t, arr, point:obj",
        "  a = 12",
        "  b = 2.5",
        "  s = \"some text\"",
        "  t = Text:Add(\"first line\", Null)",
        "  Text:Add(\"  second line\", t)",
        "  arr[1] = \"one\"",
        "  arr[3] = 3",
        "  obj->x = 4",
        "  obj->name = \"a string long enough for a block of its own\"",
        "  " + line,
        "  Return a",
    };
}

// A source line as it can stand in a text: cut at the first line end or NUL.
inline std::string as_source_line(const char* data, size_t size) {
    std::string line(data, size);
    size_t end = line.find_first_of(std::string("\r\n\0", 3));
    if (end != std::string::npos) line.resize(end);
    return line;
}

// Enters the lines as a method held in memory (the class "point" declared beside it).
inline void enter_line_method(const std::vector<std::string>& lines) {
    Image* decl = create_object(0, T_TEXT, "class:point x y name", nullptr, "fuzz method");
    enter_memory_declaration("point", &decl->head);
    Image* first = create_object(0, T_TEXT, lines[0].c_str(), nullptr, "fuzz method");
    Image* prev = first;
    for (size_t k = 1; k < lines.size(); ++k) prev = create_object(0, T_TEXT, lines[k].c_str(), prev, "fuzz method");
    enter_memory_method("fz", "go", &first->head);
}

// Runs fz:go twice with two arguments; the run flags are cleared after each run, as the run
// loop's reset clears them. A budget of lines bounds each run.
inline void run_line_method(uint32_t budget) {
    MethodTarget t = find_method("fz", "go");
    if (t.kind == MethodKind::None) return;
    for (int pass = 0; pass < 2; ++pass) {
        Value p{}, q{};
        itok(&p, 7);
        stoklong_plain("an argument", &q);
        Value* args[] = {&p, &q};
        Value r{};
        RunState& rs = run();
        set_line_budget(budget);
        call_target(t, args, 2, &r);
        show_pending_error();
        clear_run_flag(RF_EXIT);
        clear_error_pending();
        rs.stop = 0;
        rs.quit = 0;
        rs.job().break_flag = rs.job().continue_flag = rs.job().repeat_line = 0;
        end_line_budget();
    }
}

}  // namespace kelp::testing
