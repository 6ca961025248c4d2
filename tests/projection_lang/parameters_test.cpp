// Parameter routines in read, show and write modes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/token_parse.h"
#include "projection/angles.h"
#include "projection/parameters.h"
#include "projection/prjcmn.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/files.h"
#include "vkbase/lines.h"
#include "vkbase/macro.h"

namespace {
// Read a projection's parameters from the given answer lines.
int read_params(int& code, double* p, const std::string& answers, int zone = 0) {
  // A failed read may stop with answers still queued, so the queue is emptied on both sides and no
  // call sees another's lines.
  rdline_reset();
  rdline_push_text(answers);
  PRSCLK();
  int st = 0;
  // Mode 1 reads. The code goes by reference because the routine may replace it, as the
  // stereographic types show.
  PRJPRM(code, p, zone, 1, 0, st);
  rdline_reset();
  return st;
}
}  // namespace

TEST(Parameters, AlbersReadsPackedAnglesAndSeam) {
  Capture cap;
  double p[15] = {};
  int code = 3;
  EXPECT_EQ(read_params(code, p, "29 30 0\n45 30 0\n-96 0 0\n23 0 0\n0\n0\n"), 0);
  // Angles are kept packed as degrees * 10000 + minutes * 100 + seconds, so 29 30 0 gives 290000 +
  // 3000 = 293000.
  EXPECT_DOUBLE_EQ(p[2], 293000.0);
  EXPECT_DOUBLE_EQ(p[3], 453000.0);
  EXPECT_DOUBLE_EQ(p[4], -960000.0);
  EXPECT_DOUBLE_EQ(p[5], 230000.0);
  EXPECT_EQ(p[6], 0.0);
  EXPECT_EQ(p[7], 0.0);
  double seam = 0;
  PRJGCM(seam);
  // The seam comes back in radians although p[4] holds the same meridian packed: -96 degrees is
  // about -1.6755.
  EXPECT_DOUBLE_EQ(seam, -96.0 * 0.017453292519943);
}

// The calls share p, so each one starts from the values the one before left there.
TEST(Parameters, AngleAnswers) {
  Capture cap;
  double p[15] = {};
  p[4] = 123456.0;
  int code = 5;
  // Empty line keeps; -0 30 0; decimal degrees; then numbers.
  EXPECT_EQ(read_params(code, p, "\n-0 30 0\n100\n200\n"), 0);
  EXPECT_DOUBLE_EQ(p[4], 123456.0);
  // The sign has to be taken from the text, since -0 as a number equals 0 and would lose it: -(30
  // * 100) = -3000.
  EXPECT_DOUBLE_EQ(p[5], -3000.0);
  EXPECT_EQ(p[6], 100.0);
  EXPECT_EQ(p[7], 200.0);
  EXPECT_EQ(read_params(code, p, "45.5\n\n\n\n"), 0);
  // The fraction becomes minutes, 45.5 to 45 30 0, hence the tolerance.
  EXPECT_NEAR(p[4], 453000.0, 1e-6);
  EXPECT_EQ(read_params(code, p, "12 61 0\n"), -1);
  EXPECT_TRUE(cap.has("Error parsing minutes of degree"));
  // A refused angle leaves the stored value alone.
  EXPECT_NEAR(p[4], 453000.0, 1e-6);
  EXPECT_EQ(read_params(code, p, "12 30 75\n"), -1);
  EXPECT_TRUE(cap.has("Error parsing seconds of degree"));
  EXPECT_EQ(read_params(code, p, "abc 30 0\n"), -1);
  EXPECT_TRUE(cap.has("Error parsing degrees"));
}

TEST(Parameters, TransverseShowsUnitScaleFirst) {
  Capture cap;
  double p[15] = {};
  p[2] = 0.5;
  int code = 9;
  EXPECT_EQ(read_params(code, p, "\n\n\n\n\n"), 0);
  // Empty answers keep what is stored, yet 0.5 turns into 1: the scale is set to 1 before it is
  // asked for.
  EXPECT_EQ(p[2], 1.0);
}

TEST(Parameters, StereographicTypes) {
  Capture cap;
  double p[15] = {};
  int code = 32;
  // The first answer picks the type and with it the code, whichever of the two was passed in: 1
  // gives 10, 2 gives 32.
  EXPECT_EQ(read_params(code, p, "1\n0\n10 0 0\n20 0 0\n0\n0\n"), 0);
  EXPECT_EQ(code, 10);
  EXPECT_EQ(p[0], 6370997.0);
  EXPECT_DOUBLE_EQ(p[4], 10.0 * 0.017453292519943);
  double q[15] = {};
  code = 10;
  EXPECT_EQ(read_params(code, q, "2\n10 0 0\n20 0 0\nEQUATORIAL\n0.5\n"), 0);
  EXPECT_EQ(code, 32);
  EXPECT_EQ(q[4], 0.0);
  // EQUATORIAL is answered in place of an angle; q[5] then takes the value of q[3] and q[4] is
  // zero.
  EXPECT_EQ(q[5], q[3]);
  EXPECT_EQ(q[6], 0.5);
  EXPECT_EQ(read_params(code, q, "3\n"), -1);
  EXPECT_TRUE(cap.has("Bad projection type."));
}

