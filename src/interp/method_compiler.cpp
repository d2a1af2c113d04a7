// The method compiler: a method's lines walked once on symbols into its compiled form
// (compiled_form.h). Every routine here mirrors the part of the walk (evaluator.cpp) or of the
// statements (statements.cpp) it is named after; where the two would part, the compiler gives
// the method up (`walk` set) and the method is walked.
#include <cstring>
#include <string>
#include <vector>

#include "base/value_copy.h"
#include "interp/compiled_form.h"
#include "interp/evaluator.h"
#include "interp/line_ref.h"
#include "interp/operator_passes.h"
#include "interp/prepared_line.h"
#include "interp/stack.h"
#include "interp/statements.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/tokenizer.h"
#include "object/value_access.h"

namespace kelp {

namespace {

struct SourceLine {
    Value value{};
    int indent = 0;
    bool blank = true;
    std::vector<Element> tokens;
    std::vector<TokenExtra> extras;
    std::string text;
};

// An item the walk would have on the frame.
struct Sym {
    bool op = false;
    uint8_t code = 0;   // an operator's OpCode
    ItemInfo info;      // its value (an operator's: the constant of its text) and element fields
};

// What the walk of a stretch of tokens ends with (evaluator.cpp): the "(" that ended a
// sub-expression (0 or more), the start of the line, an unmatched "(" (the line's end), or a
// Return (the run stops: nothing more of the line is done).
constexpr int kAtStart = -1;
constexpr int kUnmatchedOpen = -2;
constexpr int kDead = -3;

bool is_call(uint8_t kind) { return kind == TK_BUILTIN || kind == TK_METHOD || kind == TK_POLY; }

// A variable name of the expected frame layout, as the lookup compares it with a label.
struct LayoutName {
    std::string text;
    bool findable = false;   // a label that is no string never matches a name
};

class Compiler;

// The passes' actions on symbols: each application one step (operator_passes.h).
struct SymActions {
    Compiler& c;
    bool is_op(const Sym& s) const { return s.op; }
    OpCode op_of(const Sym& s) const { return static_cast<OpCode>(s.code); }
    void member(Sym& left, const Sym& right);
    void subscript(Sym& array, const Sym* index);
    void null_item(Sym& at);
    bool unary(OpCode op, Sym& op_item, const Sym& operand);
    void binary(OpCode op, Sym& left, const Sym& right);
    void assign(const Sym& target, const Sym& source);
    void raise(int code);
};

class Compiler {
public:
    Compiler(CompiledForm& form, std::vector<SourceLine>& lines) : m_(form), src_(lines) {}

    bool compile(Image* header) {
        m_.constants.push_back(Value{});
        m_.labels.emplace_back();
        Context method;
        method.kind = CX_METHOD;
        m_.contexts.push_back(method);
        if (!params(header)) return false;
        int first = next_meaningful(0);
        if (first >= 0) {
            m_.contexts[0].level = src_[first].indent;
            block(first, src_[first].indent, 0);
        }
        size_t exit = emit(C_EXIT);
        for (size_t k : exit_patches_) m_.code[k].c = static_cast<uint32_t>(exit);
        m_.temps = static_cast<uint16_t>(most_temps_);
        if (m_.code.size() > 0xFFFFFFF || m_.constants.size() > kMaxOperandIndex || most_temps_ > static_cast<int>(kMaxOperandIndex) ||
            m_.names.size() > 0xFFFF)
            ok_ = false;
        return ok_;
    }

    // ---- for the passes' actions ----
    uint16_t new_temp() {
        int t;
        if (!free_temps_.empty()) {
            t = free_temps_.back();
            free_temps_.pop_back();
        } else {
            t = next_temp_++;
            if (next_temp_ > most_temps_) most_temps_ = next_temp_;
        }
        return static_cast<uint16_t>(t);
    }
    void release(Operand o) {
        if ((o & kKindMask) == kTemp && static_cast<int>(operand_index(o)) >= line_temp_base_)
            free_temps_.push_back(static_cast<int>(operand_index(o)));
    }
    static Sym temp_sym(uint16_t t) {
        Sym s;
        s.info.v = static_cast<Operand>(kTemp | t);
        return s;
    }
    size_t emit(CodeOp op, uint8_t sub = 0, uint16_t dst = 0, uint16_t a = 0, uint16_t b = 0, uint32_t c = 0) {
        m_.code.push_back(Code{static_cast<uint8_t>(op), sub, dst, a, b, c});
        return m_.code.size() - 1;
    }
    void note_operator() { operator_ran_ = true; }

private:
    CompiledForm& m_;
    std::vector<SourceLine>& src_;
    bool ok_ = true;
    std::vector<LayoutName> layout_;   // the variables by slot from kFirstVariable
    std::vector<size_t> exit_patches_;
    std::vector<std::vector<size_t>*> handlers_;   // the C_ENDs whose flags go to a loop's end
    int most_temps_ = 0;

