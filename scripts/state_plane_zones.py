#!/usr/bin/env python3
# Generates src/projection/core/state_plane_zones.cpp, the state plane zone
# table, from the public EPSG zone definitions in proj-data's proj.db.
#
#   python3 scripts/state_plane_zones.py [/usr/share/proj/proj.db] > src/projection/core/state_plane_zones.cpp
#   python3 scripts/state_plane_zones.py --crs [proj.db] > tests/data/stateplane/zone_crs.txt
#
# The second form lists, for the tests, the EPSG projected system of each
# zone whose row comes straight from an EPSG definition.
#
# Each row: FIPS codes under NAD 1927 and NAD 1983, the old zone code, the
# projection type per datum (1 transverse Mercator, 2 Lambert conformal
# conic, 3 polyconic, 4 oblique Mercator) and nine parameters per datum
# (angles packed DMS, distances in metres). The EPSG conversion of a zone
# is 10000 + its FIPS code under NAD 1927 and 10030 + its FIPS code under
# NAD 1983, with the exceptions listed in NAD27_CODE and NAD83_CODE.
import sqlite3
import sys

ROWS = [
    (101, 101, 3101, "T", "T"), (102, 102, 3126, "T", "T"), (5010, 5010, 6326, "L", "L"),
    (5300, 5300, -1, "L", "L"), (201, 201, 3151, "T", "T"), (202, 202, 3176, "T", "T"),
    (203, 203, 3201, "T", "T"), (301, 301, 3226, "L", "L"), (302, 302, 3251, "L", "L"),
    (401, 401, 3276, "L", "L"), (402, 402, 3301, "L", "L"), (403, 403, 3326, "L", "L"),
    (404, 404, 3351, "L", "L"), (405, 405, 3376, "L", "L"), (406, 406, 3401, "L", "L"),
    (407, 407, 3426, "L", "L"), (501, 501, 3451, "L", "L"), (502, 502, 3476, "L", "L"),
    (503, 503, 3501, "L", "L"), (600, 600, 3526, "L", "L"), (700, 700, 3551, "T", "T"),
    (901, 901, 3601, "T", "T"), (902, 902, 3626, "T", "T"), (903, 903, 3576, "L", "L"),
    (1001, 1001, 3651, "T", "T"), (1002, 1002, 3676, "T", "T"), (5101, 5101, 5876, "T", "T"),
    (5102, 5102, 5901, "T", "T"), (5103, 5103, 5926, "T", "T"), (5104, 5104, 5951, "T", "T"),
    (5105, 5105, 5976, "T", "T"), (1101, 1101, 3701, "T", "T"), (1102, 1102, 3726, "T", "T"),
    (1103, 1103, 3751, "T", "T"), (1201, 1201, 3776, "T", "T"), (1202, 1202, 3801, "T", "T"),
    (1301, 1301, 3826, "T", "T"), (1302, 1302, 3851, "T", "T"), (1401, 1401, 3876, "L", "L"),
    (1402, 1402, 3901, "L", "L"), (1501, 1501, 3926, "L", "L"), (1502, 1502, 3951, "L", "L"),
    (1601, 1601, 3976, "L", "L"), (1602, 1602, 4001, "L", "L"), (1701, 1701, 4026, "L", "L"),
    (1702, 1702, 4051, "L", "L"), (1703, 1703, 6426, "L", "L"), (1801, 1801, 4076, "T", "T"),
    (1802, 1802, 4101, "T", "T"), (1900, 1900, 4126, "L", "L"), (2001, 2001, 4151, "L", "L"),
    (2002, 2002, 4176, "L", "L"), (2101, 2101, 4201, "T", "T"), (2102, 2102, 4226, "T", "L"),
    (2103, 2103, 4251, "T", "L"), (2111, 2111, 6351, "L", "L"), (2112, 2112, 6376, "L", "L"),
    (2113, 2113, 6401, "L", "L"), (2201, 2201, 4276, "L", "L"), (2202, 2202, 4301, "L", "L"),
    (2203, 2203, 4326, "L", "L"), (2301, 2301, 4351, "T", "T"), (2302, 2302, 4376, "T", "T"),
    (2401, 2401, 4401, "T", "T"), (2402, 2402, 4426, "T", "T"), (2403, 2403, 4451, "T", "T"),
    (2501, 2500, 4476, "L", "L"), (2502, 2502, 4501, "L", "L"), (2503, 2503, 4526, "L", "L"),
    (2601, 2600, 4551, "L", "L"), (2602, 2602, 4576, "L", "L"), (2701, 2701, 4601, "T", "T"),
    (2702, 2702, 4626, "T", "T"), (2703, 2703, 4651, "T", "T"), (2800, 2800, 4676, "T", "T"),
    (2900, 2900, 4701, "T", "T"), (3001, 3001, 4726, "T", "T"), (3002, 3002, 4751, "T", "T"),
    (3003, 3003, 4776, "T", "T"), (3101, 3101, 4801, "T", "T"), (3102, 3102, 4826, "T", "T"),
    (3103, 3103, 4851, "T", "T"), (3104, 3104, 4876, "L", "L"), (3200, 3200, 4901, "L", "L"),
    (3301, 3301, 4926, "L", "L"), (3302, 3302, 4951, "L", "L"), (3401, 3401, 4976, "L", "L"),
    (3402, 3402, 5001, "L", "L"), (3501, 3501, 5026, "L", "L"), (3502, 3502, 5051, "L", "L"),
    (3601, 3601, 5076, "L", "L"), (3602, 3602, 5101, "L", "L"), (3701, 3701, 5126, "L", "L"),
    (3702, 3702, 5151, "L", "L"), (3800, 3800, 5176, "T", "T"), (3901, 3900, 5201, "L", "L"),
    (3902, 3902, 5226, "L", "L"), (4001, 4001, 5251, "L", "L"), (4002, 4002, 5276, "L", "L"),
    (4100, 4100, 5301, "L", "L"), (4201, 4201, 5326, "L", "L"), (4202, 4202, 5351, "L", "L"),
    (4203, 4203, 5376, "L", "L"), (4204, 4204, 5401, "L", "L"), (4205, 4205, 5426, "L", "L"),
    (4301, 4301, 5451, "L", "L"), (4302, 4302, 5476, "L", "L"), (4303, 4303, 5501, "L", "L"),
    (4400, 4400, 5526, "T", "T"), (4501, 4501, 5551, "L", "L"), (4502, 4502, 5576, "L", "L"),
    (4601, 4601, 5601, "L", "L"), (4602, 4602, 5626, "L", "L"), (4701, 4701, 5651, "L", "L"),
    (4702, 4702, 5676, "L", "L"), (4801, 4801, 5701, "L", "L"), (4802, 4802, 5726, "L", "L"),
    (4803, 4803, 5751, "L", "L"), (4901, 4901, 5776, "T", "T"), (4902, 4902, 5801, "T", "T"),
    (4903, 4903, 5826, "T", "T"), (4904, 4904, 5851, "T", "T"), (5001, 5001, 6101, "O", "O"),
    (5002, 5002, 6126, "T", "T"), (5003, 5003, 6151, "T", "T"), (5004, 5004, 6176, "T", "T"),
    (5005, 5005, 6201, "T", "T"), (5006, 5006, 6226, "T", "T"), (5007, 5007, 6251, "T", "T"),
    (5008, 5008, 6276, "T", "T"), (5009, 5009, 6301, "T", "T"), (-1, -1, -1, "L", "L"),
    (5201, 5200, 6001, "L", "L"), (5202, 5202, 6051, "L", "L"), (5400, 5400, -1, "P", "P"),
]

