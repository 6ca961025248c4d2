// Tests of the display projection record: switching sides off, queries,
// direction changes, save and restore.
#include "projection/prjcmn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Sides are numbered from 1 and the arrays from 0. The numeric fields are built from the seed, so
// two definitions with different seeds can be told apart: seed 1 gives PPARM 1, 2, 3 and so on,
// seed 9 gives 9, 10, 11.
void define_side(int side, int sys, double seed) {
  int s = side - 1;
  prjcmn.SYS[s] = sys;
  prjcmn.ZONE[s] = 17;
  prjcmn.IUNIT[s] = 2;
  prjcmn.SPHERE[s] = 8;
  prjcmn.IDAT[s] = 3;
  prjcmn.QUADRANT[s] = 2;
  prjcmn.RUNIT[s] = 0.3048;
  prjcmn.DENSIF[s] = seed * 2;
  prjcmn.GENER[s] = seed * 3;
  prjcmn.XSHIFT[s] = seed + 0.5;
  prjcmn.YSHIFT[s] = seed - 0.5;
  for (int i = 0; i < 15; ++i) prjcmn.PPARM[s][i] = seed + i;
  for (int i = 0; i < 6; ++i) {
    prjcmn.affine[s][i] = seed * 10 + i;
    // Each side owns two affine rows, s and s + 2: rows 0 and 2 for side 1, rows 1 and 3 for side
    // 2.
    prjcmn.affine[s + 2][i] = seed * 100 + i;
  }
  std::string name = "data" + std::to_string(side);
  PRJSET(name.c_str(), static_cast<int>(name.size()), side);
  // FORMAT and CZUNIT are blank-padded fields without a terminating zero, so the blanks must go in
  // before the text.
  std::memset(prjcmn.FORMAT[s], ' ', 80);
  std::memcpy(prjcmn.FORMAT[s], "F12.3", 5);
  std::memset(prjcmn.CZUNIT[s], ' ', 40);
  std::memcpy(prjcmn.CZUNIT[s], "FEET", 4);
}

TEST(PrjCmn, ClearAndQuery) {
  define_side(1, 1, 1.0);
  define_side(2, 3, 2.0);
  EXPECT_EQ(VALPRJ(1, 1), 1);
  EXPECT_EQ(VALPRJ(2, 2), 17);
  EXPECT_EQ(VALPRJ(2, 3), 2);
  EXPECT_EQ(VALPRJ(2, 4), 8);
  PRJCLR(2);
  // Side 2 off: the whole display projection is off.
  EXPECT_EQ(VALPRJ(1, 1), -1);
  // Kind 5 gives the side's own system whatever the other side holds, while kind 1 answers -1 as
  // soon as either side is off.
  EXPECT_EQ(VALPRJ(1, 5), 1);
  EXPECT_EQ(VALPRJ(2, 5), -1);
  // Clearing does not zero all the parameters: the third one goes from 4.0 (seed 2 + 2) to 1.0.
  EXPECT_EQ(prjcmn.PPARM[1][2], 1.0);
  EXPECT_EQ(prjcmn.PPARM[1][0], 0.0);
  for (double t : prjcmn.affine[1]) EXPECT_EQ(t, 0.0);
  EXPECT_EQ(prjcmn.FLIP, 1);
  char name[10];
  PRJNAM(name, 10, 2);
  // The name fills the whole buffer with blanks and no terminator, hence the explicit length.
  EXPECT_EQ(std::string(name, 10), "OFF       ");
  // UNKNOWN on either side turns the display projection off too.
  define_side(2, 45, 2.0);
  EXPECT_EQ(VALPRJ(1, 1), -1);
  define_side(2, 3, 2.0);
  EXPECT_EQ(VALPRJ(1, 1), 1);
}

TEST(PrjCmn, DirectionClearsKeysOnlyOnChange) {
  PRJDIR(1);
  PRJSDY(1, 11);
  PRJSDY(2, 12);
  // Setting the direction already in force must keep both keys. Only the change to 2 below drops
  // them.
  PRJDIR(1);
  int k = 0;
  PRJGDY(1, k);
  EXPECT_EQ(k, 11);
  PRJDIR(2);
  PRJGDY(1, k);
  EXPECT_EQ(k, 0);
  PRJGDY(2, k);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(prjcmn.FLIP, 2);
  PRJDIR(1);
  // k is 0 from the query above, so reading 1 shows that the flag was stored.
  PRJSCF(1);
  PRJGCF(k);
  EXPECT_EQ(k, 1);
}

