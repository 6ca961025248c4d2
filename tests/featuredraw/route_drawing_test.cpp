// Route and section drawing on the map and as route graphs, and the
// item-value channels that give their symbols and offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "mapcomp/fixture.h"
#include "graphics/igl.h"
#include "maplib/library/item_channels.h"
#include "featuredraw/item_value_channels.h"
#include "mapslots/records.h"
#include "mapcomp/transform.h"
#include "mapslots/units.h"
#include "featuredraw/route_drawing.h"
#include "maplib/library/routes.h"
#include "featuredraw/route_graphs.h"
#include "maplib/library/selection.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "symbols/line_symbols.h"
#include "vkbase/text.h"
#include "vkfeat/fixtures.h"

using namespace testsupport;

namespace {

// Three routes (identifiers 30, 10 and 20) along three horizontal arcs;
// route 3 is made of two sections. Measures run 0..5000.
const char* kRoutes =
    "COVERAGE DOUBLE\n"
    "ARC 1 1 2 0 0\n0 0\n10 0\nEND\n"
    "ARC 2 3 4 0 0\n0 5\n10 5\nEND\n"
    "ARC 3 5 6 0 0\n0 10\n10 10\nEND\n"
    "TABLE .SECBUS\nITEM ROUTELINK# 4 5 5 0\nITEM ARCLINK# 4 5 5 0\n"
    "ITEM F-MEAS 4 12 6 3\nITEM T-MEAS 4 12 6 3\nITEM F-POS 4 12 6 3\nITEM T-POS 4 12 6 3\n"
    "ITEM V 8 12 6 3\n"
    "ROW 1|1|0|1000|0|100|3.9\n"
    "ROW 2|2|0|5000|0|100|-3.9\n"
    "ROW 3|3|1000|1500|0|50|5000000000\n"
    "ROW 3|3|1500|2000|50|100|-5000000000\n"
    "TABLE .RATBUS\nITEM BUS# 4 5 5 0\nITEM BUS-ID 4 5 5 0\nITEM NAME 8 8 2 0\nITEM OFF 8 12 6 3\n"
    "ROW 1|30|main|0.5\n"
    "ROW 2|10|ring|0.5\n"
    "ROW 3|20|spur|0.5\n";

// Polylines seen by watch(), in drawing order and device coordinates. They are global because the
// observer is a plain function, so each test starts from the clear in SetUp.
std::vector<std::vector<std::pair<float, float>>> lines;
void watch(char kind, int op, int, const void* data, const int*) {
  // Other kinds and operations also reach the observer. Only op 1, which opens a polyline, and op
  // 2, which extends it, are kept, and both need a point in data.
  if (kind != 'G' || (op != 1 && op != 2) || !data) return;
  const float* p = static_cast<const float*>(data);
  if (op == 1) lines.emplace_back();
  // A continuation with no polyline open is dropped, since back() on an empty vector is undefined.
  if (!lines.empty()) lines.back().emplace_back(p[0], p[1]);
}
// Device point of a point in drawing units `units`, taken with those units
// current as the drawing has them.
std::pair<float, float> device(double x, double y, int units) {
  const double in[2] = {x, y};
  double page[2];
  // The caller's units are remembered because only the units 2 case switches them. Calls with 1 or
  // 4 convert under whatever is current.
  const int was = static_cast<int>(VALMAP(5));
  int st = 0;
  if (units == 2) CUNITS(2, st);
  TRNPGS(1, in, page, units);
  // Putting the units back keeps this helper from disturbing the later checks that VALMAP(5) is 1.
  if (units == 2) CUNITS(was, st);
  float gx = 0, gy = 0;
  TRAN2(static_cast<float>(page[0]), static_cast<float>(page[1]), gx, gy);
  return {gx, gy};
}

// Gives each test one line symbol, page units 1 and the kRoutes coverage loaded under a temporary
// directory. draw() runs the full call sequence, and what it draws arrives in lines through the
// observer.
class RouteDrawing : public MapCompTest {
 protected:
  TempDir dir{"routedraw"};
  std::string cover;
  void SetUp() override {
    MapCompTest::SetUp();
    clncmn() = clncmn_t{};
    // The count is raised before it is used as a position, so the stored count is also the
    // record's place in rec.
    clnrec& r = clncmn().rec[++clncmn().count];
    r = clnrec{};
    r.owner = 1000;
    r.type = 8;
    r.width = 0.01f;
    // Maps symbol number 1000 to its record. The tests later read 1000 back through VALCLN(3) to
    // see that drawing left the current symbol alone.
    clncmn().index[1000] = clncmn().count;
    CLNSYM(1000);
    MapSlot& m = mapcmn().cur();
    m.units = 1;
    CMAP();
    SELINI();
    GETINT();
    // Route-graph and route-drawing state is shared by the whole process. Without this reset,
    // routes registered by an earlier test would still count.
    sgcmn() = sgcmn_t{};
    sdcmn() = sdcmn_t{};
    cover = (dir / "net").string();
    std::string error;
    ASSERT_EQ(feat_load_text(kRoutes, cover, error), 0) << error;
    // Emptied before the observer goes in, so that the exact line counts cover this test's drawing
    // alone.
    lines.clear();
    igl_set_dispatch_observer(watch);
  }
  void TearDown() override {
    igl_set_dispatch_observer(nullptr);
    // Undoes the mode 1 that the route-graph test sets, so later tests draw on the map again.
    sgcmn_set_mode(0);
    SELEND();
    GETINT();
  }
  int len() const { return int(cover.size()); }
  // One whole drawing of the route system.
  int draw(const std::string& sym, const std::string& off, bool sections = false) {
    // Reset, system and initialisation must each succeed before the next step, and the first
    // non-zero status is returned at once. The symbol and offset items go only to the drawing
    // call, so a bad item shows up there.
    int st = 0;
    SWRSET(st);
    if (st != 0) return st;
    SWSYS(cover.data(), len(), "bus", 3, st);
    if (st != 0) return st;
    SWINIT(st);
    if (st != 0) return st;
    const int32_t colour[3] = {0, 0, 0};
    // Both functions take the same arguments, so one pointer serves. CDWRLN draws whole routes and
    // CDWSLN single sections: 3 against 4 lines for kRoutes.
    auto fn = sections ? CDWSLN : CDWRLN;
    fn(cover.data(), len(), "bus", 3, sym.data(), int(sym.size()), " ", 1, off.data(), int(off.size()), " ", 1, 0,
       colour, st);
    // Called even when the drawing call failed, so the units are put back in that case too. st
    // keeps the drawing status.
    SWEND();
    return st;
  }
};

// Conversion cuts towards zero and clamps symmetrically: 3.9 gives 3, -3.9 gives -3, 5000000000
// gives 2147483647 and -5000000000 gives -2147483647, one above the smallest int.
TEST_F(RouteDrawing, ItemValuesBecomeClampedIntegers) {
  int ch = 0, st = 9;
  // Code 7 reaches V, an item of the section table. The later open with 8 reaches NAME, an item of
  // the route table.
  CLAOPN(ch, cover.data(), len(), 7, "bus", 3, "V", 1, " ", 1, "SYMBOL", 6, st);
  ASSERT_EQ(st, 0);
  const std::vector<int> want = {3, -3, 2147483647, -2147483647};
  // Records are numbered from 1, while want is indexed from 0.
  for (int rec = 1; rec <= 4; ++rec) {
    int v = 0;
    CLAIGT(ch, rec, v, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(v, want[rec - 1]) << rec;
  }
  CLACLS(ch);
  Capture cap;
  // The item exists but holds characters, so the open itself fails with -2 and hands back channel
  // 0 instead of leaving the error to the first read.
  CLAOPN(ch, cover.data(), len(), 8, "bus", 3, "NAME", 4, " ", 1, "SYMBOL", 6, st);
  EXPECT_EQ(st, -2);
  EXPECT_EQ(ch, 0);
  EXPECT_TRUE(cap.has("Item must be numeric"));
}

// Lines come out in route number order, not identifier order: route 1, whose identifier is 30, is
// first at y = 0, then route 2 at y = 5.
TEST_F(RouteDrawing, BlankItemsDrawEveryRouteWithTheCurrentSymbol) {
  ASSERT_EQ(draw(" ", " "), 0);
  ASSERT_EQ(lines.size(), 3u);  // the two sections of route 3 joined
  EXPECT_EQ(lines[0].front(), device(0, 0, 2));
  EXPECT_EQ(lines[0].back(), device(10, 0, 2));
  EXPECT_EQ(lines[1].front(), device(0, 5, 2));
  EXPECT_EQ(VALCLN(3), 1000.0f);
  EXPECT_EQ(VALMAP(5), 1.0) << "drawing units restored";
  // Sections drawn one by one.
  lines.clear();
  ASSERT_EQ(draw(" ", " ", true), 0);
  EXPECT_EQ(lines.size(), 4u);
}

TEST_F(RouteDrawing, OffsetRoutesLieAtTheOffsetDistance) {
  ASSERT_EQ(draw(" ", "OFF"), 0);
  // The checks below index lines[0], so an empty result has to stop the test here.
  ASSERT_FALSE(lines.empty());
  int st = 0;
  // The 0.5 from OFF is turned into a coverage distance, which depends on the current units. They
  // are therefore set to 2, as for the drawing, and put back to 1 afterwards.
  CUNITS(2, st);
  const double d = TRNDIS2(0.5, 0, 0);
  CUNITS(1, st);
  // To the right of the direction of travel (+x): below the arc.
  EXPECT_EQ(lines[0].front(), device(0, -d, 2));
  EXPECT_EQ(lines[0].back(), device(10, -d, 2));
}

// Checks the offset at bends against an independent library. The route turns left at (6,0), where
// a right-hand offset lies on the outer side, and right at (6,6), where it lies on the inner side.
TEST_F(RouteDrawing, BentOffsetRouteAgreesWithShapely) {
  const std::string py = python_with("shapely", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3-shapely is not installed";
  // draw() reads cover, so replacing it points the whole sequence at the bent route.
  cover = (dir / "bent").string();
  std::string error;
  ASSERT_EQ(feat_load_text("COVERAGE DOUBLE\nARC 1 1 2 0 0\n0 0\n6 0\n6 6\n12 8\nEND\n"
                           "TABLE .SECBUS\nITEM ROUTELINK# 4 5 5 0\nITEM ARCLINK# 4 5 5 0\n"
                           "ITEM F-MEAS 4 12 6 3\nITEM T-MEAS 4 12 6 3\nITEM F-POS 4 12 6 3\nITEM T-POS 4 12 6 3\n"
                           "ROW 1|1|0|100|0|100\n"
                           "TABLE .RATBUS\nITEM BUS# 4 5 5 0\nITEM BUS-ID 4 5 5 0\nITEM OFF 8 12 6 3\nROW 1|1|0.5\n",
                           cover, error),
            0)
      << error;
  ASSERT_EQ(draw(" ", "OFF"), 0);
  ASSERT_EQ(lines.size(), 1u);
  int st = 0;
  CUNITS(2, st);
  const double d = TRNDIS2(0.5, 0, 0);
  CUNITS(1, st);
  // In device units: the route's points and the drawn line.
  std::ostringstream script;
  // Nine significant digits are enough to carry a float through text without loss.
  script.precision(9);
  script << "from shapely.geometry import LineString\nroute = LineString([";
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {6, 0}, {6, 6}, {12, 8}}) {
    const auto p = device(x, y, 2);
    script << "(" << p.first << "," << p.second << "),";
  }
  // The offset as a length in device units, measured along x from the origin, because both lines
  // handed to the script are in device units.
  const double dev = device(d, 0, 2).first - device(0, 0, 2).first;
  script << "])\ndrawn = LineString([";
  for (const auto& [x, y] : lines[0]) script << "(" << x << "," << y << "),";
  // Join style 2 is a mitre. A right-angle corner reaches about 1.41 offsets, well inside the
  // limit of 10, so it is not cut off. The Hausdorff distance ignores the direction in which
  // either line runs.
  script << "])\nwant = route.parallel_offset(" << dev << ", 'right', join_style=2, mitre_limit=10)\n"
         << "print(want.hausdorff_distance(drawn) / " << dev << ")\n";
  write_file(dir / "offset.py", script.str());
  RunResult r = run({py, "offset.py"}, dir.path());
  // Must hold before the output is parsed, as std::stod throws on empty text.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(std::stod(r.out), 0.01) << "offset line away from Shapely's by a share of the offset: " << r.out;
}

// The numeric check happens before any line is drawn: both messages appear, lines stays empty, and
// the units are back at 1 although the drawing failed.
TEST_F(RouteDrawing, CharacterSymbolItemFailsAtTheStart) {
  Capture cap;
  EXPECT_EQ(draw("NAME", " "), -1);
  EXPECT_TRUE(cap.has("Item must be numeric"));
  EXPECT_TRUE(cap.has("Unable to access symbol item NAME"));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(VALMAP(5), 1.0);
}

TEST_F(RouteDrawing, MissingCoverageOrRouteSystem) {
  Capture cap;
  int st = 0;
  const std::string none = (dir / "none").string();
  SWSYS(none.data(), int(none.size()), "bus", 3, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("Coverage " + none + " does not exist"));
  SWSYS(cover.data(), len(), "rail", 4, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("Route-system rail does not exist in coverage " + cover));
  const int32_t colour[3] = {0, 0, 0};
  // The drawing call opens the coverage itself, so it reports a missing one with its own message
  // even though no SWSYS or SWINIT succeeded before it.
  CDWRLN(none.data(), int(none.size()), "bus", 3, " ", 1, " ", 1, " ", 1, " ", 1, 0, colour, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("Unable to open ARC file for cover " + none));
}

TEST_F(RouteDrawing, PointEventsAndEndWithoutStart) {
  int st = 9;
  const double event[] = {0, 0, 1, 1, 2, 1};
  // The count includes the leading pair, which is not drawn: three pairs give the line (1,1) to
  // (2,1). With a count of 2 only one point is left, hence the -1 below.
  SEGDLN(3, event, 0.0, 1000, 0.0, st);
  EXPECT_EQ(st, 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (std::vector<std::pair<float, float>>{device(1, 1, 1), device(2, 1, 1)}));
  SEGDLN(2, event, 0.0, 1000, 0.0, st);
  EXPECT_EQ(st, -1);
  // SDEND without SDINIT restores nothing.
  clnrec& r = clncmn().rec[++clncmn().count];
  r = clnrec{};
  r.owner = 5;
  clncmn().index[5] = clncmn().count;
  // Symbol 5 is made current so that a wrong restore would show: had SDEND put back some saved
  // symbol, VALCLN(3) would no longer be 5.
  CLNSYM(5);
  SDRSET(st);
  SDEND();
  EXPECT_EQ(VALCLN(3), 5.0f);
}

TEST_F(RouteDrawing, WeedingOnlyWhenOn) {
  // The second point lies 0.01 from the line (0,0) to (2,0), under the tolerance of 0.1, so it
  // goes. The third lies about 1.7 from the line (0,0) to (3,5), so it stays.
  std::vector<double> xy = {0, 0, 1, 0.01, 2, 0, 3, 5};
  int n = 4;
  WEDPTS(xy.data(), n);
  EXPECT_EQ(n, 4) << "weeding off";
  route_weeding().weeding = 1;
  route_weeding().tolerance = 0.1;
  WEDPTS(xy.data(), n);
  ASSERT_EQ(n, 3);
  // Points are closed up in place and only n shrinks. The vector keeps its 8 numbers, so just the
  // first 6 are compared.
  EXPECT_EQ(std::vector<double>(xy.begin(), xy.begin() + 6), (std::vector<double>{0, 0, 2, 0, 3, 5}));
  // The setting is shared and outlives the test, so it is switched off for the ones that follow.
  route_weeding().weeding = 0;
}

TEST_F(RouteDrawing, RouteGraphRowsFollowTheIdentifiers) {
  sgcmn_set_mode(1);
  // Read before the graph is set up, because the closing checks compare the graph extent, limits
  // and clip setting with these values after SWEND.
  const double extent[4] = {VALGRA(3), VALGRA(4), VALGRA(5), VALGRA(6)};
  const double limits[4] = {VALGRA(7), VALGRA(8), VALGRA(9), VALGRA(10)};
  const double clip = VALGRA(11);
  int st = 0;
  SWRSET(st);
  ASSERT_EQ(st, 0);
  // The same coverage as two tiles: its routes are registered once.
  for (int tile = 0; tile < 2; ++tile) {
    SWSYS(cover.data(), len(), "bus", 3, st);
    ASSERT_EQ(st, 0);
  }
  // The next free row: three routes take rows 1 to 3. Registering the second tile's routes again
  // would have given 7.
  EXPECT_EQ(sgcmn().next_row, 4.0);
  float tol = 0;
  SEGTOL(tol);
  EXPECT_EQ(tol, 5.0f);
  SWINIT(st);
  ASSERT_EQ(st, 0);
  // Rows follow ascending identifiers. An unknown identifier, 99, overwrites r with row 0 and
  // gives status 1.
  for (const auto& [id, row] : std::vector<std::pair<int, int>>{{10, 1}, {20, 2}, {30, 3}, {99, 0}}) {
    int r = -1;
    SEGIDX(id, r, st);
    EXPECT_EQ(r, row) << id;
    EXPECT_EQ(st, row ? 0 : 1) << id;
  }
  // Intervals outside the measure range draw nothing; overlapping ones are
  // clipped to it.
  SEGGLN(6000, 7000, 1, 1000, 0.0, st);
  EXPECT_TRUE(lines.empty());
  // 4000 to 9000 is cut at the largest measure, 5000. The y is 4 less the row, so row 1 is drawn
  // at y = 3.
  SEGGLN(4000, 9000, 1, 1000, 0.0, st);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].back(), device(5000, 3, 4));
  // The whole drawing: route 10 (row 1) on top at y = 3, route 30 at y = 1.
  lines.clear();
  const int32_t colour[3] = {0, 0, 0};
  CDWRLN(cover.data(), len(), "bus", 3, " ", 1, " ", 1, " ", 1, " ", 1, 0, colour, st);
  EXPECT_EQ(st, 0);
  ASSERT_EQ(lines.size(), 3u);
  // Drawing order is still by route number: identifier 30, then 10, then 20. The last line runs
  // from 1000 to 2000 because its two sections meet at 1500 and are joined.
  EXPECT_EQ(lines[0], (std::vector<std::pair<float, float>>{device(0, 1, 4), device(1000, 1, 4)}));
  EXPECT_EQ(lines[1], (std::vector<std::pair<float, float>>{device(0, 3, 4), device(5000, 3, 4)}));
  EXPECT_EQ(lines[2], (std::vector<std::pair<float, float>>{device(1000, 2, 4), device(2000, 2, 4)}));
  SWEND();
  EXPECT_EQ(VALMAP(5), 1.0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(VALGRA(3 + k), extent[k]);
    EXPECT_EQ(VALGRA(7 + k), limits[k]);
  }
  EXPECT_EQ(VALGRA(11), clip);
}

}  // namespace

