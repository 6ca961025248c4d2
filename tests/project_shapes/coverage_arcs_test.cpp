// Coverage arc projection: output arcs of at most 500 points, pieces split
// at the seam, measures, and the arc attribute table carried into the new
// coverage with the precision of its LENGTH item.
#include "projection/coverage_arcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "display_setup.h"
#include "support/test_support.h"
#include "vkbase/record_files.h"
#include "vkfeat/fixtures.h"

using shapes::Capture;
using testsupport::TempDir;

namespace {

// ASSERT_EQ can leave only this function, so after a failed load the calling test is marked failed
// but still runs on.
void load(const std::string& text, const std::string& target) {
  std::string err;
  ASSERT_EQ(feat_load_text(text, target, err), 0) << err;
}

// Seventeen significant digits let each double survive the trip through text unchanged. The id
// comes back as userid in the arcs read later.
std::string arc_text(int id, const std::vector<std::pair<double, double>>& pts) {
  std::ostringstream s;
  s.precision(17);
  s << "ARC " << id << " 1 2 0 0\n";
  for (auto [x, y] : pts) s << x << " " << y << "\n";
  s << "END\n";
  return s.str();
}

// Ends after the last ITEM line, so a test appends its own ROW lines. IN# and IN-ID bear the name
// of the input cover "in"; the copy has to show them as OUT# and OUT-ID.
const char* kAat =
    "TABLE .AAT\n"
    "ITEM FNODE# 4 5 5 0\n"
    "ITEM TNODE# 4 5 5 0\n"
    "ITEM LPOLY# 4 5 5 0\n"
    "ITEM RPOLY# 4 5 5 0\n"
    "ITEM LENGTH 4 12 6 3\n"
    "ITEM IN# 4 5 5 0\n"
    "ITEM IN-ID 4 5 5 0\n"
    "ITEM NAME 8 8 2 0\n";

// Projects every arc of cover `in` into a new coverage `out` of the given
// precision; the arcs of the output come back.
struct CoverRun {
  std::vector<arcrec> arcs;
  // One status for each input arc, not for each arc written: an arc cut into three adds a single
  // entry.
  std::vector<int> statuses;
  // Filled only when measures are asked for; entry i then belongs to arcs[i].
  std::vector<std::vector<float>> measures;
  // Stays at -9 when no table is asked for, a value none of the tests expects from PRJAAT.
  int aat_status = -9;
};

// The output is always named "out" within dir, so every run in these tests gets a TempDir of its
// own.
CoverRun project_cover(const TempDir& dir, const std::string& in, const std::string& precision, bool measures,
                  bool tables) {
  CoverRun r;
  std::string out = (dir / "out").string();
  load("COVERAGE " + precision + "\n", out);
  prjcva_start();
  if (tables) PRJAAT(in.c_str(), static_cast<int>(in.size()), out.c_str(), static_cast<int>(out.size()), r.aat_status);
  int infile = 0, outfile = 0, st = 0, mode1 = 1, mode2 = 2, kind = 0;
  ARCOPN(infile, in.c_str(), static_cast<int>(in.size()), mode1, kind, st);
  EXPECT_EQ(st, 0);
  ARCOPN(outfile, out.c_str(), static_cast<int>(out.size()), mode2, kind, st);
  EXPECT_EQ(st, 0);
  // Without measures both numbers stay -1 and go to PRJCVA like that. With them, only m2 is read
  // back below.
  int m1 = -1, m2 = -1;
  std::string f1 = (dir / "m1").string(), f2 = (dir / "m2").string();
  if (measures) {
    VCREAT(m1, f1.c_str(), static_cast<int>(f1.size()), 0, 0, 0, 0, 0, st);
    VCREAT(m2, f2.c_str(), static_cast<int>(f2.size()), 0, 0, 0, 0, 0, st);
  }
  for (;;) {
    double ext[4];
    PRJCVA(infile, outfile, m1, m2, ext, st);
    // Only -2 ends the loop. Other results, failures included, are recorded and the next arc is
    // asked for, so a PRJCVA that never returned -2 would hang the test.
    if (st == -2) break;
    r.statuses.push_back(st);
  }
  ARCCLS(infile);
  ARCCLS(outfile);
  if (tables) PRJAAC();
  ARCOPN(outfile, out.c_str(), static_cast<int>(out.size()), mode1, kind, st);
  for (;;) {
    arcrec a;
    // Reset to 0 on each turn; ARCRD moves on to the next arc and puts its record number here,
    // which VREADR then uses to find the measures of the same arc.
    int rec = 0;
    ARCRD(outfile, rec, a, st);
    // Any nonzero status ends the reading, an error as well as the end of the file, so the tests
    // check the number of arcs.
    if (st != 0) break;
    r.arcs.push_back(a);
    if (measures) {
      std::vector<int32_t> words(a.npts);
      int nw = 0;
      VREADR(m2, rec, words.data(), a.npts, nw, st);
      std::vector<float> m(static_cast<size_t>(nw));
      // The measures are stored as the bits of floats in 32-bit words; copying the bytes keeps
      // them, where a cast from int32_t would convert the numbers.
      std::memcpy(m.data(), words.data(), sizeof(float) * static_cast<size_t>(nw));
      r.measures.push_back(m);
    }
  }
  ARCCLS(outfile);
  if (measures) {
    VCLOSE(m1);
    VCLOSE(m2);
  }
  return r;
}

}  // namespace

