// The Str built-ins and the letter case conversions.
//
// Every handler copies the texts of its arguments before it reads the next argument: the text of
// a number lives in the shared conversion buffer, which the next conversion overwrites.
#include "lib/string_lib.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "object/text.h"
#include "object/value_access.h"
#include "base/ui_port.h"

namespace kelp {

namespace {

Value* string_result(std::string s) {
    if (s.size() > kMaxStringResult) s.resize(kMaxStringResult);
    return stok(s.c_str());
}

// Widths of the padding built-ins: at most the longest line a text holds; 0 or less gives 0.
int width_arg(const Value* v) {
    int32_t w = int_of(v);
    if (w <= 0) return 0;
    return w > static_cast<int32_t>(kMaxStringResult) ? static_cast<int>(kMaxStringResult) : static_cast<int>(w);
}

// The parts of a position built-in: the text, the start s (p - 1 limited to the length) and the
// count n (negative counts from the end, 0 is the rest of the text). `valid` is false when the
// position is below 1: the result is then the first argument itself.
struct Span {
    bool valid = false;
    std::string text;
    size_t start = 0;
    int64_t count = 0;
};

Span span_of(Value* const* args, const Value* count_arg) {
    Span sp;
    int32_t p = int_of(args[1]);
    int64_t n = count_arg ? int_of(count_arg) : 0;
    if (p < 1) return sp;
    sp.valid = true;
    sp.text = text_copy(args[0]);
    const int64_t len = static_cast<int64_t>(sp.text.size());
    sp.start = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(p) - 1, len));
    if (n < 0) n += len;
    else if (n == 0) n = len - static_cast<int64_t>(sp.start);
    sp.count = n;
    return sp;
}

bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }

void lower_in_place(std::string& s) {
    for (char& c : s)
        if (is_upper(static_cast<unsigned char>(c))) c = static_cast<char>(c + 32);
}

void upper_in_place(std::string& s) {
    for (char& c : s)
        if (is_lower(static_cast<unsigned char>(c))) c = static_cast<char>(c - 32);
}

