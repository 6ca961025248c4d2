// Keyword tables, packed angles, the units check, double comparison and the
// affine routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "projection/affine.h"
#include "projection/angles.h"
#include "projection/keywords.h"
#include "projection/prjcmn.h"
#include "support/capture.h"
#include "vkbase/text.h"

// The status alone does not tell whether the text was written. Code 20 of kind 1 gives -1 and
// leaves the buffer, code 5 of kind 4 gives -1 and writes BAD QUAD, and code 7 of kind 5 gives 0
// without touching the buffer. The last case is a kind with no table.
TEST(Keywords, Table) {
  struct Case {
    int code, kind, status;
    const char* text;
  } cases[] = {
      {-5, 1, 0, "MERCATOR"},      {8, 1, 0, "EQUIDISTANT"},     {32, 1, 0, "STEREOGRAPHIC"},
      {20, 1, -1, "(unchanged)"},  {45, 1, 0, "UNKNOWN"},        {6, 2, 0, "DMS"},
      {7, 2, -1, "(unchanged)"},   {30, 3, -1, "(unchanged)"},   {38, 3, 0, "EVEREST_SS"},
      {14, 3, 0, "AUSTRALIANNATIONAL"}, {5, 4, -1, "BAD QUAD"},  {3, 4, 0, "SW"},
      {7, 5, 0, "(unchanged)"},    {9, 5, 0, "UNKNOWN"},         {4, 5, -1, "BAD Z-UNITS"},
      {-10, 6, 0, "NONE"},         {4, 6, -1, "BAD DATUM"},      {1, 7, 0, "YES"},
      {3, 7, -1, "BAD FLIP"},      {1, 9, -1, "(unchanged)"},
  };
  for (const Case& c : cases) {
    char text[24];
    // The buffer and the status start with values PRJKWD does not produce, so a result it left
    // alone shows up as such.
    c2f77("(unchanged)", text, 24);
    int st = 99;
    PRJKWD(c.code, text, 24, c.kind, st);
    EXPECT_EQ(st, c.status) << c.code << " kind " << c.kind;
    EXPECT_EQ(f772c(text, 24), c.text) << c.code << " kind " << c.kind;
  }
  char small[8];
  int st = 0;
  PRJKWD(0, small, 8, 1, st);
  // The eight characters are all taken by text, with no room for a terminator, so the string is
  // built from an explicit length.
  EXPECT_EQ(std::string(small, 8), "GEOGRAPH");
}

TEST(Angles, PackedDms) {
  double a = 450000.0;
  DMSRAD(a);
  // The factor is 0.017453292519943 radians a degree, cut short, so the result differs from pi / 4
  // in the 14th decimal and a comparison with pi / 4 would fail here.
  EXPECT_DOUBLE_EQ(a, 0.7853981633974351);
  RADDMS(a);
  EXPECT_NEAR(a, 450000.0, 1e-6);
  double b = -963000.0;
  DMSRAD(b);
  EXPECT_DOUBLE_EQ(b, -96.5 * 0.017453292519943);
  // Negative angles keep their negative seconds: -96 29 59.99999...
  RADDMS(b);
  // 96 * 10000 + 29 * 100 + 60 = 962960: the seconds round up to 60 but are not carried into the
  // minutes. DMSRAD still reads this as 96.5 degrees, because 29 minutes and 60 seconds make 30
  // minutes.
  EXPECT_NEAR(b, -962960.0, 1e-6);
  DMSRAD(b);
  EXPECT_NEAR(b, -96.5 * 0.017453292519943, 1e-12);
  // 10 degrees 59 minutes 59.9999995 seconds rolls over to 11 degrees.
  double c = (10.0 + 59.0 / 60.0 + 59.9999995 / 3600.0) / 57.29577951308;
  RADDMS(c);
  EXPECT_NEAR(c, 110000.0, 1e-9);
}

// The tolerance is relative and lies between one and four steps of 2^-52. There is no absolute
// allowance: two tiny numbers of opposite sign differ, and zero equals only zero among these
// cases.
TEST(Angles, DoubleEquality) {
  EXPECT_EQ(DBLEQL(1.0, 1.0 + std::ldexp(1.0, -52)), 1);
  EXPECT_EQ(DBLEQL(1.0, 1.0 + 4 * std::ldexp(1.0, -52)), 0);
  EXPECT_EQ(DBLEQL(1e-300, -1e-300), 0);
  EXPECT_EQ(DBLEQL(0.0, 1e-320), 0);
  EXPECT_EQ(DBLEQL(0.0, 0.0), 1);
}

TEST(Keywords, UnitsCheck) {
  Capture cap;
  struct Case {
    // Projection 0 takes angular units such as 4 and refuses 2 and 7, projection 1 does the
    // reverse for 4 and 2, and projection 45 takes whatever it is given, even 99.
    int projection, units, status;
  } cases[] = {{1, 2, 0}, {0, 4, 0}, {1, 4, -1}, {0, 2, -1}, {45, 4, 0}, {45, 99, 0},
               {0, 0, 0}, {3, 7, 0}, {0, 7, -1}, {5, 1, 0}};
  for (const Case& c : cases) {
    int st = 99;
    PRJUCK(c.projection, c.units, 3, st);
    EXPECT_EQ(st, c.status) << c.projection << "/" << c.units;
  }
  EXPECT_TRUE(cap.has("Invalid UNITS-PROJECTION combination"));
}