TEST(CoverageArcs, LongArcsAreCutIntoArcsOf500Points) {
  TempDir dir("prjcva");
  shapes::identity();
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < 1200; ++i) pts.emplace_back(i * 0.01, 10.0);
  std::string in = (dir / "in").string();
  load("COVERAGE DOUBLE\n" + arc_text(5, pts), in);
  CoverRun r = project_cover(dir, in, "DOUBLE", false, false);
  ASSERT_EQ(r.arcs.size(), 3u);
  EXPECT_EQ(r.arcs[0].npts, 500);
  EXPECT_EQ(r.arcs[1].npts, 500);
  EXPECT_EQ(r.arcs[2].npts, 200);
  EXPECT_EQ(r.arcs[2].userid, 5);
  // Point 500 has x = 500 * 0.01 = 5.0. The second arc starts there and not at 4.99, so the cut
  // does not repeat the last point of the arc before.
  EXPECT_DOUBLE_EQ(r.arcs[1].xy[0], 5.0);
  EXPECT_EQ(r.statuses, std::vector<int>{0});
}

TEST(CoverageArcs, SeamCrossingsAndFailedPointsSplitTheArc) {
  TempDir dir("prjcva");
  shapes::mercator();
  std::string in = (dir / "in").string();
  load("COVERAGE DOUBLE\n" + arc_text(1, {{178, 0}, {179, 0}, {181, 0}, {182, 0}}) +
           arc_text(2, {{178, 0}, {179, 0}, {181, 0}}),
       in);
  CoverRun r = project_cover(dir, in, "DOUBLE", false, false);
  // Arc 1: two pieces; arc 2: its one point beyond the seam is dropped.
  ASSERT_EQ(r.arcs.size(), 3u);
  EXPECT_EQ(r.arcs[0].npts, 2);
  EXPECT_EQ(r.arcs[1].npts, 2);
  // 181 E lies past the seam and comes out as 179 W, hence a negative x.
  EXPECT_LT(r.arcs[1].xy[0], 0);
  EXPECT_EQ(r.arcs[2].userid, 2);
  EXPECT_EQ(r.arcs[2].npts, 2);
  // Dropping the lone point of arc 2 is not a failure: its status is 0 too.
  EXPECT_EQ(r.statuses, (std::vector<int>{0, 0}));

  // A point that cannot be projected: status -1, the pieces written.
  shapes::oblique();
  TempDir dir2("prjcva");
  std::string in2 = (dir2 / "in").string();
  load("COVERAGE DOUBLE\n" + arc_text(3, {{0, 40}, {5, 41}, {-170, 45}, {15, 42}, {20, 43}}), in2);
  CoverRun f = project_cover(dir2, in2, "DOUBLE", false, false);
  EXPECT_EQ(f.statuses, std::vector<int>{-1});
  ASSERT_EQ(f.arcs.size(), 2u);
  EXPECT_EQ(f.arcs[0].npts, 2);
  EXPECT_EQ(f.arcs[1].npts, 2);

  // A configuration error is reported and returned.
  Capture cap;
  shapes::identity();
  // Must follow identity(), which sets SYS[1] itself. The next test's setup call puts a valid code
  // back.
  prjcmn.SYS[1] = 57;
  TempDir dir3("prjcva");
  std::string in3 = (dir3 / "in").string();
  load("COVERAGE DOUBLE\n" + arc_text(4, {{0, 0}, {1, 1}}), in3);
  CoverRun c = project_cover(dir3, in3, "DOUBLE", false, false);
  EXPECT_EQ(c.statuses, std::vector<int>{2});
  EXPECT_EQ(cap.count("Illegal output projection"), 1);
  EXPECT_TRUE(c.arcs.empty());
}

