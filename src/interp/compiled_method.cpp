// Compiling methods once and running them from their compiled form (see compiled_method.h).
#include "interp/compiled_method.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/errors.h"
#include "base/memory_check.h"
#include "base/run_state.h"
#include "base/value_copy.h"
#include "host/attention.h"
#include "interp/error_display.h"
#include "interp/evaluator.h"
#include "interp/host_events.h"
#include "interp/line_ref.h"
#include "interp/method_lookup.h"
#include "interp/operators.h"
#include "interp/prepared_line.h"
#include "interp/stack.h"
#include "interp/statements.h"
#include "interp/text_eval.h"
#include "interp/tracing.h"
#include "object/structure.h"
#include "object/tokenizer.h"
#include "object/text.h"
#include "object/value_access.h"
#include "store/record_file.h"

namespace kelp {

namespace {

bool g_compiled_on = false;
uint64_t g_compiled = 0;
uint64_t g_walked = 0;

// ---- the form --------------------------------------------------------------------------------

enum StepOp : uint8_t {
    S_LINE,        // a: line; b: the step after the line's end (its budget ran out)
    S_PUSH_CONST,  // a: constant
    S_PUSH_OP,     // a: constant (the operator's text), b: operator code
    S_PUSH_VAR,    // a: name, b: slot (kNoSlot: looked up by name)
    S_MARK,        // a: mark register: the frame's count now (a ")" of the walk)
    S_APPLY,       // a: mark register, b: ApplyMode
    S_CALL,        // a: call site
    S_BRACE,       // a: constant (the group's text)
    S_KEY_VALUE,   // the value of a keyword that reads the rest of its line
    S_THRU,        // a: mark register of the region (Thru or Step of a For line), b: 1 for Step
    S_RETURN,
    S_NEW,         // a: line
    S_END,         // a: line
    S_FLAGS,       // a: where the stop, break and continue flags go when one is set
    S_IF_FALSE,    // a: where a false keyword value goes
    S_JUMP,        // a: target
    S_WHILE,       // a: where a false value goes
    S_WHILE_NEXT,  // a: the While line's step, b: after the loop, c: where a stop goes
    S_FOR,         // a: loop, b: mark register of the For's parentheses, c: after the loop
    S_FOR_NEXT,    // a: loop, b: the first step of the block, c: after the loop
    S_FOR_END,     // a: loop
    S_EXIT,
};
constexpr uint16_t kNoSlot = 0xFFFF;

// A Value the form keeps: short ones are held in the Value itself; the text of a longer
// string is kept and its Value made again through the string cache each time it is used (the
// flush may release any block the form would hold on to).
struct Kept {
    Value value{};
    std::string text;   // a long string's text (the Value is then made from it)
    bool long_string = false;

    void set(const Value& from) {
        value.clear();
        long_string = false;
        if (is_null(&from) && from.type() != T_FLOAT) return;
        if (from.len() <= 8 && from.type() != T_STORED) {
            fast_copy(&value, &from);
            value.b[9] &= 0x3F;
            return;
        }
        const char* t = text_of(&from);
        text = t ? t : "";
        long_string = true;
    }
    // The Value (valid until the next call for a long string: `scratch` holds it).
    const Value* get(Value* scratch) const {
        if (!long_string) return &value;
        stoklong_plain(text.c_str(), scratch);
        return scratch;
    }
};

struct Step {
    uint8_t op;
    uint8_t pad;
    uint16_t a;
    uint32_t b;
    uint32_t c;
};

struct Constant {
    Kept value, label;
    uint8_t flags = 0;
};

enum CallKind : uint8_t { C_BUILTIN, C_METHOD, C_POLY };
struct CallSiteInfo {
    uint8_t kind = C_BUILTIN;
    BuiltinFn fn = nullptr;
    uint16_t argc = 0;
    int16_t mark = -1;      // mark register of the call's parentheses, or -1
    int16_t region = 0;     // mark register of the stretch the walk applies before a call without them
    uint16_t line = 0;
    std::string cls, method;
    // Inline cache of a method call: the text the lookup gave, while the lookup generation
    // stands, and its header's image while no line image went.
    Value text{};
    uint32_t gen = 0;
    bool cached = false;
    std::string cached_class;
    Image* header = nullptr;
    uint32_t header_epoch = 0;
};

struct Line {
    Value value{};          // the line's Value (its text and number)
    std::string text;       // as compiled, for the error routine
    int number = 0;
    bool new_line = false;
    bool for_line = false;
    bool may_not_know = false;   // no call: error 742 when no operator is applied either
    Value pending{};        // the block under the line, for the calls that take it
};

struct NewName {
    Kept label;
    std::string cls;        // "" for kelp
};
struct NewList {
    std::vector<NewName> names;
    uint16_t base_after = 0;   // the frame's base once the line ran as expected
};

struct Loop {
    uint16_t line = 0;
    uint16_t block = 0;     // first step of the block (0: no block)
    bool mentions_step = false;
};

}  // namespace

struct CompiledForm {
    std::vector<Step> steps;
    std::vector<Constant> constants;
    std::vector<std::string> names;
    std::vector<CallSiteInfo> calls;
    std::vector<Line> lines;
    std::vector<NewList> news;
    std::vector<Loop> loops;
    std::string header_text;
    // The parameters in header order: their names and whether each is passed by reference.
    std::vector<Kept> params;
    std::vector<uint8_t> by_reference;
    uint16_t param_base = 2;
    uint16_t marks = 1;
    bool walk = false;      // the compiler did not take the method
    // Valid while its text is not written: the writes counted for its text when compiled.
    uint64_t key = 0;
    uint32_t writes_of_text = 0;
    uint32_t writes_seen = 0;
    bool dropped = false;
    int running = 0;
};

namespace {

std::unordered_map<uint64_t, std::shared_ptr<CompiledForm>> g_forms;

uint64_t header_key(const Value& h) {
    return (static_cast<uint64_t>(h.file()) << 48) ^ (static_cast<uint64_t>(h.elem()) << 32) ^ h.datum() ^
           (h.memlink() ? uint64_t{1} << 63 : 0);
}



// ---- the compiler ------------------------------------------------------------------------------

struct SourceLine {
    Image* image = nullptr;
    Value value{};
    int indent = 0;
    bool blank = true;
    std::vector<Element> tokens;
    std::vector<TokenExtra> extras;
    std::string text;
};

class Compiler {
public:
    Compiler(CompiledForm& form, std::vector<SourceLine>& lines) : m_(form), src_(lines) {}

