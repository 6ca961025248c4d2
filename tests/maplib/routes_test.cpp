// Sections, routes and events on straight-arc coverages with hand-computed
// points and measures.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "maplib/library/routes.h"
#include "host/startup_records.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/bitsets.h"
#include "vkfeat/coverage.h"
#include "vkfeat/fixtures.h"

using namespace testsupport;

namespace {
// One row of the .SECBUS table. fm and tm are the measures at the section's two ends. fp and tp
// are positions along the arc in percent, so 50 on an arc 599 long lies 299.5 from its start.
struct Section {
  int route, arc;
  double fm, tm, fp, tp;
};

// A coverage of straight arcs given as point lists along y = 0 (x values)
// and a route system "BUS" of sections.
std::string coverage_text(const std::vector<std::vector<double>>& arcs, const std::vector<Section>& secs) {
  // The stream keeps its default precision of six significant digits, so coordinates and measures
  // given here must fit in that.
  std::ostringstream t;
  t << "COVERAGE DOUBLE\n";
  // Ids count from 1 in list order, so a Section with arc k refers to the k-th point list.
  int id = 1;
  for (const auto& xs : arcs) {
    t << "ARC " << id << " " << id << " " << id + 1 << " 0 0\n";
    for (double x : xs) t << x << " 0\n";
    t << "END\n";
    ++id;
  }
  t << "TABLE .SECBUS\nITEM ROUTELINK# 4 5 5 0\nITEM ARCLINK# 4 5 5 0\n"
       "ITEM F-MEAS 4 12 6 3\nITEM T-MEAS 4 12 6 3\nITEM F-POS 4 12 6 3\nITEM T-POS 4 12 6 3\n";
  // Rows keep the order of secs, which makes secs[i] section record i + 1. Route searches and
  // selection bit sets in the tests count by that number.
  for (const Section& s : secs)
    t << "ROW " << s.route << "|" << s.arc << "|" << s.fm << "|" << s.tm << "|" << s.fp << "|" << s.tp << "\n";
  return t.str();
}

// The n points lie one unit apart, so the run is n - 1 long: run_of(399, 400) ends at 798, where a
// following run must start to touch it.
std::vector<double> run_of(double from, int n) {
  std::vector<double> xs;
  for (int i = 0; i < n; ++i) xs.push_back(from + i);
  return xs;
}

struct Routes : ::testing::Test {
  TempDir dir{"routes"};
  std::string cover;
  int arcs = 0, channel = 0;
  void SetUp() override {
    SECBD();
    EPTBD();
    EINBD();
    EVTBD();
  }
  // Every channel number is closed, not just the fixture's own, because ChannelsRunOut opens more
  // and keeps only the last number. arcs is still 0 if load never opened the coverage.
  void TearDown() override {
    for (int c = 1; c <= SEC_CHANNELS; ++c) SECCLS(c);
    if (arcs) ARCCLS(arcs);
  }
  // Must return void, since the ASSERT macros leave the function with a plain return.
  void load(const std::vector<std::vector<double>>& a, const std::vector<Section>& s) {
    cover = (dir / "net").string();
    std::string error;
    ASSERT_EQ(feat_load_text(coverage_text(a, s), cover, error), 0) << error;
    int st = 0;
    ARCOPN(arcs, cover.data(), static_cast<int>(cover.size()), 1, 1, st);
    ASSERT_EQ(st, 0);
    SECOPN(channel, cover.data(), static_cast<int>(cover.size()), "bus", 3, 1, st);
    ASSERT_EQ(st, 0);
  }
  struct Piece {
    float mf, mt;
    std::vector<double> xs;
    double length;
  };
  // Collects a whole scan. Each EVTPTS call gets the same range and hands back the next piece, so
  // the scan's place is kept between calls and EPTRST has to start it afresh. Status 1 is the
  // normal end; the guard stops a scan that never reports one.
  std::vector<Piece> pieces(int route, float from, float to, int join, double tol, int selection = 0) {
    std::vector<Piece> out;
    std::vector<double> pts(2 * SEC_MAXPTS);
    EPTRST();
    for (int guard = 0; guard < 20; ++guard) {
      Piece p;
      int count = 0, st = 0;
      EVTPTS(channel, arcs, route, from, to, join, tol, selection, p.mf, p.mt, pts.data(), count, p.length, st);
      if (st != 0) {
        EXPECT_EQ(st, 1);
        break;
      }
      // Points are stored as x, y pairs; y is 0 on these arcs, so x alone is kept.
      for (int i = 0; i < count; ++i) p.xs.push_back(pts[2 * static_cast<size_t>(i)]);
      out.push_back(p);
    }
    return out;
  }
};
}  // namespace