// Word separators of To:Caps: the printable characters that are neither letters, digits nor the
// apostrophe. Bytes outside 0x20..0x7E belong to words.
bool is_caps_separator(unsigned char c) {
    return (c >= 0x20 && c <= 0x26) || (c >= 0x28 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

void caps_in_place(std::string& s) {
    lower_in_place(s);
    size_t i = 0;
    while (i < s.size()) {
        if (is_caps_separator(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        if (is_lower(static_cast<unsigned char>(s[i]))) s[i] = static_cast<char>(s[i] - 32);
        while (i < s.size() && !is_caps_separator(static_cast<unsigned char>(s[i]))) ++i;
    }
}

enum class CaseOp { Lower, Upper, Caps };

Value* convert_case(const Value* arg, CaseOp op) {
    Value* v = memory_value(arg);
    // Only string types (bit 0x01 of the type code) change; numbers, objects and null do not.
    if (!v || !(v->type() & 0x01)) return v;
    if (op == CaseOp::Lower && v->type() == T_LSTRING) return v;
    std::string s = text_copy(v);
    switch (op) {
    case CaseOp::Lower: lower_in_place(s); break;
    case CaseOp::Upper: upper_in_place(s); break;
    case CaseOp::Caps: caps_in_place(s); break;
    }
    return string_result(std::move(s));
}

// Byte equality of the name comparison: equal, or equal once bit 0x20 is cleared in both.
bool same_ignoring_case(unsigned char a, unsigned char b) { return a == b || (a & ~0x20u) == (b & ~0x20u); }

}  // namespace

Value* str_at(Value* const* args) {
    Span sp = span_of(args, args[2]);
    if (!sp.valid) return args[0];
    if (sp.count < 1) return nullptr;
    size_t take = static_cast<size_t>(std::min<int64_t>(sp.count, static_cast<int64_t>(sp.text.size() - sp.start)));
    return string_result(sp.text.substr(sp.start, take));
}

Value* str_at_cut(Value* const* args) {
    Span sp = span_of(args, nullptr);
    if (!sp.valid) return args[0];
    return string_result(sp.text.substr(0, sp.start));
}

Value* str_at_del(Value* const* args) {
    Span sp = span_of(args, args[2]);
    if (!sp.valid) return args[0];
    // A count that is still negative after counting from the end removes nothing.
    int64_t n = std::clamp<int64_t>(sp.count, 0, static_cast<int64_t>(sp.text.size() - sp.start));
    sp.text.erase(sp.start, static_cast<size_t>(n));
    return string_result(std::move(sp.text));
}

Value* str_at_put(Value* const* args) {
    Span sp = span_of(args, nullptr);
    if (!sp.valid) return args[0];
    sp.text.insert(sp.start, text_copy(args[2]));
    return string_result(std::move(sp.text));
}

Value* str_at_set(Value* const* args) {
    Span sp = span_of(args, args[3]);
    if (!sp.valid) return args[0];
    std::string piece = text_copy(args[2]);
    std::string fill;
    if (!piece.empty() && sp.count > 0) {
        // Copies stop where the result would pass the longest text line.
        size_t room = kMaxStringResult > sp.text.size() ? kMaxStringResult - sp.text.size() : 0;
        int64_t copies = std::min<int64_t>(sp.count, static_cast<int64_t>(room / piece.size() + 1));
        fill.reserve(static_cast<size_t>(copies) * piece.size());
        for (int64_t i = 0; i < copies; ++i) fill += piece;
    }
    sp.text.insert(sp.start, fill);
    return string_result(std::move(sp.text));
}

Value* str_in(Value* const* args) {
    std::string text = text_copy(args[0]);
    std::string what = text_copy(args[1]);
    if (text.empty() || what.empty()) return nullptr;
    const size_t m = what.size();
    for (size_t i = 0; i + m <= text.size(); ++i) {
        // The first character must match exactly; the rest ignoring case.
        if (text[i] != what[0]) continue;
        size_t k = 1;
        while (k < m && same_ignoring_case(static_cast<unsigned char>(text[i + k]), static_cast<unsigned char>(what[k])))
            ++k;
        if (k == m) return result_int(static_cast<int32_t>(i + 1));
    }
    return nullptr;
}

Value* str_aft(Value* const* args) {
    std::string text = text_copy(args[0]);
    std::string set = text_copy(args[1]);
    size_t at = text.find_first_not_of(set);
    if (at == std::string::npos) return nullptr;
    return string_result(text.substr(at));
}

Value* str_at_char(Value* const* args) {
    std::string text = text_copy(args[0]);
    std::string set = text_copy(args[1]);
    if (set.empty()) return nullptr;
    size_t at = text.find_first_of(set);
    if (at == std::string::npos) return nullptr;
    return string_result(text.substr(at));
}

Value* str_len(Value* const* args) {
    const char* t = text_of(args[0]);
    return result_int(t ? static_cast<int32_t>(std::strlen(t)) : 0);
}

Value* str_ind(Value* const* args) {
    const char* t = text_of(args[0]);
    int32_t spaces = 0;
    if (t)
        while (t[spaces] == ' ') ++spaces;
    return result_int(spaces + 1);
}

Value* str_pad(Value* const* args) {
    int w = width_arg(args[1]);
    if (w == 0) return nullptr;
    std::string text = text_copy(args[0]);
    return spadtok(w, ' ', text.c_str());
}

Value* str_npad(Value* const* args) {
    int w = width_arg(args[1]);
    if (w == 0) return nullptr;
    std::string text = text_copy(args[0]);
    return spadtok(w, '\0', text.c_str());
}

Value* str_rpad(Value* const* args) {
    int w = width_arg(args[1]);
    if (w == 0) return nullptr;
    std::string text = text_copy(args[0]);
    size_t keep = std::min(text.size(), static_cast<size_t>(w));
    std::string buf(static_cast<size_t>(w), ' ');
    buf.replace(static_cast<size_t>(w) - keep, keep, text, 0, keep);
    // A length byte holds at most 255: wider results become a text, like any long string.
    if (w + 1 >= 256) return make_text_object(buf.c_str(), "srpadtok", true);
    return make_string_value(buf.c_str(), static_cast<uint8_t>(w + 1), T_STRING, "srpadtok");
}

Value* str_put(Value* const* args) {
    std::string text = text_copy(args[0]);
    if (!text.empty()) ui().write_text(text.c_str());
    return result_true();
}

Value* str_put_line(Value* const* args) {
    std::string text = text_copy(args[0]);
    if (!text.empty()) ui().write_text(text.c_str());
    ui().new_line();
    return result_true();
}

Value* lower_case_value(const Value* v) { return convert_case(v, CaseOp::Lower); }
Value* upper_case_value(const Value* v) { return convert_case(v, CaseOp::Upper); }
Value* caps_value(const Value* v) { return convert_case(v, CaseOp::Caps); }

Value* to_lcs(Value* const* args) { return lower_case_value(args[0]); }
Value* to_ucs(Value* const* args) { return upper_case_value(args[0]); }
Value* to_caps(Value* const* args) { return caps_value(args[0]); }

const BuiltinEntry kStringBuiltins[] = {
    {"str", "aft", str_aft, 2},
    {"str", "at", str_at, 3},
    {"str", "atchar", str_at_char, 2},
    {"str", "atcut", str_at_cut, 2},
    {"str", "atdel", str_at_del, 3},
    {"str", "atput", str_at_put, 3},
    {"str", "atset", str_at_set, 4},
    {"str", "in", str_in, 2},
    {"str", "ind", str_ind, 1},
    {"str", "len", str_len, 1},
    {"str", "npad", str_npad, 2},
    {"str", "pad", str_pad, 2},
    {"str", "put", str_put, 1},
    {"str", "putline", str_put_line, 1},
    {"str", "rpad", str_rpad, 2},
    {"to", "caps", to_caps, 1},
    {"to", "lcs", to_lcs, 1},
    {"to", "ucs", to_ucs, 1},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
