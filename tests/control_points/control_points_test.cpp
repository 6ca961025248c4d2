// Control-point fits: exact cases, least squares on known transformations,
// singular systems and the current-transformation routines.
#include "projection/control_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Fit {
  // 99 is not a result the tests expect, so a status that DGTRAN left unset cannot pass for
  // success.
  double scale = 0, irms = 0, rms = 0;
  std::vector<double> ires, res;
  int status = 99;
};

// n comes from the number of pairs in from, and to must hold at least as many. The matrix is not
// part of the result: it stays in dgtcmn() and has to be read before the next fit replaces it.
Fit fit(int type, const std::vector<double>& to, const std::vector<double>& from) {
  Fit f;
  int n = static_cast<int>(from.size() / 2);
  f.ires.assign(static_cast<size_t>(n), -1);
  f.res.assign(static_cast<size_t>(n), -1);
  DGTRAN(n, to.data(), from.data(), type, f.scale, f.irms, f.rms, f.ires.data(), f.res.data(), f.status);
  return f;
}

// The coefficients come column by column, in the order of M[0] to M[7]. With m14 and m24 left at 0
// the divisor w is 1 and the map is affine.
std::vector<double> map(const std::vector<double>& pts, double m11, double m21, double m12, double m22, double m13,
                        double m23, double m14 = 0, double m24 = 0) {
  std::vector<double> out;
  for (size_t i = 0; i < pts.size(); i += 2) {
    double x = pts[i], y = pts[i + 1], w = m14 * x + m24 * y + 1;
    out.push_back((m11 * x + m12 * y + m13) / w);
    out.push_back((m21 * x + m22 * y + m23) / w);
  }
  return out;
}

const std::vector<double> kFrom = {100, 200, 350, 220, 180, 600, 420, 510, 260, 330};

}  // namespace

TEST(ControlPoints, TranslationIsTheExactIdentityMovedBack) {
  std::vector<double> from = {1, 2, 5, 3, 2, 8};
  Fit f = fit(1, map(from, 1, 0, 0, 1, 10, -5), from);
  ASSERT_EQ(f.status, 0);
  const double* M = dgtcmn().M;
  EXPECT_EQ(M[4], 10);
  EXPECT_EQ(M[5], -5);
  EXPECT_EQ(f.rms, 0);
  EXPECT_EQ(f.scale, 1);
  EXPECT_EQ(f.irms, 0);
}

TEST(ControlPoints, PureScaleAboutTheFirstPoint) {
  std::vector<double> from = {10, 10, 14, 10, 10, 17, 3, 5};
  std::vector<double> to;
  // from[i % 2] is the x or y of the first point, which therefore stays in place: 14 becomes 10 +
  // 2 * (14 - 10) = 18.
  for (size_t i = 0; i < from.size(); ++i) to.push_back(from[i % 2] + 2 * (from[i] - from[i % 2]));
  Fit f = fit(1, to, from);
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.scale, 2);
  EXPECT_EQ(dgtcmn().M[1], 0);
  EXPECT_NEAR(f.rms, 0, 1e-12);
}

TEST(ControlPoints, LeastSquaresRecoverKnownTransformations) {
  struct Case { int type; double m[8]; };
  const Case cases[] = {
      {1, {1.5, 0.2, -0.3, 0.9, 1000, -400, 0, 0}},
      {3, {0.8, -0.6, 0.6, 0.8, 50, 75, 0, 0}},  // rotation and scale
      {2, {1.1, 0.05, 0.1, 0.95, 20, 30, 1e-4, -2e-4}},
  };
  for (const Case& c : cases) {
    std::vector<double> to = map(kFrom, c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5], c.m[6], c.m[7]);
    Fit f = fit(c.type, to, kFrom);
    ASSERT_EQ(f.status, 0) << "type " << c.type;
    // The tolerance grows with coefficients above 1: for 1000 it is 1e-4.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(dgtcmn().M[i], c.m[i], 1e-7 * std::max(1.0, std::fabs(c.m[i]))) << c.type << " m" << i;
    EXPECT_NEAR(f.rms, 0, 1e-6);
    EXPECT_EQ(dgtcmn().TRNTYP, c.type);
    if (c.type != 3) {
      EXPECT_NEAR(f.irms, 0, 1e-6);
    }
  }
  // Similarity scale is the length of (a, b); its inverse RMS is RMS / scale.
  std::vector<double> to = map(kFrom, 0.8, -0.6, 0.6, 0.8, 50, 75);
  // Shifting one x by 3 leaves an error that no similarity can absorb, so the RMS values differ
  // from zero and their ratio can be tested.
  to[0] += 3;
  Fit f = fit(3, to, kFrom);
  EXPECT_NEAR(f.scale, 1.0, 0.01);
  EXPECT_NEAR(f.irms, f.rms / f.scale, 1e-12);
  EXPECT_GT(f.res[0], 1.0);
}

TEST(ControlPoints, SingularSystemFailsAndKeepsTheCurrentTransformation) {
  DGINIT();
  // Three equal points have no spread, which leaves the equations without a unique solution.
  std::vector<double> from = {1, 1, 1, 1, 1, 1};
  Fit f = fit(1, {2, 3, 4, 5, 6, 7}, from);
  EXPECT_EQ(f.status, -1);
  EXPECT_EQ(dgtcmn().M[0], 1);
  EXPECT_EQ(dgtcmn().M[4], 0);
  EXPECT_EQ(dgtcmn().TRNTYP, 1);
}

TEST(ControlPoints, MatrixSetAndGet) {
  DGINIT();
  // The nines show that the values read back were really written by DGMATX.
  double m[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // Mode 2 reads the current transformation and mode 1 sets it.
  int mode = 2, type = 0;
  DGMATX(mode, type, m);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(m[0], 1);
  EXPECT_EQ(m[3], 1);
  EXPECT_EQ(m[4], 0);
  double set[8] = {2, 0, 0, 2, 1, 1, 0, 0};
  mode = 1;
  type = 3;
  DGMATX(mode, type, set);
  EXPECT_EQ(dgtcmn().TRNTYP, 3);
  EXPECT_EQ(dgtcmn().M[0], 2);
  mode = 1;
  type = 4;
  // The call ends the process, so EXPECT_EXIT runs it in a child and the test itself goes on.
  EXPECT_EXIT(DGMATX(mode, type, set), ::testing::ExitedWithCode(3), "Invalid TRNTYP \\(DGMATX\\)");
}
