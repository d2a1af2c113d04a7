#!/usr/bin/python3
"""Reads the table peers.k wrote with python3-dbf, python3-dbfread or dbview and compares every
field with the values peers.k gives record i (dbview shows a memo field as its block number, which
is not compared). Usage: check_peers.py dbf|dbfread|dbview COUNT"""
import datetime
import sys


def expected(i):
    num = (i * 37) % 201 - 100
    if i == 1:
        note = "a" * 511
    elif i == 2:
        note = "b" * 512
    elif i == 3:
        note = "c" * 513
    else:
        note = "first %d\r\nsecond line" % i
    if i % 7 == 0:
        note = "x" * 700
    elif i % 5 == 0:
        note = "re %d" % i
    return {
        "NAME": "Name%d" % i,
        "NUM": num,
        "PRICE": num + 0.25,
        "DAY": datetime.date(2024, 1, 1) + datetime.timedelta(days=i),
        "FLAG": i % 3 == 0,
        "NOTE": note,
    }


def rows_dbf():
    import dbf
    table = dbf.Table("peers.dbf")
    table.open(dbf.READ_ONLY)
    for r in table:
        yield {f.upper(): r[f] for f in table.field_names}
    table.close()


def rows_dbfread():
    import dbfread
    for r in dbfread.DBF("peers.dbf", char_decode_errors="strict"):
        yield dict(r)


def rows_dbview():
    import subprocess
    out = subprocess.run(["dbview", "-b", "-t", "-d", "|", "peers.dbf"], capture_output=True, check=True).stdout
    for line in out.decode("ascii").splitlines():
        name, num, price, day, flag = line.split("|")[:5]
        yield {
            "NAME": name,
            "NUM": int(num),
            "PRICE": float(price),
            "DAY": datetime.date(int(day[:4]), int(day[4:6]), int(day[6:8])),
            "FLAG": flag == "T",
        }


def same(field, got, want):
    if isinstance(got, str):
        got = got.rstrip(" ") if field != "NOTE" else got
    if field == "FLAG":
        return bool(got) == want
    if field in ("NUM", "PRICE"):
        return got is not None and abs(float(got) - want) < 1e-9
    return got == want


def main():
    reader, count = sys.argv[1], int(sys.argv[2])
    rows = list({"dbf": rows_dbf, "dbfread": rows_dbfread, "dbview": rows_dbview}[reader]())
    faults = 0
    if len(rows) != count:
        print("%s: %d records, expected %d" % (reader, len(rows), count))
        faults += 1
    for i, row in enumerate(rows, start=1):
        want = expected(i)
        for field, value in want.items():
            if reader == "dbview" and field == "NOTE":
                continue
            if not same(field, row.get(field), value):
                faults += 1
                if faults < 20:
                    print("%s: record %d field %s: %r, expected %r" % (reader, i, field, row.get(field), value))
    print("%s: %d records read, %d differences" % (reader, len(rows), faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
