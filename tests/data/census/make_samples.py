#!/usr/bin/env python3
# Writes the sample census coverages of this folder in the feature
# library's text fixture format (see platform/vkfeat/fixtures.h).
import os

HERE = os.path.dirname(os.path.abspath(__file__))

ACODE = [("RT", 1), ("VERSION", 4), ("TLID", 10), ("SIDE1", 1), ("SOURCE", 1), ("FEDIRP", 2),
         ("FENAME", 30), ("FETYPE", 4), ("FEDIRS", 2), ("CFCC", 3), ("FRADDL", 11), ("TOADDL", 11),
         ("FRADDR", 11), ("TOADDR", 11), ("FRIADDL", 1), ("TOIADDL", 1), ("FRIADDR", 1), ("TOIADDR", 1),
         ("ZIPL", 5), ("ZIPR", 5), ("FAIRL", 5), ("FAIRR", 5), ("TRUSTL", 1), ("TRUSTR", 1),
         ("CENBBSEL", 1), ("BBSPPART", 1), ("STATEL", 2), ("STATER", 2), ("COUNTYL", 3), ("COUNTYR", 3),
         ("FMCDL", 5), ("FMCDR", 5), ("FSMCDL", 5), ("FSMCDR", 5), ("FPLL", 5), ("FPLR", 5),
         ("CTBNAL", 6), ("CTBNAR", 6), ("BLKL", 4), ("BLKR", 4), ("FRLONG", 10), ("FRLAT", 9),
         ("TOLONG", 10), ("TOLAT", 9)]

TYPE5 = [("RT", 1), ("VERSION", 4), ("TLID", 10), ("RTSQ", 3), ("FILE", 5), ("FEAT", 8),
         ("FEDIRP", 2), ("FENAME", 30), ("FETYPE", 4), ("FEDIRS", 2)]


def items(prefix, layout, first_start):
    out = [] if prefix is None else ["ITEM %s-ID 4 5 5 0 1" % prefix]
    start = first_start
    for name, width in layout:
        out.append("ITEM %s %d %d 2 0 %d" % (name, width, width, start))
        start += width
    return out


def fields(layout, values):
    row = []
    for name, width in layout:
        v = values.get(name, "")
        assert len(v) <= width, (name, v)
        row.append(v.rjust(width) if name == "TLID" else v)
    return "|".join(row).rstrip("|")


def lines_sample():
    arcs = [
        (101, [(-86.5, 32.25), (-86.4, 32.3)]),
        (102, [(round(-86.4 + 0.01 * i, 6), round(32.3 + 0.005 * i, 6)) for i in range(13)]),
        (103, [(-86.28, 32.36), (-86.25, 32.4), (-86.2123456, 32.4500001)]),
    ]
    acode = [(101, 30, "Main", "St"), (102, 10, "Oak", "Ave"), (103, 20, "Elm", "Rd")]
    out = ["# Sample line coverage for rundle: three lines with ACODE and TYPE5 rows.", "COVERAGE DOUBLE"]
    for uid, pts in arcs:
        out.append("ARC %d 0 0 0 0" % uid)
        out += ["%r %r" % p for p in pts]
        out.append("END")
    out.append("TABLE .ACODE")
    out += items("LINES", ACODE, 5)
    for uid, tlid, name, typ in acode:
        v = {"RT": "1", "VERSION": "0005", "TLID": str(tlid), "SOURCE": "A", "FENAME": name, "FETYPE": typ,
             "CFCC": "A41", "ZIPL": "36104", "ZIPR": "36104", "STATEL": "01", "STATER": "01",
             "COUNTYL": "101", "COUNTYR": "101"}
        out.append("ROW %d|%s" % (uid, fields(ACODE, v)))
    out.append("TABLE .TYPE5")
    out += items(None, TYPE5, 1)
    names = [(30, "Main", "St"), (10, "Oak", "Ave"), (10, "Route 9", ""), (20, "Elm", "Rd"),
             (20, "Main", "St")]
    for tlid, name, typ in names:
        v = {"RT": "5", "VERSION": "0005", "TLID": str(tlid), "FILE": "01101", "FENAME": name, "FETYPE": typ}
        out.append("ROW " + fields(TYPE5, v))
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    with open(os.path.join(HERE, "lines.txt"), "w") as f:
        f.write(lines_sample())