TEST(CoverageArcs, MeasuresAlongTheArc) {
  TempDir dir("prjcva");
  shapes::identity();
  std::string in = (dir / "in").string();
  load("COVERAGE DOUBLE\n" + arc_text(1, {{0, 0}, {3, 0}, {3, 1}}) + arc_text(2, {{7, 7}, {7, 7}, {7, 7}}), in);
  CoverRun r = project_cover(dir, in, "DOUBLE", true, false);
  ASSERT_EQ(r.measures.size(), 2u);
  // The arc is 3 + 1 = 4 long, so its corner lies at 3 / 4, or 75 percent.
  EXPECT_EQ(r.measures[0], (std::vector<float>{0.0f, 75.0f, 100.0f}));
  // A zero-length arc: 100 after the first vertex.
  EXPECT_EQ(r.measures[1], (std::vector<float>{0.0f, 100.0f, 100.0f}));
}

TEST(CoverageArcs, DensifyOnTheInputSide) {
  TempDir dir("prjcva");
  shapes::identity();
  // Set after identity(), which clears the densify switches and distances of both sides.
  prjcmn.IDENI[0] = 1;
  prjcmn.DENSIF[0] = 0.25;
  std::string in = (dir / "in").string();
  load("COVERAGE DOUBLE\n" + arc_text(1, {{0, 0}, {1, 0}}), in);
  CoverRun r = project_cover(dir, in, "DOUBLE", true, false);
  ASSERT_EQ(r.arcs.size(), 1u);
  // A length of 1 in steps of 0.25 gives four intervals and so five points.
  EXPECT_EQ(r.arcs[0].npts, 5);
  EXPECT_EQ(r.measures[0], (std::vector<float>{0.0f, 25.0f, 50.0f, 75.0f, 100.0f}));
  // Too many points to densify whole: segment by segment, then cut at 500.
  prjcmn.DENSIF[0] = 1.0 / 4000;
  TempDir dir2("prjcva");
  std::string in2 = (dir2 / "in").string();
  // Each segment of length 1 gives 4000 intervals. The shared vertex at x = 1 counts once, so the
  // whole is 2 * 4000 + 1 = 8001 points.
  load("COVERAGE DOUBLE\n" + arc_text(1, {{0, 0}, {1, 0}, {2, 0}}), in2);
  CoverRun s = project_cover(dir2, in2, "DOUBLE", false, false);
  int total = 0;
  for (const arcrec& a : s.arcs) {
    EXPECT_LE(a.npts, 500);
    total += a.npts;
  }
  // 8001 points in arcs of 500: the single point left over is not written.
  EXPECT_EQ(s.arcs.size(), 16u);
  EXPECT_EQ(total, 8000);
  prjcmn.IDENI[0] = 0;
}

