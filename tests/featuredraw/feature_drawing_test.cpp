// Coverage feature drawing: which arcs, nodes and labels reach the kernel,
// with which symbols, under selections, hidden values and the plot-file
// walk; and the drawing status messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "mapcomp/fixture.h"
#include "graphics/igl.h"
#include "featuredraw/feature_drawing.h"
#include "mapslots/records.h"
#include "mapcomp/transform.h"
#include "maplib/library/hidden_items.h"
#include "maplib/library/selection.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "symbols/line_symbols.h"
#include "symbols/marker_symbols.h"
#include "vkbase/bitsets.h"
#include "vkfeat/coverage.h"
#include "vkfeat/fixtures.h"

using testsupport::TempDir;

namespace {

// Polylines reaching the device: each a list of device points.
std::vector<std::vector<std::pair<float, float>>> lines;
std::vector<std::string> dashes;  // "4:d" dash operations, "L" for each new line
std::vector<std::string> ops;     // the marker angle at the start of each drawing
// Turns dispatched drawing operations into the three lists above. Operation 1 starts a polyline
// with its own point, so no stored line is empty, and operation 2 adds a point to the latest one.
// The "L" pushed with each new line keeps dash operations and lines in one sequence, from which a
// test can work out the dash in force for a line.
void watch(char kind, int op, int value, const void* data, const int*) {
  // The marker angle in force as each drawing starts.
  if (kind == 'G' && op == 40) ops.push_back("angle " + std::to_string(cmkcmn().angle));
  if (kind != 'G') return;
  if (op == 4) dashes.push_back("4:" + std::to_string(value));
  if ((op != 1 && op != 2) || !data) return;
  const float* p = static_cast<const float*>(data);
  if (op == 1) {
    lines.emplace_back();
    dashes.push_back("L");
  }
  // A point that arrives before any line has begun is dropped.
  if (!lines.empty()) lines.back().emplace_back(p[0], p[1]);
}
// Goes through the current map transform, so the fixture's map must be set up first. The results
// are compared with recorded points for exact equality.
std::pair<float, float> device(double x, double y) {
  float gx = 0, gy = 0;
  TRAN2(static_cast<float>(x), static_cast<float>(y), gx, gy);
  return {gx, gy};
}

// Records are numbered from 1, which leaves index 0 to mean that the symbol has none. The index is
// set by the first record only, so a second call for the same symbol adds a record without moving
// its start.
void plain_line(int sym, int dash) {
  clncmn_t& t = clncmn();
  clnrec& r = t.rec[++t.count];
  r = clnrec{};
  r.owner = sym;
  r.type = 8;
  r.width = 0.01f;
  r.param = dash;
  r.cap = 1;
  if (t.index[sym] == 0) t.index[sym] = t.count;
}

// A one-layer marker symbol 1, made current.
void marker_symbol() {
  cmkcmn_t& t = cmkcmn();
  cmkrec& r = t.rec[++t.count];
  r = cmkrec{};
  r.owner = 1;
  r.font = 1;
  r.character = 'A';
  r.size[0] = r.size[1] = 0.5f;
  t.index[1] = t.count;
  CMKSYM(1);
}

// Each test starts with fresh symbol tables, solely line symbol 1000 (dash 3) defined and current,
// nothing hidden, and the squares coverage loaded. Tests draw, then compare what watch recorded
// with the arcs expected. A test that loads another coverage does so under a new name, and later
// calls use that one through cover.
class FeatureDrawing : public MapCompTest {
 protected:
  TempDir dir{"featdraw"};
  std::string cover;
  void SetUp() override {
    MapCompTest::SetUp();
    // The tables are process-wide and plain_line appends to them, so they are emptied before it is
    // called.
    clncmn() = clncmn_t{};
    cmkcmn() = cmkcmn_t{};
    iglcmn().dev_groups = 1;
    iglcmn().dev_dashes = 9;
    plain_line(1000, 3);
    CLNSYM(1000);
    MapSlot& m = mapcmn().cur();
    m.units = 1;
    CMAP();
    m.window[0] = m.window[1] = -100;
    m.window[2] = m.window[3] = 100;
    hidenv() = hidenv_t{};
    SELINI();
    load(kSquares);
    // The recorded lists outlive a test as well. Only lines and dashes are emptied here; a test
    // that looks at ops empties it itself.
    lines.clear();
    dashes.clear();
    igl_set_dispatch_observer(watch);
  }
  void TearDown() override {
    // The observer is unhooked so that drawing outside this fixture does not go on filling the
    // lists.
    igl_set_dispatch_observer(nullptr);
    SELEND();
  }
  void load(const std::string& text, const std::string& name = "squares") {
    cover = (dir / name).string();
    std::string error;
    // A failed assertion leaves only this helper; the calling test carries on.
    ASSERT_EQ(feat_load_text(text, cover, error), 0) << error;
  }
  // Select features of a class (of `total`).
  void select(int cls, std::vector<int> chosen, int total) {
    // The number chosen is taken from the list, not from the bits, so the list must hold no
    // feature twice. The total must be the feature count of the class, since choosing that many is
    // what makes a selection complete.
    int bits = 0, st = 0;
    BITCRE(bits, st);
    for (int f : chosen) BITSET(bits, f, 1);
    SELUBM(cover.data(), int(cover.size()), cls, " ", 1, bits, int(chosen.size()), total);
    SELWRT();
    BITCLS(bits);
  }
  int len() const { return int(cover.size()); }
  // The arcs drawn, by their first device point matched to the arcs' own.
  std::multiset<int> arcs_drawn() {
    const std::vector<std::pair<double, double>> first = {{1, 0}, {1, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 0}};
    const std::vector<std::pair<double, double>> last = {{1, 1}, {1, 1}, {2, 0}, {2, 1}, {2, 1}, {2, 1}};
    // Arcs 1 and 2 share both end points, as do 5 and 6; only the number of points, 4 against 2,
    // tells them apart.
    const std::vector<size_t> size = {4, 2, 2, 2, 2, 4};
    std::multiset<int> got;
    for (const auto& l : lines)
      for (int a = 0; a < 6; ++a) {
        const auto f = device(first[a].first, first[a].second), e = device(last[a].first, last[a].second);
        const bool fwd = l.front() == f && l.back() == e, back = l.front() == e && l.back() == f;
        // A multiset keeps repeats, so an arc drawn twice shows up twice. A line that matches no
        // arc is left out, which is why some tests also check lines.size().
        if (l.size() == size[a] && (fwd || back)) got.insert(a + 1);
      }
    return got;
  }
};

// Arc 2 lies between polygons 2 and 3 and so belongs to both, yet it must come out once. Arc 6
// bounds polygon 4, which is not selected, and stays out.
TEST_F(FeatureDrawing, SelectedPolygonsDrawTheirSharedArcOnce) {
  select(3, {2, 3}, 4);
  int st = 9;
  FDWPOL(cover.data(), len(), st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(arcs_drawn(), (std::multiset<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(lines.size(), 5u);
}

TEST_F(FeatureDrawing, LongArcListsAreReadOnPastTheirFirstBlock) {
  // Polygon 2 lists arc 1 ten thousand times, then arc 2.
  std::string text = std::string(kSquares).substr(0, std::string(kSquares).find("PAL"));
  // The arcs of the squares are kept and the polygon lists replaced by three, hence the total of 3
  // in the selection.
  text += "PAL 0 0 3 1\n1 1 2\nEND\nPAL 0 0 1 1\n";
  for (int k = 0; k < 10000; ++k) text += "-1 1 1\n";
  text += "2 1 3\nEND\nPAL 1 0 2 1\n-2 1 2\nEND\n";
  load(text, "long");
  select(3, {2}, 3);
  int st = 9;
  FDWPOL(cover.data(), len(), st);
  EXPECT_EQ(st, 0);
  // Arc 2 comes after all the repeats, so its presence shows that the list was read to its end,
  // and the single 1 shows that the repeats were dropped.
  EXPECT_EQ(arcs_drawn(), (std::multiset<int>{1, 2}));
}

TEST_F(FeatureDrawing, EveryPolygonSelectedDrawsEveryArcWithoutThePolygonFile) {
  // The arc lists are not read: polygons without lists would draw nothing.
  load(std::string(kSquares).substr(0, std::string(kSquares).find("PAL")) + "PAL 0 0 3 1\nEND\n", "nolists");
  // Four chosen out of four makes the selection complete, so the arcs can be drawn straight from
  // the arc file.
  select(3, {1, 2, 3, 4}, 4);
  int st = 9;
  FDWPOL(cover.data(), len(), st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(arcs_drawn(), (std::multiset<int>{1, 2, 3, 4, 5, 6}));
  select(3, {}, 4);
  lines.clear();
  FDWPOL(cover.data(), len(), st);
  EXPECT_EQ(st, 0);
  EXPECT_TRUE(lines.empty()) << "a selection with nothing selected draws nothing";
}

TEST_F(FeatureDrawing, PlotDeviceWalkDrawsEachArcOnceMovingBetweenNeighbours) {
  // This device type is what brings in the walk from polygon to polygon; the other tests draw
  // without it.
  iglcmn().device_type = 1039;
  int st = 9;
  FDWARC(cover.data(), len(), 0, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(arcs_drawn(), (std::multiset<int>{1, 2, 3, 4, 5, 6}));
  // The four outside arcs fill positions 0 to 3, which leaves 4 and 5 for arcs 2 and 5. The check
  // is fatal because the lines are indexed next.
  ASSERT_EQ(lines.size(), 6u);
  // From polygon 1 the walk takes the outside arcs in its list (arc 4
  // against its direction, as the list says), then moves to polygon 2
  // (arc 2), then 3 (arc 5).
  EXPECT_EQ(lines[2].front(), device(2, 1));
  EXPECT_EQ(lines[4].front(), device(1, 0));
  EXPECT_EQ(lines[5].front(), device(2, 0));
  // Polygons 2 and 3 selected: only their arcs.
  lines.clear();
  select(3, {2, 3}, 4);
  FDWPOL(cover.data(), len(), st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(arcs_drawn(), (std::multiset<int>{1, 2, 3, 4, 5}));
}

TEST_F(FeatureDrawing, HiddenArcsTakeTheHiddenSymbolThenTheDrawingSymbolAgain) {
  plain_line(7, 5);
  hidenv() = hidenv_t{7, 2, 1};  // hidden symbol 7; arcs with user-id 2 hidden
  int st = 9;
  FDWARC(cover.data(), len(), 0, st);
  EXPECT_EQ(st, 0);
  ASSERT_EQ(lines.size(), 6u);
  // Dash operations before each line: the hidden arc (second) is dashed 5,
  // the next one 3 again.
  std::vector<std::string> before;
  // A dash operation holds until the next one, so the last value seen is carried forward to each
  // line.
  std::string dash = "none";
  for (const std::string& d : dashes)
    if (d == "L") before.push_back(dash);
    else dash = d;
  EXPECT_EQ(before[1], "4:5");
  EXPECT_EQ(before[2], "4:3");
  // The current line symbol must again be the 1000 set by the fixture, not the hidden symbol 7.
  EXPECT_EQ(VALCLN(3), 1000.0f);
}

TEST_F(FeatureDrawing, OnePointArcGetsNoIdentifierAndTheDrawingGoesOn) {
  load("COVERAGE DOUBLE\nARC 1 1 1 0 0\n5 5\nEND\nARC 2 1 2 0 0\n0 0\n1 0\nEND\n", "dots");
  int st = 9, seg = 0;
  ADWAID(1, std::vector<double>{5, 5}.data(), 1, 0, st);
  // Called directly, the identifier routine refuses a single point with 1001; inside FDWARC the
  // same refusal must not end the drawing or show in its status.
  EXPECT_EQ(st, 1001);
  FDWARC(cover.data(), len(), 1, st);
  EXPECT_EQ(st, 0);
  const std::vector<std::pair<float, float>> arc2 = {device(0, 0), device(1, 0)};
  EXPECT_NE(std::find(lines.begin(), lines.end(), arc2), lines.end()) << "the arc after it is drawn";
  // Midpoints.
  double x = 0, y = 0;
  // The segments are 4 and 3 long, 7 in all, so the middle lies 3.5 along segment 1, at (0, 3.5).
  const double l[] = {0, 0, 0, 4, 3, 4};
  AMIDPT(3, l, seg, x, y);
  EXPECT_EQ(seg, 1);
  EXPECT_DOUBLE_EQ(x, 0.0);
  EXPECT_DOUBLE_EQ(y, 3.5);
  // With no length to halve, the result is the point itself and segment 0.
  const double zero[] = {2, 2, 2, 2};
  AMIDPT(2, zero, seg, x, y);
  EXPECT_EQ(seg, 0);
  EXPECT_DOUBLE_EQ(x, 2.0);
}

TEST_F(FeatureDrawing, LabelBoxGivesTheMarkerAngle) {
  load("COVERAGE DOUBLE\nLAB 1 0 1 1\nLAB 2 0 5 5 2.0 45.0 7.0 9.0\n", "labels");
  int file = 0, st = 0;
  LABOPN(file, cover.data(), len(), 1, 1, st);
  ASSERT_EQ(st, 0);
  labrec a, b;
  LABRDR(file, 1, a, st);
  LABRDR(file, 2, b, st);
  LABCLS(file);
  // A label stored without a box reads back with its own point as both corners.
  EXPECT_EQ(std::vector<double>(a.box, a.box + 4), (std::vector<double>{1, 1, 1, 1}));
  EXPECT_EQ(std::vector<double>(b.box, b.box + 4), (std::vector<double>{2, 45, 7, 9}));
  // The boxed label's marker is drawn turned by the box's y1 value.
  marker_symbol();
  // The result is a copy of ops, so the second drawing leaves the first result untouched.
  auto drawn = [&](auto draw) {
    ops.clear();
    draw();
    return ops;
  };
  const double pt[2] = {b.x, b.y};
  const auto boxed = drawn([&] { ADWLAB(b.userid, pt, b.box, 0, st); });
  EXPECT_EQ(cmkcmn().angle, 0.0f) << "set back after the marker";
  // A box shrunk to the label's point counts as no box: its y1 of 5 is not taken as an angle.
  const auto unboxed = drawn([&] { ADWLAB(b.userid, pt, std::vector<double>{5, 5, 5, 5}.data(), 0, st); });
  EXPECT_EQ(boxed, std::vector<std::string>{"angle 45.000000"});
  EXPECT_EQ(unboxed, std::vector<std::string>{"angle 0.000000"});
}

TEST_F(FeatureDrawing, NodesAreDrawnOnceWithTheirAngles) {
  // Node 2 ends arc 1 and starts arc 2, so it is met twice but must be drawn once, with the angle
  // from its own table row.
  load("COVERAGE DOUBLE\nARC 1 1 2 0 0\n0 0\n1 0\nEND\nARC 2 2 3 0 0\n1 0\n2 0\nEND\n"
       "TABLE .NAT\nITEM NODES# 4 5 5 0\nITEM NODES-ID 4 5 5 0\nITEM ANGLE 4 12 6 3\n"
       "ROW 1|11|30\nROW 2|12|0\nROW 3|13|-15\n",
       "nodes");
  marker_symbol();
  ops.clear();
  int st = 9;
  FDWNOD(cover.data(), len(), 0, "ANGLE", 5, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(ops, (std::vector<std::string>{"angle 30.000000", "angle 0.000000", "angle -15.000000"}));
  // The last node left the angle at -15, so it has to be put back.
  EXPECT_EQ(cmkcmn().angle, 0.0f);
  // Only the selected node.
  select(4, {2}, 3);
  ops.clear();
  FDWNOD(cover.data(), len(), 0, "ANGLE", 5, st);
  EXPECT_EQ(ops, (std::vector<std::string>{"angle 0.000000"}));
}

TEST_F(FeatureDrawing, NodesNeedAGoodArcNodeRelationship) {
  Capture cap;
  const std::string nat =
      "TABLE .NAT\nITEM BAD# 4 5 5 0\nITEM BAD-ID 4 5 5 0\nITEM ANGLE 4 12 6 3\nROW 1|11|30\nROW 2|12|0\n";
  // Both ends of the arc name node 0, which matches no row of the table.
  load("COVERAGE DOUBLE\nARC 1 1 0 0 0\n0 0\n1 0\nEND\n" + nat, "bad");
  int st = 9;
  FDWNOD(cover.data(), len(), 1, " ", 1, st);
  EXPECT_EQ(st, -2);
  EXPECT_TRUE(cap.has("Bad ARC-NODE relationship encountered."));
  EXPECT_EQ(cmkcmn().angle, 0.0f);
  // Without the node table an angle item cannot be read.
  load("COVERAGE DOUBLE\nARC 1 1 2 0 0\n0 0\n1 0\nEND\n", "nonat");
  FDWNOD(cover.data(), len(), 0, "ANGLE", 5, st);
  // The missing table costs only a message; the status still reports success.
  EXPECT_EQ(st, 0);
  EXPECT_TRUE(cap.has("Unable to open NAT file."));
}

TEST_F(FeatureDrawing, RegionsDrawTheirArcsOnce) {
  // Region 1 is polygons 2 and 3, region 2 polygon 4: arcs 2 and 5 are
  // listed twice.
  load(std::string(kSquares) +
           "REGION parcels\nPAL 0 0 2 1\n-1 1 1\n3 1 1\n-4 2 1\n2 1 2\nEND\nPAL 2 0 3 1\n-5 3 1\n6 3 1\n5 3 1\nEND\n",
       "regions");
  int st = 9;
  FDWREG(cover.data(), len(), "parcels", 7, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(arcs_drawn(), (std::multiset<int>{1, 2, 3, 4, 5, 6}));
  // The two regions list seven entries, as arc 5 stands in the second list once in each direction,
  // and six lines come out.
  EXPECT_EQ(lines.size(), 6u);
}

TEST_F(FeatureDrawing, StatusMessages) {
  Capture cap;
  // Zero and a code without a text print nothing.
  ERRMSG(0);
  ERRMSG(1234);
  EXPECT_TRUE(cap.lines.empty());
  const std::vector<std::pair<int, std::string>> table = {
      {3010, "Cannot open ARC file"}, {3060, "Cannot open PAL file"}, {1001, "Invalid number of points in ARC"},
      {2101, "Arcs Cannot Be Plotted"}, {3100, "Poorly formed coverage file (internal errors)"}};
  for (const auto& [code, text] : table) {
    ERRMSG(code);
    EXPECT_TRUE(cap.has(text)) << code;
  }
  // Open failures give their codes.
  int st = 0;
  const std::string none = (dir / "none").string();
  FDWARC(none.data(), int(none.size()), 0, st);
  EXPECT_EQ(st, 3010);
  FDWPNT(none.data(), int(none.size()), 0, st);
  EXPECT_EQ(st, 3030);
  // This coverage can be opened; what it lacks is a region class called parcels, which has a
  // status of its own.
  FDWREG(cover.data(), len(), "parcels", 7, st);
  EXPECT_EQ(st, -6);
}

}  // namespace
