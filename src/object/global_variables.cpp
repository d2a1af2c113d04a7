// The global variables structure.
#include "object/global_variables.h"

#include "base/run_state.h"
#include "object/words.h"
#include "object/elements.h"
#include "object/structure.h"
#include "object/value_access.h"
#include "object/writing.h"
#include "object/deletion.h"

namespace kelp {

namespace {

Image* create_global_structure() {
    Image* g = create_object(2, T_STRUCT, nullptr, nullptr, "Kelp:Global");
    if (!g) return nullptr;
    // Element 0 is the structure itself: its value is taken from the head.
    g->count = 1;
    copy_value(&g->elements[0].value, &g->head);
    copy_value(&g->elements[0].label, words().kelp);
    Value v;
    copy_value(&v, &g->head);
    make_stored(1, &v);
    g->head.set_tf(static_cast<uint8_t>(g->head.tf() | F_PINNED));
    return g;
}

Value* global_builtin(Value* const*) {
    const Value* g = global_structure();
    if (!g) return nullptr;
    Value* r = builtin_result();
    copy_value(r, g);
    return r;
}

}  // namespace

// A null Value, or one that no longer resolves to an image, leads to a new structure; when
// creation fails the Value stays as it was and the result is none.
Image* global_image() {
    Value& v = run().globals;
    if (!is_null(&v)) {
        if (Image* g = object_of(&v)) return g;
    }
    Image* g = create_global_structure();
    if (g) copy_value(&v, &g->head);
    return g;
}

const Value* global_structure() { return global_image() ? &run().globals : nullptr; }

void write_back_globals() {
    Value& v = run().globals;
    if (is_null(&v)) return;
    Image* g = object_of(&v);
    if (!g) return;
    Value in_file_two{};
    in_file_two.set_file(2);
    reference_check(&in_file_two, &v, 0x03);
    mark_changed(g);
    WriterState& ws = writer_state();
    bool saved = ws.globals_mode;
    // The earlier mode is kept and put back, so this one covers just the write below.
    ws.globals_mode = true;
    write_structure(g);
    ws.globals_mode = saved;
    // Copied after the write, so the run state's Value matches the head as the write left it.
    copy_value(&v, &g->head);
}

// Clears just the Value; the next global_image call builds a new structure.
void forget_global_structure() { run().globals.clear(); }

const BuiltinEntry kGlobalBuiltins[] = {
    {"kelp", "global", global_builtin, 0},
    {"mem", "ptr", global_builtin, 0},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