TEST(PrjCmn, SaveRedefineRestore) {
  define_side(1, 1, 1.0);
  define_side(2, 0, 2.0);
  PRJSDY(1, 99);
  PrjCmn before = prjcmn;
  int32_t save[PRJSAVE_WORDS];
  PRJSAV(1, save);
  // The side is redefined, cleared and redefined again, so PRJRST has to bring back the system,
  // parameters, shifts and affine rows from the saved words.
  define_side(1, 4, 7.0);
  PRJCLR(1);
  define_side(1, 6, 9.0);
  PRJRST(1, save);
  int s = 0;
  EXPECT_EQ(std::memcmp(prjcmn.affine[0], before.affine[0], sizeof before.affine[0]), 0);
  EXPECT_EQ(std::memcmp(prjcmn.affine[2], before.affine[2], sizeof before.affine[2]), 0);
  EXPECT_EQ(std::memcmp(prjcmn.PPARM[s], before.PPARM[s], sizeof before.PPARM[s]), 0);
  EXPECT_EQ(prjcmn.SYS[s], 1);
  EXPECT_EQ(prjcmn.XSHIFT[s], before.XSHIFT[s]);
  EXPECT_EQ(prjcmn.YSHIFT[s], before.YSHIFT[s]);
  EXPECT_EQ(prjcmn.QUADRANT[s], 2);
  EXPECT_EQ(std::memcmp(prjcmn.FORMAT[s], before.FORMAT[s], 80), 0);
  EXPECT_EQ(std::memcmp(prjcmn.CZUNIT[s], before.CZUNIT[s], 40), 0);
  EXPECT_EQ(std::memcmp(prjcmn.NAMFIL[s], before.NAMFIL[s], 128), 0);
  int k = -1;
  PRJGDY(1, k);
  // The key of 99 set before the save does not come back with the projection.
  EXPECT_EQ(k, 0);
  // Side 2 was not touched by the save and restore of side 1.
  EXPECT_EQ(prjcmn.SYS[1], 0);
  // Words 139-150 are left zero.
  for (int w = 138; w < PRJSAVE_WORDS; ++w) EXPECT_EQ(save[w], 0);
}

TEST(PrjCmn, UnitSecondsTermsReset) {
  define_side(2, 1, 0.0);
  // 60.005 and 0.0166 are close to 60 and 1/60, the factors between seconds and minutes, and both
  // become exactly 1. The 59.0 stays.
  prjcmn.affine[1][0] = 60.005;
  prjcmn.affine[3][4] = 0.0166;
  prjcmn.affine[1][2] = 59.0;
  PRJUNS();
  EXPECT_EQ(prjcmn.affine[1][0], 1.0);
  EXPECT_EQ(prjcmn.affine[3][4], 1.0);
  EXPECT_EQ(prjcmn.affine[1][2], 59.0);
}

TEST(PrjCmn, DumpLabels) {
  testing::internal::CaptureStdout();
  PRJDMP();
  std::string out = testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(out.rfind("------------------------\nFlip   ", 0), 0u);
  EXPECT_NE(out.find("\nIdat  "), std::string::npos);
  EXPECT_NE(out.find("\nPparm  15"), std::string::npos);
}

TEST(PrjCmnDeath, BadArgumentsAreFatal) {
  // Each statement runs in a child process, so the exit with code 3 does not end the test program.
  // The message is a regular expression, hence the escaped brackets.
  EXPECT_EXIT(VALPRJ(3, 1), testing::ExitedWithCode(3), "BAD IDIR \\(VALPRJ\\)");
  EXPECT_EXIT(VALPRJ(1, 6), testing::ExitedWithCode(3), "BAD KINFO \\(VALPRJ\\)");
  char n[4];
  EXPECT_EXIT(PRJNAM(n, 4, 0), testing::ExitedWithCode(3), "Must be 1 or 2 \\(PRJNAM\\)");
  EXPECT_EXIT(PRJSET("x", 1, 3), testing::ExitedWithCode(3), "Must be 1 or 2 \\(PRJSET\\)");
}

}  // namespace
