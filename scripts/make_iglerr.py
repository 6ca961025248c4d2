#!/usr/bin/env python3
"""Build the graphics kernel's error-message file from its table of texts.

Usage: make_iglerr.py TABLE OUT

The file holds 3000 records of 20 big-endian 32-bit reals, all whole
numbers. Word w of record p (records 1-16) is the record of routine
(p - 1) * 20 + w's entry list; a list starts with its number of entries,
then one entry per error, position * 5000 + code * 50 + length, position
counting words from the list's first word, then the texts, two 7-bit
characters a word (first * 128 + second). Numbers of routines above 320
are stored under routine - 320 with their code + 50.
"""
import struct
import sys

RECORDS, WORDS, INDEX = 3000, 20, 16


def main(table, out):
    lists = {}
    with open(table, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            number, text = line.split(None, 1)
            number = int(number)
            routine, code = divmod(number, 100)
            if not 1 <= routine <= 320 or len(text) > 72:
                sys.exit(f"make_iglerr: bad entry {line!r}")
            lists.setdefault(routine, []).append((code, text))
    words = [0] * (INDEX * WORDS)
    for routine in sorted(lists):
        entries = lists[routine]
        if len(entries) > 39:
            sys.exit(f"make_iglerr: more than 39 errors of routine {routine}")
        start = len(words)
        words[(routine - 1)] = start // WORDS + 1
        texts = []
        position = 2 + len(entries)
        head = [len(entries)]
        for code, text in entries:
            if len(text) % 2:
                text += " "
            pairs = [ord(text[i]) * 128 + ord(text[i + 1]) for i in range(0, len(text), 2)]
            head.append(position * 5000 + code * 50 + len(pairs))
            texts += pairs
            position += len(pairs)
        block = head + texts
        block += [0] * (-len(block) % WORDS)
        words += block
    if len(words) > RECORDS * WORDS:
        sys.exit("make_iglerr: the texts do not fit the file")
    words += [0] * (RECORDS * WORDS - len(words))
    with open(out, "wb") as f:
        f.write(struct.pack(f">{len(words)}f", *words))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_iglerr.py TABLE OUT")
    main(sys.argv[1], sys.argv[2])