    // ---- the line being compiled ----
    std::vector<Sym> st_;       // the items the walk would have pushed, bottom first
    int cur_ = 0;               // its source line
    uint16_t li_ = 0;           // its line record
    bool made_call_ = false;
    bool applied_ = false;
    bool for_line_ = false;
    bool call_seen_ = false;    // a call was made before the items now pushed
    bool operator_ran_ = false; // since the last look at the stop flag
    std::vector<size_t> to_end_;   // steps whose target is the line's end
    int consumed_ = 0;          // the last line the line's statement consumed
    uint16_t context_ = 0;      // the construct whose block holds the line
    int switch_of_ = -1;        // a Case line of a Switch: the switch's index
    size_t line_start_ = 0;
    std::vector<int> free_temps_;
    int next_temp_ = 0;
    int line_temp_base_ = 0;

    struct LineState {
        std::vector<Sym> st;
        int cur;
        uint16_t li;
        bool made_call, applied, for_line, call_seen, operator_ran;
        std::vector<size_t> to_end;
        int consumed;
        uint16_t context;
        int switch_of;
        size_t line_start;
        std::vector<int> free_temps;
        int next_temp, line_temp_base;
    };
    LineState save() {
        return LineState{st_,        cur_,       li_,          made_call_, applied_,     for_line_,  call_seen_,
                         operator_ran_, to_end_, consumed_, context_,   switch_of_, line_start_, free_temps_,
                         next_temp_, line_temp_base_};
    }
    void restore(LineState& s) {
        st_ = std::move(s.st);
        cur_ = s.cur;
        li_ = s.li;
        made_call_ = s.made_call;
        applied_ = s.applied;
        for_line_ = s.for_line;
        call_seen_ = s.call_seen;
        operator_ran_ = s.operator_ran;
        to_end_ = std::move(s.to_end);
        consumed_ = s.consumed;
        context_ = s.context;
        switch_of_ = s.switch_of;
        line_start_ = s.line_start;
        free_temps_ = std::move(s.free_temps);
        // (The lines compiled meanwhile may have taken more registers: the line keeps its own.)
        next_temp_ = s.next_temp;
        line_temp_base_ = s.line_temp_base;
    }

    void fail() { ok_ = false; }
    size_t here() const { return m_.code.size(); }
    int depth() const { return static_cast<int>(st_.size()); }

    // ---- the parameters and the layout ----
    bool params(Image* header) {
        TokenExtra* roles = ensure_header_tokens(header);
        if (!roles) return false;
        m_.header_text = text_line_of(header);
        m_.header_file = header->head.memlink() ? 0 : header->head.file();
        bool by_ref = false;
        for (int k = 0; k < header->count; ++k) {
            uint8_t role = roles[k].op;
            if (role == HR_SKIP) continue;
            if (role == HR_BY_REFERENCE) {
                by_ref = true;
                continue;
            }
            const Value& v = header->elements[k].value;
            m_.params.push_back(kept(v));
            m_.by_reference.push_back(by_ref ? 1 : 0);
            by_ref = false;
            LayoutName name;
            if (v.is_string_type() && !is_null(&v)) {
                const char* t = text_of(&v);
                name.text = t ? t : "";
                name.findable = true;
            }
            add_to_layout(name);
        }
        m_.param_base = static_cast<uint16_t>(kFirstVariable + m_.params.size());
        return true;
    }
    void add_to_layout(const LayoutName& name) {
        layout_.push_back(name);
        m_.slot_names.push_back(name.findable ? name.text : std::string());
    }
    // The label string_value makes of a name: a short one kept as its Value (made now, held in
    // the Value itself), a long one as its text.
    static KeptValue text_label(const std::string& text) {
        KeptValue k;
        k.text = text;
        if (text.size() <= 7) string_value(text.data(), text.size(), &k.value);
        else k.long_string = true;
        return k;
    }
    static KeptValue kept(const Value& from) {
        KeptValue k;
        if (is_null(&from) && from.type() != T_FLOAT) return k;
        if (from.len() <= 8 && from.type() != T_STORED && !from.memlink()) {
            fast_copy(&k.value, &from);
            k.value.b[9] &= 0x3F;
            return k;
        }
        const char* t = text_of(&from);
        k.text = t ? t : "";
        k.long_string = true;
        return k;
    }
    // The slot lookup_variable finds for the name in the frame laid out as expected, or none.
    int slot_of(const char* name) const {
        if (!name || !*name || (name[0] >= '0' && name[0] <= '9')) return -1;
        size_t n = std::strlen(name);
        for (int k = static_cast<int>(layout_.size()) - 1; k >= 0; --k) {
            const LayoutName& l = layout_[static_cast<size_t>(k)];
            if (!l.findable || l.text.size() != n || !name_equal(l.text.c_str(), name)) continue;
            int slot = kFirstVariable + k;
            return slot + 34 > 255 ? -1 : slot;
        }
        return -1;
    }

