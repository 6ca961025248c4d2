// Projection-definition language, projection files, hooks and the display
// projection definition.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "convert/kestrel.h"
#include "projection/parameters.h"
#include "projection/project_shapes.h"
#include "projection_engine/cs2cs_oracle.h"
#include "host/token_parse.h"
#include "projection/angles.h"
#include "projection/display_definition.h"
#include "projection/language.h"
#include "projection/prjcmn.h"
#include "projection/projection_file.h"
#include "support/capture.h"
#include "support/projection_def.h"
#include "support/test_support.h"
#include "vkbase/calltable.h"
#include "vkbase/lines.h"
#include "vkbase/run_outputs.h"
#include "vkbase/text.h"
#include "vkgridio/gridio.h"
#include "vkgridio/gridtext.h"

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

namespace {
// Spreads a Def over the argument list of PRJGET and returns the status. The 40 and 80 are the
// widths passed for zname and format and have to fit those members. The Def is filled even when
// the result is -1, with the fallback definition.
int get(const std::string& name, Def& d, int kind = 3) {
  int st = 0;
  PRJGET(name.c_str(), static_cast<int>(name.size()), kind, d.flip, d.xshift, d.yshift, d.quadrant,
         d.projection, d.zone, d.units, d.ufactor, d.zunits, d.zfactor, d.zname, 40, d.spheroid, d.p,
         d.format, 80, d.densify, d.ddist, d.generalize, d.gdist, d.datum, st);
  return st;
}

// Takes its arguments in the same order as get, so a definition written here can be compared
// member by member with the one read back.
int create(const std::string& name, const Def& d, int kind = 3) {
  int st = 0;
  PRJCRE(name.c_str(), static_cast<int>(name.size()), kind, d.flip, d.xshift, d.yshift, d.quadrant,
         d.projection, d.zone, d.units, d.ufactor, d.zunits, d.zfactor, d.zname, 40, d.spheroid, d.p,
         d.format, 80, d.densify, d.ddist, d.generalize, d.gdist, d.datum, st);
  return st;
}

// A data set (grid directory) holding a projection file.
std::string dataset(const TempDir& dir, const std::string& name, const std::string& text) {
  const auto path = dir / name;
  std::filesystem::create_directories(path);
  // Empty text leaves the directory without a projection file, which is how tests ask for the
  // missing-file case or prepare a target for create. It does not remove a file already there.
  if (!text.empty()) write_file(path / "projection.prj", text);
  return path.string();
}

// The call table is shared by the whole process, so hooks registered by one test would change what
// the next one sees. Tests that depend on these slots empty them at the start and again at the
// end.
void clear_slots() {
  for (int s = 0; s < 4; ++s) register_slot(CallTable::Projection, s, static_cast<CallFn>(nullptr));
}
}  // namespace

TEST(ProjectionFile, ReadsUtmAndFallsBack) {
  Capture cap;
  TempDir dir("prj");
  Def d;
  EXPECT_EQ(get(dataset(dir, "utm", "Projection UTM\nZone 17\nUnits METERS\nParameters\n"), d), 0);
  EXPECT_EQ(d.projection, 1);
  EXPECT_EQ(d.zone, 17);
  EXPECT_EQ(d.units, 2);
  EXPECT_FALSE(cap.has("PROJECT error"));

  Def bad;
  // The text lacks its Parameters line, which makes the definition incomplete. The read reports -1
  // with a message and falls back to projection 45 in units 2, dropping the UTM and zone it had
  // already met.
  const std::string b = dataset(dir, "bad", "Projection UTM\nZone 17\nUnits METERS\n");
  EXPECT_EQ(get(b, bad), -1);
  EXPECT_TRUE(cap.has("PROJECT error for " + b + " defaulting to Projection UNKNOWN"));
  EXPECT_EQ(bad.projection, 45);
  EXPECT_EQ(bad.units, 2);

  // The earlier message must go first, because the check below wants no line at all: a missing
  // file gives the same fallback as a bad one, but with status 0 and in silence.
  cap.lines.clear();
  Def none;
  EXPECT_EQ(get(dataset(dir, "none", ""), none), 0);
  EXPECT_EQ(none.projection, 45);
  EXPECT_EQ(none.units, 2);
  EXPECT_EQ(none.flip, 2);
  EXPECT_EQ(none.quadrant, 1);
  EXPECT_TRUE(cap.lines.empty()) << cap.all();
}