TEST(RouteMeasures, SectionPartsOfAMeasureRange) {
  // wf and wt are the wanted measures; the last four are the expected positions and measures. In
  // the decreasing case measures 10 and 20 lie at 90 and 80 percent, so the positions come back as
  // 80, 90. In the clipped case measure 50 is halfway from 20 to 60 percent, giving 40.
  struct Case {
    float fm, tm, fp, tp, wf, wt;
    int status;
    float pf, pt, mf, mt;
  } cases[] = {
      {0, 100, 0, 100, 10, 20, 0, 10, 20, 10, 20},      // increasing
      {100, 0, 0, 100, 10, 20, 0, 80, 90, 10, 20},      // decreasing: exchanged
      {0, 100, 20, 60, -50, 50, 0, 20, 40, 0, 50},      // clipped to the section
      {0, 100, 0, 100, 50, 50, 0, 50, 50, 50, 50},      // a single measure
      {0, 100, 0, 100, 100, 200, -1, 0, 0, 0, 0},       // touching only
      {40, 40, 30, 70, 0, 100, 0, 30, 70, 40, 40},      // a section of one measure
  };
  for (const Case& c : cases) {
    float pf = 0, pt = 0, mf = 0, mt = 0;
    // No case expects 9, so a status left unset shows up as a failure.
    int st = 9;
    EVTSEC(c.fm, c.tm, c.fp, c.tp, c.wf, c.wt, pf, pt, mf, mt, st);
    EXPECT_EQ(st, c.status) << c.fm << " " << c.tm << " " << c.wf << " " << c.wt;
    if (st == 0) {
      EXPECT_FLOAT_EQ(pf, c.pf);
      EXPECT_FLOAT_EQ(pt, c.pt);
      EXPECT_FLOAT_EQ(mf, c.mf);
      EXPECT_FLOAT_EQ(mt, c.mt);
    }
  }
}