    bool compile(Image* header) {
        if (!params(header)) return false;
        for (const Kept& p : m_.params) layout_.push_back(label_text(p));
        int first = next_meaningful(0);
        if (first >= 0) block(first, src_[first].indent);
        exit_at_ = emit(S_EXIT);
        for (size_t k : exit_patches_) m_.steps[k].a = static_cast<uint16_t>(exit_at_);
        // (Jumps are 16-bit.)
        if (m_.steps.size() > 0xFFFF) ok_ = false;
        return ok_;
    }

private:
    CompiledForm& m_;
    std::vector<SourceLine>& src_;
    bool ok_ = true;
    std::vector<std::string> layout_;   // the variables' names by slot from kFirstVariable
    static std::string label_text(const Kept& k) {
        if (k.long_string) return k.text;
        const char* t = text_of(&k.value);
        return t ? t : "";
    }
    // Where FLAGS steps jump: the handler of the innermost loop, or the method's exit.
    std::vector<std::vector<size_t>*> handlers_;
    std::vector<size_t> exit_patches_;
    size_t exit_at_ = 0;

    size_t emit(StepOp op, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
        m_.steps.push_back(Step{op, 0, static_cast<uint16_t>(a), b, c});
        return m_.steps.size() - 1;
    }
    size_t here() const { return m_.steps.size(); }
    void fail() { ok_ = false; }

    bool params(Image* header) {
        TokenExtra* roles = ensure_header_tokens(header);
        if (!roles) return false;
        m_.header_text = text_line_of(header);
        bool by_ref = false;
        for (int k = 0; k < header->count; ++k) {
            uint8_t role = roles[k].op;
            if (role == HR_SKIP) continue;
            if (role == HR_BY_REFERENCE) {
                by_ref = true;
                continue;
            }
            Kept name;
            name.set(header->elements[k].value);
            m_.params.push_back(name);
            m_.by_reference.push_back(by_ref ? 1 : 0);
            by_ref = false;
        }
        m_.param_base = static_cast<uint16_t>(kFirstVariable + m_.params.size());
        return true;
    }

    int next_meaningful(int i) const {
        for (int k = i; k < static_cast<int>(src_.size()); ++k)
            if (!src_[k].blank) return k;
        return -1;
    }
    // The next meaningful line after line i whose indentation is `level` or less.
    int next_at_or_below(int i, int level) const {
        for (int k = next_meaningful(i + 1); k >= 0; k = next_meaningful(k + 1))
            if (src_[k].indent <= level) return k;
        return -1;
    }
    int block_under(int i) const {
        int n = next_meaningful(i + 1);
        return n >= 0 && src_[n].indent > src_[i].indent ? n : -1;
    }

    void flags_check() {
        size_t s = emit(S_FLAGS);
        if (handlers_.empty()) exit_patches_.push_back(s);
        else handlers_.back()->push_back(s);
    }

    // The block at `level` whose first line is i (run_block's order of lines).
    void block(int i, int level) {
        for (;;) {
            int consumed = line(i);
            flags_check();
            if (!ok_) return;
            int next = next_at_or_below(consumed, level);
            if (next < 0 || src_[next].indent != level) return;
            i = next;
        }
    }

    uint16_t constant(const Element& e, uint8_t flags) {
        Constant c;
        if (e.value.is_object_type() && !is_null(&e.value)) fail();
        c.value.set(e.value);
        c.label.set(e.label);
        c.flags = flags;
        m_.constants.push_back(c);
        return static_cast<uint16_t>(m_.constants.size() - 1);
    }
    uint16_t name_index(const char* t) {
        m_.names.emplace_back(t ? t : "");
        return static_cast<uint16_t>(m_.names.size() - 1);
    }
    uint16_t slot_of(const char* name) const {
        if (!name || !*name || (name[0] >= '0' && name[0] <= '9')) return kNoSlot;
        for (int k = static_cast<int>(layout_.size()) - 1; k >= 0; --k)
            if (layout_[k].size() == std::strlen(name) && name_equal(layout_[k].c_str(), name)) {
                int slot = kFirstVariable + k;
                return slot + 34 > 255 ? kNoSlot : static_cast<uint16_t>(slot);
            }
        return kNoSlot;
    }

    uint16_t new_line_record(const SourceLine& s) {
        Line l;
        fast_copy(&l.value, &s.value);
        l.text = s.text;
        l.number = s.value.elem();
        m_.lines.push_back(l);
        return static_cast<uint16_t>(m_.lines.size() - 1);
    }

    static bool is_keyword(const SourceLine& s, int k) {
        return s.extras[k].kind == TK_BUILTIN && is_null(&s.tokens[k].label);
    }

    // A keyword the steps call as any built-in (it reads nothing of its line).
    static bool plain_keyword(BuiltinFn fn) { return !keyword_reads_its_line(fn); }

