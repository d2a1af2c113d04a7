#!/usr/bin/env python3
"""kelp --lsp as an editor talks to it, through the real binary.

    lsp_exchange_test.py KELP

The exchange: initialize; didOpen of a file with one mistake and the diagnostic published for it
(its line and code); the document's symbols; definitions in the same file, in a file beside it on
disk and through a parent class; hover on a built-in; completion after "Str:"; shutdown and exit
(status 0). Then what a broken editor might send: bad framing, a body that is no JSON, messages
that are no requests, unknown methods, bad parameters, requests before initialize and after
shutdown: each gets its JSON-RPC error and the server answers the next request. Last, random bytes:
the server ends at the end of its input, and everything it wrote is framed JSON.
"""
import json
import os
import random
import select
import subprocess
import sys
import tempfile
import time

KELP = os.path.abspath(sys.argv[1])
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


class Server:
    def __init__(self, cwd):
        # Standard error is kept: a sanitizer's report there fails the test whatever the status.
        self.errors = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([KELP, "--lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.errors, cwd=cwd)
        self.buffer = b""
        self.next_id = 1

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def request(self, method, params=None):
        rid = self.next_id
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": rid, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return rid

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def _fill(self, deadline):
        remaining = deadline - time.time()
        if remaining <= 0:
            raise TimeoutError("no reply from kelp --lsp")
        ready, _, _ = select.select([self.proc.stdout], [], [], remaining)
        if not ready:
            raise TimeoutError("no reply from kelp --lsp")
        chunk = os.read(self.proc.stdout.fileno(), 65536)
        if not chunk:
            raise EOFError("kelp --lsp closed its output")
        self.buffer += chunk

    def read(self, timeout=10):
        """The next message the server wrote."""
        deadline = time.time() + timeout
        while b"\r\n\r\n" not in self.buffer:
            self._fill(deadline)
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        length = None
        for line in head.split(b"\r\n"):
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        assert length is not None, head
        while len(self.buffer) < length:
            self._fill(deadline)
        body, self.buffer = self.buffer[:length], self.buffer[length:]
        return json.loads(body)

    def reply(self, rid):
        """The response to request rid (notifications before it are kept in self.notes)."""
        while True:
            m = self.read()
            if m.get("id") == rid and "method" not in m:
                return m
            self.notes.append(m)

    notes = []

    def diagnostics(self, uri):
        """The diagnostics last published for uri, reading until they come."""
        while True:
            for m in reversed(self.notes):
                if m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri:
                    self.notes.remove(m)
                    return m["params"]
            self.notes.append(self.read())

    def finish(self, timeout=10):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return "hang"
        self.errors.seek(0)
        errors = self.errors.read().decode(errors="replace")
        check("Sanitizer" not in errors and "runtime error" not in errors, "standard error: %s" % errors[:2000])
        return code


SHAPES = """| Shapes: a class other files build on.
class:shape sides
shape:area(x)
  Return 0
shape:describe
  Str:PutLine("a shape")
"""

MAIN = """| The main program: one mistake (Str:Lenn).
class:square parent:shape
square:area(side)
  Return side * side
main:start
  New square:s
  x = square:area(3)
  square:describe
  Str:Lenn("abc")
  Str:PutLine(To:Str(x))
"""


def position_of(text, line, needle, offset=0):
    return {"line": line, "character": text.splitlines()[line].index(needle) + offset}


def exchange(tmp):
    with open(os.path.join(tmp, "shapes.k"), "w") as f:
        f.write(SHAPES)
    main_path = os.path.join(tmp, "main.k")
    with open(main_path, "w") as f:
        f.write(MAIN)
    main_uri = "file://" + main_path
    shapes_uri = "file://" + os.path.join(tmp, "shapes.k")
    s = Server(tmp)
    rid = s.request("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
    r = s.reply(rid)
    caps = r["result"]["capabilities"]
    check(caps.get("definitionProvider") and caps.get("hoverProvider") and caps.get("documentSymbolProvider"),
          "initialize offers definitions, hover and symbols: %s" % caps)
    check(":" in caps["completionProvider"]["triggerCharacters"], "completion is triggered by ':'")
    check(caps.get("positionEncoding") == "utf-16", "positions in UTF-16 unless asked otherwise")
    s.notify("initialized", {})
    s.notify("textDocument/didOpen",
             {"textDocument": {"uri": main_uri, "languageId": "kelp", "version": 1, "text": MAIN}})
    d = s.diagnostics(main_uri)
    diags = d["diagnostics"]
    check(len(diags) == 1, "one diagnostic for the one mistake: %s" % diags)
    if diags:
        check(diags[0]["code"] == 745 and diags[0]["range"]["start"] == {"line": 8, "character": 2}
              and diags[0]["range"]["end"] == {"line": 8, "character": 10} and diags[0]["severity"] == 1
              and "Str:Lenn" in diags[0]["message"], "the diagnostic's line, columns and code: %s" % diags[0])
    check(d.get("version") == 1, "the diagnostics name the document's version")

    rid = s.request("textDocument/documentSymbol", {"textDocument": {"uri": main_uri}})
    symbols = s.reply(rid)["result"]
    outline = [(x["name"], x["kind"], [(c["name"], c["kind"]) for c in x.get("children", [])]) for x in symbols]
    check(outline == [("square", 5, [("area", 6)]), ("main", 5, [("start", 6)])],
          "symbols: the classes and their methods: %s" % outline)
    if symbols:
        check(symbols[0]["range"]["start"]["line"] == 1 and symbols[0]["range"]["end"]["line"] == 3,
              "a class spans its declaration and methods: %s" % symbols[0]["range"])

    def definition(line, needle, offset=1):
        rid = s.request("textDocument/definition",
                        {"textDocument": {"uri": main_uri}, "position": position_of(MAIN, line, needle, offset)})
        return s.reply(rid)["result"]

    # In the same file; in the file beside it on disk, through the parent class; a parent's class.
    loc = definition(6, "square:area", 8)
    check(loc == [{"uri": main_uri, "range": {"start": {"line": 2, "character": 0},
                                              "end": {"line": 2, "character": 11}}}],
          "square:area is defined in main.k line 3: %s" % loc)
    loc = definition(7, "square:describe", 3)
    check(loc and loc[0]["uri"] == shapes_uri and loc[0]["range"]["start"]["line"] == 4,
          "square:describe is shape:describe, in shapes.k line 5: %s" % loc)
    loc = definition(1, "parent:shape", 9)
    check(loc and loc[0]["uri"] == shapes_uri and loc[0]["range"]["start"]["line"] == 1,
          "parent:shape is declared in shapes.k line 2: %s" % loc)
    check(definition(9, "Str:PutLine") is None, "a built-in has no definition in the sources")

    rid = s.request("textDocument/hover",
                    {"textDocument": {"uri": main_uri}, "position": position_of(MAIN, 9, "PutLine")})
    hover = s.reply(rid)["result"]
    text = hover["contents"]["value"] if hover else ""
    check("Str:PutLine" in text and "1 argument" in text and "ends the line" in text,
          "hover on a built-in: its name, argument count and note: %r" % text)
    check(hover and hover["range"] == {"start": {"line": 9, "character": 2}, "end": {"line": 9, "character": 13}},
          "the hover covers the call: %s" % (hover and hover["range"]))

    rid = s.request("textDocument/completion",
                    {"textDocument": {"uri": main_uri}, "position": position_of(MAIN, 9, "Line(")})
    items = s.reply(rid)["result"]["items"]
    labels = [i["label"] for i in items]
    check("PutLine" in labels and "Put" in labels and "Len" in labels and "Exit" not in labels,
          "completion after Str:Put offers Str's built-ins: %s" % labels)
    put_line = [i for i in items if i["label"] == "PutLine"]
    check(put_line and put_line[0]["textEdit"]["range"] == {"start": {"line": 9, "character": 6},
                                                            "end": {"line": 9, "character": 9}}
          and "1 argument" in put_line[0]["detail"], "the completion replaces the method part: %s" % put_line)

    # A change to the document: the mistake mended, the diagnostics cleared.
    fixed = MAIN.replace("Str:Lenn", "Str:Len")
    s.notify("textDocument/didChange",
             {"textDocument": {"uri": main_uri, "version": 2}, "contentChanges": [{"text": fixed}]})
    d = s.diagnostics(main_uri)
    check(d["diagnostics"] == [] and d["version"] == 2, "after the change, no diagnostics: %s" % d)

    rid = s.request("shutdown")
    check(s.reply(rid).get("result", "missing") is None, "shutdown answers null")
    s.notify("exit", None)
    code = s.finish()
    check(code == 0, "exit after shutdown ends with status 0, not %s" % code)


def broken_editor(tmp):
    s = Server(tmp)

    def error_of(reply):
        return reply.get("id"), reply.get("error", {}).get("code")

    s.send_raw(b"Content-Length: abc\r\n\r\n")
    check(error_of(s.read()) == (None, -32700), "a length that is no number: a parse error")
    s.send_raw(b"Content-Type: text/plain\r\n\r\n")
    check(error_of(s.read()) == (None, -32700), "no Content-Length: a parse error")
    s.send_raw(b"garbage without a colon\r\n\r\n")
    check(error_of(s.read()) == (None, -32700), "a line that is no header: a parse error")
    body = b"{not json"
    s.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    check(error_of(s.read()) == (None, -32700), "a body that is no JSON: a parse error")
    body = b'{"jsonrpc":"2.0","id":5,"method":"x","params":"\xff"}'
    s.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    check(error_of(s.read()) == (None, -32700), "a body that is no UTF-8: a parse error")
    s.send([1, 2])
    check(error_of(s.read()) == (None, -32600), "an array: an invalid request")
    deep = b"[" * 100000 + b"]" * 100000
    s.send_raw(b"Content-Length: %d\r\n\r\n" % len(deep) + deep)
    check(error_of(s.read()) == (None, -32600), "nesting deeper than any request: an invalid request")
    s.send({"jsonrpc": "2.0", "id": {"a": 1}, "method": "initialize"})
    check(error_of(s.read()) == (None, -32600), "an id that is an object: an invalid request")
    s.send({"jsonrpc": "1.0", "id": 7, "method": "initialize"})
    check(error_of(s.read()) == (7, -32600), "another JSON-RPC version: an invalid request")
    rid = s.request("textDocument/hover", {})
    check(error_of(s.reply(rid)) == (rid, -32002), "a request before initialize: not initialized")
    rid = s.request("initialize", {"capabilities": {"general": {"positionEncodings": ["utf-8", "utf-16"]}}})
    check(s.reply(rid)["result"]["capabilities"]["positionEncoding"] == "utf-8", "UTF-8 positions when offered")
    rid = s.request("initialize", {})
    check(error_of(s.reply(rid)) == (rid, -32600), "a second initialize: an invalid request")
    rid = s.request("workspace/nothing", {})
    check(error_of(s.reply(rid)) == (rid, -32601), "an unknown method: method not found")
    s.notify("workspace/nothing", {})            # an unknown notification: no answer
    s.notify("textDocument/didOpen", {"textDocument": {"uri": 5}})   # bad parameters of a notification
    rid = s.request("textDocument/hover", {"textDocument": {"uri": "file:///nowhere.k"},
                                           "position": {"line": 0, "character": 0}})
    check(error_of(s.reply(rid)) == (rid, -32602), "a document that is not open: invalid params")
    rid = s.request("textDocument/definition", {"textDocument": {}})
    check(error_of(s.reply(rid)) == (rid, -32602), "parameters missing: invalid params")
    uri = "file://" + os.path.join(tmp, "odd.k")
    s.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "kelp", "version": 1,
                                                       "text": "odd:start\n\tx = \"\u00e9\U0001F600\" + Str:Nope(1)\n"}})
    d = s.diagnostics(uri)["diagnostics"]
    # The tab is 8 columns to the checker but one byte to the editor; the accent takes 2 bytes and
    # the emoji 4.
    check(d and d[0]["range"]["start"] == {"line": 1, "character": 16} and d[0]["code"] == 745,
          "columns in UTF-8 bytes past a tab and wide characters: %s" % d)
    for line, character in ((99, 0), (-1, 0)):
        rid = s.request("textDocument/hover", {"textDocument": {"uri": uri},
                                               "position": {"line": line, "character": character}})
        reply = s.reply(rid)
        check(reply.get("result", "missing") is None or error_of(reply)[1] == -32602,
              "a position outside the text: null or invalid params: %s" % reply)
    rid = s.request("textDocument/hover", {"textDocument": {"uri": uri}, "position": {"line": 1, "character": 999}})
    check("result" in s.reply(rid), "a position past the end of a line is its end")
    rid = s.request("shutdown")
    s.reply(rid)
    rid = s.request("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
    check(error_of(s.reply(rid)) == (rid, -32600), "a request after shutdown: an invalid request")
    check(s.finish() == 0, "the end of the input after shutdown: status 0")

    s = Server(tmp)
    s.send({"jsonrpc": "2.0", "method": "exit"})
    check(s.finish() == 1, "exit without shutdown: status 1")


def random_bytes(tmp):
    rng = random.Random(43)
    pieces = [b"Content-Length: ", b"\r\n", b"\r\n\r\n", b"{", b"}", b'"jsonrpc":"2.0"', b'"id":1',
              b'"method":"initialize"', b'"method":"textDocument/didOpen"', b":", b",", b"[", b"]", b"12", b"\xff"]
    data = b""
    for _ in range(400):
        if rng.random() < 0.5:
            data += rng.choice(pieces)
        else:
            data += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 20)))
    s = Server(tmp)
    try:
        s.send_raw(data)
    except BrokenPipeError:
        pass
    code = s.finish(timeout=20)
    check(code in (0, 1), "random bytes: the server ends at the end of its input (status %s)" % code)
    out = s.buffer + s.proc.stdout.read()
    while out:
        head, sep, rest = out.partition(b"\r\n\r\n")
        check(sep and head.startswith(b"Content-Length: "), "random bytes: every reply is framed")
        if not sep:
            break
        length = int(head.split(b":")[1])
        try:
            json.loads(rest[:length])
        except ValueError:
            check(False, "random bytes: a reply that is no JSON")
        out = rest[length:]


with tempfile.TemporaryDirectory() as tmp:
    for part in (exchange, broken_editor, random_bytes):
        try:
            part(tmp)
        except (TimeoutError, EOFError, KeyError, TypeError, IndexError) as e:
            check(False, "%s: %r" % (part.__name__, e))

print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
sys.exit(1 if failures else 0)
