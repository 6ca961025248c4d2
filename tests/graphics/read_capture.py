#!/usr/bin/env python3
"""List the records of a graphics file, independently of the system's reader.

Usage: read_capture.py FILE

File layout (16-bit units counted from 1, big-endian): "CAPT" and a
two-digit version in units 1-3; the state list (its second real its length
N) at unit 92 (versions 1, 2), 96 (3) or 104 (4, 5); the records follow it.
Versions 2-5: command, ni, nr as 16-bit numbers, then ni 32-bit integers and
nr 32-bit reals, or a single unit holding -command for a command without
data; four zero units end the records. Version 1 starts each record with
its length in units. Prints "version V" and one line per record:
"command ni nr" and the values (reals %.6g).
"""
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    if data[:4] != b"CAPT":
        sys.exit("not a graphics file")
    version = int(data[4:6].decode("ascii"))
    state_at = {1: 92, 2: 92, 3: 96}.get(version, 104)
    at = (state_at - 1) * 2
    count = int(struct.unpack(">f", data[at + 4:at + 8])[0])
    at += 4 * count
    print("version %d" % version)
    while at + 2 <= len(data):
        if version == 1:
            at += 2
        (command,) = struct.unpack(">h", data[at:at + 2])
        if command < 0:
            print("%d 0 0" % -command)
            at += 2
            continue
        if command == 0:
            break
        ni, nr = struct.unpack(">hh", data[at + 2:at + 6])
        at += 6
        ints = struct.unpack(">%di" % ni, data[at:at + 4 * ni])
        at += 4 * ni
        reals = struct.unpack(">%df" % nr, data[at:at + 4 * nr])
        at += 4 * nr
        print(" ".join([str(command), str(ni), str(nr)] + [str(v) for v in ints] + ["%.6g" % v for v in reals]))


if __name__ == "__main__":
    main(sys.argv[1])
