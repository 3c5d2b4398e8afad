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


def change_jsonl(old, new):
    files = 0
    added_inode = 1 << 60
    with open(old, 'rb') as source, open(new, 'wb') as out:
        for line in source:
            if b'"type":"file"' not in line or b'"path":"' not in line \
                    or b'"path_b64"' in line:
                out.write(line)
                continue
            files += 1
            if files % 100:
                out.write(line)
                continue
            turn = files // 100 % 5
            if turn == 0:
                line = SIZE.sub(lambda m: b'"size":%d' % (int(m.group(1)) + 1), line, 1)
            elif turn == 1:
                line = MTIME.sub(b'"mtime_ns":%d' % TOUCHED_NS, line, 1)
            elif turn == 2:
                continue
            elif turn == 3:
                line = line.replace(b'","type":"file"', b'.moved","type":"file"', 1)
            else:
                out.write(line)
                added_inode += 1
                line = line.replace(b'","type":"file"', b'.added","type":"file"', 1)
                line = SIZE.sub(b'"size":0', line, 1)
                line = INODE.sub(b'"ino":%d' % added_inode, line, 1)
            out.write(line)


def change_find(old, new_path):
    files = 0
    with open(old, 'rb') as source, open(old + '.lines', 'wb') as plain, \
            open(new_path, 'wb') as out:
        for line in source:
            kind, rest = line.split(b'\t', 1)
            plain.write(rest)
            if kind != b'f':
                out.write(rest)
                continue
            files += 1
            if files % 100:
                out.write(rest)
                continue
            turn = files // 100 % 5
            path, size, mtime = rest.rstrip(b'\n').rsplit(b'\t', 2)
            if turn == 0:
                out.write(b'%s\t%d\t%s\n' % (path, int(size) + 1, mtime))
            elif turn == 1:
                out.write(b'%s\t%s\t%s\n' % (path, size, b'981173106.0000000000'))
            elif turn == 2:
                pass
            elif turn == 3:
                out.write(b'%s.moved\t%s\t%s\n' % (path, size, mtime))
            else:
                out.write(rest)
                out.write(b'%s.added\t0\t%s\n' % (path, mtime))


if __name__ == '__main__':
    if len(sys.argv) != 4 or sys.argv[1] not in ('jsonl', 'find'):
        sys.exit(__doc__)
    (change_jsonl if sys.argv[1] == 'jsonl' else change_find)(sys.argv[2], sys.argv[3])
