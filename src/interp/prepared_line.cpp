// Preparing a method line once for its evaluations.
#include "interp/prepared_line.h"

#include <cstring>
#include <string>
#include <vector>
#include <new>

#include "interp/line_ref.h"
#include "interp/method_lookup.h"
#include "object/tokenizer.h"
#include "base/memory.h"
#include "object/structure.h"
#include "object/value_access.h"

namespace kelp {

namespace {

constexpr uint32_t kTailMagic = 0x4B505250;   // "PRPK"

enum TailMode : uint16_t { kLineTail = 1, kHeaderTail = 2 };

struct Tail {
    uint32_t magic;
    uint16_t count;
    uint16_t mode;
    const Image* owner;
    uint32_t text_hash;   // of the text the tokens were made from: a line whose text was
    uint32_t text_len;    // replaced without dropping its words is prepared again
    uint32_t text_epoch;  // the text change epoch when the text was last found the same
};

// FNV-1a over the line's text.
uint32_t hash_text(const char* t, uint32_t* len) {
    uint32_t h = 2166136261u;
    uint32_t n = 0;
    for (; t && t[n]; ++n) h = (h ^ static_cast<uint8_t>(t[n])) * 16777619u;
    *len = n;
    return h;
}

size_t tail_offset(size_t capacity) { return (capacity * sizeof(Element) + 7) & ~static_cast<size_t>(7); }
size_t extras_offset(size_t capacity) { return tail_offset(capacity) + ((sizeof(Tail) + 7) & ~static_cast<size_t>(7)); }

// The one-character text of an unquoted token, or 0.
char single_char(const Element& e) {
    if (e.flags & TF_QUOTED) return 0;
    const Value& v = e.value;
    if ((v.type() == T_STRING || v.type() == T_LSTRING) && v.len() == 2) return v.inline_text()[0];
    return 0;
}

bool is_word_value(const Element& e, const char* word) {
    if (e.flags & TF_QUOTED) return false;
    if (!e.value.is_string_type() || !is_null(&e.label)) return false;
    const char* t = text_of(&e.value);
    return t && name_equal(t, word);
}

void set_operator(Element& e, TokenExtra& x, const char* text) {
    stoklong_plain(text, &e.value);
    e.flags = TF_OPERATOR | TF_CONST;
    x.kind = TK_OP;
    x.op = op_code_of(text);
}

// The two-character operator that a and b make when written next to each other, or none.
const char* joined_operator(char a, char b) {
    static char buf[3];
    if (b == '=' && a && std::strchr("=+-*/%<>&^?!", a)) {
        buf[0] = a;
        buf[1] = '=';
        buf[2] = 0;
        return buf;
    }
    if (a == '-' && b == '>') return "->";
    if (a == '<' && b == '>') return "!=";
    if (a == b && (a == '&' || a == '+' || a == '-' || a == '?')) {
        buf[0] = a;
        buf[1] = a;
        buf[2] = 0;
        return buf;
    }
    return nullptr;
}

// Classifies one token that may be looked up (not constant, not an operator). Unless
// `look_up`, a token with a label is a method call whose method is not looked up.
void classify_name(Element& e, TokenExtra& x, bool look_up) {
    const char* label = is_null(&e.label) ? nullptr : text_of(&e.label);
    // The texts may share the conversion buffer: copy them.
    char cls[128] = "";
    char method[256] = "";
    if (label) bounded_copy(cls, label, sizeof cls);
    bounded_copy(method, text_of(&e.value), sizeof method);
    if (label) {
        copy_value(&x.method_class, &e.label);
        if (name_equal(cls, "poly")) {
            x.kind = TK_POLY;
            e.flags |= TF_METHOD | TF_CONST;
            return;
        }
        if (!look_up) {
            x.kind = TK_METHOD;
            e.flags |= TF_METHOD | TF_CONST;
            return;
        }
        MethodTarget t = find_method(cls, method);
        if (t.kind == MethodKind::Builtin) {
            x.kind = TK_BUILTIN;
            x.fn = t.fn;
            x.argc = t.argc;
            e.flags |= TF_BUILTIN | TF_CONST;
            return;
        }
        // An interpreted method, or one not found yet: the call resolves at run time (and
        // reports a method that is still missing then).
        x.kind = TK_METHOD;
        if (t.kind == MethodKind::Interpreted) {
            copy_value(&x.method_text, &t.text);
            x.method_gen = method_lookup_generation();
        }
        e.flags |= TF_METHOD | TF_CONST;
        return;
    }
    BuiltinFn fn = nullptr;
    uint16_t argc = 0;
    if (find_builtin(nullptr, method, &fn, &argc)) {
        x.kind = TK_BUILTIN;
        x.fn = fn;
        x.argc = argc;
        e.flags |= TF_BUILTIN | TF_CONST;
        return;
    }
    x.kind = TK_VAR;
}

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The role of one header token; `word_end` is where the method's name ends.
uint8_t header_role(const Element& t, size_t word_end) {
    if (t.column < word_end && t.column != 255) return HR_SKIP;
    char c = single_char(t);
    if (c == '*') return HR_BY_REFERENCE;
    if (c && !is_alnum(c)) return HR_SKIP;
    return HR_PARAMETER;
}

// Puts the prepared block in place of the line's elements and marks the line prepared.
TokenExtra* finish_prepared(Image* line, uint8_t* block, size_t cap, int m, uint16_t mode) {
    if (line->elements) far_free("OWI", line->elements);
    line->elements = reinterpret_cast<Element*>(block);
    line->capacity = static_cast<uint16_t>(cap);
    line->count = static_cast<uint16_t>(m);
    auto* tail = reinterpret_cast<Tail*>(block + tail_offset(cap));
    tail->magic = kTailMagic;
    tail->count = static_cast<uint16_t>(m);
    tail->mode = mode;
    tail->owner = line;
    tail->text_hash = hash_text(line->text, &tail->text_len);
    tail->text_epoch = text_change_epoch();
    line->iflags |= IF_PREPARED;
    return reinterpret_cast<TokenExtra*>(block + extras_offset(cap));
}

}  // namespace

OpCode op_code_of(const char* t) {
    if (!t || !t[0]) return OP_NONE;
    if (!t[1]) {
        switch (t[0]) {
        case '[': return OP_LBRACKET;
        case ']': return OP_RBRACKET;
        case '*': return OP_MUL;
        case '/': return OP_DIV;
        case '%': return OP_MOD;
        case '+': return OP_ADD;
        case '-': return OP_SUB;
        case '<': return OP_LT;
        case '>': return OP_GT;
        case '&': return OP_BAND;
        case '?': return OP_BOR;
        case '~': return OP_TILDE;
        case '=': return OP_ASSIGN;
        case '!': return OP_NOT;
        case '#': return OP_INERT;
        default: return OP_NONE;
        }
    }
    if (t[2]) return OP_NONE;
    if (t[1] == '=') {
        switch (t[0]) {
        case '=': return OP_EQ;
        case '<': return OP_LE;
        case '>': return OP_GE;
        case '!': return OP_NE;
        default: return std::strchr("+-*/%&^?", t[0]) ? OP_INERT : OP_NONE;
        }
    }
    if (t[0] == '-' && t[1] == '>') return OP_MEMBER;
    if (t[0] == '<' && t[1] == '>') return OP_NE;
    if (t[0] == '&' && t[1] == '&') return OP_AND;
    if (t[0] == '?' && t[1] == '?') return OP_OR;
    if (t[0] == '+' && t[1] == '+') return OP_INC;
    if (t[0] == '-' && t[1] == '-') return OP_DEC;
    return OP_NONE;
}

bool token_is_char(const Element& e, char c) { return single_char(e) == c; }

bool line_starts_with_word(const char* text, const char* word) {
    if (!text || !word) return false;
    while (*text == ' ') ++text;
    size_t n = std::strlen(word);
    for (size_t i = 0; i < n; ++i) {
        char a = text[i], b = word[i];
        if (!a) return false;
        if ((a | 0x20) != (b | 0x20)) return false;
    }
    return !is_word_char(static_cast<unsigned char>(text[n])) || text[n] == 0;
}

// The tail of a line, checked against its block, its line and its text.
static Tail* checked_tail(Image* line) {
    size_t need = extras_offset(line->capacity) + sizeof(TokenExtra) * line->count;
    if (block_size(line->elements) < need) return nullptr;
    auto* base = reinterpret_cast<uint8_t*>(line->elements);
    auto* tail = reinterpret_cast<Tail*>(base + tail_offset(line->capacity));
    if (tail->magic != kTailMagic || tail->owner != line || tail->count != line->count) return nullptr;
    // No text has changed since the text was last found the same: it still is.
    uint32_t epoch = text_change_epoch();
    if (tail->text_epoch == epoch) return tail;
    uint32_t len = 0;
    if (hash_text(line->text, &len) != tail->text_hash || len != tail->text_len) return nullptr;
    tail->text_epoch = epoch;
    return tail;
}

// The tail of a line in either mode, when it still belongs to the line and its text.
static Tail* tail_of(Image* line) {
    if (!line || !(line->iflags & IF_PREPARED) || !line->elements) return nullptr;
    return checked_tail(line);
}

static TokenExtra* extras_of(Image* line, uint16_t mode) {
    Tail* tail = tail_of(line);
    if (!tail || tail->mode != mode) return nullptr;
    return reinterpret_cast<TokenExtra*>(reinterpret_cast<uint8_t*>(line->elements) + extras_offset(line->capacity));
}

TokenExtra* prepared_extras(Image* line) { return extras_of(line, kLineTail); }

// The prepared tokens of the line in one block: its elements, then its tail, then the extras;
// the line's own elements are left as the tokenizer made them.
static uint8_t* prepared_block(Image* line, uint16_t mode, bool look_up, size_t* cap_out, int* count_out) {
    if (!line) return nullptr;
    line->iflags &= static_cast<uint16_t>(~IF_PREPARED);
    line->count = 0;
    line->cursor = 0;
    tokenize_line(line, true);

    int n = line->count;
    for (int k = 0; k < n; ++k)
        if (token_is_char(line->elements[k], '|')) {
            n = k;
            break;
        }
    // Room for the tokens and their extras in one block.
    size_t cap = static_cast<size_t>(n);
    size_t bytes = extras_offset(cap) + sizeof(TokenExtra) * cap;
    auto* block = static_cast<uint8_t*>(far_alloc(bytes, "Array Words"));
    if (!block) return nullptr;
    auto* out = reinterpret_cast<Element*>(block);
    auto* extras = reinterpret_cast<TokenExtra*>(block + extras_offset(cap));
    for (size_t k = 0; k < cap; ++k) new (&extras[k]) TokenExtra{};

    const Element* in = line->elements;
    if (mode == kHeaderTail) {
        size_t word_end = header_word_end(line->text);
        for (int k = 0; k < n; ++k) {
            out[k] = in[k];
            extras[k].kind = TK_CONST;
            extras[k].op = header_role(in[k], word_end);
        }
        *cap_out = cap;
        *count_out = n;
        return block;
    }
    bool new_line = n > 0 && is_word_value(in[0], "new");
    bool for_line = n > 0 && is_word_value(in[0], "for");
    bool loop_variable_pending = for_line;
    int m = 0;   // tokens written
    for (int k = 0; k < n; ++k) {
        Element e = in[k];
        TokenExtra x{};
        char c = single_char(e);
        bool after_member = m > 0 && extras[m - 1].kind == TK_OP && extras[m - 1].op == OP_MEMBER;
        if (e.flags & TF_CONST) {
            x.kind = TK_CONST;
        } else if (new_line && k > 0) {
            x.kind = TK_CONST;
            e.flags |= TF_CONST;
        } else if (loop_variable_pending && k > 0 && c != '(') {
            // The name of a For loop's variable is passed as it is written.
            loop_variable_pending = false;
            x.kind = TK_CONST;
            e.flags |= TF_CONST;
        } else if (c == '(') {
            x.kind = TK_OPEN;
        } else if (c == ')') {
            x.kind = TK_CLOSE;
        } else if (c == ',' || c == ';' || c == '.') {
            x.kind = TK_SEP;
            e.flags |= TF_SEPARATOR;
        } else if (c && (std::strchr("[]<=#>*&-+/%?~!^", c))) {
            // An operator, or the second half of one written next to the previous token.
            if (m > 0) {
                const Element& prev = out[m - 1];
                char p = single_char(prev);
                bool adjacent = prev.column + 1 == e.column && e.column != 255;
                const char* joined = adjacent ? joined_operator(p, c) : nullptr;
                if (joined && (extras[m - 1].kind == TK_OP || p == '^')) {
                    set_operator(out[m - 1], extras[m - 1], joined);
                    continue;
                }
            }
            if (c == '^') {
                x.kind = TK_VAR;   // only "^=" is an operator
            } else {
                char text[2] = {c, 0};
                set_operator(e, x, text);
            }
        } else if (after_member && is_null(&e.label) && e.value.is_string_type()) {
            // The name after "->" is a member name, never a variable.
            x.kind = TK_CONST;
            e.flags |= TF_CONST;
        } else if (is_word_value(e, "and")) {
            set_operator(e, x, "&&");
        } else if (is_word_value(e, "or")) {
            set_operator(e, x, "??");
        } else {
            const char* t = text_of(&e.value);
            if (t && t[0] == '{' && is_null(&e.label)) x.kind = TK_BRACE;
            else classify_name(e, x, look_up);
        }
        out[m] = e;
        extras[m] = x;
        ++m;
    }
    // After a keyword a single "=" compares (a For line keeps its "=").
    if (!for_line) {
        bool keyword = false;
        for (int k = 0; k < m; ++k) {
            if (extras[k].kind == TK_BUILTIN && is_null(&out[k].label)) keyword = true;
            else if (keyword && extras[k].kind == TK_OP && extras[k].op == OP_ASSIGN) set_operator(out[k], extras[k], "==");
        }
    }
    *cap_out = cap;
    *count_out = m;
    return block;
}

static TokenExtra* prepare(Image* line, uint16_t mode) {
    size_t cap = 0;
    int m = 0;
    uint8_t* block = prepared_block(line, mode, true, &cap, &m);
    return block ? finish_prepared(line, block, cap, m, mode) : nullptr;
}

TokenExtra* prepare_line(Image* line) { return prepare(line, kLineTail); }

bool detached_tokens(const char* text, std::vector<Element>* tokens, std::vector<TokenExtra>* extras) {
    tokens->clear();
    extras->clear();
    // A line image of its own, on the stack: the tokenizer grows its elements, nothing else
    // names it.
    std::string copy = text ? text : "";
    Image line{};
    line.text = copy.data();
    size_t cap = 0;
    int m = 0;
    uint8_t* block = prepared_block(&line, kLineTail, false, &cap, &m);
    if (line.elements) far_free("OWI", line.elements);
    if (!block) return false;
    auto* out = reinterpret_cast<Element*>(block);
    auto* x = reinterpret_cast<TokenExtra*>(block + extras_offset(cap));
    tokens->assign(out, out + m);
    extras->assign(x, x + m);
    far_free("OWI", block);
    return true;
}

TokenExtra* ensure_prepared(Image* line) {
    if (TokenExtra* x = prepared_extras(line)) return x;
    return prepare_line(line);
}

TokenExtra* prepared_header_tokens(Image* header) { return extras_of(header, kHeaderTail); }

TokenExtra* ensure_header_tokens(Image* header) {
    if (TokenExtra* x = extras_of(header, kHeaderTail)) return x;
    return prepare(header, kHeaderTail);
}

}  // namespace kelp
