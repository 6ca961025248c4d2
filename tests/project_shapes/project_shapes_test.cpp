// Points, arcs and boxes through the display projection: the part lists of
// PRJARC at failed points, seam crossings and the part limit, the box
// extent and scale, the extent of side 2 boxes.
#include "projection/project_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display_setup.h"

using shapes::Capture;

namespace {

struct Arc {
  std::vector<double> pts;
  int nparts = -1;
  int parts[2 * PRJARC_MAXPARTS + 2];
  int status = -99;
};

Arc project(std::vector<double> pts) {
  Arc a;
  a.pts = std::move(pts);
  for (int& v : a.parts) v = -7;  // guard values past the 16 pairs stay
  int n = static_cast<int>(a.pts.size() / 2);
  PRJARC(a.pts.data(), n, a.nparts, a.parts, a.status);
  return a;
}

std::vector<std::pair<int, int>> parts_of(const Arc& a) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < a.nparts; ++i) out.emplace_back(a.parts[2 * i], a.parts[2 * i + 1]);
  return out;
}

using Parts = std::vector<std::pair<int, int>>;

}  // namespace

TEST(ProjectArc, FailedPointsSplitTheArc) {
  Capture cap;
  shapes::oblique();
  // The third of five points is the oblique pole.
  Arc a = project({0, 40, 5, 41, -170, 45, 15, 42, 20, 43});
  EXPECT_EQ(parts_of(a), (Parts{{1, 2}, {4, 2}}));
  EXPECT_EQ(a.status, -1);
  EXPECT_EQ(a.pts[4], -170);  // the failed point keeps its input
  EXPECT_EQ(a.pts[5], 45);
  EXPECT_GT(std::fabs(a.pts[0]), 1000.0);  // the others are projected
  // Third, fourth and fifth failing: one part.
  Arc b = project({0, 40, 5, 41, -170, 45, -170, 45, -170, 45});
  EXPECT_EQ(parts_of(b), (Parts{{1, 2}}));
  // All failing, or a single point: no part.
  EXPECT_EQ(project({-170, 45, -170, 45}).nparts, 0);
  EXPECT_EQ(project({0, 40}).nparts, 0);
  // A failed first point: the part starts after it.
  EXPECT_EQ(parts_of(project({-170, 45, 0, 40, 5, 41})), (Parts{{2, 2}}));
}

TEST(ProjectArc, SeamCrossingsAndThePartLimit) {
  Capture cap;
  shapes::mercator();
  Arc a = project({178, 10, 179, 10, 181, 10, 182, 10});
  EXPECT_EQ(parts_of(a), (Parts{{1, 2}, {3, 2}}));
  EXPECT_EQ(a.status, 0);
  EXPECT_LT(a.pts[4], 0);  // 181 E became 179 W
  // Twenty crossings: truncated at 16 parts, with one message.
  std::vector<double> zigzag;
  for (int i = 0; i < 20; ++i) {
    double lon = i % 2 ? 181 : 179;
    zigzag.insert(zigzag.end(), {lon, 0.0 + i, lon + 0.5, 0.5 + i});
  }
  Arc z = project(zigzag);
  EXPECT_EQ(z.nparts, 16);
  EXPECT_EQ(z.parts[2 * 15], 31);
  EXPECT_EQ(z.parts[2 * 16], -7);
  EXPECT_EQ(z.parts[2 * 16 + 1], -7);
  EXPECT_EQ(cap.count("ARC crossing the horizon > 16 times, truncating"), 1);
}

TEST(ProjectArc, FailedRunsAreHeldToThePartLimit) {
  Capture cap;
  shapes::oblique();
  // Twenty pieces separated by failing points: never more than 16 parts
  // and never a write past the part list.
  std::vector<double> pts;
  for (int i = 0; i < 20; ++i) pts.insert(pts.end(), {0.0 + i, 40.0, 0.5 + i, 40.5, -170.0, 45.0});
  Arc a = project(pts);
  EXPECT_EQ(a.nparts, 16);
  EXPECT_EQ(a.parts[2 * 16], -7);
  EXPECT_EQ(a.status, -1);
  EXPECT_EQ(cap.count("truncating"), 1);
}

