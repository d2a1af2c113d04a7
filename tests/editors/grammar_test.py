#!/usr/bin/env python3
"""The TextMate grammar of Kelp (editors/kelp.tmLanguage.json) on a table of source lines.

    grammar_test.py GRAMMAR KEYWORD_TABLE_SOURCE

A small engine applies the grammar as an editor does (at each place the pattern that matches
earliest wins, the first listed among equals; a begin/end rule's end is tried before its inner
patterns), with Python's regular expressions, which are close enough to the grammar's for these
patterns. Each case names a part of a line and a scope it must get, or a scope it must not get.
Every keyword of the interpreter's keyword table (read from the C++ source that holds it) must be
a keyword or a constant of the grammar.
"""
import json
import re
import sys

grammar = json.load(open(sys.argv[1]))
table_source = open(sys.argv[2]).read()


class Rule:
    def __init__(self, raw):
        self.raw = raw
        self.name = raw.get("name")
        self.match = re.compile(raw["match"]) if "match" in raw else None
        self.begin = re.compile(raw["begin"]) if "begin" in raw else None
        self.end = re.compile(raw["end"]) if "end" in raw else None
        self.captures = raw.get("captures", {})
        self.begin_captures = raw.get("beginCaptures", raw.get("captures", {}))
        self.end_captures = raw.get("endCaptures", raw.get("captures", {}))
        self.patterns = raw.get("patterns", [])


rules = {}


def rule_of(raw):
    key = id(raw)
    if key not in rules:
        rules[key] = Rule(raw)
    return rules[key]


def expand(patterns):
    """The match and begin rules of a pattern list, includes resolved, in order."""
    out = []
    for p in patterns:
        if "include" in p:
            ref = p["include"]
            target = grammar if ref == "$self" else grammar["repository"][ref[1:]]
            out.extend(expand([target]) if "match" in target or "begin" in target else expand(target["patterns"]))
        elif "match" in p or "begin" in p:
            out.append(rule_of(p))
        else:
            out.extend(expand(p.get("patterns", [])))
    return out


def scopes_of(line):
    """The scopes of each character of a line (one line: every rule left open ends with it)."""
    scopes = [[] for _ in line]

    def paint(start, end, name):
        if name:
            for i in range(start, min(end, len(line))):
                scopes[i].append(name)

    def paint_captures(m, captures):
        for group, c in sorted(captures.items(), key=lambda kv: int(kv[0])):
            g = int(group)
            if m.start(g) >= 0:
                paint(m.start(g), m.end(g), c.get("name"))

    stack = []   # (rule, where it began)
    pos = 0
    for _ in range(10 * len(line) + 10):
        patterns = expand(stack[-1][0].patterns if stack else grammar["patterns"])
        best = None
        for r in patterns:
            m = (r.match or r.begin).search(line, pos)
            if m and (best is None or m.start() < best[0].start()):
                best = (m, r)
        end = stack[-1][0].end.search(line, pos) if stack else None
        if end and (best is None or end.start() <= best[0].start()):
            rule, start = stack.pop()
            paint(start, end.end(), rule.name)
            paint_captures(end, rule.end_captures)
            pos = end.end()
            continue
        if best is None:
            break
        m, r = best
        if r.match:
            paint(m.start(), m.end(), r.name)
            paint_captures(m, r.captures)
            pos = m.end() if m.end() > m.start() else m.end() + 1
        else:
            paint_captures(m, r.begin_captures)
            stack.append((r, m.start()))
            pos = m.end()
        if pos > len(line):
            break
    for rule, start in stack:
        paint(start, len(line), rule.name)
    return scopes


