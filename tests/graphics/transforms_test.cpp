// Window, viewport, matrix and pivot; the transform and its inverse.
#include <cmath>

#include "graphics/kernel_fixture.h"

namespace {
// Window and viewport cover the same 0 to 100 range, so together they map a point to itself and an
// expected value shows only what a test adds. GDUNIT comes first because VWPORT reads its numbers
// in the unit in force, which an earlier step such as INCHES may have changed.
void setup_unit_square() {
  GDUNIT();
  WINDOW(0, 100, 0, 100);
  VWPORT(0, 100, 0, 100);
}

// The callers need not run NEWTRN after changing a setting, so this also checks that TRAN2 works
// with the current settings and not with coefficients left from before.
void expect_point(float x, float y, float ex, float ey, const char* what) {
  float gx = 0, gy = 0;
  TRAN2(x, y, gx, gy);
  EXPECT_NEAR(gx, ex, 1e-4) << what;
  EXPECT_NEAR(gy, ey, 1e-4) << what;
}
}  // namespace

TEST_F(KernelTest, TransformCasesOfWindowViewportMatrixAndPivot) {
  setup_unit_square();
  NEWTRN();
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(iglcmn().forward[i], identity[i]);

  // The steps are lambdas without captures, which is what lets them convert to plain function
  // pointers. A refused call must leave the transform as it was, so those rows expect (10, 20)
  // back along with the error code. Two rows worked out: scaling by 2 about (50, 50) takes x = 60
  // to 50 + 2 * 10 = 70, and ROTATE(0, 0.5) turns only the y axis, taking (0, 1) to (-sin 0.5, cos
  // 0.5).
  struct Case {
    const char* what;
    void (*steps)();
    float x, y, ex, ey;
    int error;
  } cases[] = {
      {"scale about the pivot", [] { PIVOT(50, 50); SCALE(2, 2); }, 60, 50, 70, 50, 0},
      {"the pivot stays", [] { PIVOT(50, 50); SCALE(2, 2); }, 50, 50, 50, 50, 0},
      {"rotate under degrees", [] { DEGREE(); ROTATE(90, 90); }, 1, 0, 0, 1, 0},
      {"rotate under grads", [] { GRADS(); ROTATE(100, 100); }, 1, 0, 0, 1, 0},
      {"rotate under pi units", [] { PIRAD(); ROTATE(0.5f, 0.5f); }, 1, 0, 0, 1, 0},
      {"skew by different angles", [] { RADIAN(); ROTATE(0, 0.5f); }, 0, 1, -0.4794255f, 0.8775826f, 0},
      {"page scale applies once", [] { IGLPGU(2); IGLPGU(2); }, 10, 10, 5, 5, 0},
      {"page scale 1 after 2 keeps the half", [] { IGLPGU(2); IGLPGU(1); }, 10, 10, 5, 5, 0},
      {"window of zero width refused", [] { WINDOW(10, 10, 0, 1); }, 10, 20, 10, 20, 5021},
      {"reversed window mirrors x", [] { WINDOW(100, 0, 0, 100); }, 10, 20, 90, 20, 0},
      {"reversed viewport refused", [] { VWPORT(100, 0, 0, 100); }, 10, 20, 10, 20, 5121},
      {"singular matrix refused", [] { const float m[6] = {1, 2, 2, 4, 0, 0}; MTRAN(m, 0); }, 10, 20, 10, 20, 7301},
      {"matrix with no finite values refused",
       [] { const float m[6] = {1, 0, 0, 1, INFINITY, 0}; MTRAN(m, 0); }, 10, 20, 10, 20, 7301},
      {"page scale of zero refused", [] { IGLPGU(0); }, 10, 20, 10, 20, 62051},
      {"aspect is not available", [] { ASPECT(); }, 10, 20, 10, 20, 11321},
      {"translation", [] { TRANSL(5, -5); }, 10, 20, 15, 15, 0},
      {"relative mode starts at the current point",
       [] { iglcmn().cur_x = 30, iglcmn().cur_y = 40; VECREL(); }, 0, 0, 30, 40, 0},
      {"viewport in half the surface", [] { VWPORT(0, 50, 0, 50); }, 100, 100, 50, 50, 0},
      {"inches on a 1 cm device", [] { iglcmn().dev_height_cm = 2.54f; INCHES(); VWPORT(0, 1, 0, 1); }, 100, 100,
       100, 100, 0},
  };
  for (const Case& c : cases) {
    // The cases share one kernel state, so each starts by undoing the matrix, relative mode and
    // modelling mode. The rows depend on this: the rotations expect a turn about the origin
    // although the rows before them set the pivot to (50, 50).
    TRIDNT(0);
    VECABS();
    VIEWT();
    setup_unit_square();
    c.steps();
    // The error is read before the point is transformed, so a code raised by TRAN2 cannot be
    // mistaken for one from the steps.
    EXPECT_EQ(IERRNM(1), c.error) << c.what;
    expect_point(c.x, c.y, c.ex, c.ey, c.what);
  }
}

TEST_F(KernelTest, ModellingModeActsInTheGivenCoordinates) {
  setup_unit_square();
  DEGREE();
  // Viewing: the rotation acts on what the scaling produced; modelling: on
  // the coordinates given.
  MODELT();
  // Only x is scaled, because with equal factors the two orders would give the same point and the
  // test could not tell the modes apart.
  SCALE(2, 1);
  ROTATE(90, 90);
  expect_point(1, 0, 0, 1, "modelling");  // rotated first, then scaled: (0, 1)
  TRIDNT(0);
  VIEWT();
  SCALE(2, 1);
  ROTATE(90, 90);
  expect_point(1, 0, 0, 2, "viewing");  // scaled first: (2, 0), then rotated
}