TEST(ProjectArc, ConfigurationErrorReportsOnce) {
  Capture cap;
  shapes::identity();
  prjcmn.SYS[1] = 57;
  Arc a = project({0, 0, 1, 1, 2, 2});
  EXPECT_EQ(a.nparts, 0);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(cap.count("Illegal output projection"), 1);
  double p[2] = {3, 4};
  int status = 0;
  PRJPNT(p, status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(cap.count("Illegal output projection"), 2);
  cap.lines.clear();
  prj_status_message(6, true);
  prj_status_message(5, false);
  ASSERT_EQ(cap.lines.size(), 2u);
  EXPECT_NE(cap.lines[0].find("The output projection and units are incompatable"), std::string::npos);
  EXPECT_NE(cap.lines[1].find("The input projection and units are incompatible"), std::string::npos);
}

TEST(ProjectPoint, AffineTermsOnBothSides) {
  shapes::identity();
  // Side 1 forward: x' = 2x; side 2 forward: y' = y + 100.
  const double s1[6] = {2, 0, 0, 0, 1, 0}, s2[6] = {1, 0, 0, 0, 1, 100};
  std::memcpy(prjcmn.affine[0], s1, sizeof s1);
  std::memcpy(prjcmn.affine[1], s2, sizeof s2);
  double p[2] = {10, 20};
  int status = -1;
  PRJPNT(p, status);
  ASSERT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(p[0], 20);
  EXPECT_DOUBLE_EQ(p[1], 120);
  // Direction 2 uses the inverse sets: side 2 inverse first, side 1 last.
  const double i2[6] = {1, 0, 0, 0, 1, -100}, i1[6] = {0.5, 0, 0, 0, 1, 0};
  std::memcpy(prjcmn.affine[3], i2, sizeof i2);
  std::memcpy(prjcmn.affine[2], i1, sizeof i1);
  PRJDIR(2);
  PRJPNT(p, status);
  ASSERT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(p[0], 10);
  EXPECT_DOUBLE_EQ(p[1], 20);
  PRJDIR(1);
}

TEST(ProjectBox, ExtentAndScale) {
  shapes::identity();
  double box[4] = {10, 20, 30, 60}, scale = 0;
  int status = -1;
  PRJBOX(box, scale, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(scale, 1.0);
  EXPECT_DOUBLE_EQ(box[0], 10);
  EXPECT_DOUBLE_EQ(box[3], 60);
  // Degenerate in x: sx is 1.
  const double s2[6] = {1, 0, 0, 0, 3, 0};
  std::memcpy(prjcmn.affine[1], s2, sizeof s2);
  double line[4] = {5, 0, 5, 10};
  PRJBOX(line, scale, status);
  EXPECT_DOUBLE_EQ(scale, (1.0 + 3.0) / 2);
  EXPECT_DOUBLE_EQ(line[3], 30);
  // Into metres: the extent of the sixteen points.
  shapes::mercator();
  double deg[4] = {0, 0, 1, 1};
  PRJBOX(deg, scale, status);
  EXPECT_NEAR(deg[2], 6370997.0 * M_PI / 180, 1e-6);
  EXPECT_GT(scale, 100000.0);
}

TEST(ProjectBox, SideTwoExtent) {
  shapes::mercator();
  // With the display off: ratio 1 and the box untouched (not reordered).
  PRJCLR(2);
  double off[4] = {10, 5, 0, 0};
  float ratio = 0;
  PRJEXT(off, ratio);
  EXPECT_EQ(ratio, 1.0f);
  EXPECT_EQ(off[0], 10);
  EXPECT_EQ(off[2], 0);
  // A box in metres of the Mercator side back to degrees, corners in any
  // order; the direction is 1 afterwards.
  shapes::mercator();
  double r = 6370997.0 * M_PI / 180;
  double box[4] = {2 * r, 0, 0, r};
  PRJEXT(box, ratio);
  EXPECT_EQ(prjcmn.FLIP, 1);
  EXPECT_NEAR(box[0], 0, 1e-9);
  EXPECT_NEAR(box[2], 2, 1e-9);
  EXPECT_NEAR(box[3], 1, 1e-4);  // the Mercator y of 1 degree is a little more than R
  EXPECT_NEAR(ratio, static_cast<float>(r), r * 1e-3);
}

TEST(ProjectArc, CrossingFlagQueries) {
  crschk.current = 1;
  crschk.previous = 0;
  int flag = -1;
  PRJCRQ(flag);
  EXPECT_EQ(flag, 1);
  PRJCRZ();
  PRJCRQ(flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(crschk.current, 0);
}