# NAD 1927 conversions that are not at 10000 + FIPS (superseded entries).
NAD27_CODE = {407: 10408, 2111: 6965, 2112: 6198, 2113: 6199, 3104: 4454, 3702: 4436, 4100: 15302}
# NAD 1983 conversions that are not at 10030 + FIPS. Zones that NAD 1983
# merged into one keep their rows and take the merged zone's definition.
NAD83_CODE = {1601: 15303, 2502: 12530, 2503: 12530, 2602: 12630, 3902: 13930, 5202: 15230}

CLARKE_1866 = (6378206.4, 0.006768657997291094)
GRS_1980 = (6378137.0, 0.0066943800229)
US_FOOT = 1200.0 / 3937.0
TYPE = {"T": 1, "L": 2, "P": 3, "O": 4}

# Zones without an EPSG conversion of their projection type: American
# Samoa (Lambert with both standard parallels at the origin) and Guam
# (polyconic), the same on both datums; a row without keys.
FIXED = {
    5300: [-1700000.0, 1.0, -141600.0, -141600.0, -141600.0, 152400.3048006096, 95169.31165862332],
    5400: [1444455.50254, 132820.87887, 50000.0, 50000.0, 0.0, 0.0, 0.0],
    -1: [0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0],
}


def packed(value, uom):
    """EPSG angle (sexagesimal DDD.MMSSsss or degrees) as packed DMS."""
    if uom == 9102:
        sign = -1 if value < 0 else 1
        s = abs(value) * 3600.0
        d = int(s // 3600)
        m = int((s - d * 3600) // 60)
        return sign * (d * 10000 + m * 100 + (s - d * 3600 - m * 60))
    assert uom == 9110, uom
    text = repr(abs(value))
    whole, _, frac = text.partition(".")
    frac = (frac + "0000")
    d = int(whole)
    m = int(frac[0:2])
    sec = float(frac[2:4] + "." + frac[4:]) if len(frac) > 4 else float(frac[2:4])
    result = d * 10000 + m * 100 + sec
    return -result if value < 0 else result


def metres(value, uom):
    if uom == 9001:
        return float(value)
    if uom == 9003:
        return value * US_FOOT
    if uom == 9002:
        return value * 0.3048
    raise ValueError(uom)


def scale(k):
    """Scale factors 1 - 1/N that EPSG rounds to nine decimals, exact."""
    if k >= 1.0:
        return k
    n = round(1.0 / (1.0 - k))
    exact = 1.0 - 1.0 / n
    return exact if abs(exact - k) < 1e-9 else k


def conversion(db, code):
    row = db.execute("select method_code, " + ", ".join(
        "param%d_code, param%d_value, param%d_uom_code" % (i, i, i) for i in range(1, 8)) +
        " from conversion where auth_name = 'EPSG' and code = ?", (str(code),)).fetchone()
    if row is None:
        raise KeyError(code)
    params = {}
    for i in range(7):
        pc, pv, pu = row[1 + 3 * i:4 + 3 * i]
        if pc is not None:
            params[int(pc)] = (pv, int(pu))
    return int(row[0]), params


def angle(p, code):
    v, u = p[code]
    return packed(v, u)


def dist(p, code):
    v, u = p[code]
    return metres(v, u)


def p3_to_p9(db, code, kind):
    """P3..P9 of a zone from its EPSG conversion, by projection type."""
    method, p = conversion(db, code)
    if kind == 1:
        assert method == 9807, (code, method)
        return [angle(p, 8802), scale(p[8805][0]), 0.0, 0.0, angle(p, 8801), dist(p, 8806), dist(p, 8807)]
    if kind == 2:
        # 1051 is the Michigan form, whose ellipsoid scaling the table leaves out.
        assert method in (9802, 1051), (code, method)
        s1, s2 = angle(p, 8823), angle(p, 8824)
        return [angle(p, 8822), 1.0, max(s1, s2), min(s1, s2), angle(p, 8821), dist(p, 8826), dist(p, 8827)]
    if kind == 4:
        assert method == 9812, (code, method)
        azimuth = angle(p, 8813)
        if azimuth > 1800000.0:
            # Azimuths past 180 degrees are taken as negative (west of north).
            secs = (azimuth // 10000) * 3600 + ((azimuth % 10000) // 100) * 60 + azimuth % 100 - 1296000
            mag = -secs
            d = int(mag // 3600)
            m = int((mag - d * 3600) // 60)
            azimuth = -(d * 10000 + m * 100 + round(mag - d * 3600 - m * 60, 8))
        return [angle(p, 8812), scale(p[8815][0]), 0.0, azimuth, angle(p, 8811), dist(p, 8806), dist(p, 8807)]
    raise ValueError(kind)


def row_params(db, fips, datum, kind):
    if fips in FIXED:
        return list(FIXED[fips])
    if datum == 27:
        code = NAD27_CODE.get(fips, 10000 + fips)
    else:
        code = NAD83_CODE.get(fips, 10030 + fips)
    return p3_to_p9(db, code, kind)


def fmt(v):
    r = repr(float(v))
    return r if ("e" in r or "." in r) else r + ".0"


def crs_list(db):
    print("# datum fips epsg-projected-system (NAD 1927 Michigan Lambert zones left out: their")
    print("# EPSG systems scale the earth, which the zone table leaves to the caller)")
    for f27, f83, old, t27, t83 in ROWS:
        for datum, fips in ((27, f27), (83, f83)):
            if fips == -1 or fips in FIXED:
                continue
            if datum == 27 and fips in (2111, 2112, 2113):
                continue
            if datum == 83 and f27 in (407, 2101, 2102, 2103):
                continue
            if datum == 27:
                conv = NAD27_CODE.get(fips, 10000 + fips)
                base = 4267
            else:
                conv = NAD83_CODE.get(fips, 10030 + fips)
                base = 4269
            row = db.execute("select code from projected_crs where auth_name = 'EPSG' and conversion_code = ? "
                             "and geodetic_crs_code = ? and deprecated = 0", (str(conv), str(base))).fetchone()
            if row is None:
                continue
            print(datum, fips, row[0])


def main():
    args = [a for a in sys.argv[1:] if a != "--crs"]
    db = sqlite3.connect(args[0] if args else "/usr/share/proj/proj.db")
    if "--crs" in sys.argv:
        crs_list(db)
        return
    out = []
    for f27, f83, old, t27, t83 in ROWS:
        k27, k83 = TYPE[t27], TYPE[t83]
        key = f27 if f27 != -1 else -1
        p27 = row_params(db, key, 27, k27)
        if f27 in (2101, 2102, 2103):
            # The old Michigan transverse Mercator zones keep their NAD 1927
            # shape under NAD 1983 (2102 and 2103 typed Lambert there); 2101
            # has no false easting there.
            p83 = list(p27)
            if f27 == 2101:
                p83[5] = 0.0
        elif f27 == 407:
            # California zone VII has no NAD 1983 definition: its NAD 1927
            # one serves.
            p83 = list(p27)
        else:
            p83 = row_params(db, f83 if f83 != -1 else -1, 83, k83)
        if f27 == 3800:
            # Rhode Island's NAD 1927 scale factor is 1 - 1/160000, as the
            # geodetic survey computes it (EPSG gives it rounded to 0.9999938).
            p27[1] = 0.99999375
        if f27 == 5001:
            # Alaska zone 1's false origin is 5000 km both ways on both
            # datums (EPSG gives the NAD 1927 one rounded in feet).
            p27[5], p27[6] = 5000000.0, -5000000.0
        out.append((f27, f83, old, k27, k83, list(CLARKE_1866) + p27, list(GRS_1980) + p83))
    print("// State plane zone table (generated by scripts/state_plane_zones.py from")
    print("// the public EPSG zone definitions; do not edit by hand).")
    print('#include "projection/core/state_plane.h"')
    print()
    print("const SpZone state_plane_zones[STATE_PLANE_ROWS] = {")
    for f27, f83, old, k27, k83, p27, p83 in out:
        print("    {%d, %d, %d, %d, %d," % (f27, f83, old, k27, k83))
        print("     {" + ", ".join(fmt(v) for v in p27) + "},")
        print("     {" + ", ".join(fmt(v) for v in p83) + "}},")
    print("};")
    assert len(out) == 135


if __name__ == "__main__":
    main()
