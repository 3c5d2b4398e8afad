#!/usr/bin/env python3
"""Makes the changed side of a listing without a second tree: one file in a
hundred, in turns, grown by a byte, touched, removed, renamed (".moved", the
same inode: a move) or given a new file beside it (".added").

  change-listing.py jsonl OLD.jsonl NEW.jsonl   a JSON Lines listing
  change-listing.py find OLD.find NEW.find      lines of find -printf
                                                '%y\\t%P\\t%s\\t%T@\\n'; both
                                                are written without the %y
                                                column, as the sorted diff
                                                reads them

The files are taken in the order the lines come, so that both forms of one
tree change alike.
"""
import re
import sys

TOUCHED_NS = 981173106000000000  # 2001-02-03 04:05:06 UTC
SIZE = re.compile(rb'"size":(\d+)')
MTIME = re.compile(rb'"mtime_ns":\d+')
INODE = re.compile(rb'"ino":(\d+)')


def rewrite(entries, out, change):
    """Writes each line of `entries` (pairs of whether it is a file's, and
    the line) to `out`, every hundredth file's as change(line, turn) gives
    it (a list of lines), the turn going round five."""
    files = 0
    for is_file, line in entries:
        if is_file:
            files += 1
            if files % 100 == 0:
                out.writelines(change(line, files // 100 % 5))
                continue
        out.write(line)


def change_jsonl(old, new):
    added_inodes = iter(range((1 << 60) + 1, 1 << 61))

    def change(line, turn):
        if turn == 0:
            return [SIZE.sub(lambda m: b'"size":%d' % (int(m.group(1)) + 1), line, 1)]
        if turn == 1:
            return [MTIME.sub(b'"mtime_ns":%d' % TOUCHED_NS, line, 1)]
        if turn == 2:
            return []
        if turn == 3:
            return [line.replace(b'","type":"file"', b'.moved","type":"file"', 1)]
        added = line.replace(b'","type":"file"', b'.added","type":"file"', 1)
        added = SIZE.sub(b'"size":0', added, 1)
        return [line, INODE.sub(b'"ino":%d' % next(added_inodes), added, 1)]

    with open(old, 'rb') as source, open(new, 'wb') as out:
        rewrite(((b'"type":"file"' in line and b'"path":"' in line
                  and b'"path_b64"' not in line, line) for line in source), out, change)


def change_find(old, new_path):
    def change(rest, turn):
        path, size, mtime = rest.rstrip(b'\n').rsplit(b'\t', 2)
        if turn == 0:
            return [b'%s\t%d\t%s\n' % (path, int(size) + 1, mtime)]
        if turn == 1:
            return [b'%s\t%s\t%s\n' % (path, size, b'981173106.0000000000')]
        if turn == 2:
            return []
        if turn == 3:
            return [b'%s.moved\t%s\t%s\n' % (path, size, mtime)]
        return [rest, b'%s.added\t0\t%s\n' % (path, mtime)]

    def entries(source, plain):
        for line in source:
            kind, rest = line.split(b'\t', 1)
            plain.write(rest)
            yield kind == b'f', rest

    with open(old, 'rb') as source, open(old + '.lines', 'wb') as plain, \
            open(new_path, 'wb') as out:
        rewrite(entries(source, plain), out, change)


if __name__ == '__main__':
    if len(sys.argv) != 4 or sys.argv[1] not in ('jsonl', 'find'):
        sys.exit(__doc__)
    (change_jsonl if sys.argv[1] == 'jsonl' else change_find)(sys.argv[2], sys.argv[3])
