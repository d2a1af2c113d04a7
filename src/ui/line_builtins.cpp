/*
 * Connects the Line built-ins to the input field of the current window. They return null when
 * there is no window, and inserting, deleting and releasing also need an open field. After a
 * change the live fields are synchronised. Opening or editing a field can end with the window
 * closed, so its serial is noted first and compared before the window is used again.
 */
#include "ui/line_builtins.h"

#include <algorithm>
#include <string>

#include "object/value_access.h"
#include "ui/input_field.h"
#include "ui/text_window.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

// Sizes and places far outside a window all end at its edge.
constexpr int kFar = 1 << 20;

// Limits the numbers to 2^20 either way: a width of 5000000 becomes 1048576.
FieldRequest request_of(Value* const* args) {
    FieldRequest r;
    r.field = args[0];
    r.row = std::clamp(int_of(args[1]), -kFar, kFar);
    r.col = std::clamp(int_of(args[2]), -kFar, kFar);
    r.rows = std::clamp(int_of(args[3]), -kFar, kFar);
    r.width = std::clamp(int_of(args[4]), -kFar, kFar);
    return r;
}

Value* line_inp(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    uint32_t serial = w->serial;
    if (!open_field(*w, request_of(args), true)) return nullptr;
    std::string key = edit_field(*w);
    // The key name is returned even when the window closed during the editing; only the
    // synchronising is skipped.
    if (window_still_open(w, serial)) sync_live_fields(*w);
    return key.empty() ? nullptr : result_text(key.c_str());
}

Value* line_out(Value* const* args) {
    TextWindow* w = current_window();
    if (!w) return nullptr;
    // A field that was already there before the call is not freed afterwards.
    bool had = w->input != nullptr;
    uint32_t serial = w->serial;
    if (!open_field(*w, request_of(args), false)) return nullptr;
    if (!window_still_open(w, serial)) return nullptr;
    if (!had) free_field(*w);
    sync_live_fields(*w);
    return result_true();
}

Value* insert_delete(Value* const* args, int sign) {
    TextWindow* w = current_window();
    if (!w || !w->input) return nullptr;
    // A negative count becomes 0 and succeeds without touching the field.
    int n = std::clamp(int_of(args[0]), 0, kFar);
    if (n == 0) return result_true();
    // The sign picks the direction: Line:Del(4) passes -4.
    field_insert_lines(*w, sign * n);
    sync_live_fields(*w);
    return result_true();
}

Value* line_ins(Value* const* args) { return insert_delete(args, 1); }
Value* line_del(Value* const* args) { return insert_delete(args, -1); }

Value* line_rel(Value* const*) {
    TextWindow* w = current_window();
    if (!w || !w->input) return nullptr;
    free_field(*w);
    sync_live_fields(*w);
    return result_true();
}

}  // namespace

// The number in a row matches how many arguments its function reads; the null row marks the end.
const BuiltinEntry kLineBuiltins[] = {
    {"line", "del", line_del, 1},
    {"line", "inp", line_inp, 5},
    {"line", "ins", line_ins, 1},
    {"line", "out", line_out, 5},
    {"line", "rel", line_rel, 0},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