# (line, part of the line, scope it must get); a scope written "!scope" must not be there.
CASES = [
    ("| a comment line", "| a comment line", "comment.line.vertical-bar.kelp"),
    ("shapes:area(side, *out) | note", "shapes", "entity.name.type.class.kelp"),
    ("shapes:area(side, *out) | note", "area", "entity.name.function.definition.kelp"),
    ("shapes:area(side, *out) | note", "side", "variable.parameter.kelp"),
    ("shapes:area(side, *out) | note", "*", "storage.modifier.reference.kelp"),
    ("shapes:area(side, *out) | note", "| note", "comment.line.vertical-bar.kelp"),
    ("helper a b", "helper", "entity.name.function.definition.kelp"),
    ("class:Square sides parent:shape PARENT:\"my base\"", "class", "keyword.declaration.class.kelp"),
    ("class:Square sides parent:shape PARENT:\"my base\"", "Square", "entity.name.type.class.kelp"),
    ("class:Square sides parent:shape PARENT:\"my base\"", "parent", "storage.modifier.parent.kelp"),
    ("class:Square sides parent:shape PARENT:\"my base\"", "shape", "entity.other.inherited-class.kelp"),
    ("class:Square sides parent:shape PARENT:\"my base\"", "\"my base\"", "entity.other.inherited-class.kelp"),
    ("class:Square sides parent:shape PARENT:\"my base\"", "sides", "!entity.name.function.kelp"),
    ("  x = \"it's | no comment\" + 'say \"hi\"' | but this is", "\"it's | no comment\"", "string.quoted.double.kelp"),
    ("  x = \"it's | no comment\" + 'say \"hi\"' | but this is", "| no", "!comment.line.vertical-bar.kelp"),
    ("  x = \"it's | no comment\" + 'say \"hi\"' | but this is", "'say \"hi\"'", "string.quoted.single.kelp"),
    ("  x = \"it's | no comment\" + 'say \"hi\"' | but this is", "| but this is", "comment.line.vertical-bar.kelp"),
    ("  s = \"not closed", "\"not closed", "string.quoted.double.kelp"),
    ("  If Str:Len(x) > 2", "If", "keyword.control.kelp"),
    ("  If Str:Len(x) > 2", "Str", "entity.name.type.class.kelp"),
    ("  If Str:Len(x) > 2", "Len", "entity.name.function.kelp"),
    ("  If Str:Len(x) > 2", "Str:Len", "meta.function-call.kelp"),
    ("  If Str:Len(x) > 2", ">", "keyword.operator.kelp"),
    ("  If Str:Len(x) > 2", "2", "constant.numeric.kelp"),
    ("  If Str:Len(x) > 2", "x", "!keyword.control.kelp"),
    ("  while x and not_done or y", "while", "keyword.control.kelp"),
    ("  while x and not_done or y", "and", "keyword.operator.logical.kelp"),
    ("  while x and not_done or y", "not_done", "!keyword.operator.logical.kelp"),
    ("  Return True", "True", "constant.language.kelp"),
    ("  x = Null", "Null", "constant.language.kelp"),
    # A label before a number is no call; a sign belongs to a number only after a space, "=", ...
    ("  Row:1 Col:-2", "Row", "!entity.name.type.class.kelp"),
    ("  Row:1 Col:-2", "-2", "constant.numeric.kelp"),
    ("  x = -5 + y-1 + 1.5e-3 + .5", "-5", "constant.numeric.kelp"),
    ("  x = -5 + y-1 + 1.5e-3 + .5", "y-", "!constant.numeric.kelp"),
    ("  x = -5 + y-1 + 1.5e-3 + .5", "1.5e-3", "constant.numeric.kelp"),
    ("  x = -5 + y-1 + 1.5e-3 + .5", ".5", "constant.numeric.kelp"),
    ("  x = abc12 + 12abc", "12", "!constant.numeric.kelp"),
    ("  p = a->b", "->", "keyword.operator.kelp"),
    # A brace group is a line of code of its own, up to its matching brace.
    ("  x = {Num:Max(1, {2})} + 3", "{Num:Max(1, {2})}", "meta.brace-group.kelp"),
    ("  x = {Num:Max(1, {2})} + 3", "Max", "entity.name.function.kelp"),
    ("  x = {Num:Max(1, {2})} + 3", "3", "!meta.brace-group.kelp"),
    ("  x = {Num:Max(1, {2})} + 3", "{", "punctuation.section.braces.begin.kelp"),
    ("  x = {y | a note} + z", "| a note", "comment.line.vertical-bar.kelp"),
    ("  x = {y | a note} + z", "z", "!comment.line.vertical-bar.kelp"),
    # As the tokenizer reads it, a brace group ends at its brace even inside quotes.
    ("  x = {\"a}\" + z", "{\"a}", "meta.brace-group.kelp"),
    ("  x = {\"a}\" + z", "\" + z", "string.quoted.double.kelp"),
    # An indented line is no header, and a keyword after a class label is a method.
    ("  start", "start", "!entity.name.function.definition.kelp"),
    ("  x = Win:If", "If", "!keyword.control.kelp"),
    ("  x = c:\\dos\\file.txt", "dos", "!entity.name.function.kelp"),
]

failures = 0
for line, part, scope in CASES:
    start = line.index(part)
    got = scopes_of(line)[start:start + len(part)]
    wanted = not scope.startswith("!")
    name = scope.lstrip("!")
    ok = all((name in s) == wanted for s in got)
    if not ok:
        failures += 1
        print("FAIL: %r in %r: %s %s, got %s" % (part, line, "wants" if wanted else "must not have", name, got))

keywords = re.findall(r'\{nullptr, "(\w+)", kw_\w+, \d+\}', table_source)
if len(keywords) < 10:
    failures += 1
    print("FAIL: the keyword table was not found in", sys.argv[2])
for k in keywords:
    line = "  " + k.capitalize()
    s = scopes_of(line)[2]
    if not any(n in ("keyword.control.kelp", "constant.language.kelp") for n in s):
        failures += 1
        print("FAIL: the keyword %s is no keyword of the grammar: %s" % (k, s))

passed = len(CASES) + len(keywords) - failures
print("%d passed, %d failed" % (passed, failures))
sys.exit(1 if failures else 0)