    // ---- one line: returns the last line it consumed (an If with an Else: the Else block's) ----
    int line(int i) {
        SourceLine& s = src_[i];
        uint16_t li = new_line_record(s);
        Line& l = m_.lines[li];
        int bu = block_under(i);
        if (bu >= 0) fast_copy(&l.pending, &src_[bu].value);
        int n = static_cast<int>(s.tokens.size());
        bool keyword0 = n > 0 && is_keyword(s, 0);
        BuiltinFn fn0 = keyword0 ? s.extras[0].fn : nullptr;
        l.new_line = keyword0 && is_keyword_new(fn0);
        l.for_line = keyword0 && is_keyword_for(fn0);
        if (l.new_line) {
            new_statement(i, li);
            return i;
        }
        if (keyword0 && is_keyword_for(fn0)) {
            for_statement(i, li);
            return i;
        }
        if (keyword0 && (is_keyword_if(fn0) || is_keyword_while(fn0) || is_keyword_return(fn0)))
            return keyword_statement(i, li, fn0);
        size_t line_step = emit(S_LINE, li);
        made_call_ = false;
        walk(s, n - 1, false, 0, li);
        m_.lines[li].may_not_know = !made_call_;
        size_t end = emit(S_END, li);
        m_.steps[line_step].b = static_cast<uint32_t>(end + 1);
        return i;
    }

    bool made_call_ = false;
    uint16_t next_mark_ = 1;

    uint16_t new_mark() {
        uint16_t m = next_mark_++;
        if (next_mark_ > m_.marks) m_.marks = next_mark_;
        return m;
    }

    // The walk of tokens i down to 0 on symbols (Evaluator's walk); returns what it returns:
    // the index of the "(" that ended a sub-expression, -1 at the start of the line, -2 for an
    // unmatched "(".
    int walk(SourceLine& s, int i, bool in_sub, int16_t region, uint16_t li, int stop_at = 0) {
        for (; i >= stop_at; --i) {
            const Element& e = s.tokens[i];
            const TokenExtra& x = s.extras[i];
            switch (x.kind) {
            case TK_SEP:
                break;
            case TK_CONST:
                emit(S_PUSH_CONST, constant(e, e.flags));
                break;
            case TK_OP:
                emit(S_PUSH_OP, constant(e, TF_OPERATOR | TF_CONST), x.op);
                break;
            case TK_VAR: {
                const char* t = name_of(e.value);
                emit(S_PUSH_VAR, name_index(t), slot_of(t));
                break;
            }
            case TK_BRACE: {
                made_call_ = true;
                const char* t = text_of(&e.value);
                std::string group = t ? t : "";
                if (!group.empty() && group.front() == '{') group.erase(0, 1);
                if (!group.empty() && group.back() == '}') group.pop_back();
                emit(S_BRACE, name_index(group.c_str()));
                break;
            }
            case TK_OPEN:
                if (!in_sub && stop_at > 0) fail();
                return in_sub ? i : -2;
            case TK_CLOSE: {
                uint16_t sub = new_mark();
                emit(S_MARK, sub);
                int j = walk(s, i - 1, true, static_cast<int16_t>(sub), li, stop_at);
                // A keyword's line whose ")" or "(" is unmatched reaches or hides the keyword.
                if (j < 0 && stop_at > 0) fail();
                if (j < 0) {
                    emit(S_APPLY, sub, static_cast<uint32_t>(ApplyMode::All));
                    return j;
                }
                if (j > 0 && is_call(s.extras[j - 1].kind) && !reads_rest_of_line(s.tokens[j - 1], s.extras[j - 1])) {
                    call(s, j - 1, static_cast<int16_t>(sub), region, li);
                    i = j - 1;
                } else {
                    emit(S_APPLY, sub, static_cast<uint32_t>(ApplyMode::All));
                    i = j;
                }
                break;
            }
            default:
                call(s, i, -1, region, li);
                break;
            }
            if (!ok_) return -1;
        }
        return -1;
    }

    static bool is_call(uint8_t kind) { return kind == TK_BUILTIN || kind == TK_METHOD || kind == TK_POLY; }

    void call(SourceLine& s, int i, int16_t mark, int16_t region, uint16_t li) {
        made_call_ = true;
        const Element& e = s.tokens[i];
        const TokenExtra& x = s.extras[i];
        CallSiteInfo c;
        c.mark = mark;
        c.region = region;
        c.line = li;
        if (x.kind == TK_BUILTIN) {
            c.kind = C_BUILTIN;
            c.fn = x.fn;
            c.argc = x.argc;
            // A keyword that reads its line (a Switch, a Case, an If elsewhere than first...) is
            // left to the walk, with its whole method.
            if (is_null(&e.label) && !plain_keyword(x.fn)) fail();
        } else {
            c.kind = x.kind == TK_POLY ? C_POLY : C_METHOD;
            const char* cls = name_of(e.label);
            const char* method = name_of(e.value);
            c.cls = cls ? cls : "";
            c.method = method ? method : "";
        }
        m_.calls.push_back(c);
        emit(S_CALL, static_cast<uint16_t>(m_.calls.size() - 1));
    }

    // "New names": the names, with their classes, in line order.
    void new_statement(int i, uint16_t li) {
        SourceLine& s = src_[i];
        size_t line_step = emit(S_LINE, li);
        NewList nl;
        for (size_t k = 1; k < s.tokens.size(); ++k) {
            const Element& e = s.tokens[k];
            const char* word = text_of(&e.value);
            if (word && word[0] == '|' && !word[1]) break;
            if (!word || !((word[0] >= 'a' && word[0] <= 'z') || (word[0] >= 'A' && word[0] <= 'Z'))) continue;
            NewName nn;
            std::string w = word;
            Value label{};
            string_value(w.data(), w.size(), &label);
            nn.label.set(label);
            const char* cls = is_null(&e.label) ? "" : text_of(&e.label);
            nn.cls = cls ? cls : "";
            nl.names.push_back(nn);
            layout_.push_back(label_text(nn.label));
        }
        nl.base_after = static_cast<uint16_t>(kFirstVariable + layout_.size());
        m_.news.push_back(nl);
        emit(S_NEW, static_cast<uint16_t>(m_.news.size() - 1));
        size_t end = emit(S_END, li);
        m_.steps[line_step].b = static_cast<uint32_t>(end + 1);
    }