// Route 5 at records 7 to 9 of 20: found from any probe among them and by
// the search; a missing route warns.
TEST_F(Routes, RouteSearchFindsTheFirstSection) {
  std::vector<Section> s;
  int routes[20] = {1, 1, 2, 2, 3, 3, 5, 5, 5, 6, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int r : routes) s.push_back({r, 1, 0, 10, 0, 100});
  load({{0, 10}}, s);
  // Records 7, 8 and 9 lie inside route 5; 0 is no record and 15 belongs to route 10, so both need
  // the search.
  for (int probe : {0, 7, 8, 9, 15}) {
    secenv().channel[channel - 1].current = probe;
    int first = 0, st = 0;
    RTESEK(channel, 5, first, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(first, 7) << probe;
  }
  int rec = 0, st = 0, n = 0;
  secrec buf;
  // Relies on the last RTESEK above: SECRD goes on from the section found there and stops after
  // the route's last one.
  for (SECRD(channel, rec, buf, st); st == 0; SECRD(channel, rec, buf, st)) ++n;
  EXPECT_EQ(n, 3);
  Capture cap;
  int first = 0;
  RTESEK(channel, 4, first, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("Unable to find sections for route 4"));
  // The table has 20 records, so 21 is the first number past the end.
  SECRDR(channel, 21, buf, st);
  EXPECT_EQ(st, -1);
  float lo = 0, hi = 0;
  // A route without sections still gives status 0; only the untouched starting value of 1e10 in lo
  // reveals it.
  SECEX2(channel, 4, lo, hi, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(lo, 1e10f);
}

// Three sections of 400 points each, measured by x: joined, the route comes
// back in pieces of 500 points, cut at interpolated measures; without join
// one piece per section; a single measure gives a three-point event.
TEST_F(Routes, LongRoutesComeBackInPiecesOf500) {
  // Neighbouring arcs share an end point, so the joined route has 400 + 399 + 399 = 1198 points.
  // Successive pieces repeat the point at the cut, hence 500 + 500 + 200.
  load({run_of(0, 400), run_of(399, 400), run_of(798, 400)},
       {{1, 1, 0, 399, 0, 100}, {1, 2, 399, 798, 0, 100}, {1, 3, 798, 1197, 0, 100}});
  auto p = pieces(1, 0, 1197, 1, 0.0);
  ASSERT_EQ(p.size(), 3u);
  struct Want {
    float mf, mt;
    size_t n;
    double x0, x1, length;
  } want[] = {{0, 499, 500, 0, 499, 499}, {499, 998, 500, 499, 998, 499}, {998, 1197, 200, 998, 1197, 199}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(p[i].mf, want[i].mf) << i;
    EXPECT_FLOAT_EQ(p[i].mt, want[i].mt) << i;
    ASSERT_EQ(p[i].xs.size(), want[i].n) << i;
    EXPECT_DOUBLE_EQ(p[i].xs.front(), want[i].x0);
    EXPECT_DOUBLE_EQ(p[i].xs.back(), want[i].x1);
    EXPECT_NEAR(p[i].length, want[i].length, 1e-9);
  }
  // The range ends inside the second section, so the third yields nothing and the first is cut at
  // its own end, 399.
  auto single = pieces(1, 100, 500, 0, 0.0);
  ASSERT_EQ(single.size(), 2u);
  EXPECT_FLOAT_EQ(single[0].mf, 100);
  EXPECT_FLOAT_EQ(single[0].mt, 399);
  EXPECT_NEAR(single[1].xs.back(), 500, 1e-4);  // positions are 32-bit reals
  // The event point comes back between the arc's vertices on either side, 200 and 201, yet its
  // length is 0.
  auto event = pieces(1, 200.5f, 200.5f, 0, 0.0);
  ASSERT_EQ(event.size(), 1u);
  ASSERT_EQ(event[0].xs.size(), 3u);
  EXPECT_EQ(event[0].xs[0], 200);
  EXPECT_NEAR(event[0].xs[1], 200.5, 1e-4);
  EXPECT_EQ(event[0].xs[2], 201);
  EXPECT_EQ(event[0].length, 0);
}

// A portion of more than 500 points does not fit the caller's buffer of
// SECPTS; the route scan still takes it, in pieces.
TEST_F(Routes, SectionPointsAreBounded) {
  load({run_of(0, 600)}, {{1, 1, 0, 599, 0, 100}});
  std::vector<double> pts(2 * SEC_MAXPTS);
  int count = 0, st = 0;
  double length = 0;
  SECPTS(arcs, 1, 0, 100, pts.data(), count, length, st);
  EXPECT_EQ(st, -3);
  EXPECT_EQ(count, 0);
  // Half of 599 is 299.5 and a quarter is 149.75; points follow the order asked for, not the arc's
  // direction.
  SECPTS(arcs, 1, 50, 25, pts.data(), count, length, st);  // backwards, within bounds
  EXPECT_EQ(st, 0);
  EXPECT_DOUBLE_EQ(pts[0], 299.5);
  EXPECT_DOUBLE_EQ(pts[2 * (count - 1)], 149.75);
  // 500 + 101 is one more than the arc's 600 points because the cut point appears in both pieces.
  auto p = pieces(1, 0, 599, 1, 0.0);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].xs.size(), 500u);
  EXPECT_EQ(p[1].xs.size(), 101u);
}