TEST(Affine, InverseApplyAndNormalise) {
  // Column order: a11 a21 a12 a22 a13 a23.
  const double id[6] = {1, 0, 0, 1, 0, 0};
  double inv[6] = {9, 9, 9, 9, 9, 9};
  int st = 0;
  AFFINV(id, inv, st);
  EXPECT_EQ(st, 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(inv[i], id[i]);

  // This is x' = 2x + 5 and y' = 3y - 1, so the inverse is x = 0.5x' - 2.5 and y = y'/3 + 1/3.
  const double m[6] = {2, 0, 0, 3, 5, -1};
  AFFINV(m, inv, st);
  EXPECT_DOUBLE_EQ(inv[0], 0.5);
  EXPECT_DOUBLE_EQ(inv[4], -2.5);
  EXPECT_DOUBLE_EQ(inv[3], 1.0 / 3);
  EXPECT_DOUBLE_EQ(inv[5], 1.0 / 3);

  const double g[6] = {1.5, -0.25, 0.75, 2.0, 100.0, -50.0};
  double gi[6];
  AFFINV(g, gi, st);
  double x = 0, y = 0, bx = 0, by = 0;
  AFFAPL(g, 12.5, -7.0, x, y, 0);
  AFFAPL(gi, x, y, bx, by, 0);
  EXPECT_NEAR(bx, 12.5, 1e-12);
  EXPECT_NEAR(by, -7.0, 1e-12);
  double px = 0, py = 0;
  // AFFPNV takes the forward matrix itself and solves for one point, so it must agree with
  // applying the matrix AFFINV made.
  AFFPNV(g, x, y, px, py, st);
  EXPECT_EQ(st, 0);
  EXPECT_NEAR(px, 12.5, 1e-12);
  EXPECT_NEAR(py, -7.0, 1e-12);

  // The determinant is 1 * 4 - 2 * 2 = 0. The status becomes 1 and the output keeps its old
  // contents.
  const double singular[6] = {1, 2, 2, 4, 0, 0};
  double keep[6] = {7, 7, 7, 7, 7, 7};
  AFFINV(singular, keep, st);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(keep[0], 7);

  // The determinant is 0 * 0 - (-1) * 1 = 1, so AFFINV inverts this quarter turn, yet AFFPNV
  // reports 1 for it. A status of 1 from AFFPNV therefore does not prove that a matrix is
  // singular.
  const double rot[6] = {0, 1, -1, 0, 0, 0};
  AFFPNV(rot, 1.0, 2.0, px, py, st);
  EXPECT_EQ(st, 1);
  AFFINV(rot, inv, st);
  EXPECT_EQ(st, 0);

  const double n[6] = {2, -8, 4, 6, 7, 9};
  double out[6];
  // AFFNRM divides the four linear terms by the largest magnitude among them, here 8 from the -8,
  // and sets the shifts to zero: 2/8 = 0.25, 4/8 = 0.5, -8/8 = -1, 6/8 = 0.75.
  AFFNRM(n, out, st);
  EXPECT_EQ(st, 0);
  // x row 0.25, 0.5, 0; y row -1.0, 0.75, 0.
  EXPECT_DOUBLE_EQ(out[0], 0.25);
  EXPECT_DOUBLE_EQ(out[2], 0.5);
  EXPECT_DOUBLE_EQ(out[4], 0.0);
  EXPECT_DOUBLE_EQ(out[1], -1.0);
  EXPECT_DOUBLE_EQ(out[3], 0.75);
  EXPECT_DOUBLE_EQ(out[5], 0.0);
  // With no linear term other than zero there is nothing to divide by, whatever the shifts are.
  const double zero[6] = {0, 0, 0, 0, 1, 1};
  AFFNRM(zero, out, st);
  EXPECT_EQ(st, 1);
}

TEST(DisplayRecord, OffSideAndSaveRestore) {
  PRJCLR(2);
  prjcmn.SYS[0] = 3;
  EXPECT_EQ(VALPRJ(1, 1), -1);
  EXPECT_EQ(VALPRJ(1, 5), 3);
  int32_t save[PRJSAVE_WORDS];
  prjcmn.PPARM[0][4] = 1234.5;
  PRJSAV(1, save);
  // Both values are changed after the save, so the checks below pass only if PRJRST really puts
  // them back.
  prjcmn.SYS[0] = 7;
  prjcmn.PPARM[0][4] = 0;
  PRJRST(1, save);
  EXPECT_EQ(prjcmn.SYS[0], 3);
  EXPECT_EQ(prjcmn.PPARM[0][4], 1234.5);
}
