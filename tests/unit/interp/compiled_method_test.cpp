// Compiled methods: the compiled form of a method does exactly what the walk of its lines does.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "interp/compiled_method.h"
#include "interp/prepared_line.h"
#include "interp/tracing.h"
#include "object/frames.h"
#include "support/interp.h"

namespace kelp::testing {
namespace {

class CompiledMethodTest : public InterpTest {
protected:
    void TearDown() override {
        set_compiled_methods(true);
        InterpTest::TearDown();
    }

    // What running plan:go leaves: the log, the error codes and the message of the first error.
    std::string run_go() {
        test_log().clear();
        error_codes().clear();
        error_boxes().clear();
        // Bounded, so that a loop that would not end fails the comparison instead of hanging it.
        set_line_budget(1000000);
        call("plan", "go");
        end_line_budget();
        std::string out = log_joined();
        for (int c : error_codes()) out += "\nerror " + std::to_string(c);
        for (const std::string& b : error_boxes()) out += "\nbox " + b;
        return out;
    }

    // Runs plan:go with the lines given (each logged by what follows it), once walked and once
    // compiled; both must leave the same.
    void compare(const std::string& body, const std::string& extra = "") {
        load("plan:go\n  New a, b, c, d, s, x, i, n\n  a = 3\n  b = 4\n  c = 5\n  d = 2\n  s = \"ab\"\n" + body +
             extra);
        set_compiled_methods(false);
        std::string walked = run_go();
        EXPECT_FALSE(walked.empty()) << body;
        // The compiled form of every method does what the walk of its lines does.
        set_compiled_methods(true);
        forget_compiled_methods();
        uint64_t walked_before = methods_left_to_the_walk();
        std::string compiled = run_go();
        EXPECT_EQ(methods_left_to_the_walk(), walked_before) << "a method was left to the walk:\n" << body;
        EXPECT_EQ(compiled, walked) << "compiled:\n" << body;
    }

};

TEST_F(CompiledMethodTest, LinesDoWhatTheWalkDoes) {
    // One body per group, so that an error in one group does not hide the others.
    const char* bodies[] = {
        // arithmetic, precedence and the result rules
        "  x = a + b * c - d\n  t:log(x)\n"
        "  x = (a + b) * (c - d) % 7\n  t:log(x)\n"
        "  x = a / d\n  t:log(x)\n"
        "  x = 7 / d\n  t:log(x)\n"
        "  x = a % 0\n  t:log(x)\n"
        "  x = 2147483647 + a\n  t:log(x)\n"
        "  x = 65536 * 65536 * a\n  t:log(x)\n"
        "  x = a - 3\n  t:log(x)\n"
        "  x = 6 & a ? 8 ~ 1\n  t:log(x)\n"
        "  x = a < b and c > d or 0\n  t:log(x)\n",
        // strings, numbers read from strings, dates
        "  x = s + a + \"z\"\n  t:log(x)\n"
        "  x = \"12\" * a\n  t:log(x)\n"
        "  x = \"12\" + a\n  t:log(x)\n"
        "  x = s == \"AB\"\n  t:log(x)\n"
        "  x = s < \"b\"\n  t:log(x)\n"
        "  x = t:date(10) + a\n  t:log(t:kind(x))\n"
        "  x = t:date(10) > a\n  t:log(t:kind(x))\n"
        "  x = 2.5 * d\n  t:log(t:kind(x))\n",
        // keywords: "&" is applied before the comparison, a single "=" compares
        "  If a & b == 0\n    t:log(\"and first\")\n"
        "  If a + 1 = b\n    t:log(\"compares\")\n"
        "  i = 0\n  While i < 3\n    i = i + 1\n  t:log(i)\n"
        "  If (a + b == 7)\n    t:log(\"in parentheses\")\n"
        "  i = 0\n  While (i < 2)\n    i = i + 1\n  t:log(i)\n"
        "  t:log(Plan:Twice(a + 1))\n"
        "  t:log(Plan:Mod(a, b))\n",
        // keywords whose line goes on after parentheses: the whole rest of the line is theirs;
        // Case takes the value on its right with the arithmetic applied, and the comparisons
        // are applied to its result
        "  If (a + b) % 7 == 0\n    t:log(\"group and more\")\n"
        "  If (a) > 3\n    t:log(\"never\")\n"
        "  If (a) = 3\n    t:log(\"compares\")\n"
        "  If (0) ?? a\n    t:log(\"or\")\n"
        "  If Str:Len(s) > 1\n    t:log(\"a call first\")\n"
        "  If (Str:Len(s)) + a == 5 && (b) - 1 == a\n    t:log(\"calls in groups\")\n"
        "  If (a) + t:len(s) == 5\n    t:log(\"a call last\")\n"
        "  i = 0\n  While (i + 1) < 3\n    i = i + 1\n  t:log(i)\n"
        "  i = 0\n  While (i) * 2 < 9\n    i = i + 1\n  t:log(i)\n"
        "  Switch (a) + 1\n    Case (b)\n      t:log(\"switch on a + 1\")\n"
        "  Switch\n    Case (a) * 2 > 7\n      t:log(\"never\")\n    Case (a) * 2 > 5\n      t:log(\"case compares after\")\n"
        "  Switch s + \"X\"\n    Case (s) + \"x\"\n      t:log(\"case text\")\n"
        "  Switch 1\n    Case a > 2\n      t:log(\"case with a selector\")\n"
        "  t:log(Plan:Ret(a), Plan:Ret(b), Plan:Rets(a, s), Plan:Rets(d, \"xyz\"))\n"
        "  x = Plan:Ret(c)\n  t:log(x)\n",
        // calls: lone names and constants, labelled constants, more values than parameters
        "  t:log(a, (b), \"q\", 7)\n"
        "  t:log(a + b, c * d, s + \"!\")\n"
        "  x = t:len(s + s)\n  t:log(x)\n"
        "  x = a + t:len(s)\n  t:log(x)\n"
        "  x = Plan:Pair(a, b + 1)\n  t:log(x)\n"
        "  x = Plan:Pair(a)\n  t:log(x)\n",
        // values that do not stand for themselves: long strings assigned, compared, returned
        "  x = s + s + s + s + s + s\n  t:log(x)\n"
        "  If s + s + s + s + s == \"ababababab\"\n    t:log(\"long equal\")\n"
        "  While s + s + s + s + s == \"\"\n    t:log(\"never\")\n"
        "  t:log(Plan:Pair(s + s + s, s + s + s + s))\n"
        "  x = a / 0\n  t:log(x)\n",
        // member reads: alone, in expressions, chained, of nothing, of a member not there yet
        "  n = Plan:Point(a)\n  x = n->x + n->y * b\n  t:log(x)\n"
        "  If n->x == a && n->name == \"p\" + a\n    t:log(\"members\")\n"
        "  x = n->name\n  t:log(x)\n"
        "  x = n->next\n  t:log(x)\n"
        "  n->next = Plan:Point(b)\n  x = n->next->y + 1\n  t:log(x)\n"
        "  t:log(n->x, n->next->name + s)\n"
        "  x = Plan:Pair(n->x, n->next->x)\n  t:log(x)\n"
        "  x = a->x\n  t:log(x)\n"
        "  Return n->x * 10 + n->next->x\n",
        // member assignments: members there, members added (in the order the reads make them),
        // chained, long strings, structures, of nothing
        "  n = Plan:Point(a)\n  n->x = n->x + 1\n  n->y = a * b\n  t:log(n->x, n->y)\n"
        "  n->next = n->y\n  n->name = n->next\n  t:log(Word:Len(n), Class:At(n, 4), Class:At(n, 5))\n"
        "  n = Plan:Point(b)\n  n->next = n->name + s\n  t:log(Word:Len(n), n->next)\n"
        "  x = Plan:Point(c)\n  n->next = x\n  n->next->y = s + s + s + s + s + s\n  t:log(x->y)\n"
        "  n->next->next = n\n  n->next->next->x = 99\n  t:log(n->x)\n"
        "  a->x = 5\n  t:log(a)\n",
        "  n = Plan:Bare()\n  n->y = n->x\n  t:log(Word:Len(n), Class:At(n, 1), Class:At(n, 2))\n",
        // calls of built-ins that read only their arguments, inside expressions: of names,
        // constants, results, members, nulls and long strings, nested, beside other calls
        "  x = Str:Len(s) + Str:In(s, \"b\") * 10 + Num:Int(c / d)\n  t:log(x)\n"
        "  If Str:Len(s + s) > 3 && Str:In(s, \"z\") == 0\n    t:log(\"plain calls\")\n"
        "  x = Str:Len(Str:Len(s) + \"abc\") + Str:Ind(\"  q\")\n  t:log(x)\n"
        "  x = Str:Len(i) + Str:Len(nosuchnothing) \n  t:log(x)\n",
        "  i = 0\n  x = Str:Len(i) + Num:Abs(i - 5)\n  t:log(x)\n"
        "  n = Plan:Point(a)\n  x = Str:Len(n->name) + Str:Len(n->next)\n  t:log(x)\n"
        "  n->y = Str:In(n->name, \"3\") + 1\n  t:log(n->y)\n"
        "  x = Str:Len(s + s + s + s + s + s) - Str:In(s + s + s + s, \"ba\")\n  t:log(x)\n"
        "  t:log(Str:Len(s) + Plan:Twice(a), Plan:Pair(Str:In(s, \"b\"), a))\n"
        "  x = Plan:Twice(Str:Len(s) * 3) + Str:Len(s)\n  t:log(x)\n"
        "  Return Str:Len(s) + Num:Int(7 / d)\n",
        // a member the class does not declare (712)
        "  n = Plan:Point(a)\n  x = n->zz + 1\n  t:log(x)\n",
        "  n = Plan:Point(a)\n  n->zz = 1\n  t:log(n->x)\n",
        // names the frame does not hold (an error stops the method: one each)
        "  x = a + nosuch\n  t:log(x)\n",
        "  t:log(nosuch)\n",
        "  nosuch = Plan:Twice(a)\n  t:log(a)\n",
        "  If nosuch > 1\n    t:log(\"never\")\n",
    };
    const std::string methods =
        "class:point x y name next\n"
        "plan:point(v)\n"
        "  New point:q\n"
        "  q->x = v\n"
        "  q->y = v * 2\n"
        "  q->name = \"p\" + v\n"
        "  Return q\n"
        "plan:bare\n"
        "  New point:q\n"
        "  Return q\n"
        "plan:twice(v)\n"
        "  Return v * 2\n"
        "plan:mod(p, q)\n"
        "  Return ((p * q) % 5)\n"
        "plan:pair(p, q)\n"
        "  Return p + \"/\" + q\n"
        "plan:ret(v)\n"
        "  Return (v * 2) + 1\n"
        "plan:rets(v, w)\n"
        "  Return (Str:Len(w)) * v + Num:Abs(v - 9)\n";
    for (const char* body : bodies) compare(body, methods);
}

TEST_F(CompiledMethodTest, AParameterPassedByReferenceIsReadAndAssignedThroughItsReference) {
    compare(
        "  Plan:Bump(*a)\n  t:log(a)\n"
        "  Plan:Bump(*s)\n  t:log(s)\n",
        "plan:bump(*p)\n"
        "  p = p + 1\n"
        "  t:log(p * 2)\n"
        "  p = Plan:Same(p)\n"
        "  p = Plan:Same(p + 1)\n"
        "  t:log(p)\n"
        "plan:same(v)\n"
        "  Return v\n");
}

TEST_F(CompiledMethodTest, ACallThatDropsTheLinesOfItsCallerLeavesTheRestOfTheLineToTheWalk) {
    // The called method drops every line image (a flush); the line then goes on with what is
    // left of it, as the walk does.
    compare("  x = Plan:Flushed(a)\n  t:log(x)\n  t:log(a + 1, Plan:Flushed(b))\n",
            "plan:flushed(v)\n"
            "  Kelp:Flush(0)\n"
            "  Return v + 1\n");
}

// A method that writes its own text while it runs: the compiled run sees the write at the end
// of the line that made it and goes on line by line from there, as the walk would have read the
// lines (a later line changed, a line of a loop's block changed between passes, a line of a
// nested block made a Return).
TEST_F(CompiledMethodTest, AMethodWhoseTextIsWrittenWhileItRunsGoesOnLineByLine) {
    // Each method and what its log shows of the changed line.
    const std::pair<const char*, const char*> methods[] = {
        // Text:Chg of a line still to come.
        {"plan:self\n"
         "  t:log(\"one\")\n"
         "  Text:Chg(\"  t:log(55)\", Text:At(Method:Find(\"plan\", \"self\"), 5))\n"
         "  t:log(\"three\")\n"
         "  t:log(\"four\")\n"
         "  t:log(\"five\")\n", "one\nthree\n55\nfive"},
        // A line of a While's block changed on its second pass.
        {"plan:self\n"
         "  New i\n"
         "  i = 0\n"
         "  While i < 4\n"
         "    i = i + 1\n"
         "    t:log(\"pass\", i)\n"
         "    If i == 2\n"
         "      Text:Chg(\"    t:log(i * 10)\", Text:At(Method:Find(\"plan\", \"self\"), 6))\n"
         "  t:log(\"end\", i)\n", "pass|2\n30\n40\nend|4"},
        // A line of a For's block changed, the loop's own line left alone.
        {"plan:self\n"
         "  New i, n\n"
         "  n = 0\n"
         "  For (i = 1 Thru 5)\n"
         "    n = n + i\n"
         "    If i == 3\n"
         "      Text:Chg(\"    n = n + 100\", Text:At(Method:Find(\"plan\", \"self\"), 5))\n"
         "  t:log(\"for\", n, i)\n", "for|206|6"},
        // The line after the writing one replaced inside a nested If, and a Return after it.
        {"plan:self\n"
         "  New i\n"
         "  i = 1\n"
         "  If i == 1\n"
         "    If i < 2\n"
         "      Text:Chg(\"      Return 77\", Text:At(Method:Find(\"plan\", \"self\"), 8))\n"
         "      t:log(\"in if\")\n"
         "      t:log(\"never\")\n"
         "  t:log(\"after\")\n"
         "  Return 5\n", "in if\nresult|77"},
    };
    for (const auto& [m, shows] : methods) {
        SCOPED_TRACE(m);
        // The method is entered again before each run: the first run changed its text.
        std::string out[2];
        uint64_t gone_on = 0;
        for (int compiled = 0; compiled < 2; ++compiled) {
            load(std::string("plan:go\n  New x\n  x = Plan:Self()\n  t:log(\"result\", x)\n") + m);
            set_compiled_methods(compiled != 0);
            forget_compiled_methods();
            uint64_t before = runs_gone_on_line_by_line();
            out[compiled] = run_go();
            gone_on = runs_gone_on_line_by_line() - before;
        }
        EXPECT_EQ(out[1], out[0]);
        EXPECT_GT(gone_on, 0u) << "the compiled run did not go on line by line";
        EXPECT_NE(out[0].find(shows), std::string::npos) << out[0];
    }
}

// A line boundary's handler that moves the frame's line before the line runs: the compiled run
// does what the walk does (the line moved to runs next, and the run goes on after it).
namespace {
int g_moves = 0;
void rewind_once(Image* line) {
    if (g_moves > 0 || !line || std::string(line->text ? line->text : "").find("rewind here") == std::string::npos)
        return;
    ++g_moves;
    // Back to the method's third line (its header is line 0, New i line 1).
    Image* f = current_frame();
    Image* header = line->first_line ? line->first_line : line;
    Image* third = header->next_line ? header->next_line->next_line : nullptr;
    if (f && third) set_frame_line(f, &third->head);
}
}  // namespace

TEST_F(CompiledMethodTest, ALineMovedByTheTraceHookRunsAsWalked) {
    const std::string methods =
        "plan:self\n"
        "  New i\n"
        "  t:log(\"start\", i)\n"
        "  i = i + 1\n"
        "  t:log(\"rewind here\", i)\n"
        "  t:log(\"end\", i)\n";
    load("plan:go\n  t:log(Plan:Self())\n" + methods);
    std::string out[2];
    for (int compiled = 0; compiled < 2; ++compiled) {
        set_compiled_methods(compiled != 0);
        forget_compiled_methods();
        g_moves = 0;
        set_trace_line(rewind_once);
        out[compiled] = run_go();
        set_trace_line(nullptr);
        EXPECT_EQ(1, g_moves);
    }
    EXPECT_EQ(out[1], out[0]);
}

// Random method bodies of assignments, keywords (with and without parentheses, and with more of
// the line after parentheses), loops, Switch and Case, calls of methods that return, recurse,
// make variables and assign through a reference, and long strings: compiled, they do what their
// walk does.
class RandomBody {
public:
    explicit RandomBody(unsigned seed) : rng_(seed) {}

