#!/usr/bin/env python3
"""kelp-store on record files made here: sound class files, a table of damaged ones (bytes
patched by hand from the record-file layout), --json read by the json module, a method printed
and compiled again, a file a running interpreter holds, and a journal a killed run left.

usage: store_tool_test.py KELP_STORE KELP EXAMPLES_DIR CRASH_PROGRAM
"""
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

TOOL, KELP, EXAMPLES, CRASH = (os.path.abspath(a) for a in sys.argv[1:5])
UNIT = 64
failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def tool(*args, cwd=None):
    p = subprocess.run([TOOL, *args], cwd=cwd, capture_output=True, timeout=120)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def compile_program(directory, name, text=None, ini=None):
    if text is not None:
        with open(os.path.join(directory, name + ".k"), "w") as f:
            f.write(text)
    cmd = [KELP, "--headless"] + (["--ini", ini] if ini else []) + [name + ".k"]
    subprocess.run(cmd, cwd=directory, stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                   env=dict(os.environ, KELP_HEADLESS="1"))
    return os.path.join(directory, name + ".klp")


# ---- the record-file layout, read by hand ------------------------------------------------------
def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def header(b):
    return {"next_free": u32(b, 8), "small_free": u32(b, 12), "large_free": u32(b, 16), "root": u32(b, 20)}


def blocks(b):
    """(unit, flags, next) of every block of the used space."""
    out, u, end = [], 1, header(b)["next_free"]
    while u < end:
        flags = b[u * UNIT + 4]
        out.append((u, flags, u32(b, u * UNIT)))
        u += 16 if (flags & 1) and u % 16 == 0 else 1
    return out


def chains(b):
    """Every live record: its chain of units."""
    info = {u: (f, n) for u, f, n in blocks(b)}
    out = {}
    for u, (f, n) in info.items():
        if f & 2 and b[u * UNIT + 5:u * UNIT + 9] != b"####":
            chain = [u]
            while n and n in info and len(chain) < 1000:
                chain.append(n)
                n = info[n][1]
            out[u] = chain
    return out


def put_u32(b, at, v):
    struct.pack_into("<I", b, at, v)


# ---- damage: each makes one violation and names the unit and rule check must report ----------
def loop_chain(b):
    r, chain = next((r, c) for r, c in sorted(chains(b).items()) if len(c) >= 2 and not b[r * UNIT + 4] & 1)
    put_u32(b, chain[-1] * UNIT, chain[1])
    return r, "loop"


def block_past_end(b):
    r, chain = next((r, c) for r, c in sorted(chains(b).items()) if len(c) >= 2 and not b[r * UNIT + 4] & 1)
    put_u32(b, chain[-1] * UNIT, header(b)["next_free"] + 3)
    return r, "past-end"


def node_too_many(b):
    root = header(b)["root"]
    b[root * UNIT + 5 + 2] = 25
    return root, "count"


def unreachable_node(b):
    h = header(b)
    end = h["next_free"]
    assert end % 16 == 0 and len(b) == end * UNIT
    b += b[h["root"] * UNIT:h["root"] * UNIT + 1024]
    put_u32(b, 8, end + 16)
    return end, "unreachable"


def bad_free_chain(b):
    r = min(chains(b))
    put_u32(b, 12, r)   # the small free chain starts at a live record
    return r, "free"


def cut_short(b):
    root = header(b)["root"]
    del b[root * UNIT + 100:]
    return root, "past-end"


DAMAGE = [loop_chain, block_past_end, node_too_many, unreachable_node, bad_free_chain, cut_short]


