// Evaluating prepared lines: an arithmetic line with variables, a method call, a counting loop.
#include <benchmark/benchmark.h>

#include <memory>

#include "interp/builtin_table.h"
#include "interp/calls.h"
#include "interp/evaluator.h"
#include "interp/events.h"
#include "interp/interp_setup.h"
#include "interp/method_lookup.h"
#include "interp/prepared_line.h"
#include "interp/run_state.h"
#include "interp/stack.h"
#include "interp/startup.h"
#include "interp/words.h"
#include "object/caches.h"
#include "object/memory.h"
#include "object/structure.h"
#include "object/text.h"
#include "ui/platform/headless/headless_platform.h"
#include "ui/platform/platform.h"

namespace kelp {
namespace {

// A running interpreter with its first frame, as start-up leaves it.
struct Interpreter {
    Interpreter() {
        platform::set_host(std::make_unique<platform::HeadlessPlatform>());
        reset_run_state_for_tests();
        memory_reset_for_tests();
        memory_startup();
        run().jobs[0].exists = true;
        cache_create(record_cache(), 8192);
        cache_create(string_cache(), 8192);
        set_run_flag(RF_BUSY);
        intern_words();
        install_interpreter();
        enter_name_tables();
        clear_run_flag(RF_BUSY);
        set_run_flag(RF_RUNNING);
        run().stack_level = 1;
        push_first_frame();
    }
    ~Interpreter() {
        pop_all_frames(0);
        uninstall_interpreter();
        forget_interpreter_state();
        cache_destroy(record_cache());
        cache_destroy(string_cache());
        words() = Words{};
        platform::set_host(nullptr);
        memory_reset_for_tests();
    }
    // A method held in memory: its header and body lines.
    static void method(const char* cls, const char* name, std::initializer_list<const char*> lines) {
        auto it = lines.begin();
        Image* first = create_object(0, T_TEXT, *it, nullptr, "bench");
        Image* prev = first;
        for (++it; it != lines.end(); ++it) prev = create_object(0, T_TEXT, *it, prev, "bench");
        enter_memory_method(cls, name, &first->head);
    }
};

void BM_EvaluatePreparedArithmeticLine(benchmark::State& state) {
    Interpreter interp;
    Image* f = current_frame();
    Value name{}, three{};
    stoklong_plain("x", &name);
    itok(&three, 3);
    insert_variable(f, &name, &three);
    stoklong_plain("y", &name);
    insert_variable(f, &name, nullptr);
    Image* line = make_temporary_line("y = (x + 2) * 3 - x / 4 + 7 * x");
    ensure_prepared(line);
    for (auto _ : state) {
        evaluate_line(line, nullptr);
        benchmark::DoNotOptimize(f->elements[3].value);
    }
    release_temporary_line(line);
}
BENCHMARK(BM_EvaluatePreparedArithmeticLine);

void BM_CallInterpretedMethod(benchmark::State& state) {
    Interpreter interp;
    Interpreter::method("b", "add", {"b:add(a, c)", "  Return a + c"});
    Image* f = current_frame();
    Value name{};
    stoklong_plain("r", &name);
    insert_variable(f, &name, nullptr);
    Image* line = make_temporary_line("r = B:Add(1, 2)");
    ensure_prepared(line);
    for (auto _ : state) {
        evaluate_line(line, nullptr);
        benchmark::DoNotOptimize(f->elements[2].value);
    }
    release_temporary_line(line);
}
BENCHMARK(BM_CallInterpretedMethod);

void BM_WhileLoopOfAThousandPasses(benchmark::State& state) {
    Interpreter interp;
    Interpreter::method("b", "loop", {"b:loop", "  New i, s", "  i = 0", "  While i < 1000", "    s = s + i",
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