TEST(CoverageArcs, GeneralizeInputAndDensifyOutput) {
  TempDir dir("prjcva");
  shapes::identity();
  // Side 1 generalize: the near-collinear middle points go, the kept
  // points keep their own measures.
  prjcmn.IGENER[0] = 1;
  // The second point is 0.001 off the line, within this tolerance, and goes; the corner at (2, 0)
  // is far outside it and stays.
  prjcmn.GENER[0] = 0.01;
  std::string in = (dir / "in").string();
  load("COVERAGE DOUBLE\n" + arc_text(1, {{0, 0}, {1, 0.001}, {2, 0}, {2, 2}}), in);
  CoverRun r = project_cover(dir, in, "DOUBLE", true, false);
  // The second run below does not call identity() again, so the switch has to be cleared here or
  // that run would generalize as well.
  prjcmn.IGENER[0] = 0;
  ASSERT_EQ(r.arcs.size(), 1u);
  EXPECT_EQ(r.arcs[0].npts, 3);
  ASSERT_EQ(r.measures[0].size(), 3u);
  EXPECT_EQ(r.measures[0][0], 0.0f);
  // The corner is about 2 along a length of 4. The dropped point's detour still counts and adds
  // about 0.000001 to the length, so the measure is not exactly 50.
  EXPECT_NEAR(r.measures[0][1], 50.0f, 1e-3);
  EXPECT_EQ(r.measures[0][2], 100.0f);
  // Side 2 densify on the projected points.
  TempDir dir2("prjcva");
  prjcmn.IDENI[1] = 1;
  prjcmn.DENSIF[1] = 0.5;
  std::string in2 = (dir2 / "in").string();
  load("COVERAGE DOUBLE\n" + arc_text(1, {{0, 0}, {1, 0}}), in2);
  CoverRun d = project_cover(dir2, in2, "DOUBLE", false, false);
  prjcmn.IDENI[1] = 0;
  ASSERT_EQ(d.arcs.size(), 1u);
  EXPECT_EQ(d.arcs[0].npts, 3);
  // xy holds x and y in turn, so index 2 is the x of the second point, the one put in halfway.
  EXPECT_DOUBLE_EQ(d.arcs[0].xy[2], 0.5);
}

TEST(CoverageArcs, AttributeTableFollowsTheOutputPrecision) {
  for (const char* precision : {"SINGLE", "DOUBLE"}) {
    TempDir dir("prjcva");
    shapes::identity();
    std::string in = (dir / "in").string();
    // The input is SINGLE in both rounds, so a change in the LENGTH item can come only from the
    // output's precision.
    load(std::string("COVERAGE SINGLE\n") + arc_text(1, {{0, 0}, {1, 0}}) + arc_text(2, {{0, 0}, {0, 2}}) +
             kAat + "ROW 1|2|0|0|1.5|1|11|first\nROW 2|3|0|0|2.25|2|12|second\n",
         in);
    CoverRun r = project_cover(dir, in, precision, false, true);
    ASSERT_EQ(r.aat_status, 0) << precision;
    ASSERT_EQ(r.arcs.size(), 2u);
    int status = 0;
    std::string dump = feat_dump((dir / "out").string(), status);
    ASSERT_EQ(status, 0);
    bool dbl = std::string(precision) == "DOUBLE";
    EXPECT_NE(dump.find(dbl ? "ITEM LENGTH 8 18 6 5" : "ITEM LENGTH 4 12 6 3"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ITEM OUT#"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ITEM OUT-ID"), std::string::npos) << dump;
    // The arcs are 1 and 2 long while their rows say 1.5 and 2.25: the values are carried over,
    // not measured again.
    EXPECT_NE(dump.find("ROW 1|2|0|0|1.5|1|11|first"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ROW 2|3|0|0|2.25|2|12|second"), std::string::npos) << dump;
  }
  // No input table: status -1.
  TempDir dir("prjcva");
  std::string in = (dir / "in").string(), out = (dir / "out").string();
  load("COVERAGE DOUBLE\n", in);
  load("COVERAGE DOUBLE\n", out);
  // Starts at 0, so the -1 expected below can come only from PRJAAT.
  int status = 0;
  PRJAAT(in.c_str(), static_cast<int>(in.size()), out.c_str(), static_cast<int>(out.size()), status);
  EXPECT_EQ(status, -1);
}
