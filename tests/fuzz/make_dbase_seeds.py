#!/usr/bin/env python3
"""Packs dBASE tables, their memo files and NTX indexes as inputs of dbase_fuzz: two 16-bit
lengths (table, memo), the table, the memo, the index. Usage: make_dbase_seeds.py FIXTURES OUT"""
import os
import struct
import sys


def read(path):
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


def main():
    src, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    indexes = [os.path.join(src, n) for n in sorted(os.listdir(src)) if n.lower().endswith(".ntx")]
    for name in sorted(os.listdir(src)):
        if not name.lower().endswith(".dbf"):
            continue
        base = os.path.join(src, name[:-4])
        table = read(base + ".dbf")[:65535]
        memo = read(base + ".dbt")[:65535]
        for k, index in enumerate([base + ".ntx"] + indexes):
            ntx = read(index)
            with open(os.path.join(out, "%s-%d" % (name[:-4], k)), "wb") as f:
                f.write(struct.pack("<HH", len(table), len(memo)) + table + memo + ntx)


if __name__ == "__main__":
    main()