    // If, While and Return: the rest of the line walked, then the keyword's value.
    int keyword_statement(int i, uint16_t li, BuiltinFn fn) {
        SourceLine& s = src_[i];
        int n = static_cast<int>(s.tokens.size());
        size_t line_step = emit(S_LINE, li);
        size_t loop_head = line_step;
        walk(s, n - 1, false, 0, li, 1);
        emit(S_KEY_VALUE);
        if (is_keyword_return(fn)) emit(S_RETURN);
        size_t end = emit(S_END, li);
        m_.steps[line_step].b = static_cast<uint32_t>(end + 1);
        if (is_keyword_return(fn)) return i;
        flags_check();
        int level = s.indent;
        int bu = block_under(i);
        if (is_keyword_if(fn)) {
            size_t test = emit(S_IF_FALSE);
            int last = i;
            if (bu >= 0) {
                block(bu, src_[bu].indent);
                last = last_of_block(i);
            }
            int else_line = else_after(last, level);
            if (else_line < 0) {
                m_.steps[test].a = static_cast<uint16_t>(here());
                return i;
            }
            size_t jump = emit(S_JUMP);
            m_.steps[test].a = static_cast<uint16_t>(here());
            int eb = block_under(else_line);
            if (eb >= 0) block(eb, src_[eb].indent);
            m_.steps[jump].a = static_cast<uint16_t>(here());
            // The block goes on after the Else block.
            return last_of_block(else_line);
        }
        // While.
        size_t test = emit(S_WHILE);
        std::vector<size_t> to_handler;
        handlers_.push_back(&to_handler);
        if (bu >= 0) block(bu, src_[bu].indent);
        handlers_.pop_back();
        size_t next = emit(S_WHILE_NEXT, static_cast<uint16_t>(loop_head));
        for (size_t k : to_handler) m_.steps[k].a = static_cast<uint16_t>(next);
        m_.steps[test].a = static_cast<uint16_t>(here());
        m_.steps[next].b = static_cast<uint32_t>(here());
        // A stop goes on to the enclosing loop or the method's exit.
        size_t stop = emit(S_FLAGS);
        if (handlers_.empty()) exit_patches_.push_back(stop);
        else handlers_.back()->push_back(stop);
        m_.steps[next].c = static_cast<uint32_t>(stop);
        return i;
    }

    int last_of_block(int head) const {
        int level = src_[head].indent, last = head;
        for (int l = next_meaningful(head + 1); l >= 0 && src_[l].indent > level; l = next_meaningful(l + 1)) last = l;
        return last;
    }
    int else_after(int cur, int level) const {
        int next = next_at_or_below(cur, level);
        if (next < 0 || src_[next].indent != level) return -1;
        const SourceLine& s = src_[next];
        return !s.tokens.empty() && is_keyword(s, 0) && line_starts_with_word(s.text.c_str(), "else") ? next : -1;
    }

    // "For (name = start Thru limit Step step)": the walk of the parentheses with Thru and Step
    // as steps of their own, then the loop.
    void for_statement(int i, uint16_t li) {
        SourceLine& s = src_[i];
        int n = static_cast<int>(s.tokens.size());
        m_.lines[li].for_line = true;
        // The shape the walk makes a call of: "For" "(" ... ")" ending the line.
        if (n < 3 || s.extras[1].kind != TK_OPEN || s.extras[n - 1].kind != TK_CLOSE) {
            fail();
            return;
        }
        size_t line_step = emit(S_LINE, li);
        uint16_t sub = new_mark();
        emit(S_MARK, sub);
        for_walk(s, n - 2, sub, li);
        if (!ok_) return;
        Loop loop;
        loop.line = li;
        loop.mentions_step = false;
        for (const char* t = s.text.c_str(); *t; ++t)
            if ((t[0] | 0x20) == 's' && (t[1] | 0x20) == 't' && (t[2] | 0x20) == 'e' && (t[3] | 0x20) == 'p') loop.mentions_step = true;
        m_.loops.push_back(loop);
        uint16_t loop_index = static_cast<uint16_t>(m_.loops.size() - 1);
        size_t begin = emit(S_FOR, loop_index, sub);
        int bu = block_under(i);
        std::vector<size_t> to_handler;
        handlers_.push_back(&to_handler);
        size_t block_start = here();
        if (bu >= 0) block(bu, src_[bu].indent);
        handlers_.pop_back();
        size_t next = emit(S_FOR_NEXT, loop_index, static_cast<uint32_t>(block_start));
        for (size_t k : to_handler) m_.steps[k].a = static_cast<uint16_t>(next);
        size_t end_loop = emit(S_FOR_END, loop_index);
        m_.steps[begin].c = static_cast<uint32_t>(end_loop);
        m_.steps[next].c = static_cast<uint32_t>(end_loop);
        m_.loops[loop_index].block = static_cast<uint16_t>(bu >= 0 ? block_start : 0);
        size_t end = emit(S_END, li);
        m_.steps[line_step].b = static_cast<uint32_t>(end + 1);
    }