TEST(Parameters, ChoicesAndChecks) {
  Capture cap;
  double p[15] = {};
  int code = 38;
  EXPECT_EQ(read_params(code, p, "SOUTHPOLE\n"), 0);
  EXPECT_EQ(p[5], -810652.3);
  EXPECT_EQ(p[6], 2000000.0);
  EXPECT_EQ(p[7], 2000000.0);
  // The word that code 32 accepts is refused here.
  EXPECT_EQ(read_params(code, p, "EQUATORIAL\n"), -1);
  EXPECT_TRUE(cap.has("Illegal Pole."));

  double s[15] = {};
  code = 39;
  // The path limit depends on the vehicle: 240 is too high for 4 but passes for 2 below.
  EXPECT_EQ(read_params(code, s, "4\n240\n"), -1);
  EXPECT_TRUE(cap.has("Path 240 is out of range."));
  EXPECT_EQ(read_params(code, s, "6\n"), -1);
  EXPECT_TRUE(cap.has("6 is an illegal vehicle ID."));
  EXPECT_EQ(read_params(code, s, "2\n240\n"), 0);
  EXPECT_EQ(s[2], 2.0);
  EXPECT_EQ(s[3], 240.0);

  double c[15] = {};
  code = 54;
  // Two equal parallels, 30 and 30, are refused; 30 and 40 pass.
  EXPECT_EQ(read_params(code, c, "2\n-96 0 0\n23 0 0\n30 0 0\n30 0 0\n"), -1);
  EXPECT_TRUE(cap.has("Invalid standard parallel(s)."));
  EXPECT_EQ(read_params(code, c, "2\n-96 0 0\n23 0 0\n30 0 0\n40 0 0\n"), 0);
  EXPECT_EQ(c[14], 1.0);
  EXPECT_NEAR(c[2], -96.0 * M_PI / 180, 1e-9);

  double r[15] = {};
  code = 47;
  EXPECT_EQ(read_params(code, r, "3\n"), -1);
  EXPECT_TRUE(cap.has("Illegal option, must be 1 or 2"));
  EXPECT_EQ(r[14], 0.0);

  int bad = 21;
  EXPECT_EQ(read_params(bad, r, ""), -1);
  bad = 56;
  EXPECT_EQ(read_params(bad, r, ""), -1);
  // With the same empty input this code succeeds, so the two failures above come from the codes
  // and not from missing answers.
  int none = 24;
  EXPECT_EQ(read_params(none, r, ""), 0);
}

TEST(Parameters, ShowAndWriteModes) {
  Capture cap;
  double p[15] = {0, 0, 293000, 453000, -960000, 230000, 0, 0};
  int code = 3, st = 0;
  PRJPRM(code, p, 0, 2, 0, st);
  EXPECT_EQ(st, 0);
  EXPECT_TRUE(cap.has("1st standard parallel"));
  EXPECT_TRUE(cap.has(" 29 30  0.000"));

  testsupport::TempDir dir("prm");
  const std::string path = (dir / "params.txt").string();
  int unit = 0;
  LUNGET(unit);
  ASSERT_EQ(lun_open(unit, path, "w"), 0);
  PRJPRM(code, p, 0, 3, unit, st);
  EXPECT_EQ(st, 0);
  // The unit is given back before the file is read, so that no written line is still waiting in a
  // buffer.
  LUNGIV(unit);
  const std::string text = testsupport::read_file(path);
  EXPECT_NE(text.find(" 29 30  0.000 /* 1st standard parallel"), std::string::npos) << text;
  EXPECT_NE(text.find("-96  0  0.000 /* central meridian"), std::string::npos) << text;
  EXPECT_NE(text.find(" /* false northing (meters)"), std::string::npos) << text;

  // Written lines read back to the same parameters.
  double q[15] = {};
  rdline_reset();
  rdline_push_text(text);
  PRSCLK();
  PRJPRM(code, q, 0, 1, 0, st);
  rdline_reset();
  EXPECT_EQ(st, 0);
  for (int i = 0; i < 15; ++i) EXPECT_NEAR(q[i], p[i], 1e-6) << i;

  // Write mode without a unit fails.
  PRJPRM(code, p, 0, 3, 0, st);
  // The read above left st at 0, so -1 can only come from this call.
  EXPECT_EQ(st, -1);
}