    // ---- constants ----
    uint16_t constant(const Value& v) {
        m_.constants.push_back(v);
        m_.constants.back().b[9] &= 0x3F;
        return static_cast<uint16_t>(m_.constants.size() - 1);
    }
    uint16_t label(const Value& v) {
        if (is_null(&v)) return 0;
        m_.labels.push_back(kept(v));
        return static_cast<uint16_t>(m_.labels.size() - 1);
    }
    uint16_t name_index(const char* t) {
        m_.names.emplace_back(t ? t : "");
        return static_cast<uint16_t>(m_.names.size() - 1);
    }
    static bool short_value(const Value& v) { return v.len() <= 8 && v.type() != T_STORED && !v.memlink(); }

    // ---- lines of the text ----
    int next_meaningful(int i) const {
        for (int k = i; k < static_cast<int>(src_.size()); ++k)
            if (!src_[static_cast<size_t>(k)].blank) return k;
        return -1;
    }
    int next_at_or_below(int i, int level) const {
        for (int k = next_meaningful(i + 1); k >= 0; k = next_meaningful(k + 1))
            if (src_[static_cast<size_t>(k)].indent <= level) return k;
        return -1;
    }
    int block_under(int i) const {
        int n = next_meaningful(i + 1);
        return n >= 0 && src_[static_cast<size_t>(n)].indent > src_[static_cast<size_t>(i)].indent ? n : -1;
    }
    int last_of_block(int head) const {
        int level = src_[static_cast<size_t>(head)].indent, last = head;
        for (int l = next_meaningful(head + 1); l >= 0 && src_[static_cast<size_t>(l)].indent > level;
             l = next_meaningful(l + 1))
            last = l;
        return last;
    }
    bool begins_with(int i, const char* word) const {
        return line_starts_with_word(src_[static_cast<size_t>(i)].text.c_str(), word);
    }
    int else_after(int cur, int level) const {
        int next = next_at_or_below(cur, level);
        if (next < 0 || src_[static_cast<size_t>(next)].indent != level) return -1;
        return begins_with(next, "else") ? next : -1;
    }
    static bool is_start_text(const std::string& text) {
        const char* t = text.c_str();
        while (*t == ' ') ++t;
        return line_starts_with_word(t, "start") && t[5] == 0;
    }

    uint16_t new_context(uint8_t kind, int head, int level, uint16_t loop = 0) {
        Context c;
        c.kind = kind;
        fast_copy(&c.head, &src_[static_cast<size_t>(head)].value);
        c.parent = context_;
        c.level = level;
        c.loop = loop;
        m_.contexts.push_back(c);
        return static_cast<uint16_t>(m_.contexts.size() - 1);
    }

    // The block at `level` whose first line is i, as run_block runs it.
    void block(int i, int level, uint16_t context) {
        for (;;) {
            int consumed = line(i, context, -1);
            if (!ok_) return;
            int next = next_at_or_below(consumed, level);
            if (next < 0 || src_[static_cast<size_t>(next)].indent != level) return;
            i = next;
        }
    }
    // The end of the line's C_END: where its flags go.
    void flags_target(size_t end) {
        if (handlers_.empty()) exit_patches_.push_back(end);
        else handlers_.back()->push_back(end);
    }