TEST_F(KernelTest, InverseWhereDistanceAndPixelTransform) {
  GDUNIT();
  WINDOW(0, 10, 0, 20);
  VWPORT(10, 60, 0, 100);
  float x = 0, y = 0;
  // Both axes have 5 GDU to a world unit, 50 / 10 and 100 / 20, and x starts at 10. The inverse is
  // therefore (35 - 10) / 5 = 5 and 50 / 5 = 10.
  REVTRN(35, 50, x, y);
  EXPECT_NEAR(x, 5, 1e-5);
  EXPECT_NEAR(y, 10, 1e-5);
  iglcmn().cur_x = 35, iglcmn().cur_y = 50;
  VECREL();
  // WHERE must answer in absolute world coordinates even in relative mode, where the current point
  // is itself the origin, and must leave that mode switched on.
  WHERE(x, y);
  EXPECT_NEAR(x, 5, 1e-5);
  EXPECT_NEAR(y, 10, 1e-5);
  EXPECT_EQ(iglcmn().vec_relative, 1);
  float g = 0;
  // A distance takes the scale but not the offset: 2 * 5 = 10, where the point x = 2 would land at
  // 20.
  DS2GDU(2, g);
  EXPECT_NEAR(g, 10, 1e-5);
  // Without this the points below would be taken relative to the current point (35, 50).
  VECABS();
  float out[4];
  const float xs[2] = {0, 10}, ys[2] = {0, 20};
  tran3(2, xs, ys, out);
  EXPECT_NEAR(out[2], 60, 1e-5);
  EXPECT_NEAR(out[3], 100, 1e-5);
  const float xy[4] = {0, 0, 10, 20};
  float out4[4];
  tran4(2, xy, out4);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out4[i], out[i]);
  // Pixels: 2 pixels per GDU on a 150 by 100 GDU surface, origin top left.
  iglcmn().dev_resolution = 200, iglcmn().dev_width = 150, iglcmn().dev_height = 100;
  // The edges stand in the order right, left, top, bottom, while the pixel box is left, top,
  // right, bottom with rows counted downwards. So left is 10 * 2 = 20, top 200 - 100 * 2 = 0,
  // right 60 * 2 = 120, and bottom 200 - 0.6 = 199.4, given as 199.
  iglcmn().edge[0] = 60, iglcmn().edge[1] = 10, iglcmn().edge[2] = 100, iglcmn().edge[3] = 0.3f;
  float t[6];
  int h = 0, box[4];
  GETTRR(t, h, box);
  EXPECT_EQ(h, 200);
  EXPECT_NEAR(t[0], 10, 1e-5);
  EXPECT_NEAR(t[3], -10, 1e-5);
  EXPECT_NEAR(t[4], 21, 1e-5);
  EXPECT_NEAR(t[5], 200, 1e-5);
  const int want[4] = {20, 0, 120, 199};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], want[i]) << i;
}

TEST_F(KernelTest, RefusedTransformStaysStaleAndTriesAgain) {
  setup_unit_square();
  // Writing the field directly goes round the checks in VWPORT, so NEWTRN itself meets the bad
  // viewport. The stale flag must then be raised by hand.
  iglcmn().viewport[0] = iglcmn().viewport[1];  // a viewport of no width
  iglcmn().trans_stale = 1;
  NEWTRN();
  EXPECT_EQ(IERRNM(1), 30121);
  // The flag has to survive the failure, or the next NEWTRN could take the old coefficients for
  // current ones.
  EXPECT_EQ(iglcmn().trans_stale, 1);
  VWPORT(0, 100, 0, 100);
  NEWTRN();
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(iglcmn().trans_stale, 0);
}

TEST_F(KernelTest, TextKeepsItsWorldSizeAcrossAChangeOfTransform) {
  setup_unit_square();
  // This fixes the old scale of one GDU per world unit. The text size is set after it, so only the
  // window change below rescales it, from 2 by 3 to 4 by 6.
  NEWTRN();
  iglcmn().text_world = 1;
  iglcmn().text_size[0] = 2, iglcmn().text_size[1] = 3;
  WINDOW(0, 50, 0, 50);  // every world unit now spans two GDU
  NEWTRN();
  EXPECT_NEAR(iglcmn().text_size[0], 4, 1e-5);
  EXPECT_NEAR(iglcmn().text_size[1], 6, 1e-5);
  EXPECT_NEAR(iglcmn().text_angle, 0, 1e-6);
  EXPECT_EQ(iglcmn().text_dirty, 1);
}

TEST_F(KernelTest, RandomSequencesAgreeWithAnIndependentComposition) {
  if (!testsupport::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  const std::string script = std::string(GIS_SOURCE_DIR) + "/tests/graphics/transform_check.py";
  for (const char* seed : {"1", "2", "3"}) {
    // The comparison itself is made in the script, which is given the igl_run program, a working
    // directory and the seed. Here only its exit code counts, and its output is shown on failure.
    auto r = testsupport::run({testsupport::tool_path("python3"), script, testsupport::bin("igl_run").string(),
                               dir.path().string(), seed},
                              dir.path());
    EXPECT_EQ(r.exit_code, 0) << "seed " << seed << ": " << r.out << r.err;
  }
}
