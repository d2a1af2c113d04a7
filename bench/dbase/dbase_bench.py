#!/usr/bin/python3
"""The twin of dbase_bench.k with python3-dbfread: reads every record of bench.dbf summing qty,
then finds every code. dbfread reads no index, so the codes are found through a dictionary made
while reading (what a Python program does with this reader). Writes dbase_bench.txt."""
import sys
import time

import dbfread

n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
t0 = time.perf_counter()
total = 0
where = {}
for number, record in enumerate(dbfread.DBF("bench.dbf"), start=1):
    total += record["QTY"]
    where[record["CODE"]] = number
t1 = time.perf_counter()
found = 0
for i in range(1, n + 1):
    if "K%09d" % ((i * 7919) % n) in where:
        found += 1
t2 = time.perf_counter()
with open("dbase_bench.txt", "w") as out:
    out.write("read %d seek %d sum %d found %d\n" % (round((t1 - t0) * 100), round((t2 - t1) * 100), total, found))