    // ---- one line: the last line it consumed ----
    int line(int i, uint16_t context, int switch_of) {
        SourceLine& s = src_[static_cast<size_t>(i)];
        LineInfo rec;
        fast_copy(&rec.value, &s.value);
        rec.text = s.text;
        rec.number = s.value.elem();
        rec.context = context;
        int bu = block_under(i);
        if (bu >= 0) fast_copy(&rec.pending, &src_[static_cast<size_t>(bu)].value);
        int n = static_cast<int>(s.tokens.size());
        bool keyword0 = n > 0 && s.extras[0].kind == TK_BUILTIN && is_null(&s.tokens[0].label);
        rec.new_line = keyword0 && is_keyword_new(s.extras[0].fn);
        rec.tokens = static_cast<uint16_t>(n);
        m_.lines.push_back(rec);
        if (m_.lines.size() > 0xFFFF) {
            fail();
            return i;
        }
        // The line's own state (a statement's block compiles its lines in the middle of it).
        st_.clear();
        cur_ = i;
        li_ = static_cast<uint16_t>(m_.lines.size() - 1);
        made_call_ = applied_ = call_seen_ = operator_ran_ = false;
        for_line_ = keyword0 && is_keyword_for(s.extras[0].fn);
        to_end_.clear();
        consumed_ = i;
        context_ = context;
        switch_of_ = switch_of;
        free_temps_.clear();
        line_temp_base_ = next_temp_;
        line_start_ = emit(C_LINE, 0, 0, li_);
        if (for_line_) emit(C_BOUNDS, 2);
        int r = rec.new_line ? statement_new(s) : walk(s, n - 1, false, 0);
        if (!ok_) return i;
        if (r != kDead) {
            apply(0, ApplyMode::All);
            if (!made_call_ && !applied_ && !is_start_text(s.text)) emit(C_LONE_VALUE, 0, 0, li_);
            if (switch_of_ >= 0) emit(C_RESULT, 0, 0, static_cast<uint16_t>(switch_of_), depth() > 0 ? st_.back().info.v : kNullOperand);
        }
        size_t end = here();
        for (size_t k : to_end_) m_.code[k].c = static_cast<uint32_t>(end);
        uint8_t sub = 0;
        // A text written or the frame laid out anew during the line (by what it called) ends
        // the compiled run after it (Case lines wait for the line after the Switch).
        if (switch_of_ < 0) sub |= kEndLeave;
        if (switch_of_ >= 0) sub |= kEndStopOnly;
        emit(C_END, sub, 0, li_);
        m_.lines[li_].end = static_cast<uint32_t>(end);
        if (switch_of_ < 0) flags_target(end);
        // (A Case line's flags are the Switch's to look at.)
        next_temp_ = line_temp_base_;
        return consumed_;
    }

    // ---- the walk on symbols (evaluator.cpp walk) ----
    void push(const Sym& s) { st_.push_back(s); }

    int walk(SourceLine& s, int i, bool in_sub, int region_lo) {
        for (; i >= 0; --i) {
            const Element& e = s.tokens[static_cast<size_t>(i)];
            const TokenExtra& x = s.extras[static_cast<size_t>(i)];
            switch (x.kind) {
            case TK_SEP:
                break;
            case TK_CONST: {
                if (e.value.is_object_type() && !is_null(&e.value)) {
                    // (A text object made from a long quoted string: the walk pushes the same
                    // object on every run, which a form could not hold.)
                    fail();
                    return kAtStart;
                }
                Sym v;
                v.info.label = label(e.label);
                v.info.flags = e.flags;
                if (short_value(e.value)) {
                    v.info.v = static_cast<Operand>(kConst | constant(e.value));
                } else {
                    m_.long_strings.push_back(kept(e.value));
                    uint16_t t = new_temp();
                    emit(C_LONG, 0, t, static_cast<uint16_t>(m_.long_strings.size() - 1));
                    v.info.v = static_cast<Operand>(kTemp | t);
                }
                push(v);
                break;
            }
            case TK_OP: {
                Sym o;
                o.op = true;
                o.code = x.op;
                o.info.v = static_cast<Operand>(kConst | constant(e.value));
                o.info.flags = TF_OPERATOR | TF_CONST;
                o.info.column = x.op;
                if (!short_value(e.value)) fail();
                push(o);
                break;
            }
            case TK_VAR: {
                const char* t = name_of(e.value);
                std::string name = t ? t : "";
                int slot = slot_of(name.c_str());
                Sym v;
                if (slot >= 0) {
                    v.info.v = static_cast<Operand>((call_seen_ ? kSlotChecked : kSlot) | slot);
                } else {
                    uint16_t tmp = new_temp();
                    emit(C_LOOKUP, 0, tmp, name_index(name.c_str()));
                    v.info.v = static_cast<Operand>(kTemp | tmp);
                }
                push(v);
                break;
            }
            case TK_BRACE: {
                made_call_ = true;
                const char* t = text_of(&e.value);
                std::string group = t ? t : "";
                if (!group.empty() && group.front() == '{') group.erase(0, 1);
                if (!group.empty() && group.back() == '}') group.pop_back();
                BraceInfo b;
                b.text = group;
                for (const Sym& it : st_) b.items.push_back(it.info);
                b.check_stop = operator_ran_;
                operator_ran_ = false;
                m_.braces.push_back(std::move(b));
                uint16_t tmp = new_temp();
                to_end_.push_back(emit(C_BRACE, 0, tmp, static_cast<uint16_t>(m_.braces.size() - 1)));
                call_seen_ = true;
                push(temp_sym(tmp));
                break;
            }
            case TK_OPEN:
                return in_sub ? i : kUnmatchedOpen;
            case TK_CLOSE: {
                int sub = depth();
                int j = walk(s, i - 1, true, sub);
                if (!ok_ || j == kDead) return j;
                if (j < 0) {
                    apply(sub, ApplyMode::All);
                    return j;
                }
                if (j > 0 && is_call(s.extras[static_cast<size_t>(j - 1)].kind) &&
                    !reads_rest_of_line(s.tokens[static_cast<size_t>(j - 1)], s.extras[static_cast<size_t>(j - 1)])) {
                    int r = call(s, j - 1, sub, region_lo, in_sub);
                    if (r == kDead || !ok_) return r;
                    i = j - 1;
                } else {
                    apply(sub, ApplyMode::All);
                    i = j;
                }
                break;
            }
            default: {
                int r = call(s, i, -1, region_lo, in_sub);
                if (r == kDead || !ok_) return r;
                break;
            }
            }
            if (!ok_) return kAtStart;
        }
        return kAtStart;
    }