TEST(Language, KeywordsAndDatums) {
  Capture cap;
  Def d;
  // Keywords are accepted in lower case and shortened. Zone 401 is stored as 10401, and datum 1 is
  // set without a DATUM line.
  EXPECT_EQ(parse("proj stateplane\nfipszone 401\nunits feet\npara\n", d), 0);
  EXPECT_EQ(d.projection, 2);
  EXPECT_EQ(d.datum, 1);
  EXPECT_EQ(d.zone, 10401);
  EXPECT_EQ(d.units, 1);

  Def n;
  // The datum is taken when its line is read, and the SPHEROID line that contradicts it is then
  // refused, so the spheroid stays 0 while the datum stays 11.
  EXPECT_EQ(parse("PROJECTION UTM\nDATUM NAD27 CNT\nSPHEROID GRS80\nPARAMETERS\n", n), -1);
  EXPECT_EQ(n.datum, 11);
  EXPECT_EQ(n.spheroid, 0);
  EXPECT_TRUE(cap.has("CLARKE1866 spheroid is required for NAD27 datum"));

  Def u;
  // Three shifts are enough for the DATUM line; the other four become zero. The failure comes
  // later, when PARAMETERS brings no axes, so the shifts are already in prjcmn although the parse
  // returns -1.
  EXPECT_EQ(parse("PROJECTION GEOGRAPHIC\nUNITS DD\nDATUM USER_DEFINED 1 2 3\nPARAMETERS\n", u), -1);
  EXPECT_EQ(u.datum, -9999);
  EXPECT_TRUE(cap.has("Spheroid parameters must be specified for the USER_DEFINED datum."));
  EXPECT_EQ(prjcmn.datum_shift[0][0], 1.0);
  EXPECT_EQ(prjcmn.datum_shift[0][3], 0.0);
  Def u2;
  // Here the two axes follow PARAMETERS on its own line, and they end up in datum_spheroid.
  EXPECT_EQ(parse("PROJECTION GEOGRAPHIC\nUNITS DD\nDATUM USER_DEFINED 1 2 3 4 5 6 7\n"
                  "PARAMETERS 6378137 6356752.3\n", u2), 0);
  EXPECT_EQ(prjcmn.datum_shift[0][6], 7.0);
  EXPECT_EQ(prjcmn.datum_spheroid[0][0], 6378137.0);

  Def s;
  EXPECT_EQ(parse("PROJECTION UTM\nZONE 3\nSPHEROID CLARKE1880\nPARAMETERS\n", s), 0);
  // A spheroid given by keyword is kept as a negative code, so -1 here is a valid value and not an
  // error mark.
  EXPECT_EQ(s.spheroid, -1);
  Def s2;
  EXPECT_EQ(parse("SPHEROID USER_DEFINED\n", s2), -1);
  EXPECT_TRUE(cap.has("incorrect SPHEROID option"));
  EXPECT_TRUE(cap.has("Usage: SPHEROID < AIRY | AUSTRALIAN | BESSEL | CLARKE1866 |"));

  Def f;
  // A number in place of a unit name is a conversion factor: units becomes 7 and the number goes
  // to ufactor. The blank lines answer the parameter prompts with their defaults.
  EXPECT_EQ(parse("PROJECTION ALBERS\nUNITS 0.3048\nPARAMETERS\n\n\n\n\n\n\n", f), 0);
  EXPECT_EQ(f.units, 7);
  EXPECT_EQ(f.ufactor, 0.3048);
  Def f2;
  EXPECT_EQ(parse("UNITS -1\n", f2), -1);
  EXPECT_TRUE(cap.has("Incorrect UNITS option"));

  Def k;
  EXPECT_EQ(parse("PROJECTION UTM\nZONE 3\nBOGUS\nPARAMETERS\n", k), -1);
  EXPECT_TRUE(cap.has("PROJECT ERROR : Line 3 - Unrecognized keyword"));

  // Named datums from the datum parameter file.
  Def w;
  EXPECT_EQ(parse("PROJECTION GEOGRAPHIC\nUNITS DD\nDATUM wgs84\nPARAMETERS\n", w), 0);
  // A datum found by name gets the marker -8888 instead of a code of its own, so the name in
  // prjcmn.datum_name is what tells such datums apart. The file also supplies the spheroid, with
  // no SPHEROID line needed.
  EXPECT_EQ(w.datum, -8888);
  EXPECT_EQ(w.spheroid, 27);
  EXPECT_EQ(f772c(prjcmn.datum_name, 16), "WGS84");
  Def a;
  // Datum names may hold a space, so the rest of the line counts as the name.
  EXPECT_EQ(parse("PROJECTION GEOGRAPHIC\nUNITS DD\nDATUM AUA THREE\nPARAMETERS\n", a), 0);
  EXPECT_EQ(a.spheroid, 14);
  Def x;
  EXPECT_EQ(parse("DATUM NOWHERE\n", x), -1);
  EXPECT_TRUE(cap.has("Invalid <name>."));
}