    std::string body() {
        std::string out;
        block(1, false, 0, out);
        return out + "  t:log(a, b, c, d, s, x)\n";
    }

private:
    std::mt19937 rng_;

    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    template <size_t N>
    const char* one_of(const char* const (&items)[N]) {
        return items[pick(static_cast<int>(N))];
    }

    std::string atom(int depth) {
        static const char* const names[] = {"a", "b", "c", "d", "s", "x"};
        static const char* const texts[] = {"\"x\"", "\"Ab\"", "\"12\"", "\"\"", "\"3.5\"", "\"a longer text\""};
        int r = pick(100);
        if (r < 35 || depth > 2) return one_of(names);
        if (r < 50) return std::to_string(pick(26) - 5);
        if (r < 58) return one_of(texts);
        if (r < 66) return "Plan:F(" + atom(depth + 1) + ")";
        if (r < 72) return "Plan:G(" + atom(depth + 1) + ", " + atom(depth + 1) + ")";
        if (r < 76) return "Plan:H(" + atom(depth + 1) + ")";
        if (r < 80) return "Plan:Rec(" + std::to_string(pick(5)) + ")";
        if (r < 81) return std::string(pick(2) ? "Plan:K(" : "Plan:J(") + atom(depth + 1) + ", " + atom(depth + 1) + ")";
        if (r < 82) return "t:len(" + atom(depth + 1) + ")";
        if (r < 84) return pick(2) ? "Str:Len(" + atom(depth + 1) + ")" : "Str:In(" + atom(depth + 1) + ", \"b\")";
        if (r < 90) {
            // A member read of whatever the name holds (a structure after "x = Plan:P(...)").
            static const char* const members[] = {"v", "w", "t", "next"};
            return std::string(one_of(names)) + "->" + one_of(members);
        }
        return "(" + expr(depth + 1) + ")";
    }