    // apply_operators over the items from `lo` up, on symbols.
    bool apply(int lo, ApplyMode mode) {
        int n = depth() - lo;
        if (lo < 0 || n <= 0) return false;
        std::vector<Sym> items(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) items[static_cast<size_t>(k)] = st_[static_cast<size_t>(depth() - 1 - k)];
        SymActions act{*this};
        OperatorPasses<Sym, SymActions> p{act, items.data(), n};
        p.apply(mode);
        st_.resize(static_cast<size_t>(lo));
        for (int k = 0; k < p.n; ++k) st_.push_back(items[static_cast<size_t>(p.n - 1 - k)]);
        if (p.applied) applied_ = true;
        return p.applied;
    }

    // keyword_take_value: the operators of the values from lo up applied, the top one taken (its
    // operand, read as a value) and all of them removed.
    Operand take_value(int lo) {
        if (depth() <= lo) return kNullOperand;
        apply(lo, ApplyMode::All);
        if (depth() <= lo) return kNullOperand;
        Operand v = st_.back().info.v;
        for (int k = lo; k + 1 < depth(); ++k) release(st_[static_cast<size_t>(k)].info.v);
        st_.resize(static_cast<size_t>(lo));
        return v;
    }
    // keyword_take_first_value (Case).
    Operand take_first_value(int lo) {
        if (depth() <= lo) return kNullOperand;
        apply(lo, ApplyMode::FirstValue);
        if (depth() <= lo || st_.back().op) return kNullOperand;
        Operand v = st_.back().info.v;
        st_.pop_back();
        return v;
    }

    Sym call_result(uint16_t t) {
        Sym r = temp_sym(t);
        r.info.call_result = true;
        return r;
    }
    Sym null_result() {
        Sym r;
        r.info.call_result = true;
        return r;
    }

    // do_call on symbols.
    int call(SourceLine& s, int i, int mark, int region_lo, bool in_sub) {
        made_call_ = true;
        int lo = mark >= 0 ? mark : region_lo;
        if (lo < depth()) apply(lo, mark < 0 ? ApplyMode::BeforeCall : (for_line_ ? ApplyMode::ForLine : ApplyMode::All));
        const Element& e = s.tokens[static_cast<size_t>(i)];
        const TokenExtra& x = s.extras[static_cast<size_t>(i)];
        bool keyword = x.kind == TK_BUILTIN && is_null(&e.label);
        bool statement = i == 0 && !in_sub && region_lo == 0;
        if (keyword && keyword_reads_its_line(x.fn)) {
            BuiltinFn fn = x.fn;
            if (is_keyword_return(fn)) {
                Operand v = take_value(lo);
                emit(C_RETURN, 0, 0, v);
                release(v);
                if (!statement) to_end_.push_back(emit(C_JUMP));
                return kDead;
            }
            if (is_keyword_case(fn)) {
                Operand v = take_first_value(lo);
                uint16_t t = new_temp();
                emit(C_CASE_VALUE, 0, t, v);
                release(v);
                after_call(mark);
                push(call_result(t));
                return kAtStart;
            }
            if (is_keyword_thru_or_step(fn)) {
                Operand v = take_value(lo);
                emit(C_BOUNDS, is_keyword_step(fn) ? 1 : 0, 0, v);
                release(v);
                after_call(mark);
                push(null_result());
                return kAtStart;
            }
            if (!statement) {
                // If, While, Switch, For and New elsewhere than first on their line: walked.
                fail();
                return kAtStart;
            }
            if (is_keyword_if(fn) && mark < 0) return statement_if(lo);
            if (is_keyword_while(fn) && mark < 0) return statement_while(lo);
            if (is_keyword_switch(fn) && mark < 0) return statement_switch(lo);
            if (is_keyword_for(fn) && mark >= 0) return statement_for(s, mark);
            fail();
            return kAtStart;
        }
        CallInfo c;
        c.check_stop = operator_ran_;
        operator_ran_ = false;
        c.line = li_;
        c.mark = static_cast<int16_t>(mark);
        for (const Sym& it : st_) c.items.push_back(it.info);
        if (x.kind == TK_BUILTIN) {
            c.kind = CALL_BUILTIN;
            c.fn = x.fn;
            c.argc = x.argc;
        } else {
            c.kind = x.kind == TK_POLY ? CALL_POLY : CALL_METHOD;
            const char* cls = name_of(e.label);
            c.cls = cls ? cls : "";
            const char* method = name_of(e.value);
            c.method = method ? method : "";
        }
        if (!is_null(&e.label) && x.kind != TK_POLY) {
            c.resolved = false;
            c.token = static_cast<uint16_t>(i);
            m_.lines[li_].calls.push_back(static_cast<uint16_t>(m_.calls.size()));
        }
        m_.calls.push_back(std::move(c));
        uint16_t t = new_temp();
        to_end_.push_back(emit(C_CALL, 0, t, static_cast<uint16_t>(m_.calls.size() - 1)));
        after_call(mark);
        push(call_result(t));
        return kAtStart;
    }
    // The items inside a call's parentheses belong to the call.
    void after_call(int mark) {
        call_seen_ = true;
        if (mark < 0) return;
        for (int k = mark; k < depth(); ++k) release(st_[static_cast<size_t>(k)].info.v);
        if (depth() > mark) st_.resize(static_cast<size_t>(mark));
    }