    // The tokens inside a For's parentheses, right to left: Thru and Step take the values on
    // their right; anything else is walked as in any line.
    void for_walk(SourceLine& s, int from, uint16_t sub, uint16_t li) {
        for (int i = from; i >= 2; --i) {
            const TokenExtra& x = s.extras[i];
            if (x.kind == TK_BUILTIN && is_null(&s.tokens[i].label) && is_keyword_thru_or_step(x.fn)) {
                emit(S_THRU, sub, is_keyword_step(x.fn) ? 1 : 0);
                continue;
            }
            // (A call there could stop the run halfway through the parentheses.)
            if (x.kind == TK_OPEN || x.kind == TK_CLOSE || x.kind == TK_BRACE || is_call(x.kind)) {
                fail();
                return;
            }
            walk(s, i, true, static_cast<int16_t>(sub), li, i);
            if (!ok_) return;
        }
    }
};

// ---- the activation --------------------------------------------------------------------------

struct ForState {
    std::string name;
    Value ref{};
    int32_t index = -1;
    bool own = false;
    int64_t counter = 0, limit = 0, step = 1;
    uint16_t mark = 0;
    uint16_t base = 0;
};

// Room on the machine stack for the marks and loops of most methods; more take the heap.
constexpr size_t kLocalMarks = 32;
constexpr size_t kLocalLoops = 4;

struct Activation {
    CompiledForm& m;
    Image* f;
    int* marks;
    ForState* loops;
    Value value{};
    uint32_t layout_epoch = 0;
    bool layout_ok = true;
    bool applied = false;
    bool skipped = false;
    ExecutingLine saved_line{};
    bool outermost = false;
};

inline bool truthy(const Value& v) { return !is_null(&v) || (v.type() == T_FLOAT && v.as_float() != 0.0); }

bool slots_hold(const Activation& a) { return a.layout_ok && a.layout_epoch == g_frame_layout_epoch; }

void push_variable(Activation& a, const Step& s) {
    RunState& rs = run();
    Value ref{};
    if (s.b != kNoSlot && slots_hold(a) && s.b < a.f->count) {
        make_variable_reference(rs.current_job, rs.stack_level, static_cast<int>(s.b), &ref);
        push_element(a.f, &ref, nullptr, 0);
        return;
    }
    const std::string& word = a.m.names[s.a];
    if (lookup_variable(word.c_str(), &ref)) {
        push_element(a.f, &ref, nullptr, 0);
        return;
    }
    if (!name_equal(word.c_str(), "start")) raise_error(741, word.c_str(), "?");
    push_element(a.f, nullptr, nullptr, 0);
}

// The call of a method token: its inline cache first, else the lookup as the walk makes it.
void call_method(CallSiteInfo& c, CallSite& site, Value* result) {
    char cls[128];
    bounded_copy(cls, c.cls.c_str(), sizeof cls);
    if (c.kind == C_POLY) {
        Image* f = site.frame;
        const Value* first = (site.mark >= 0 && f->count > site.mark) ? &f->elements[f->count - 1].value : nullptr;
        poly_class(first, cls, sizeof cls);
    }
    if (c.cached && c.gen == method_lookup_generation() && name_equal(c.cached_class.c_str(), cls)) {
        Image* header = c.header && c.header_epoch == line_epoch() ? c.header : nullptr;
        if (!header) {
            header = line_image(&c.text);
            char hc[80];
            if (!header || !header_names(header->text, hc, sizeof hc)) {
                raise_error(10744);
                return;
            }
            c.header = header;
            c.header_epoch = line_epoch();
        }
        call_interpreted_header(header, site, result);
        return;
    }
    c.cached = false;
    MethodTarget t = find_method(cls, c.method.c_str());
    switch (t.kind) {
    case MethodKind::Interpreted:
        copy_value(&c.text, &t.text);
        c.gen = method_lookup_generation();
        c.cached_class = cls;
        c.cached = true;
        c.header = nullptr;
        call_interpreted(&t.text, site, result);
        return;
    case MethodKind::Builtin:
        call_builtin(t.fn, t.argc, site, result);
        return;
    default:
        report_missing_method(cls, c.method.c_str());
        return;
    }
}

void do_call(Activation& a, CallSiteInfo& c) {
    Image* f = a.f;
    int line_base = a.marks[0];
    int mark = c.mark >= 0 ? a.marks[c.mark] : -1;
    int lo = mark >= 0 ? mark : a.marks[c.region];
    if (lo < f->count) {
        ApplyMode mode = mark < 0 ? ApplyMode::BeforeCall
                                  : (a.m.lines[c.line].for_line ? ApplyMode::ForLine : ApplyMode::All);
        if (apply_operators(f, lo, mode)) a.applied = true;
    }
    CallSite site;
    site.frame = f;
    site.line_base = line_base;
    site.mark = mark;
    const Value& pending = a.m.lines[c.line].pending;
    site.pending = is_null(&pending) ? nullptr : &pending;
    Value result{};
    if (c.kind == C_BUILTIN) call_builtin(c.fn, c.argc, site, &result);
    else call_method(c, site, &result);
    if (mark >= 0 && f->count > mark) f->count = static_cast<uint16_t>(mark);
    if (f->count < line_base) f->count = static_cast<uint16_t>(line_base);
    Value label{};
    if (result.type() == T_STRUCT && is_object(&result)) {
        Image* s = object_of(&result);
        if (s && s->count > 0 && s->elements) copy_value(&label, &s->elements[0].label);
    }
    push_element(f, &result, &label, 0);
}

// The value a keyword that reads the rest of its line takes, as the walk's do_call and
// keyword_take_value make it (the stretch applied before the call, then wholly).
void keyword_value(Activation& a) {
    Image* f = a.f;
    int lo = a.marks[0];
    a.value.clear();
    if (lo < f->count && apply_operators(f, lo, ApplyMode::BeforeCall)) a.applied = true;
    run().job().at_method_top = 0;
    if (f->count <= lo) return;
    if (apply_operators(f, lo, ApplyMode::All)) a.applied = true;
    if (f->count <= lo) return;
    deref_value(&f->elements[f->count - 1].value, &a.value);
    f->count = static_cast<uint16_t>(lo);
}

// Thru and Step: the value on their right taken (the stretch from the For's parentheses), the
// loop's bound set, and null pushed as their result.
void thru_or_step(Activation& a, const Step& s) {
    Image* f = a.f;
    int lo = a.marks[s.a];
    Value v{};
    if (lo < f->count && apply_operators(f, lo, ApplyMode::BeforeCall)) a.applied = true;
    run().job().at_method_top = 0;
    if (f->count > lo) {
        if (apply_operators(f, lo, ApplyMode::All)) a.applied = true;
        if (f->count > lo) {
            deref_value(&f->elements[f->count - 1].value, &v);
            f->count = static_cast<uint16_t>(lo);
        }
    }
    if (s.b) loop_bounds().step = int_of(&v);
    else loop_bounds().limit = int_of(&v);
    if (f->count < a.marks[0]) f->count = static_cast<uint16_t>(a.marks[0]);
    push_element(f, nullptr, nullptr, 0);
}

void new_locals(Activation& a, const Step& s) {
    const NewList& nl = a.m.news[s.a];
    Image* f = a.f;
    Job& job = run().job();
    for (const NewName& nn : nl.names) {
        Value label_scratch;
        const Value* label = nn.label.get(&label_scratch);
        if (!job.at_method_top || a.marks[0] != frame_base(f)) {
            std::string word = nn.label.long_string ? nn.label.text : (text_of(label) ? text_of(label) : "");
            raise_error(747, word.c_str(), "is not at method top");
            break;
        }
        std::string cls = nn.cls;
        if (cls.empty() || !find_class_declaration_text(cls.c_str())) cls = "kelp";
        Image* o = create_object(2, T_STRUCT, nullptr, nullptr, "New");
        if (!o) break;
        o->count = 2;
        stoklong_plain(cls.c_str(), &o->elements[0].label);
        Value name;
        fast_copy(&name, nn.label.get(&label_scratch));
        insert_variable(f, &name, &o->head);
        a.marks[0] = frame_base(f);
    }
    if (f->count > frame_base(f)) f->count = frame_base(f);
    if (frame_base(f) != nl.base_after) a.layout_ok = false;
    Value t{};
    itok(&t, 1);
    push_element(f, &t, nullptr, 0);
}

// The start of a For loop: the call of For as call_builtin makes it (its three arguments taken
// from the frame), then what For does before its first pass. False when the loop does not run.
bool for_begin(Activation& a, const Step& s) {
    Image* f = a.f;
    ForState& st = a.loops[s.a];
    int line_base = a.marks[0];
    int mark = a.marks[s.b];
    st.mark = static_cast<uint16_t>(mark);
    if (mark < f->count && apply_operators(f, mark, ApplyMode::ForLine)) a.applied = true;
    Value values[3];
    Value* args[3] = {};
    const Value& pending = a.m.lines[a.m.loops[s.a].line].pending;
    for (int k = 0; k < 3; ++k) {
        if (k == 2 && f->count <= line_base && !is_null(&pending)) {
            copy_value(&values[k], &pending);
            args[k] = &values[k];
        } else if (f->count > mark && f->count > line_base) {
            fast_copy(&values[k], &f->elements[f->count - 1].value);
            --f->count;
            args[k] = &values[k];
        }
    }
    for (Value* v : args) {
        if (!v) continue;
        if (v->type() == T_VARREF) {
            const Value* held = follow_variables(v);
            if (!held || is_null(held)) v->clear();
        } else if (v->is_object_type() && v->len() > 32) {
            const Value* held = follow_element_references(v, FOLLOW_ARRAYS);
            if (!held || is_null(held)) v->clear();
        }
    }
    run().job().at_method_top = 0;
    const char* name_text = args[0] ? text_of(args[0]) : nullptr;
    std::string name = name_text ? name_text : "";
    const char* eq = args[1] ? text_of(args[1]) : nullptr;
    if (!eq || std::strcmp(eq, "=") != 0) {
        raise_error(304, "in For function");
        return false;
    }
    Image* where = nullptr;
    int index = 0;
    st.ref.clear();
    if (name.empty() || !lookup_variable(name.c_str(), &st.ref, false, &where, &index)) {
        raise_error(305, name.c_str(), "in For function");
        return false;
    }
    st.own = where == f;
    st.index = index;
    st.base = frame_base(f);
    st.name = name;
    LoopBounds bounds = loop_bounds();
    st.limit = bounds.limit;
    st.step = a.m.loops[s.a].mentions_step ? bounds.step : 1;
    st.counter = int_of(args[2]);
    Value v{};
    itok(&v, static_cast<int32_t>(st.counter));
    assign_through(&st.ref, &v);
    return true;
}

inline bool for_goes_on(const ForState& st) { return st.step > 0 ? st.counter <= st.limit : st.counter >= st.limit; }

// The start of a pass: false when the loop ends here.
bool for_pass(const ForState& st) {
    if (!for_goes_on(st)) return false;
    if (!spend_line_budget()) return false;
    memory_check_inline(memory_stats().min_reserve_kb);
    return true;
}

// After a pass: false when the loop ends.
bool for_next(Activation& a, uint16_t k) {
    RunState& rs = run();
    Job& job = rs.job();
    ForState& st = a.loops[k];
    if (rs.stop || job.break_flag) {
        job.break_flag = 0;
        return false;
    }
    job.continue_flag = 0;
    Image* f = a.f;
    bool same = st.own && current_frame() == f && frame_base(f) == st.base && slots_hold(a);
    if (!same) {
        st.own = false;
        if (!lookup_variable(st.name.c_str(), &st.ref)) {
            raise_error(306, st.name.c_str(), "in For function");
            return false;
        }
    }
    st.counter += st.step;
    if (st.counter > INT32_MAX || st.counter < INT32_MIN) return false;
    Value v{};
    itok(&v, static_cast<int32_t>(st.counter));
    Value* slot = st.own ? own_variable_slot(f, st.index) : nullptr;
    if (slot) assign_variable(slot, &v);
    else assign_through(&st.ref, &v);
    return for_pass(st);
}

// The start of a line: the budget, the executing line, host events, the pending error and the
// trace hook. False when the line's tokens are skipped (the stop flag is set).
[[gnu::noinline]] bool line_start_attention(Activation& a, const Line& l) {
    RunState& rs = run();
    // As between walked lines (statements.cpp): a signal that ends the run, locks kept between
    // operations that another interpreter wants, host events waiting.
    if (host::attention() & host::ATTN_SIGNAL) end_run_for_signal();
    if ((host::attention() & host::ATTN_LOCKS) && !release_kept_locks(false)) host::clear_attention(host::ATTN_LOCKS);
    if (host::attention() & host::ATTN_EVENTS) run_waiting_host_events();
    if (!l.new_line && ((rs.flags & RF_ERROR_PENDING) || trace_hooks().trace_line)) {
        if (rs.flags & RF_ERROR_PENDING) show_pending_error();
        if (trace_hooks().trace_line && !rs.stop)
            if (Image* im = line_image(&l.value)) trace_hooks().trace_line(im);
    }
    (void)a;
    return !rs.stop;
}

// The step of the end of the line that the step at pc belongs to.
size_t end_of_line(const Activation& a, size_t pc) {
    while (pc < a.m.steps.size() && a.m.steps[pc].op != S_END) ++pc;
    return pc;
}

void run_steps(Activation& a) {
    CompiledForm& m = a.m;
    const Step* steps = m.steps.data();
    RunState& rs = run();
    size_t pc = 0;
    for (;;) {
        const Step& s = steps[pc];
        switch (s.op) {
        case S_LINE: {
            const Line& l = m.lines[s.a];
            if (!spend_line_budget()) {
                pc = s.b;
                continue;
            }
            if (executing_line_depth() == 0) {
                a.saved_line = executing_line();
                a.outermost = true;
            }
            begin_compiled_line(l.text.c_str(), m.header_text.c_str(), l.number);
            set_frame_line(a.f, &l.value);
            a.skipped = false;
            a.applied = false;
            if ((host::attention() || (rs.flags & RF_ERROR_PENDING) || trace_hooks().trace_line) &&
                !line_start_attention(a, l)) {
                a.skipped = true;
                // To the line's end.
                pc = s.b - 1;
                continue;
            }
            if (rs.stop) {
                a.skipped = true;
                pc = s.b - 1;
                continue;
            }
            a.marks[0] = a.f->count;
            if (l.for_line) loop_bounds() = LoopBounds{};
            break;
        }
        case S_PUSH_CONST: {
            const Constant& c = m.constants[s.a];
            Value v, l;
            push_element(a.f, c.value.get(&v), c.label.get(&l), c.flags);
            break;
        }
        case S_PUSH_OP: {
            Value v;
            push_element(a.f, m.constants[s.a].value.get(&v), nullptr, TF_OPERATOR | TF_CONST, static_cast<uint8_t>(s.b));
            break;
        }
        case S_PUSH_VAR:
            push_variable(a, s);
            break;
        case S_MARK:
            a.marks[s.a] = a.f->count;
            break;
        case S_APPLY:
            if (apply_operators(a.f, a.marks[s.a], static_cast<ApplyMode>(s.b))) a.applied = true;
            break;
        case S_CALL:
            do_call(a, m.calls[s.a]);
            if (rs.stop) {
                pc = end_of_line(a, pc);
                continue;
            }
            break;
        case S_BRACE: {
            Value r{};
            eval_string_as_line(m.names[s.a].c_str(), &r);
            push_element(a.f, &r, nullptr, 0);
            if (rs.stop) {
                pc = end_of_line(a, pc);
                continue;
            }
            break;
        }
        case S_KEY_VALUE:
            keyword_value(a);
            break;
        case S_THRU:
            thru_or_step(a, s);
            break;
        case S_RETURN:
            fast_copy(&rs.job().trace_result, &a.value);
            rs.stop = 1;
            break;
        case S_NEW:
            new_locals(a, s);
            break;
        case S_END: {
            const Line& l = m.lines[s.a];
            if (!a.skipped) {
                if (!rs.stop && apply_operators(a.f, a.marks[0], ApplyMode::All)) a.applied = true;
                if (!rs.stop && l.may_not_know && !a.applied) {
                    const char* t = l.text.c_str();
                    const char* p = t;
                    while (*p == ' ') ++p;
                    if (!(line_starts_with_word(p, "start") && p[5] == 0)) raise_error(742, t);
                }
                if (a.f->count > a.marks[0]) a.f->count = static_cast<uint16_t>(a.marks[0]);
            }
            if (rs.flags & RF_ERROR_PENDING) show_pending_error();
            end_compiled_line();
            if (a.outermost && executing_line_depth() == 0) {
                executing_line() = a.saved_line;
                a.outermost = false;
            }
            break;
        }
        case S_FLAGS:
            if (rs.stop || rs.job().break_flag || rs.job().continue_flag) {
                pc = s.a;
                continue;
            }
            break;
        case S_IF_FALSE:
            if (!truthy(a.value)) {
                pc = s.a;
                continue;
            }
            break;
        case S_JUMP:
            pc = s.a;
            continue;
        case S_WHILE:
            if (!truthy(a.value)) {
                rs.job().break_flag = rs.job().continue_flag = 0;
                pc = s.a;
                continue;
            }
            memory_check_inline(memory_stats().min_reserve_kb);
            break;
        case S_WHILE_NEXT: {
            Job& job = rs.job();
            if (rs.stop) {
                pc = s.c;
                continue;
            }
            if (job.break_flag) {
                job.break_flag = job.continue_flag = 0;
                pc = s.b;
                continue;
            }
            job.continue_flag = 0;
            pc = s.a;
            continue;
        }
        case S_FOR:
            if (!for_begin(a, s) || !for_pass(a.loops[s.a])) {
                pc = s.c;
                continue;
            }
            break;
        case S_FOR_NEXT:
            if (for_next(a, s.a)) {
                pc = s.b;
                continue;
            }
            pc = s.c;
            continue;
        case S_FOR_END: {
            rs.job().continue_flag = 0;
            Image* f = a.f;
            const ForState& st = a.loops[s.a];
            if (f->count > st.mark) f->count = st.mark;
            if (f->count < a.marks[0]) f->count = static_cast<uint16_t>(a.marks[0]);
            push_element(f, nullptr, nullptr, 0);
            break;
        }
        case S_EXIT:
            if (trace_hooks().trace_block_end) trace_hooks().trace_block_end();
            return;
        }
        ++pc;
    }
}

}  // namespace

namespace {

// The lines of the method after its header, each prepared; false when one cannot be.
bool read_lines(Image* header, std::vector<SourceLine>& out) {
    LineRef h;
    h.set(header);
    std::vector<Value> values;
    for (Image* l = next_text_line(header); l; l = next_text_line(l)) {
        Value v;
        fast_copy(&v, &l->head);
        values.push_back(v);
    }
    for (const Value& v : values) {
        Image* l = line_image(&v);
        if (!l) return false;
        SourceLine s;
        s.image = l;
        fast_copy(&s.value, &v);
        s.indent = l->indentation;
        s.text = text_line_of(l);
        s.blank = line_is_blank(l);
        if (!s.blank) {
            TokenExtra* x = ensure_prepared(l);
            if (!x) return false;
            s.tokens.assign(l->elements, l->elements + l->count);
            s.extras.assign(x, x + l->count);
        }
        out.push_back(std::move(s));
    }
    return true;
}

std::shared_ptr<CompiledForm> compile(Image* header) {
    auto form = std::make_shared<CompiledForm>();
    form->key = text_key(header);
    form->writes_of_text = text_writes_of(form->key);
    form->writes_seen = text_writes();
    std::vector<SourceLine> lines;
    LineRef h;
    h.set(header);
    bool ok = read_lines(header, lines);
    header = h.get();
    if (ok && header) {
        Compiler c(*form, lines);
        ok = c.compile(header);
    }
    if (!ok) {
        form->walk = true;
        ++g_walked;
    }
    ++g_compiled;
    return form;
}

// The method's form, compiled when it has none or its text was written since.
CompiledForm* form_of(Image* header) {
    uint64_t key = header_key(header->head);
    auto it = g_forms.find(key);
    if (it != g_forms.end()) {
        CompiledForm& f = *it->second;
        if (f.writes_seen == text_writes()) return &f;
        if (text_key(header) == f.key && text_writes_of(f.key) == f.writes_of_text) {
            f.writes_seen = text_writes();
            return &f;
        }
        f.dropped = true;
        g_forms.erase(it);
    }
    auto form = compile(header);
    CompiledForm* p = form.get();
    g_forms[key] = std::move(form);
    return p;
}

// Binds the parameters as the walk's bind_parameters does, from the form's list.
void bind(const CompiledForm& m, Image* f, CallSite& s) {
    Image* caller = s.frame;
    bool block_given = false;
    const int line_base = s.line_base, mark = s.mark;
    for (size_t k = 0; k < m.params.size(); ++k) {
        Value v{};
        if (caller && caller->count > line_base && mark >= 0 && caller->count > mark) {
            Value top;
            fast_copy(&top, &caller->elements[caller->count - 1].value);
            --caller->count;
            if (m.by_reference[k]) copy_value(&v, &top);
            else deref_value(&top, &v);
        } else if (!caller || caller->count <= line_base) {
            if (!block_given)
                if (const Value* pending = site_pending(s)) copy_value(&v, pending);
            block_given = true;
        } else {
            continue;
        }
        Value name;
        push_element(f, &v, m.params[k].get(&name), 0);
    }
}

}  // namespace

bool run_compiled_method(Image* header, CallSite& s, Value* result) {
    if (!g_compiled_on || !header) return false;
    CompiledForm* m = form_of(header);
    if (m->walk) return false;
    std::shared_ptr<CompiledForm> keep = g_forms[header_key(header->head)];
    RunState& rs = run();
    result->clear();
    Image* caller = s.frame;
    bool sees_caller = caller && (caller->iflags & kFrameSeesCaller);
    Image* pushed_from = current_frame();
    LineRef text;
    text.set(header);
    Image* f = push_frame(&header->head);
    if (!f) return true;
    bind(*m, f, s);
    set_frame_base(f, f->count);
    if (sees_caller) f->iflags |= kFrameSeesCaller;
    if (frame_base(f) != m->param_base) {
        // The frame is not laid out as the form expects (a parameter the caller did not give):
        // the method is walked, from its start.
        FrameRunScope scope(f);
        run_method_body(text.get());
    } else {
        int local_marks[kLocalMarks] = {};
        ForState local_loops[kLocalLoops];
        std::vector<int> more_marks;
        std::vector<ForState> more_loops;
        int* marks = local_marks;
        ForState* loops = local_loops;
        if (static_cast<size_t>(m->marks) + 1 > kLocalMarks) {
            more_marks.assign(static_cast<size_t>(m->marks) + 1, 0);
            marks = more_marks.data();
        }
        if (m->loops.size() > kLocalLoops) {
            more_loops.resize(m->loops.size());
            loops = more_loops.data();
        }
        Activation a{*m, f, marks, loops};
        a.layout_epoch = g_frame_layout_epoch;
        ++m->running;
        run_steps(a);
        --m->running;
    }
    if (current_frame() == f) pop_frame(false, pushed_from);
    fast_copy(result, &rs.job().trace_result);
    rs.job().trace_result.clear();
    return true;
}

void set_compiled_methods(bool on) { g_compiled_on = on; }
bool compiled_methods_on() { return g_compiled_on; }
void forget_compiled_methods() { g_forms.clear(); }
uint64_t methods_compiled() { return g_compiled; }
uint64_t methods_left_to_the_walk() { return g_walked; }

}  // namespace kelp