// Sections whose touching ends lie further apart than the tolerance give
// separate pieces; the decreasing section runs from its high measure; the
// intervals split at gaps; a selection leaves sections out.
TEST_F(Routes, GapsDecreasingSectionsIntervalsAndSelections) {
  load({{0, 100}, {100, 200}, {300, 400}},
       {{1, 1, 0, 100, 0, 100}, {1, 2, 100, 200, 0, 100}, {1, 3, 250, 350, 0, 100}, {2, 3, 100, 0, 0, 100}});
  // The tolerance is a distance between points: arc 2 ends at x 200 and arc 3 starts at 300, so 50
  // splits the route and 150 joins it.
  auto p = pieces(1, 0, 1000, 1, 50.0);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].xs, (std::vector<double>{0, 100, 200}));
  EXPECT_EQ(p[1].xs, (std::vector<double>{300, 400}));
  EXPECT_FLOAT_EQ(p[1].mf, 250);
  EXPECT_EQ(pieces(1, 0, 1000, 1, 150.0).size(), 1u);

  // Measure 100 sits at x 300 and 0 at x 400, so measure 20 is at 380 and 10 at 390.
  auto d = pieces(2, 10, 20, 0, 0.0);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].xs, (std::vector<double>{380, 390}));

  // Here the gap is one of measures, not of coordinates: 200 to 250 is 50, which splits at 10 and
  // merges at 60.
  struct Want {
    float gap;
    std::vector<float> bounds;
  } cases[] = {{10, {0, 200, 250, 350}}, {60, {0, 350}}};
  for (const Want& w : cases) {
    // EVTINT also continues from its previous call, so each gap value needs a restart.
    EINRST();
    std::vector<float> got;
    for (int guard = 0; guard < 10; ++guard) {
      float a = 0, b = 0;
      int st = 0;
      EVTINT(channel, 1, 0, 1000, w.gap, 0, a, b, st);
      if (st != 0) break;
      got.push_back(a);
      got.push_back(b);
    }
    EXPECT_EQ(got, w.bounds) << w.gap;
  }

  int set = 0, st = 0;
  // Bits are section record numbers. Without record 2 the ends at x 100 and 300 lie 200 apart,
  // within the tolerance of 1000.
  BITCRE(set, st);
  BITSET(set, 1, 1);
  BITSET(set, 3, 1);  // record 2 left out
  auto sel = pieces(1, 0, 1000, 1, 1000.0, set);
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(sel[0].xs, (std::vector<double>{0, 100, 400}));  // joined: the next first point is dropped
  BITCLS(set);
}

TEST_F(Routes, VisibilityInABox) {
  load({{0, 100}, {100, 200}}, {{1, 1, 0, 100, 0, 100}, {1, 2, 100, 200, 0, 50}});
  // Mode 0 asks whether any part of the route meets the box, mode 1 whether all of it lies inside.
  // The route ends at x 150, so a right edge of 151 passes mode 1 and 149 fails.
  struct Case {
    int mode;
    double box[4];
    int visible;
  } cases[] = {
      {0, {50, -1, 60, 1}, 1},     {0, {160, -1, 170, 1}, 0},  // the second section ends at x 150
      {0, {-10, 5, 300, 6}, 0},    {1, {-1, -1, 151, 1}, 1},
      {1, {-1, -1, 149, 1}, 0},    {0, {-50, -1, -10, 1}, 0},
  };
  for (const Case& c : cases) {
    int v = -1, st = 0;
    RTEVIS2(channel, arcs, 0, 1, c.mode, c.box, v, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(v, c.visible) << c.mode << " " << c.box[0] << " " << c.box[2];
  }
  int v = 0, st = 0;
  double box[4] = {0, 0, 1, 1};
  RTEVIS2(channel, arcs, 0, 9, 0, box, v, st);
  EXPECT_EQ(st, -1);
}

TEST_F(Routes, ChannelsRunOut) {
  load({{0, 1}}, {{1, 1, 0, 1, 0, 100}});
  Capture cap;
  int ch = 0, st = 0;
  // Starts at 1 because load already holds one channel.
  for (int i = 1; i < SEC_CHANNELS; ++i) {
    SECOPN(ch, cover.data(), static_cast<int>(cover.size()), "bus", 3, 1, st);
    ASSERT_EQ(st, 0) << i;
  }
  SECOPN(ch, cover.data(), static_cast<int>(cover.size()), "bus", 3, 1, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("Not enough SECSYS channels"));
  SECOPN(ch, cover.data(), static_cast<int>(cover.size()), "none", 4, 1, st);
  EXPECT_EQ(st, -1);
}

// The driver end to end: joined pieces and intervals.
TEST_F(Routes, DriverPrintsPiecesAndIntervals) {
  load({{0, 100}, {100, 200}}, {{1, 1, 0, 100, 0, 100}, {1, 2, 100, 200, 0, 100}});
  // The driver is a separate process that opens the coverage from disk. Its piece line gives both
  // measures, the point count and the length: 10 to 150 through the vertex at 100 is 3 points and
  // 140.
  RunResult r = run({bin("hostsvc").string(), "route", cover, "bus", "1", "10", "150", "--join"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "piece 10 150 3 140\n10 0\n100 0\n150 0\n");
  r = run({bin("hostsvc").string(), "intervals", cover, "bus", "1", "0", "1000", "0"}, dir.path());
  EXPECT_EQ(r.out, "interval 0 200\n");
  r = run({bin("hostsvc").string(), "route", cover, "bus", "3", "0", "1"}, dir.path());
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("Unable to find sections for route 3"), std::string::npos);
}
