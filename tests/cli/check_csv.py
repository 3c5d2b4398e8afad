#!/usr/bin/env python3
"""Reads a CSV listing with Python's csv module and holds it against a model
of the tree made here, from os.scandir (the file system's order) and
os.lstat: every entry once, in the listing's order, with its exact values.

    check_csv.py LISTING.csv ROOT [--du]

Prints what differs and exits 1, or exits 0. The times are read back from
their ISO 8601 text to the nanosecond, with their offset; the local offset
of each is held against the C library's (time.localtime).
"""

import csv
import os
import re
import stat
import sys
import time
from datetime import datetime, timedelta, timezone

HEADER = ["path", "type", "size", "disk", "mtime", "ctime", "btime", "mode", "uid", "gid",
          "nlink", "target", "escaped", "error"]

TYPES = [(stat.S_ISDIR, "dir"), (stat.S_ISLNK, "link"), (stat.S_ISREG, "file"),
         (stat.S_ISFIFO, "fifo"), (stat.S_ISSOCK, "socket"), (stat.S_ISCHR, "char"),
         (stat.S_ISBLK, "block")]

ISO = re.compile(r"^([+-]?\d{4,})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{9})"
                 r"([+-])(\d\d):(\d\d)(?::(\d\d))?$")


def model(root):
    """(path bytes, lstat) of every entry below root, in the listing's order."""
    entries = []

    def walk(folder, prefix):
        with os.scandir(folder) as listing:
            names = [entry.name for entry in listing]
        for name in names:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            entries.append((prefix + name, info))
            if stat.S_ISDIR(info.st_mode):
                walk(path, prefix + name + b"/")

    walk(os.fsencode(root), b"")
    return entries


def unescaped(text):
    """The bytes of a field written escaped: \\xHH for a byte, the rest UTF-8."""
    return re.sub(rb"\\x([0-9A-F]{2})", lambda m: bytes([int(m.group(1), 16)]),
                  text.encode("utf-8"))


def nanoseconds(text, problems, what):
    """The time an ISO 8601 text says, in nanoseconds since the epoch."""
    match = ISO.match(text)
    if match is None:
        problems.append(f"{what}: {text!r} is not an ISO 8601 time with its offset")
        return None
    year, month, day, hour, minute, second = (int(match.group(i)) for i in range(1, 7))
    fraction = int(match.group(7))
    sign = -1 if match.group(8) == "-" else 1
    offset = sign * (int(match.group(9)) * 3600 + int(match.group(10)) * 60
                     + int(match.group(11) or 0))
    # Days since the epoch of the proleptic Gregorian date, any year.
    y = year - (month <= 2)
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (month + (-3 if month > 2 else 9)) + 2) // 5 + day - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    days = era * 146097 + doe - 719468
    seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset
    try:
        local = time.localtime(seconds)
        if local.tm_gmtoff != offset:
            problems.append(f"{what}: offset {offset} where the zone has {local.tm_gmtoff}")
    except (OverflowError, OSError):
        pass
    return seconds * 1000000000 + fraction


def check(listing, root, du):
    problems = []
    with open(listing, "rb") as raw:
        start = raw.read(3)
    if start != b"\xef\xbb\xbf":
        problems.append("no UTF-8 byte-order mark at the start")
    with open(listing, encoding="utf-8-sig", newline="") as source:
        rows = list(csv.reader(source, strict=True))
    header = HEADER + (["total_size", "total_disk"] if du else [])
    if not rows or rows[0] != header:
        problems.append(f"header {rows[0] if rows else None} is not {header}")
        return problems
    expected = model(root)
    records = rows[1:]
    if len(records) != len(expected):
        problems.append(f"{len(records)} records for {len(expected)} entries")
    for record, (path, info) in zip(records, expected):
        what = repr(path)
        if len(record) != len(header):
            problems.append(f"{what}: {len(record)} fields")
            continue
        fields = dict(zip(header, record))
        if fields["escaped"] not in ("yes", "no"):
            problems.append(f"{what}: escaped is {fields['escaped']!r}")
        escaped = fields["escaped"] == "yes"
        shown = unescaped(fields["path"]) if escaped else fields["path"].encode("utf-8")
        if shown != path:
            problems.append(f"{what}: path {fields['path']!r} (escaped: {escaped})")
            continue
        valid = True
        try:
            path.decode("utf-8")
        except UnicodeDecodeError:
            valid = False
        if not valid and not escaped:
            problems.append(f"{what}: not UTF-8, yet not escaped")
        if fields["path"][:1] in ("=", "+", "-", "@", "\t", "\r"):
            problems.append(f"{what}: starts with a formula's character")
        kind = next((name for test, name in TYPES if test(info.st_mode)), "unknown")
        numbers = {"size": info.st_size, "disk": info.st_blocks * 512, "uid": info.st_uid,
                   "gid": info.st_gid, "nlink": info.st_nlink}
        checks = [("type", fields["type"], kind), ("mode", fields["mode"], f"{info.st_mode:o}")]
        checks += [(key, fields[key], str(value)) for key, value in numbers.items()]
        for key, got, want in checks:
            if got != want:
                problems.append(f"{what}: {key} {got!r}, not {want!r}")
        for key, want in (("mtime", info.st_mtime_ns), ("ctime", info.st_ctime_ns)):
            got = nanoseconds(fields[key], problems, f"{what} {key}")
            if got is not None and got != want:
                problems.append(f"{what}: {key} {fields[key]} is {got}, not {want}")
        if fields["btime"]:
            nanoseconds(fields["btime"], problems, f"{what} btime")
        target = fields["target"]
        if stat.S_ISLNK(info.st_mode):
            want = os.readlink(os.path.join(os.fsencode(root), path))
            got = unescaped(target) if escaped else target.encode("utf-8")
            if got != want:
                problems.append(f"{what}: target {target!r}, not {want!r}")
        elif target:
            problems.append(f"{what}: a target {target!r}")
        if fields["error"]:
            problems.append(f"{what}: error {fields['error']!r}")
        if du and kind == "dir":
            if not fields["total_size"].isdigit() or not fields["total_disk"].isdigit():
                problems.append(f"{what}: totals {fields['total_size']!r}")
    return problems


def main():
    problems = check(sys.argv[1], sys.argv[2], "--du" in sys.argv[3:])
    for problem in problems[:40]:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
