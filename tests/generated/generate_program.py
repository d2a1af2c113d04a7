#!/usr/bin/env python3
"""Writes a random Kelp program (deterministic by its seed) to standard output.

The programs are made to tell two ways of running methods apart: they call methods with as many
arguments as they have parameters and with fewer and more, by value and by reference, from inside
longer expressions; they recurse, make locals with New, read and write members and array
elements, build strings long and short, loop with For, While, Break and Continue, choose with
If, Else, Switch and Case, evaluate brace groups and Kelp:Do lines, read the stack, and make
errors (unknown variables, lines that do nothing, misplaced Else, bad For syntax) that stop the
method they happen in. Every loop is bounded. What a program computes goes to result.txt and to
standard output.

    generate_program.py SEED [NAME]
"""
import random
import sys

NAMES = ["a", "b", "c", "d", "s", "x", "total", "longername"]
MEMBERS = ["v", "w", "t", "next"]
TEXTS = ['"x"', '"Ab"', '"12"', '""', '"3.5"', '"a longer text"', '"-7"', '"zz top"']
OPS = ["+", "-", "*", "%", "/", "==", "<", ">", "!=", "<=", ">=", "&&", "??", "&", "?", "and", "or"]


class Program:
    def __init__(self, seed, name):
        self.r = random.Random(seed)
        self.name = name
        self.cls = name
        self.methods = []  # (name, params) of helper methods, for calls
        self.in_helper = False

    def pick(self, n):
        return self.r.randrange(n)

    def one(self, items):
        return items[self.pick(len(items))]

    def chance(self, percent):
        return self.pick(100) < percent

    # ---- expressions ----
    def call_of(self, depth):
        name, params = self.one(self.methods)
        n = len(params)
        r = self.pick(10)
        if r == 0 and n > 0:
            n -= 1        # fewer arguments than parameters
        elif r == 1:
            n += 1        # more
        args = ", ".join(self.atom(depth + 1) for _ in range(n))
        if n == 0 and self.chance(30):
            return "%s:%s" % (self.cls.capitalize(), name.capitalize())
        return "%s:%s(%s)" % (self.cls.capitalize(), name.capitalize(), args)

    def atom(self, depth):
        r = self.pick(100)
        if r < 30 or depth > 2:
            return self.one(NAMES)
        if r < 42:
            return str(self.pick(30) - 8)
        if r < 48:
            return self.one(TEXTS)
        if r < 62 and self.methods:
            return self.call_of(depth)
        if r < 66:
            return "%s->%s" % (self.one(NAMES), self.one(MEMBERS))
        if r < 69:
            return "Str:Len(%s)" % self.atom(depth + 1)
        if r < 71:
            return "Num:Max(%s, %s)" % (self.atom(depth + 1), self.atom(depth + 1))
        if r < 73:
            return "Num:Abs(%s)" % self.atom(depth + 1)
        if r < 75:
            return "Str:In(%s, \"b\")" % self.atom(depth + 1)
        if r < 77:
            return "{%s}" % self.expr(depth + 1)
        if r < 79:
            return "-" + self.one(NAMES)
        if r < 80:
            return "!" + self.one(NAMES)
        if r < 82:
            return "arr[%d]" % (self.pick(4) + 1)
        if r < 83:
            return "Word:Len(%s)" % self.atom(depth + 1)
        if r < 84:
            return "Kelp:StackLevel"
        return "(" + self.expr(depth + 1) + ")"

    def expr(self, depth=0):
        e = self.atom(depth)
        for _ in range(self.pick(4 if depth == 0 else 2)):
            e += " %s %s" % (self.one(OPS), self.atom(depth))
        return e

    def keyword_rest(self):
        r = self.pick(6)
        if r < 2:
            return "(" + self.expr() + ")"
        if r < 4:
            return "(" + self.expr(1) + ") " + self.one(OPS) + " " + self.atom(0)
        return self.expr()

    # ---- statements ----
    def block(self, indent, in_loop, depth, out, lines=None):
        pad = " " * (2 * indent)
        for _ in range(lines or 1 + self.pick(4)):
            r = self.pick(100)
            if r < 24:
                out.append(pad + "%s = %s" % (self.one(NAMES), self.expr()))
            elif r < 30:
                out.append(pad + "%s:Log(%s)" % (self.cls.capitalize(), self.expr()))
            elif r < 40 and depth < 3:
                out.append(pad + "If " + self.keyword_rest())
                self.block(indent + 1, in_loop, depth + 1, out)
                if self.chance(40):
                    out.append(pad + "Else")
                    self.block(indent + 1, in_loop, depth + 1, out)
            elif r < 46 and depth < 3 and not in_loop:
                step = ""
                if self.chance(25):
                    step = " Step %d" % self.one([-1, 1, 2, -2])
                out.append(pad + "For (i = %d Thru %s%s)" % (self.pick(5) - 1, self.one(["3", "2", "4 - 1", "Num:Min(b, 5)"]), step))
                self.block(indent + 1, True, depth + 1, out)
            elif r < 51 and depth < 3 and not in_loop:
                out.append(pad + "n = 0")
                out.append(pad + "While " + self.one(["n < %d", "(n < %d)", "(n + 1) < %d", "n < %d && (1)"]) % (self.pick(5) + 1))
                out.append(pad + "  ++n")
                self.block(indent + 1, True, depth + 1, out)
            elif r < 55 and in_loop:
                out.append(pad + "If " + self.expr())
                out.append(pad + "  " + self.one(["Break", "Continue"]))
            elif r < 59 and depth < 3:
                out.append(pad + "Switch" + (" " + self.keyword_rest() if self.chance(70) else ""))
                for _ in range(1 + self.pick(3)):
                    out.append(pad + "  Case " + self.keyword_rest())
                    if self.chance(75):
                        self.block(indent + 2, in_loop, depth + 1, out)
                if self.chance(50):
                    out.append(pad + "  Else")
                    self.block(indent + 2, in_loop, depth + 1, out)
            elif r < 63:
                out.append(pad + "s = s + \"|\" + " + self.expr())
            elif r < 66 and self.methods:
                out.append(pad + self.call_of(0))
            elif r < 69:
                out.append(pad + "%s->%s = %s" % (self.one(["x", "p", "q"]), self.one(MEMBERS), self.expr()))
            elif r < 71:
                out.append(pad + "x = %s:Make(%s)" % (self.cls.capitalize(), self.atom(0)))
            elif r < 73:
                out.append(pad + "arr[%d] = %s" % (self.pick(4) + 1, self.expr()))
            elif r < 75:
                out.append(pad + "%s:Bump(*%s)" % (self.cls.capitalize(), self.one(NAMES)))
            elif r < 76:
                out.append(pad + "Kelp:Do(0, \"%s:Log(a + 1)\")" % self.cls.capitalize())
            elif r < 77:
                out.append(pad + self.one(["nosuchname", "a", "7", "Else", "For (i - 1)", "x = nosuch + 1", "s ="]))
            elif r < 79:
                out.append(pad + "++" + self.one(NAMES))
            elif r < 80 and (depth > 0 or self.in_helper):
                out.append(pad + "Return " + self.expr())
            elif r < 82:
                out.append(pad + "total = total + Word:Len(Kelp:StackTop) + Str:Len(s)")
            else:
                out.append(pad + "x = %s:Pair(%s, %s)" % (self.cls.capitalize(), self.expr(), self.atom(0)))

    def method(self, name, params, body_lines, locals_=True):
        out = ["%s:%s(%s)" % (self.cls, name, ", ".join(params)) if params else "%s:%s" % (self.cls, name)]
        if locals_:
            plain = [p.strip("*") for p in params]
            mine = [n for n in ["i", "n"] + NAMES + ["p", "q", "arr"] if n not in plain]
            out.append("  New " + ", ".join(mine))
            out.append("  s = \"\"")
            out.append("  total = 0")
        out.extend(body_lines)
        return out

    def make(self):
        c = self.cls
        C = c.capitalize()
        fixed = [
            "class:pt v w t next",
            "%s:log(v)" % c,
            "  File:Write(\"result.txt\", \"\" + v)",
            "  Kelp:Say(\"\" + v)",
            "%s:make(k)" % c,
            "  New pt:q",
            "  q->v = k",
            "  q->w = k + 1",
            "  q->next = q",
            "  Return q",
            "%s:pair(p, q)" % c,
            "  Return p + \"/\" + q",
            "%s:bump(*p)" % c,
            "  p = p + 1",
            "%s:rec(k)" % c,
            "  If k < 1 or k > 30",
            "    Return 0",
            "  Return k + %s:Rec(k - 1)" % C,
        ]
        self.methods = [("pair", ["p", "q"]), ("rec", ["k"]), ("make", ["k"])]
        helpers = []
        self.in_helper = True
        for h in range(1 + self.pick(3)):
            params = self.r.sample(["a", "b", "c", "d", "*x"], self.pick(3))
            body = []
            self.block(1, False, 1, body)
            body.append("  Return " + self.expr())
            helpers.extend(self.method("h%d" % h, params, body))
            self.methods.append(("h%d" % h, [p.strip("*") for p in params]))
        self.in_helper = False
        start_body = ["  File:Create(\"result.txt\")", "  a = 3", "  b = 4", "  c = 5", "  d = 2", "  s = \"ab\"",
                      "  longername = 11", "  x = %s:Make(1)" % C, "  p = %s:Make(2)" % C, "  q = p"]
        self.block(1, False, 0, start_body, lines=6 + self.pick(8))
        for n in NAMES + ["i", "n"]:
            start_body.append("  %s:Log(\"%s \" + %s)" % (C, n, n))
        start_body.append("  %s:Log(\"members \" + x->v + \" \" + x->w + \" \" + p->v)" % C)
        start_body.append("  %s:Log(\"arr \" + arr[1] + \" \" + arr[2] + \" \" + arr[3] + \" \" + arr[4])" % C)
        start_body.append("  File:Close(\"result.txt\")")
        start = self.method("start", [], start_body)
        return "\n".join(["| generated program (seed)"] + start + fixed + helpers) + "\n"


def main():
    seed = int(sys.argv[1])
    name = sys.argv[2] if len(sys.argv) > 2 else "gen"
    sys.stdout.write(Program(seed, name).make())


if __name__ == "__main__":
    main()