TEST(Language, ProjectionChangeClearsParameters) {
  Capture cap;
  Def d;
  // The first line after PARAMETERS, -96 0 0, is packed as -96 * 10000 = -960000 and lands in
  // p[4].
  EXPECT_EQ(parse("PROJECTION MERCATOR\nPARAMETERS\n-96 0 0\n\n\n\n", d), 0);
  EXPECT_EQ(d.p[4], -960000.0);
  // The same Def goes in again with the same projection name, so p[4] would still be -960000 if
  // clearing depended on the projection changing. The reset state is not all zero: p[2] goes back
  // to 1.
  EXPECT_EQ(parse("PROJECTION MERCATOR\nPARAMETERS\n\n\n\n\n", d, 2), 0);
  EXPECT_EQ(d.p[4], 0.0);  // the first PROJECTION of a run clears them
  EXPECT_EQ(d.p[2], 1.0);
}

TEST(Language, SideAffineTerms) {
  double p[15] = {};
  char z[40];
  c2f77("", z, 40);
  int st = 0;
  // The arguments run as in PRJGET up to gdist, followed by the side and the datum. This call
  // defines side 1 with shifts 10 and 20 in quadrant 3.
  PRJINI(2, 10.0, 20.0, 3, 1, 17, 2, 0.0, 0, 0.0, z, 40, 0, p, 0, 0.0, 0, 0.0, 1, 0, st);
  EXPECT_EQ(st, 0);
  // The terms are stored by rows here, unlike the column order of AFFINV. Quadrant 3 turns both
  // signs, giving x' = -(x + 10) and y' = -(y + 20). Solved for x this is x = -x' - 10, which is
  // why affine[2] also holds -10 as its third term.
  const double expect[6] = {-1, 0, -10, 0, -1, -20};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(prjcmn.affine[0][i], expect[i]) << i;
  EXPECT_EQ(prjcmn.affine[2][2], -10.0);
  EXPECT_EQ(prjcmn.FLIP, 1);
  // Side 2 is given in minutes (units 5) but held in seconds (IUNIT 3), so its matrix scales by
  // about 1/60. With flip 1 the factor stands in the second place of the row and the first is
  // zero, since x and y change places.
  PRJINI(1, 0.0, 0.0, 1, 3, 0, 5, 0.0, 0, 0.0, z, 40, 0, p, 0, 0.0, 0, 0.0, 2, 0, st);
  EXPECT_EQ(prjcmn.ZONE[1], 62);
  EXPECT_EQ(prjcmn.IUNIT[1], 3);
  EXPECT_DOUBLE_EQ(prjcmn.affine[1][1], 0.01666666);
  EXPECT_EQ(prjcmn.affine[1][0], 0.0);
  PRJDIR(1);
}

TEST(ProjectionFile, WritesTheUtmExample) {
  Capture cap;
  TempDir dir("prj");
  Def d;
  d.projection = 1;
  d.zone = 17;
  d.datum = 2;
  d.spheroid = 8;
  const std::string name = dataset(dir, "utm", "");
  ASSERT_EQ(create(name, d), 0);
  const std::string text = read_file(name + "/projection.prj");
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string line;
  // Each line is cut into words and joined with single blanks, so the comparison covers the words
  // and their order but not the column padding.
  while (std::getline(in, line)) {
    std::istringstream ws(line);
    std::string w, all;
    while (ws >> w) all += (all.empty() ? "" : " ") + w;
    words.push_back(all);
  }
  const std::vector<std::string> expect = {"Projection UTM", "Zone 17", "Datum NAD83", "Zunits NO",
                                           "Units METERS", "Spheroid GRS1980", "Xshift 0.0000000000",
                                           "Yshift 0.0000000000", "Parameters"};
  EXPECT_EQ(words, expect) << text;

  Def fips;
  fips.projection = 2;
  // The leading 10000 is dropped in the file and put back by the read: 10401 is written as 401 and
  // returns as 10401.
  fips.zone = 10401;
  fips.units = 1;
  fips.datum = 1;
  ASSERT_EQ(create(name, fips), 0);
  EXPECT_NE(read_file(name + "/projection.prj").find("Fipszone      401"), std::string::npos);
  Def back;
  EXPECT_EQ(get(name, back), 0);
  EXPECT_EQ(back.zone, 10401);

  // On the sphere (spheroid 19) no Datum line is written, although the definition carries datum 1.
  Def sphere;
  sphere.projection = 16;
  sphere.spheroid = 19;
  sphere.datum = 1;
  sphere.p[0] = 6370997.0;
  ASSERT_EQ(create(name, sphere), 0);
  EXPECT_EQ(read_file(name + "/projection.prj").find("Datum"), std::string::npos);
}