    // ---- statements: the keyword first on its line runs the block under it ----

    // What comes after the keyword's call in its line: its null result pushed.
    void statement_done() {
        call_seen_ = true;
        push(null_result());
    }

    int statement_if(int lo) {
        Operand v = take_value(lo);
        size_t test = emit(C_IF_FALSE, 0, 0, v);
        release(v);
        statement_done();
        LineState state = save();
        int i = cur_, level = src_[static_cast<size_t>(i)].indent;
        int bu = block_under(i);
        if (bu >= 0) block(bu, src_[static_cast<size_t>(bu)].indent, new_context(CX_IF, i, src_[static_cast<size_t>(bu)].indent));
        int last = bu >= 0 ? last_of_block(i) : i;
        int else_line = ok_ ? else_after(last, level) : -1;
        int consumed = last;
        if (else_line < 0) {
            m_.code[test].c = static_cast<uint32_t>(here());
        } else {
            emit(C_ELSE_SKIPPED, 0, 0, 0, static_cast<uint16_t>(level));
            size_t jump = emit(C_JUMP);
            m_.code[test].c = static_cast<uint32_t>(here());
            int eb = block_under(else_line);
            if (eb >= 0)
                block(eb, src_[static_cast<size_t>(eb)].indent,
                      new_context(CX_ELSE, else_line, src_[static_cast<size_t>(eb)].indent));
            m_.code[jump].c = static_cast<uint32_t>(here());
            consumed = last_of_block(else_line);
        }
        restore(state);
        consumed_ = consumed;
        return kAtStart;
    }

    int statement_while(int lo) {
        Operand v = take_value(lo);
        to_end_.push_back(emit(C_WHILE_FALSE, 0, 0, v));
        release(v);
        statement_done();
        int i = cur_;
        int bu = block_under(i);
        size_t memory = emit(C_LOOP_MEMORY);
        to_end_.push_back(memory);
        LineState state = save();
        std::vector<size_t> to_next;
        handlers_.push_back(&to_next);
        uint32_t first_line = static_cast<uint32_t>(m_.lines.size());
        int block_level = bu >= 0 ? src_[static_cast<size_t>(bu)].indent : src_[static_cast<size_t>(i)].indent + 1;
        uint16_t while_context = new_context(CX_WHILE, i, block_level);
        if (bu >= 0) block(bu, block_level, while_context);
        handlers_.pop_back();
        restore(state);
        // C_LOOP_MEMORY: b is 1 and a the block's first line when there is one.
        if (bu >= 0) {
            m_.code[memory].a = static_cast<uint16_t>(first_line);
            m_.code[memory].b = 1;
        }
        size_t next = emit(C_WHILE_NEXT);
        for (size_t k : to_next) m_.code[k].c = static_cast<uint32_t>(next);
        to_end_.push_back(next);
        // The pass ends with the While line's end; the line then runs again.
        to_end_.push_back(emit(C_END, kEndLeave | kEndAgain, 0, li_, while_context));
        emit(C_JUMP, 0, 0, 0, 0, static_cast<uint32_t>(line_start_));
        consumed_ = last_of_block(i);
        return kAtStart;
    }