namespace {

// A layer of two tiles (tables of 3 and 4 records) for the listing.
struct FakeScan {
  static std::vector<std::string> tiles;
  // Record count of the tile at the same position in tiles. Each must be at least 1, since next()
  // hands out id 1 before it compares with the size.
  static std::vector<int> sizes;
  static size_t tile;
  // 0 while the current tile is still to be announced, otherwise the next record id to hand out.
  static int fid;
  static void start(const char*, int, int, const char*, int, int, int, int& status) {
    tile = 0;
    fid = 0;
    status = 0;
  }
  // Each call returns one event through code: 1 with newtile set names a tile, 0 gives a record id
  // in f, and 100 ends the scan. A tile of 3 records takes four calls.
  static void next(int& f, int& newtile, char* name, int tlen, int& code) {
    newtile = 0;
    if (tile >= tiles.size()) {
      code = 100;
      return;
    }
    if (fid == 0) {
      c2f77(tiles[tile], name, tlen);
      newtile = 1;
      code = 1;
      fid = 1;
      return;
    }
    f = fid;
    code = 0;
    // After the last id, fid returns to 0 so that the next call announces the following tile. With
    // size 3, handing out id 3 raises fid to 4 and moves on.
    if (++fid > sizes[tile]) ++tile, fid = 0;
  }
  static void end() {}
};
std::vector<std::string> FakeScan::tiles;
std::vector<int> FakeScan::sizes;
size_t FakeScan::tile = 0;
int FakeScan::fid = 0;

TEST(LayerListing, ListsTheRecordsBetweenFirstAndLastAcrossTiles) {
  TempDir dir{"ilisti"};
  std::string error;
  ASSERT_EQ(feat_load_text("TABLE T1\nITEM CODE 4 5 3 0\nROW 11\nROW 12\nROW 13\n"
                           "TABLE T2\nITEM CODE 4 5 3 0\nROW 21\nROW 22\nROW 23\nROW 24\n",
                           (dir / "info").string(), error),
            0)
      << error;
  Capture cap;
  int listing = 0, st = 9;
  // An empty FidScan stands for no scan at all, which a layer listing must refuse with -2.
  ilisti_register(FidScan{});
  ILIST("lib", 3, 0, " ", 1, " ", 1, 0, 0, 0, 0, listing, st);
  EXPECT_EQ(st, -2);
  EXPECT_TRUE(cap.has("Feature-id scans of map-library layers are not available"));

  ilisti_register(FidScan{FakeScan::start, FakeScan::next, FakeScan::end});
  FakeScan::tiles = {(dir / "info" / "T1").string(), (dir / "info" / "T2").string()};
  FakeScan::sizes = {3, 4};
  cap.lines.clear();
  // Records are counted on across tiles: 3 to 5 of 11, 12, 13, 21, 22, 23, 24 are 13, 21 and 22.
  ILIST("lib", 3, 0, " ", 1, "CODE", 4, 0, 0, 3, 5, listing, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(listing, 1);
  for (const char* v : {"13", "21", "22"}) EXPECT_TRUE(cap.has(v)) << v;
  for (const char* v : {"11", "12", "23", "24"}) EXPECT_FALSE(cap.has(v)) << v;

  // An empty layer never starts the listing; a missing table is reported.
  FakeScan::tiles.clear();
  listing = 0;
  ILIST("lib", 3, 0, " ", 1, " ", 1, 0, 0, 0, 0, listing, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(listing, 0);
  FakeScan::tiles = {(dir / "info" / "T9").string()};
  FakeScan::sizes = {1};
  ILIST("lib", 3, 0, " ", 1, " ", 1, 0, 0, 0, 0, listing, st);
  EXPECT_EQ(st, -2);
  EXPECT_TRUE(cap.has("Unable to open " + FakeScan::tiles[0]));
  // Drops the fake functions so that no later test scans through them.
  ilisti_register(FidScan{});
}

TEST(LayerListing, CoveragesAndTablesAreListedWithoutALibraryScan) {
  TempDir dir{"ilisti"};
  std::string error;
  const std::string cover = (dir / "roads").string(), table = (dir / "info" / "T1").string();
  ASSERT_EQ(feat_load_text("COVERAGE DOUBLE\nARC 1 1 2 0 0\n0 0\n1 0\nEND\n"
                           "TABLE .AAT\nITEM ROADS# 4 5 5 0\nITEM KIND 6 6 2 0\nROW 1|alpha\nROW 2|beta\nROW 3|gamma\n",
                           cover, error),
            0)
      << error;
  ASSERT_EQ(feat_load_text("TABLE T1\nITEM CODE 4 5 3 0\nROW 11\nROW 12\n", (dir / "info").string(), error), 0);
  Capture cap;
  int listing = 0, st = 9;
  // First 2 with last 0 runs to the end of the table, giving beta and gamma. The call below has
  // first 0 and last 1, which lists record 1 alone.
  ILIST(cover.data(), int(cover.size()), 2, " ", 1, "KIND", 4, 0, 1, 2, 0, listing, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(listing, 1);
  EXPECT_TRUE(cap.has("beta") && cap.has("gamma")) << cap.all();
  EXPECT_FALSE(cap.has("alpha"));
  ILIST(table.data(), int(table.size()), 0, " ", 1, " ", 1, 0, 0, 0, 1, listing, st);
  EXPECT_EQ(st, 0);
  EXPECT_TRUE(cap.has("11"));
  EXPECT_FALSE(cap.has("12"));
}

}  // namespace