// A failed write must leave the directory as it was: no file if there was none, and the old file
// byte for byte if there was one. PRJCRE therefore may not touch the target until the new text is
// complete.
TEST(ProjectionFile, FailedWriteLeavesNoFile) {
  Capture cap;
  TempDir dir("prj");
  const std::string name = dataset(dir, "g", "");
  Def d;
  d.projection = 45;
  d.units = 9;  // no units text: found only after the first lines are made
  EXPECT_EQ(create(name, d), -1);
  EXPECT_FALSE(std::filesystem::exists(name + "/projection.prj"));
  // A failed rewrite keeps the file that was there.
  Def good;
  good.projection = 1;
  good.zone = 5;
  ASSERT_EQ(create(name, good), 0);
  const std::string before = read_file(name + "/projection.prj");
  Def eq;
  eq.projection = 8;
  eq.p[8] = 0.5;  // neither one nor two parallels
  EXPECT_EQ(create(name, eq), -1);
  EXPECT_EQ(read_file(name + "/projection.prj"), before);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "g") == false);
  // Nothing else is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(name))
    EXPECT_EQ(e.path().filename().string().find("projection.prj."), std::string::npos) << e.path();
}

// A grid's projection files rewritten by a command that is then stopped:
// the files they replaced are back, and nothing else is left beside them.
TEST(ProjectionFile, AStopAfterTheRewritePutsTheOlderFilesBack) {
  Capture cap;
  TempDir dir("prj");
  const std::string name = (dir / "g").string();
  // The grid and its files by an earlier command, in a process of its own
  // (a process runs one command).
  EXPECT_EXIT(
      {
        Def old;
        old.units = 4;
        _exit(grid_from_text(name, "xllcorner 10\nyllcorner 49\ncellsize 0.5\n1 2\n3 4\n") == 0 &&
                      create(name, old) == 0
                  ? 0
                  : 3);
      },
      ::testing::ExitedWithCode(0), "");
  // Both files are read here, after the first child has ended, as the state the stopped command
  // has to bring back.
  const std::string prj = read_file(name + "/projection.prj"), copy = read_file(name + "/value.prj");
  const auto names = [&] {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(name)) all.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make two listings
    // comparable.
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> before = names();
  // The child first makes sure that the file on disk has really changed and leaves with 3 if not;
  // otherwise an unchanged file would look like a restored one. It reaches the last _exit only if
  // the signal did not end it. Either exit fails the check for death by SIGTERM.
  EXPECT_EXIT(
      {
        watch_interrupts("test");
        Def utm;
        utm.projection = 1;
        utm.zone = 17;
        utm.units = 2;
        if (create(name, utm) != 0 || read_file(name + "/projection.prj") == prj) _exit(3);
        raise(SIGTERM);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "stopped by a termination request");
  EXPECT_EQ(read_file(name + "/projection.prj"), prj);
  EXPECT_EQ(read_file(name + "/value.prj"), copy);
  // Equal listings show that neither a backup nor a half-written file stayed behind.
  EXPECT_EQ(names(), before);
}

// A grid's projection file is copied to value.prj for the units readers of
// value.bil take as written; GDAL then finds the coordinate system, and
// seconds of arc become degrees.
TEST(ProjectionFile, GridsKeepACopyBesideTheirCellsForReadableUnits) {
  Capture cap;
  TempDir dir("prj");
  struct Case {
    const char* grid;  // box of a 2 x 2 grid: xllcorner yllcorner cellsize
    int projection, zone, units;
    bool copied;
    const char* crs;     // in gdalinfo's report
    const char* origin;  // of value.bil, as gdalinfo reports it
  };
  // The origin is the upper left corner, so two cell heights are added to yllcorner: 49 + 2 * 0.5
  // = 50. In seconds of arc, 36000 / 3600 = 10 and (176400 + 2 * 1800) / 3600 = 50, the same
  // place. For US feet the numbers stay as they are and only the length unit in the report
  // changes.
  const Case cases[] = {
      {"xllcorner 10\nyllcorner 49\ncellsize 0.5\n", 0, 0, 4, true, "GEOGCRS", "(10.000000000000000,50.000000000000000)"},
      {"xllcorner 36000\nyllcorner 176400\ncellsize 1800\n", 0, 0, 3, true, "GEOGCRS",
       "(10.000000000000000,50.000000000000000)"},
      {"xllcorner 500000\nyllcorner 4100000\ncellsize 30\n", 1, 17, 2, true, "UTM zone 17N",
       "(500000.000000000000000,4100060.000000000000000)"},
      {"xllcorner 500000\nyllcorner 4100000\ncellsize 30\n", 1, 17, 1, true, "LENGTHUNIT[\"Foot_US\",0.3048006096",
       "(500000.000000000000000,4100060.000000000000000)"},
      {"xllcorner 0.1\nyllcorner 0.8\ncellsize 0.01\n", 0, 0, 0, false, "", ""},
      {"xllcorner 600\nyllcorner 3000\ncellsize 30\n", 0, 0, 5, false, "", ""},
      {"xllcorner 100000\nyllcorner 490000\ncellsize 30\n", 0, 0, 6, false, "", ""},
  };
  // Without gdalinfo the checks on whether the copy exists and what it holds still run; only the
  // reading by GDAL is left out, and the skip is reported at the end.
  const bool gdal = testsupport::have_tool("gdalinfo");
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = (dir / ("g" + std::to_string(n++))).string();
    SCOPED_TRACE(name + " units " + std::to_string(c.units));
    ASSERT_EQ(grid_from_text(name, std::string(c.grid) + "1 2\n3 4\n"), 0);
    Def d;
    d.projection = c.projection;
    d.zone = c.zone;
    d.units = c.units;
    d.datum = 2;
    d.spheroid = 8;
    ASSERT_EQ(create(name, d), 0);
    const std::string copy = name + "/value.prj";
    ASSERT_EQ(std::filesystem::exists(copy), c.copied);
    if (!c.copied) continue;
    EXPECT_EQ(read_file(copy), read_file(name + "/projection.prj"));
    if (!gdal) continue;
    const auto info = testsupport::run({testsupport::tool_path("gdalinfo"), name + "/value.bil"}, dir.path());
    EXPECT_NE(info.out.find(c.crs), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(std::string("Origin = ") + c.origin), std::string::npos) << info.out;
  }
  // Rewritten in units the readers would misread, the copy goes; deleting
  // the grid takes it too.
  const std::string g0 = (dir / "g0").string();
  Def radians;
  radians.projection = 0;
  radians.units = 0;
  ASSERT_EQ(create(g0, radians), 0);
  EXPECT_TRUE(std::filesystem::exists(g0 + "/projection.prj"));
  EXPECT_FALSE(std::filesystem::exists(g0 + "/value.prj"));
  const std::string g1 = (dir / "g1").string();
  ASSERT_EQ(CellLyrDelete(g1.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(g1));
  // Other data sets get no copy.
  const std::string cover = dataset(dir, "cover", "");
  Def dd;
  dd.projection = 0;
  dd.units = 4;
  // Units 4 would earn a grid a copy; the data set kind 2 and the lack of cells are what differ
  // here.
  ASSERT_EQ(create(cover, dd, 2), 0);
  EXPECT_FALSE(std::filesystem::exists(cover + "/value.prj"));
  if (!gdal) GTEST_SKIP() << "gdal-bin not installed: the copies were checked, not GDAL's reading";
  if (!gdal) GTEST_SKIP() << "gdalinfo (gdal-bin) is not installed: the projection files were not read back by GDAL";
}

// Every projection code written by PRJCRE reads back to the same definition.
TEST(ProjectionFile, EveryCodeRoundTrips) {
  Capture cap;
  TempDir dir("prj");
  const std::string name = dataset(dir, "rt", "");
  for (int code = 0; code <= 55; ++code) {
    if (code == 20 || code == 21 || code == 27) continue;  // no keyword text
    Def d;
    d.projection = code;
    d.units = code == 0 ? 4 : 2;
    // Both shifts are exact in binary and in a few decimals, so they survive the trip through text
    // and can be compared with EXPECT_EQ.
    d.xshift = 12.5;
    d.yshift = -3.25;
    d.quadrant = 2;
    d.datum = code == 2 ? 1 : 0;
    d.zone = code == 1 ? 17 : code == 2 ? 3301 : 0;
    // Parameters a read gives back unchanged: radians for codes 10 and above
    // 20, packed angles otherwise; radii where a routine asks for one.
    const bool radians = code == 10 || code > 20;
    // 303000 is 30 degrees 30 minutes in packed form. Positions from the third on get this value
    // first, and the lines below replace those where a code needs a scale, a form switch or a
    // distance.
    const double ang = radians ? 0.5 : 303000.0;
    for (int i = 2; i < 15; ++i) d.p[i] = ang;
    d.p[0] = 0;
    if (code == 9) d.p[2] = 0.9996;
    switch (code) {
      case 8: d.p[8] = 1.0; break;
      case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19:
      case 40: case 51:
        d.p[0] = 6370997.0;
        d.p[1] = 0;
        break;
      default: break;
    }
    if (code == 10 || code == 32) { d.p[4] = 1.0; d.p[6] = 1.0; }
    if (code == 22) d.p[14] = 1.0;
    if (code == 30) { d.p[6] = 1.0; d.p[14] = 0.0; }
    if (code == 36) d.p[14] = -1.0;
    if (code == 38) { d.p[5] = 810652.3; d.p[4] = 0; d.p[6] = d.p[7] = 2000000.0; }
    if (code == 39) { d.p[2] = 3; d.p[3] = 100; }
    if (code == 43) { d.p[2] = 0.9996012449264526; d.p[4] = -20000.0; d.p[5] = 490000.0; d.p[6] = 400000.0; d.p[7] = -100000.0; d.spheroid = 9; }
    if (code == 42) d.spheroid = 4;
    if (code == 47) d.p[14] = 2.0;
    if (code == 53) { d.p[12] = 1.0; d.p[2] = 1.0; }
    if (code == 54 || code == 55) { d.p[14] = 1.0; d.p[5] = 0.7; }
    if (code == 21 || (code >= 22 && code <= 37 && code != 32)) d.spheroid = 19;
    // The second parallel, 40 degrees 30 minutes, differs from the first so that an exchange of
    // the two would be noticed.
    if (code == 8) d.p[3] = 403000.0;
    ASSERT_EQ(create(name, d), 0) << code << cap.all();
    const std::string first = read_file(name + "/projection.prj");
    Def b;
    ASSERT_EQ(get(name, b), 0) << code << "\n" << first << cap.all();
    // Code 8 is the one code that does not come back as itself: the reader turns it into 55.
    EXPECT_EQ(b.projection, code == 8 ? 55 : code) << code;
    EXPECT_EQ(b.zone, d.zone) << code;
    EXPECT_EQ(b.units, d.units) << code;
    EXPECT_EQ(b.quadrant, d.quadrant) << code;
    EXPECT_EQ(b.xshift, d.xshift) << code;
    EXPECT_EQ(b.yshift, d.yshift) << code;
    EXPECT_EQ(b.datum, d.datum) << code;
    const int sph = (d.spheroid == 0 || code == 42 || code == 43 || d.spheroid == 19) ? d.spheroid : -d.spheroid;
    EXPECT_EQ(b.spheroid, sph) << code;
    if (code == 8) {
      // Read as code 55: its positions, its angles in radians.
      auto rad = [](double v) { DMSRAD(v); return v; };
      // The two pairs change places on the way from code 8 to 55: positions 2 and 3 arrive in 4
      // and 5, and 4 and 5 in 2 and 3. Position 2 held 303000, so b.p[4] is 30.5 *
      // 0.017453292519943, about 0.5323.
      EXPECT_NEAR(b.p[4], rad(d.p[2]), 1e-9);
      EXPECT_NEAR(b.p[5], rad(d.p[3]), 1e-9);
      EXPECT_NEAR(b.p[2], rad(d.p[4]), 1e-9);
      EXPECT_NEAR(b.p[3], rad(d.p[5]), 1e-9);
      EXPECT_EQ(b.p[14], 1.0);
      // The general comparison goes index by index, which the moved positions cannot meet, so code
      // 8 ends here.
      continue;
    }
    // Positions the routine reads come back; the others keep the reset value.
    for (int i = 0; i < 15; ++i) {
      const double reset = i == 2 ? 1.0 : 0.0;
      // The tolerance is relative above 1 and absolute below it: about 0.03 for 303000, and 1e-7
      // for 0.5.
      const bool same = std::fabs(b.p[i] - d.p[i]) <= 1e-7 * std::max(1.0, std::fabs(d.p[i]));
      EXPECT_TRUE(same || b.p[i] == reset) << code << " P" << i + 1 << " " << b.p[i] << " vs " << d.p[i];
    }
    // Writing the definition read back gives the same file.
    ASSERT_EQ(create(name, b), 0) << code;
    EXPECT_EQ(read_file(name + "/projection.prj"), first) << code;
  }
}

TEST(ProjectionFile, NamedDatumsReadBack) {
  Capture cap;
  TempDir dir("prj");
  const std::string name = dataset(dir, "w", "");
  for (int datum : {7200, 8400}) {
    Def d;
    d.projection = 1;
    d.zone = 10;
    d.spheroid = datum == 7200 ? 5 : 27;
    d.datum = datum;
    ASSERT_EQ(create(name, d), 0);
    Def b;
    ASSERT_EQ(get(name, b), 0) << read_file(name + "/projection.prj") << cap.all();
    // The numeric code does not survive: the file carries the datum by name, and a name reads back
    // as -8888.
    EXPECT_EQ(b.datum, -8888);
    // The datum file sets the spheroid; the Spheroid line after it gives
    // the keyword form (the negative code).
    EXPECT_EQ(b.spheroid, -d.spheroid);
    EXPECT_EQ(f772c(prjcmn.datum_name, 16), datum == 7200 ? "WGS72" : "WGS84");
  }
}

TEST(Hooks, EmptySlotsAndRegisteredSlots) {
  Capture cap;
  clear_slots();
  TempDir dir("prj");
  const std::string name = dataset(dir, "h", "Projection UTM\nZone 17\nUnits METERS\nParameters\n");
  // The sevens and the "keep" texts show which outputs a call leaves alone. zname and format are C
  // strings here, one character longer than the fields of 40 and 80.
  int flip = 7, quad = 7, proj = 7, zone = 7, units = 7, zunits = 7, sph = 7, dens = 7, gen = 7, datum = 7;
  double xs = 7, ys = 7, uf = 7, zf = 7, dd = 7, gd = 7, p[15] = {};
  char zname[41] = "keep", format[81] = "keep";
  // With no routine registered the call still returns 0. It sets the projection to 45 without
  // looking at the file, which says UTM, and leaves the zone and the name as they were.
  EXPECT_EQ(prj_hook_call2(name.c_str(), 3, &flip, &xs, &ys, &quad, &proj, &zone, &units, &uf, &zunits,
                           &zf, zname, &sph, p, format, &dens, &dd, &gen, &gd, &datum), 0);
  EXPECT_EQ(proj, 45);
  EXPECT_EQ(zone, 7);
  EXPECT_STREQ(zname, "keep");
  // This asks for projection 5 and gets 0 back, but with an empty slot nothing is written, so the
  // file still names UTM.
  EXPECT_EQ(prj_hook_call3(name.c_str(), 3, 2, 0, 0, 1, 5, 0, 2, 0, 0, 0, "", 0, p, "", 0, 0, 0, 0, 0), 0);
  EXPECT_NE(read_file(name + "/projection.prj").find("UTM"), std::string::npos);

  reg_prj_calls();
  EXPECT_EQ(prj_hook_call2(name.c_str(), 3, &flip, &xs, &ys, &quad, &proj, &zone, &units, &uf, &zunits,
                           &zf, zname, &sph, p, format, &dens, &dd, &gen, &gd, &datum), 0);
  EXPECT_EQ(proj, 1);
  EXPECT_EQ(zone, 17);
  EXPECT_STREQ(zname, "");
  // Position 4 is the longitude -96 0 0 in packed form. It makes the trip through both hooks and
  // the file, and must return unchanged.
  double q[15] = {0, 0, 0, 0, -960000, 0, 0, 0};
  EXPECT_EQ(prj_hook_call3(name.c_str(), 3, 2, 0, 0, 1, 5, 0, 2, 0, 0, 0, "", 0, q, "", 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(prj_hook_call2(name.c_str(), 3, &flip, &xs, &ys, &quad, &proj, &zone, &units, &uf, &zunits,
                           &zf, zname, &sph, p, format, &dens, &dd, &gen, &gd, &datum), 0);
  EXPECT_EQ(proj, 5);
  EXPECT_EQ(p[4], -960000.0);
  clear_slots();
}

TEST(DisplayDefinition, DefinesSides) {
  Capture cap;
  clear_slots();
  TempDir dir("prj");
  const std::string none = dataset(dir, "none", "");
  PRJSCF(0);
  int st = 5;
  // The hook slots are empty, so the projection comes out as unknown. With 1 as the second
  // argument that passes with status 0 and no message; with 0, as in the call below, it is an
  // error.
  PRJSCM(1, 1, 3, none.c_str(), static_cast<int>(none.size()), st);
  EXPECT_EQ(st, 0);
  EXPECT_TRUE(cap.lines.empty());
  PRJSCM(1, 0, 3, none.c_str(), static_cast<int>(none.size()), st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("Projection is UNKNOWN"));

  reg_prj_calls();
  const std::string utm = dataset(dir, "utm", "Projection UTM\nZone 17\nUnits METERS\nParameters\n");
  const std::string merc = dataset(dir, "merc", "Projection MERCATOR\nUnits METERS\nParameters\n-96 0 0\n0 0 0\n0\n0\n");
  PRJSCM(1, 0, 3, utm.c_str(), static_cast<int>(utm.size()), st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(prjcmn.SYS[0], 1);
  EXPECT_EQ(prjcmn.ZONE[0], 17);
  EXPECT_EQ(prjcmn.FLIP, 1);
  int32_t save[PRJSAVE_WORDS];
  double affine_before[12];
  // Side 1 owns two of the matrices, affine[0] and affine[2], six terms each. Both are copied
  // because PRJRST has to restore the pair.
  std::memcpy(affine_before, prjcmn.affine[0], sizeof(double) * 6);
  std::memcpy(affine_before + 6, prjcmn.affine[2], sizeof(double) * 6);
  PRJSAV(1, save);
  // A different projection is loaded over side 1 between the save and the restore, so the checks
  // that follow cannot pass by leaving things alone.
  PRJSCM(1, 0, 3, merc.c_str(), static_cast<int>(merc.size()), st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(prjcmn.SYS[0], 5);
  PRJRST(1, save);
  EXPECT_EQ(prjcmn.SYS[0], 1);
  EXPECT_EQ(prjcmn.DIRTY[1], 0);
  EXPECT_EQ(std::memcmp(affine_before, prjcmn.affine[0], sizeof(double) * 6), 0);
  EXPECT_EQ(std::memcmp(affine_before + 6, prjcmn.affine[2], sizeof(double) * 6), 0);

  // Typed at the prompt.
  rdline_reset();
  // With an empty name and kind 2003, PRJSCM takes the definition from the queued input lines. The
  // queue is shared, so it is emptied before and after to keep leftover lines out of other reads.
  rdline_push_text("projection geographic\nunits dd\nparameters\n");
  PRSCLK();
  PRJSCM(2, 0, 2003, "", 0, st);
  rdline_reset();
  EXPECT_EQ(st, 0);
  EXPECT_EQ(prjcmn.SYS[1], 0);
  EXPECT_EQ(prjcmn.IUNIT[1], 4);
  EXPECT_EQ(prjcmn.FLIP, 1);
  clear_slots();
}

// A data set whose projection file gives its coordinates in packed
// degrees-minutes-seconds is projected through the display projection,
// both ways, as cs2cs projects the same points; the side keeps the units
// as the file names them.
TEST(DisplayDefinition, ProjectsADmsDataSet) {
  if (!testsupport::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  Capture cap;
  clear_slots();
  reg_prj_calls();
  TempDir dir("prjdms");
  const std::string dms = dataset(dir, "dms", "Projection GEOGRAPHIC\nUnits DMS\nSpheroid GRS80\nParameters\n");
  const std::string lcc = dataset(dir, "lcc",
                                  "Projection LAMBERT\nUnits METERS\nSpheroid GRS80\nParameters\n"
                                  "33 0 0\n45 0 0\n-96 0 0\n23 0 0\n0\n0\n");
  int st = -1;
  PRJSCM(1, 0, 3, dms.c_str(), static_cast<int>(dms.size()), st);
  ASSERT_EQ(st, 0) << cap.all();
  PRJSCM(2, 0, 3, lcc.c_str(), static_cast<int>(lcc.size()), st);
  ASSERT_EQ(st, 0) << cap.all();
  EXPECT_EQ(prjcmn.IUNIT[0], 6);
  PRJDIR(1);
  char shown[16];
  int show_status = -1;
  PRJSHOW(shown, sizeof shown, "UNITS", 5, show_status);
  EXPECT_EQ(std::string(shown, 3), "DMS");

  // Packed values and the same points in decimal degrees.
  const std::vector<std::pair<double, double>> packed = {
      {-1003000.0, 402115.0}, {-960000.0, 230000.0}, {-751500.0, 383000.0}, {-1201030.5, 475959.25}};
  std::vector<std::pair<double, double>> degrees;
  for (const auto& [x, y] : packed) {
    double v[2] = {x, y};
    for (double& a : v) {
      DMSRAD(a);
      // Dividing by the factor DMSRAD multiplied with gives back plain degrees, without the small
      // error that a more exact value of pi / 180 would add.
      a /= 0.017453292519943;
    }
    degrees.emplace_back(v[0], v[1]);
  }
  // The reference repeats the lcc file: parallels 33 and 45, central meridian -96, latitude of
  // origin 23, no false easting or northing, and the same ellipsoid on both ends.
  const auto ref = cs2cs_output("prjdmsref", "-f %.6f +proj=longlat +ellps=GRS80 +to +proj=lcc +lat_1=33 "
                                             "+lat_2=45 +lon_0=-96 +lat_0=23 +ellps=GRS80",
                                degrees);
  ASSERT_TRUE(ref.has_value());
  const auto theirs = pairs_of(*ref);
  ASSERT_EQ(theirs.size(), packed.size());
  for (size_t i = 0; i < packed.size(); ++i) {
    SCOPED_TRACE(i);
    double p[2] = {packed[i].first, packed[i].second};
    // The previous round left the direction at 2, so it has to be set again for each point before
    // going from side 1 to side 2.
    PRJDIR(1);
    PRJPNT(p, st);
    ASSERT_EQ(st, 0) << cap.all();
    EXPECT_NEAR(p[0], theirs[i].first, 1e-3);
    EXPECT_NEAR(p[1], theirs[i].second, 1e-3);
    // And back to packed degrees-minutes-seconds (read as degrees, since
    // whole minutes may come back as 59.99999 seconds).
    PRJDIR(2);
    // PRJPNT works in place, so p still holds the projected metres and this call takes them back.
    PRJPNT(p, st);
    ASSERT_EQ(st, 0) << cap.all();
    for (double& a : p) {
      DMSRAD(a);
      a /= 0.017453292519943;
    }
    // 1e-8 degrees is about a millimetre on the ground, in line with the tolerance used going
    // forward.
    EXPECT_NEAR(p[0], degrees[i].first, 1e-8);
    EXPECT_NEAR(p[1], degrees[i].second, 1e-8);
  }
  // The direction and the slots are process-wide and are put back for the tests that follow.
  PRJDIR(1);
  EXPECT_FALSE(cap.has("Illegal")) << cap.all();
  clear_slots();
}