    int statement_switch(int lo) {
        bool has = depth() > lo;
        uint16_t sw = m_.switches++;
        Operand v = has ? take_value(lo) : kNullOperand;
        emit(C_SWITCH, has ? 1 : 0, 0, sw, v);
        release(v);
        statement_done();
        LineState state = save();
        int i = cur_, level = src_[static_cast<size_t>(i)].indent;
        std::vector<size_t> to_switch_end;
        int first = block_under(i);
        if (first >= 0) {
            int case_level = src_[static_cast<size_t>(first)].indent;
            for (int l = first; l >= 0 && src_[static_cast<size_t>(l)].indent > level && ok_; l = next_meaningful(l + 1)) {
                if (src_[static_cast<size_t>(l)].indent != case_level) continue;
                bool is_else = begins_with(l, "else"), is_case = begins_with(l, "case");
                if (!is_else && !is_case) continue;
                size_t test = 0;
                if (!is_else) {
                    // The Case line runs as a line; its value is tested (a stop ends the Switch).
                    line(l, context_, sw);
                    size_t end = m_.lines.back().end;
                    // (Its flags go to the Switch's end: only a stop is looked at.)
                    to_switch_end.push_back(end);
                    test = emit(C_CASE_TEST, 0, 0, sw);
                }
                // The block of the last of the Case and Else lines written one under the other.
                int last = l;
                for (int n = next_meaningful(last + 1);
                     n >= 0 && src_[static_cast<size_t>(n)].indent == case_level && (begins_with(n, "case") || begins_with(n, "else"));
                     n = next_meaningful(n + 1))
                    last = n;
                int b = block_under(last);
                if (b >= 0) block(b, src_[static_cast<size_t>(b)].indent, new_context(CX_CASE, i, src_[static_cast<size_t>(b)].indent));
                to_switch_end.push_back(emit(C_JUMP));
                if (is_else) break;
                m_.code[test].c = static_cast<uint32_t>(here());
            }
        }
        restore(state);
        for (size_t k : to_switch_end) to_end_.push_back(k);
        consumed_ = last_of_block(i);
        return kAtStart;
    }

    // "For (name = start Thru limit Step step)": For's call with its arguments, then the loop.
    int statement_for(SourceLine& s, int mark) {
        int i = cur_;
        CallInfo c;
        c.line = li_;
        c.mark = static_cast<int16_t>(mark);
        c.fn = s.extras[0].fn;
        c.argc = s.extras[0].argc;
        for (const Sym& it : st_) c.items.push_back(it.info);
        m_.calls.push_back(std::move(c));
        LoopInfo loop;
        loop.line = li_;
        loop.call = static_cast<uint16_t>(m_.calls.size() - 1);
        for (const char* t = s.text.c_str(); *t; ++t)
            if ((t[0] | 0x20) == 's' && (t[1] | 0x20) == 't' && (t[2] | 0x20) == 'e' && (t[3] | 0x20) == 'p') loop.mentions_step = true;
        m_.loops.push_back(loop);
        uint16_t k = static_cast<uint16_t>(m_.loops.size() - 1);
        size_t begin = emit(C_FOR, 0, 0, k);
        // (The items left on the frame during the loop are its; those above the mark go with
        // the call.)
        after_call(mark);
        LineState state = save();
        int bu = block_under(i);
        std::vector<size_t> to_next;
        handlers_.push_back(&to_next);
        m_.loops[k].block = static_cast<uint32_t>(here());
        if (bu >= 0) {
            m_.loops[k].first_line = static_cast<int32_t>(m_.lines.size());
            block(bu, src_[static_cast<size_t>(bu)].indent, new_context(CX_FOR, i, src_[static_cast<size_t>(bu)].indent, k));
        }
        handlers_.pop_back();
        restore(state);
        size_t next = emit(C_FOR_NEXT, 0, 0, k);
        for (size_t p : to_next) m_.code[p].c = static_cast<uint32_t>(next);
        size_t end = emit(C_FOR_END, 0, 0, k);
        m_.code[begin].c = static_cast<uint32_t>(end);
        m_.code[next].c = static_cast<uint32_t>(end);
        statement_done();
        consumed_ = last_of_block(i);
        return kAtStart;
    }

