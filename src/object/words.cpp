/*
 * Interns a fixed set of words as Values and keeps one slot for the results of built-ins. The
 * words are null until intern_words has run, though true_value works before that. Number results
 * share the slot, so a later one replaces an earlier one.
 */
#include "object/words.h"

#include <initializer_list>

#include "object/builtins.h"

namespace kelp {

namespace {
Words g_words;
Value g_result;
}  // namespace

Words& words() { return g_words; }

void intern_words() {
    Words& w = g_words;
    w.one = stok("1");
    w.hash = stok("hash");
    w.key = stok("key");
    w.kelp = stok("kelp");
    w.poly = stok("poly");
    w.cls = stok("class");
    w.parent = stok("parent");
    w.else_ = stok("else");
    w.esc_key = stok("esc_key");
    for (Value* v : {w.one, w.hash, w.key, w.kelp, w.poly, w.cls, w.parent, w.else_, w.esc_key})
        if (v) v->set_tf(static_cast<uint8_t>(v->tf() | F_PINNED));
}

Value* true_value() {
    if (!g_words.one) {
        static Value one = [] {
            Value v{};
            v.b[0] = '1';
            v.set_len(2);
            v.set_tf(T_LSTRING);
            return v;
        }();
        return &one;
    }
    return g_words.one;
}

Value* builtin_result() { return &g_result; }
Value* result_int(int32_t n) { return itok(&g_result, n); }
Value* result_float(double d) { return ftok(&g_result, d); }
Value* result_text(const char* text) {
    // Null and empty text both give null.
    if (!text || !*text) {
        g_result.clear();
        return nullptr;
    }
    Value* v = stoklong_plain(text, &g_result);
    return v;
}
Value* result_true() { return true_value(); }

}  // namespace kelp
