// Evaluating prepared lines: an arithmetic line with variables, a method call, a counting loop.
#include <benchmark/benchmark.h>

#include <memory>

#include "interp/builtin_table.h"
#include "interp/calls.h"
#include "interp/evaluator.h"
#include "interp/events.h"
#include "app/wiring.h"
#include "interp/method_lookup.h"
#include "interp/prepared_line.h"
#include "base/run_state.h"
#include "interp/stack.h"
#include "interp/startup.h"
#include "object/words.h"
#include "object/caches.h"
#include "base/memory.h"
#include "object/structure.h"
#include "object/text.h"
#include "support/standalone_runtime.h"

namespace kelp {
namespace {

// The interpreter as start-up leaves it (once for every benchmark of the process): the shared
// runtime, the name tables, the first frame.
bool start_once() {
    static bool started = [] {
        if (!testing::start_standalone_runtime("kelp-bench")) return false;
        connect_layers();
        enter_name_tables();
        run().stack_level = 1;
        push_first_frame();
        return true;
    }();
    return started;
}

// A method held in memory: its header and body lines.
void method(const char* cls, const char* name, std::initializer_list<const char*> lines) {
    auto it = lines.begin();
    Image* first = create_object(0, T_TEXT, *it, nullptr, "bench");
    Image* prev = first;
    for (++it; it != lines.end(); ++it) prev = create_object(0, T_TEXT, *it, prev, "bench");
    enter_memory_method(cls, name, &first->head);
}

// A new variable of the first frame, at the top of its variables.
int variable(const char* name) {
    Value label{};
    stoklong_plain(name, &label);
    return insert_variable(current_frame(), &label, nullptr);
}

void BM_EvaluatePreparedArithmeticLine(benchmark::State& state) {
    if (!start_once()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    Image* f = current_frame();
    int x = variable("x");
    itok(&f->elements[x].value, 3);
    int y = variable("y");
    Image* line = make_temporary_line("y = (x + 2) * 3 - x / 4 + 7 * x");
    ensure_prepared(line);
    for (auto _ : state) {
        evaluate_line(line, nullptr);
        benchmark::DoNotOptimize(f->elements[y].value);
    }
    release_temporary_line(line);
}
BENCHMARK(BM_EvaluatePreparedArithmeticLine);

void BM_CallInterpretedMethod(benchmark::State& state) {
    if (!start_once()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    method("b", "add", {"b:add(a, c)", "  Return a + c"});
    Image* f = current_frame();
    int r = variable("r");
    Image* line = make_temporary_line("r = B:Add(1, 2)");
    ensure_prepared(line);
    for (auto _ : state) {
        evaluate_line(line, nullptr);
        benchmark::DoNotOptimize(f->elements[r].value);
    }
    release_temporary_line(line);
}
BENCHMARK(BM_CallInterpretedMethod);

void BM_WhileLoopOfAThousandPasses(benchmark::State& state) {
    if (!start_once()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    method("b", "loop", {"b:loop", "  New i, s", "  i = 0", "  While i < 1000", "    s = s + i",
                                       "    ++i", "  Return s"});
    MethodTarget t = find_method("b", "loop");
    for (auto _ : state) {
        Value r{};
        call_target(t, nullptr, 0, &r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_WhileLoopOfAThousandPasses);

}  // namespace
}  // namespace kelp