    // "New names": every token after New is a constant (preparation makes them so); New takes
    // them in line order (keyword_take_items).
    int statement_new(SourceLine& s) {
        NewList nl;
        for (size_t k = 1; k < s.tokens.size(); ++k) {
            const Element& e = s.tokens[k];
            const char* word = text_of(&e.value);
            std::string w = word ? word : "";
            if (w == "|") break;
            if (w.empty() || !((w[0] >= 'a' && w[0] <= 'z') || (w[0] >= 'A' && w[0] <= 'Z'))) continue;
            nl.names.push_back(text_label(w));
            const char* cls = is_null(&e.label) ? nullptr : text_of(&e.label);
            nl.classes.emplace_back(cls ? cls : "");
            nl.class_labels.push_back(text_label(nl.classes.back()));
            LayoutName ln;
            ln.text = w;
            ln.findable = true;
            add_to_layout(ln);
        }
        nl.base_after = static_cast<uint16_t>(kFirstVariable + layout_.size());
        m_.news.push_back(std::move(nl));
        emit(C_NEW, 0, 0, static_cast<uint16_t>(m_.news.size() - 1));
        made_call_ = true;
        statement_done();
        return kAtStart;
    }

    friend struct SymActions;
};

void SymActions::member(Sym& left, const Sym& right) {
    uint16_t t = c.new_temp();
    c.m_.member_sites.emplace_back();
    c.emit(C_MEMBER, 0, t, left.info.v, right.info.v, static_cast<uint32_t>(c.m_.member_sites.size() - 1));
    c.release(left.info.v);
    c.release(right.info.v);
    c.note_operator();
    left = Compiler::temp_sym(t);
}

void SymActions::subscript(Sym& array, const Sym* index) {
    uint16_t t = c.new_temp();
    c.emit(C_SUBSCRIPT, index ? 1 : 0, t, array.info.v, index ? index->info.v : kNullOperand);
    c.release(array.info.v);
    if (index) c.release(index->info.v);
    c.note_operator();
    array = Compiler::temp_sym(t);
}

void SymActions::null_item(Sym& at) { at = Sym{}; }

bool SymActions::unary(OpCode op, Sym& op_item, const Sym& operand) {
    c.note_operator();
    if (op == OP_INC || op == OP_DEC) {
        c.emit(C_INC_DEC, op, 0, operand.info.v);
        c.release(operand.info.v);
        return false;
    }
    uint16_t t = c.new_temp();
    c.emit(C_UNARY, op, t, operand.info.v);
    c.release(operand.info.v);
    op_item = Compiler::temp_sym(t);
    return true;
}

// The step of a two-operand operator: one of its own where two plain integers take it in line.
CodeOp binary_step(OpCode op) {
    switch (op) {
    case OP_MUL: return C_MUL;
    case OP_ADD: return C_ADD;
    case OP_SUB: return C_SUB;
    case OP_MOD: return C_MOD;
    case OP_LT: return C_LT;
    case OP_GT: return C_GT;
    case OP_LE: return C_LE;
    case OP_GE: return C_GE;
    case OP_EQ: return C_EQ;
    case OP_NE: return C_NE;
    default: return C_BINARY;
    }
}

void SymActions::binary(OpCode op, Sym& left, const Sym& right) {
    uint16_t t = c.new_temp();
    c.emit(binary_step(op), op, t, left.info.v, right.info.v);
    c.release(left.info.v);
    c.release(right.info.v);
    c.note_operator();
    left = Compiler::temp_sym(t);
}

void SymActions::assign(const Sym& target, const Sym& source) {
    c.emit(C_ASSIGN, 0, 0, target.info.v, source.info.v);
    c.release(target.info.v);
    c.release(source.info.v);
    c.note_operator();
}

void SymActions::raise(int code) {
    c.emit(C_RAISE, 0, 0, static_cast<uint16_t>(code));
    c.note_operator();
}

// The lines of the method after its header, each prepared; false when one cannot be.
bool read_lines(Image* header, std::vector<SourceLine>& out) {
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
        fast_copy(&s.value, &v);
        s.indent = l->indentation;
        s.text = text_line_of(l);
        s.blank = line_is_blank(l);
        // (Lines are prepared when they run, as the walk prepares them; the compiler takes
        // their tokens apart from them.)
        if (!s.blank && !detached_tokens(s.text.c_str(), &s.tokens, &s.extras)) return false;
        out.push_back(std::move(s));
    }
    return true;
}

}  // namespace

std::unique_ptr<CompiledForm> compile_method(Image* header) {
    auto form = std::make_unique<CompiledForm>();
    std::vector<SourceLine> lines;
    LineRef h;
    h.set(header);
    bool ok = read_lines(header, lines);
    header = h.get();
    if (ok && header) {
        Compiler c(*form, lines);
        ok = c.compile(header);
    }
    if (!ok) form->walk = true;
    return form;
}

}  // namespace kelp