def main():
    work = tempfile.mkdtemp(prefix="kelp-store-test.")
    try:
        run_tests(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(len(failures), "failures")
        sys.exit(1)
    print("ok")


def run_tests(work):
    # Every example compiles into a sound class file.
    examples = os.path.join(work, "examples")
    os.mkdir(examples)
    for name in sorted(os.listdir(EXAMPLES)):
        if name.endswith(".k"):
            shutil.copy(os.path.join(EXAMPLES, name), examples)
            klp = compile_program(examples, name[:-2])
            code, out, err = tool("check", klp)
            if code != 0:
                fail(f"check {name}: exit {code}\n{out}{err}")

    # The damage table.
    sound_path = os.path.join(examples, "inventory.klp")
    sound = open(sound_path, "rb").read()
    for damage in DAMAGE:
        b = bytearray(sound)
        unit, rule = damage(b)
        path = os.path.join(work, damage.__name__ + ".klp")
        open(path, "wb").write(b)
        code, out, err = tool("check", path)
        want = f"{path}:{unit}: {rule}:"
        if code != 1 or want not in out:
            fail(f"{damage.__name__}: exit {code}, no line starting {want!r}\n{out}{err}")
        # The damaged file is only read.
        if open(path, "rb").read() != bytes(b):
            fail(f"{damage.__name__}: check changed the file")
        code, out, err = tool("check", "--json", path)
        doc = json.loads(out)
        if doc["sound"] or not any(v["unit"] == unit and v["rule"] == rule for v in doc["violations"]):
            fail(f"{damage.__name__}: --json does not report {unit} {rule}: {out}")
        code, out, err = tool("check", "--quiet", path)
        if code != 1 or out:
            fail(f"{damage.__name__}: --quiet printed {out!r} or exit {code}")

    # A file that is no record file cannot be used (and is left as it was).
    path = os.path.join(work, "not_a_record_file.klp")
    open(path, "wb").write(b"hello\n")
    code, out, err = tool("check", path)
    if code != 2 or open(path, "rb").read() != b"hello\n":
        fail(f"check of a file that is no record file: exit {code}\n{out}{err}")

    # --json of info, check and dump, one schema each.
    for command, keys in [("info", ["file", "version", "next_free_unit", "small_free_chain", "records", "index"]),
                          ("check", ["file", "sound", "units", "violations"]),
                          ("dump", ["file", "methods", "records", "entries"])]:
        code, out, err = tool(command, "--json", sound_path)
        try:
            doc = json.loads(out)
            missing = [k for k in keys if k not in doc]
            if code != 0 or missing:
                fail(f"{command} --json: exit {code}, missing {missing}")
        except ValueError as e:
            fail(f"{command} --json does not parse: {e}\n{out[:400]}")
    info = json.loads(tool("info", "--json", sound_path)[1])
    if info["next_free_unit"] != header(sound)["next_free"] or info["index_root"] != header(sound)["root"]:
        fail(f"info: header fields differ from the file's bytes: {info}")

    # dump of a compiled example: its methods and structures.
    shapes = os.path.join(work, "shapes")
    os.mkdir(shapes)
    klp = compile_program(shapes, "shapes", "class:point x y label\n"
                                            "shapes:start\n"
                                            "  New point:p\n"
                                            "  p->x = 3\n"
                                            "  p->label = \"origin\"\n"
                                            "  Kelp:Write(p)\n")
    doc = json.loads(tool("dump", "--json", klp)[1])
    if {"class": "shapes", "method": "start"} not in [{"class": m["class"], "method": m["method"]} for m in doc["methods"]]:
        fail(f"dump: shapes:start missing from {doc['methods']}")
    points = [r for r in doc["records"] if r["kind"] == "structure" and r.get("class") == "point"]
    if len(points) != 1 or {"label": "label", "value": '"origin"'} not in points[0]["elements"]:
        fail(f"dump: the point structure is not listed with its elements: {doc['records']}")
    only = json.loads(tool("dump", "--json", "--class", "point", "--kind", "structure", klp)[1])
    if [r["record"] for r in only["records"]] != [points[0]["record"]] if points else []:
        fail(f"dump --class point --kind structure: {only['records']}")

    # methods: each method printed and compiled again gives the same entries and texts.
    again = os.path.join(work, "again")
    os.mkdir(again)
    listing = [(m["class"], m["method"]) for m in json.loads(tool("dump", "--json", sound_path)[1])["methods"]
               if m["text"]]
    source = []
    for cls, method in listing:
        code, out, err = tool("methods", sound_path, f"{cls}:{method}")
        if code != 0:
            fail(f"methods {cls}:{method}: exit {code} {err}")
        source.append(out)
    klp2 = compile_program(again, "inventory", "".join(source))
    for cls, method in listing:
        if tool("methods", klp2, f"{cls}:{method}")[1] != tool("methods", sound_path, f"{cls}:{method}")[1]:
            fail(f"methods {cls}:{method} differs after compiling it again")
    if tool("methods", klp2)[1] != tool("methods", sound_path)[1]:
        fail("the method listing differs after compiling the methods again")

    # pack and rebuild into a new file; the original only read.
    code, out, err = tool("rebuild", sound_path, "--output", os.path.join(work, "rebuilt.klp"))
    if code != 0 or tool("check", os.path.join(work, "rebuilt.klp"))[0] != 0 or open(sound_path, "rb").read() != sound:
        fail(f"rebuild: exit {code} {out}{err}")
    if tool("methods", os.path.join(work, "rebuilt.klp"))[1] != tool("methods", sound_path)[1]:
        fail("rebuild: the methods differ")

    held_file(work)
    killed_run(work)


def held_file(work):
    """A class file a running interpreter holds: refused outside multi-user mode, read in it."""
    d = os.path.join(work, "held")
    os.mkdir(d)
    program = "hold:start\n  New i\n  For (i = 1 Thru 100000000)\n    i = i\n"
    multi = os.path.join(d, "multi.ini")
    open(multi, "w").write("Multiuser=Yes\r\n")
    for ini, want in [(None, 2), (multi, 0)]:
        klp = compile_program(d, "hold", program, ini)
        before = open(klp, "rb").read()
        cmd = [KELP, "--headless"] + (["--ini", ini] if ini else []) + ["hold.klp"]
        p = subprocess.Popen(cmd, cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env=dict(os.environ, KELP_HEADLESS="1"))
        try:
            time.sleep(1.0)
            code, out, err = tool("check", klp)
            if p.poll() is not None:
                fail("the holding interpreter ended early")
            elif code != want or (want == 2 and "another interpreter" not in err):
                fail(f"check of a held file ({'multi-user' if ini else 'single'}): exit {code}\n{out}{err}")
        finally:
            p.kill()
            p.wait()
        if open(klp, "rb").read() != before:
            fail("check changed a held file")


def killed_run(work):
    """A run killed while it writes: check (which rolls a hot journal back first) finds it sound."""
    d = os.path.join(work, "crash")
    os.mkdir(d)
    shutil.copy(CRASH, d)
    caught = False
    for attempt in range(8):
        for f in os.listdir(d):
            if f.startswith("crash.klp") or f == "progress.txt":
                os.remove(os.path.join(d, f))
        p = subprocess.Popen([KELP, "--headless", "crash.k", "1", "100000", "20"], cwd=d, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=dict(os.environ, KELP_HEADLESS="1"))
        time.sleep(0.6 + 0.15 * attempt)
        p.send_signal(signal.SIGKILL)
        p.wait()
        journal = os.path.join(d, "crash.klp-journal")
        hot = os.path.exists(journal) and len(open(journal, "rb").read(12)) == 12 and \
            u32(open(journal, "rb").read(12), 8) == 1
        code, out, err = tool("check", os.path.join(d, "crash.klp"))
        if code != 0:
            fail(f"check after a killed run (journal hot: {hot}): exit {code}\n{out[:2000]}{err}")
            return
        if hot:
            caught = True
            if "rolled back" not in err:
                fail(f"a hot journal was not reported rolled back: {err}")
            break
    print("killed runs: a hot journal was", "caught and rolled back" if caught else "never caught (file sound)")


main()