    static constexpr const char* kOps[] = {"+", "-", "*", "%", "/", "==", "<", ">", "!=", "&&", "??", "&", "?"};

    std::string expr(int depth) {
        std::string e = atom(depth);
        int n = pick(depth == 0 ? 4 : 2);
        for (int k = 0; k < n; ++k) e += std::string(" ") + one_of(kOps) + " " + atom(depth);
        return e;
    }

    // The rest of a keyword's line: an expression, the same in parentheses, or parentheses with
    // more of the line after them.
    std::string keyword_rest() {
        int r = pick(6);
        if (r < 2) return "(" + expr(0) + ")";
        if (r < 4) return "(" + expr(1) + ") " + one_of(kOps) + " " + atom(0);
        return expr(0);
    }

    // Loops use i and n, so none is nested in another.
    void block(int indent, bool in_loop, int depth, std::string& out) {
        static const char* const names[] = {"a", "b", "c", "d", "s", "x"};
        std::string pad(static_cast<size_t>(indent) * 2, ' ');
        int lines = 1 + pick(4);
        for (int k = 0; k < lines; ++k) {
            int r = pick(100);
            if (r < 30) {
                out += pad + one_of(names) + " = " + expr(0) + "\n";
            } else if (r < 36) {
                out += pad + one_of(names) + " = " + atom(0) + "\n";
            } else if (r < 50 && depth < 3) {
                out += pad + "If " + keyword_rest() + "\n";
                block(indent + 1, in_loop, depth + 1, out);
                if (pick(5) < 2) {
                    out += pad + "Else\n";
                    block(indent + 1, in_loop, depth + 1, out);
                }
            } else if (r < 58 && depth < 3 && !in_loop) {
                out += pad + "For (i = " + std::to_string(pick(4)) + " Thru " + std::to_string(pick(7)) + ")\n";
                block(indent + 1, true, depth + 1, out);
            } else if (r < 64 && depth < 3 && !in_loop) {
                static const char* const conds[] = {"n < %", "(n < %)", "(n + 1) < %", "(n) * 2 < %", "(n) < % && (1)"};
                std::string cond = one_of(conds);
                cond.replace(cond.find('%'), 1, std::to_string(pick(5)));
                out += pad + "n = 0\n" + pad + "While " + cond + "\n" + pad + "  ++n\n";
                block(indent + 1, true, depth + 1, out);
            } else if (r < 72) {
                out += pad + "s = s + \"|\" + " + expr(0) + "\n";
            } else if (r < 76) {
                out += pad + "Plan:Bump(*" + one_of(names) + ")\n";
            } else if (r < 80 && in_loop) {
                out += pad + "If " + expr(0) + "\n" + pad + "  " + (pick(2) ? "Break" : "Continue") + "\n";
            } else if (r < 84) {
                out += pad + "t:log(" + expr(0) + ")\n";
            } else if (r < 86 && depth < 3) {
                out += pad + "Switch" + (pick(3) ? " " + keyword_rest() : "") + "\n";
                for (int n = 1 + pick(3); n > 0; --n) {
                    out += pad + "  Case " + keyword_rest() + "\n";
                    if (pick(4)) block(indent + 2, in_loop, depth + 1, out);
                }
                if (pick(2)) {
                    out += pad + "  Else\n";
                    block(indent + 2, in_loop, depth + 1, out);
                }
            } else if (r < 88) {
                out += pad + one_of(names) + " = Plan:P(" + atom(0) + ")\n";
            } else if (r < 92) {
                static const char* const targets[] = {"->v", "->w", "->next->t", "->next->v"};
                out += pad + one_of(names) + one_of(targets) + " = " + expr(0) + "\n";
            } else {
                out += pad + "x = Plan:G(" + expr(0) + ", " + atom(0) + ")\n";
            }
        }
    }
};

TEST_F(CompiledMethodTest, RandomBodiesDoWhatTheirWalkDoes) {
    const std::string methods =
        "class:pt v w t next\n"
        "plan:p(k)\n"
        "  New pt:q\n"
        "  q->v = k\n"
        "  q->w = k + 1\n"
        "  q->next = q\n"
        "  Return q\n"
        "plan:f(v)\n"
        "  If v > 100\n"
        "    Return 1\n"
        "  Return v + 1\n"
        "plan:g(p, q)\n"
        "  Return (p + q)\n"
        "plan:h(v)\n"
        "  New w\n"
        "  w = v + v\n"
        "  If (w == 4)\n"
        "    Return (w)\n"
        "  Return w * 2 + v\n"
        "plan:k(p, q)\n"
        "  Return (p) * 2 + q\n"
        "plan:j(p, q)\n"
        "  If (p + q) % 3 == 1\n"
        "    Return (p) - q\n"
        "  Return (p < q) + (q) % 5\n"
        "plan:rec(k)\n"
        "  If k < 1\n"
        "    Return 0\n"
        "  Return k + Plan:Rec(k - 1)\n"
        "plan:bump(*p)\n"
        "  p = p + 1\n";
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        compare(RandomBody(seed).body(), methods);
    }
}

}  // namespace
}  // namespace kelp::testing
