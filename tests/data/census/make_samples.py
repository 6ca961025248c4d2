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




# Template tables of tollan: item layouts of the census record types.
TEMPLATES = {
    "TIGERP.DEF": (True, [("RT", 1), ("VERSION", 4), ("STATE", 2), ("COUNTY", 3), ("CENID", 5), ("POLYID", 10),
                          ("POLYLONG", 10), ("POLYLAT", 9)]),
    "TIGERI.DEF": (False, [("RT", 1), ("VERSION", 4), ("TLID", 10), ("FILE", 5), ("RTLINK", 1), ("CENIDL", 5),
                           ("POLYIDL", 10), ("CENIDR", 5), ("POLYIDR", 10), ("RS-I4", 1)]),
    "TIGERA.DEF": (False, [("RT", 1), ("VERSION", 4), ("FILE", 5), ("CENID", 5), ("POLYID", 10), ("FAIR", 5),
                           ("FMCD", 5), ("FPL", 5), ("CTBNA90", 6), ("BLK90", 4), ("CD106", 2), ("CD108", 2),
                           ("SDELEM", 5), ("SDSEC", 5), ("SDUNI", 5), ("TAZ", 6), ("UA", 4), ("URBFLAG", 1),
                           ("CTPP", 4), ("STATE90", 2), ("COUNTY90", 3), ("AIR90", 4), ("RS-A1", 5)]),
    "TIGERR.DEF": (False, [("RT", 1), ("VERSION", 4), ("FILE", 5), ("CENID", 5), ("MAXID", 10), ("MINID", 10),
                           ("HIGHID", 10), ("RS-R1", 1)]),
    "TIGER9.DEF": (False, [("RT", 1), ("VERSION", 4), ("FILE", 5), ("CENID", 5), ("POLYID", 10), ("SOURCE", 1),
                           ("CFCC", 3), ("KGLNAME", 30), ("KGLADD", 11), ("KGLZIP", 5), ("KGLZIP4", 4),
                           ("FEAT", 8), ("RS-91", 1)]),
    "TIGERC.DEF": (False, [("RT", 1), ("VERSION", 4), ("STATE", 2), ("COUNTY", 3), ("DATAYR", 4), ("FIPS", 5),
                           ("FIPSCC", 2), ("PLACEDC", 1), ("LSADC", 2), ("ENTITY", 1), ("MA", 4), ("SD", 5),
                           ("AIANHH", 4), ("VTDTRACT", 6), ("UACC", 5), ("AITSCE", 3), ("RS-C1", 10),
                           ("NAME", 50)]),
    "TIGERS.DEF": (False, [("RT", 1), ("VERSION", 4), ("FILE", 5), ("CENID", 5), ("POLYID", 10), ("WATER", 1),
                           ("CMSAMSA", 4), ("PMSA", 4), ("AIANHH", 5), ("AIR", 4), ("TRUST", 1), ("ANRC", 2),
                           ("STATECU", 2), ("COUNTYCU", 3), ("FCCITY", 5), ("FMCD", 5), ("FSMCD", 5),
                           ("PLACE", 5), ("CTBNA00", 6), ("BLK00", 4), ("RS-S1", 1), ("ZCTA5", 5), ("ZCTA3", 3),
                           ("RS-S2", 30)]),
    "TIGER7.DEF": (True, [("RT", 1), ("VERSION", 4), ("STATE", 2), ("COUNTY", 3), ("LAND", 10), ("SOURCE", 1),
                          ("CFCC", 3), ("LANAME", 30), ("LALONG", 10), ("LALAT", 9), ("FILLER", 1)]),
    "TIGER8.DEF": (False, [("RT", 1), ("VERSION", 4), ("STATE", 2), ("COUNTY", 3), ("CENID", 5), ("POLYID", 10),
                           ("LAND", 10), ("SOURCE", 1), ("CFCC", 3), ("LANAME", 30), ("FILLER", 1)]),
}
LENGTHS = {"TIGERP.DEF": 48, "TIGERI.DEF": 52, "TIGERA.DEF": 98, "TIGERR.DEF": 46, "TIGER9.DEF": 88,
           "TIGERC.DEF": 112, "TIGERS.DEF": 120, "TIGER7.DEF": 78, "TIGER8.DEF": 70}


def templates():
    out = ["# Template tables of tollan (load into share/templates)."]
    for name, (with_id, layout) in TEMPLATES.items():
        out.append("TABLE " + name)
        out += items("TIGER" if with_id else None, layout, 5 if with_id else 1)
        end = (4 if with_id else 0) + sum(w for _, w in layout)
        assert end == LENGTHS[name], (name, end)
    return "\n".join(out) + "\n"


def table_items(name, prefix):
    with_id, layout = TEMPLATES[name]
    return items(prefix if with_id else None, layout, 5 if with_id else 1)


def landmarks_sample():
    out = ["# Sample landmark coverage for rundle: one point landmark (20) with its XCODE row and",
           "# TYPE8 links of the area landmarks 100 (three polygons) and 5.", "COVERAGE DOUBLE",
           "LAB 1 0 -86.3 32.35"]
    out.append("TABLE .XCODE")
    out += table_items("TIGER7.DEF", "LANDMARKS")
    out.append("ROW 1|7|0005|01|101|        20|B|D43|Capitol")
    out.append("TABLE .TYPE8")
    out += table_items("TIGER8.DEF", None)
    for poly, land, src, cfcc, name in [(1001, 100, "B", "H31", "Lake Pond"), (1002, 100, "B", "H31", "Lake Pond"),
                                        (1003, 5, "B", "D81", "City Park"), (1004, 100, "B", "H31", "Lake Pond")]:
        out.append("ROW 8|0005|01|101|01101|%10d|%10d|%s|%s|%s" % (poly, land, src, cfcc, name))
    return "\n".join(out) + "\n"


def polygons_sample():
    out = ["# Sample polygon coverage for rundle: three polygon label points with XCODE rows and",
           "# TYPEI, TYPEA (rows of 120 bytes, of which 98 are written) and TYPE9 tables.", "COVERAGE DOUBLE"]
    pts = [(1, -86.31, 32.31), (2, -86.25, 32.402), (3, -86.2, 32.45)]
    out += ["LAB %d 0 %r %r" % p for p in pts]
    out.append("TABLE .XCODE")
    out += table_items("TIGERP.DEF", "POLYGONS")
    for uid, _, _ in pts:
        out.append("ROW %d|P|0005|01|101|01101|%10d" % (uid, 1000 + uid))
    out.append("TABLE .TYPEI")
    out += table_items("TIGERI.DEF", None)
    out.append("ROW I|0005|        30|01101||01101|      1001|01101|      1002")
    out.append("ROW I|0005|        10|01101||01101|      1002|01101|      1003")
    out.append("TABLE .TYPEA")
    out.append("ITEM EXTRA 22 22 2 0 99")
    out += table_items("TIGERA.DEF", None)
    out.append("ROW BEYOND COLUMN 98|A|0005|01101|01101|      1001|12345")
    out.append("TABLE .TYPE9")
    out += table_items("TIGER9.DEF", None)
    out.append("ROW 9|0005|01101|01101|      1002|B|D43|City Hall")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    for name, text in [("lines.txt", lines_sample()), ("templates.txt", templates()),
                       ("landmarks.txt", landmarks_sample()), ("polygons.txt", polygons_sample())]:
        with open(os.path.join(HERE, name), "w") as f:
            f.write(text)
