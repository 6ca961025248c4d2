// Feature-library services of the layer drivers: the run's relates as
// kept in the session state's relate part, boxes, and line reduction.
#include <gtest/gtest.h>

#include <string>

#include <algorithm>

#include "vkbase/text.h"
#include "vkfeat/coverage.h"
#include "vkfeat/line_portions.h"
#include "vkfeat/relates.h"
#include "vkfeat/feature_session.h"

TEST(RunRelates, DefinitionsByNameInTheRelatePart) {
  // The relates are state of the whole process, so the test clears them before and after.
  relate_clear();
  ASSERT_EQ(relate_define({"Owners", "info/OWNERS", "TAVO", "OWNER", "OWNERID", "SCAN", "RO", "x", {3, 0}}), 0);
  ASSERT_EQ(relate_define({"codes", "codes", "db", "CODE", "code", "", "RW", ""}), 0);
  // Names match without regard to case, so this takes the place of Owners and the count stays at
  // 2.
  ASSERT_EQ(relate_define({"OWNERS", "info/PEOPLE", "TAVO", "OWNER", "PID", "ROW", "RO", ""}), 0);  // replaced
  // A name of 33 characters is refused and adds nothing.
  EXPECT_EQ(relate_define({std::string(33, 'n'), "t", "", "", "", "", "", ""}), -1);
  EXPECT_EQ(feature_relates().count, 2);
  EXPECT_EQ(feature_relates().words.size(), 2u * RELATE_WORDS);
  char table[128], db[8], key[16], item[32], type[8], access[4], text[320];
  // The nines show that the lookup really writes these outputs.
  int32_t words[2] = {9, 9};
  int status = 9;
  // Trailing blanks and case do not matter to the lookup.
  RELGT2("owners  ", 8, table, 128, db, 8, key, 16, item, 32, type, 8, access, 4, text, 320, words, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(f772c(table, 128), "info/PEOPLE");
  EXPECT_EQ(f772c(item, 32), "PID");
  EXPECT_EQ(f772c(type, 8), "ROW");
  // The replaced definition had 3 here; nothing of it survives.
  EXPECT_EQ(words[0], 0);
  RELGT2("CODES", 5, table, 128, db, 8, key, 16, item, 32, type, 8, access, 4, text, 320, words, status);
  EXPECT_EQ(f772c(access, 4), "RW");
  RELGT2("none", 4, table, 128, db, 8, key, 16, item, 32, type, 8, access, 4, text, 320, words, status);
  EXPECT_EQ(status, -1);
  relate_clear();
  EXPECT_EQ(feature_relates().count, 0);
}

TEST(FeatureBoxes, WidenEmptyAndIntersect) {
  double a[4] = {0, 0, 1, 1};
  const double b[4] = {-2, 0.5, 0.5, 3};
  // Boxes are low x, low y, high x, high y. The lows take the smaller value and the highs the
  // larger, in place in the first box.
  boxmaxC(a, b);
  EXPECT_EQ(a[0], -2);
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(a[2], 1);
  EXPECT_EQ(a[3], 3);
  // A box whose lows lie above its highs is empty.
  const double empty[4] = {9.99e35, 9.99e35, -9.99e35, -9.99e35};
  EXPECT_EQ(boxempC(empty), 1);
  EXPECT_EQ(boxempC(a), 0);
  double common[4] = {7, 7, 7, 7};
  int status = -1;
  const double c[4] = {0.5, -1, 5, 2};
  // The higher lows and the lower highs win: x from 0.5 to 1, y from 0 to 2.
  BOXINT(a, c, common, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(common[0], 0.5);
  EXPECT_EQ(common[1], 0);
  EXPECT_EQ(common[2], 1);
  EXPECT_EQ(common[3], 2);
  const double far[4] = {5, 5, 6, 6};
  // The first box ends at x 1 and this one begins at 5, so there is no overlap.
  BOXINT(a, far, common, status);
  EXPECT_EQ(status, 1);
}

TEST(FeatureLines, ReduceKeepsTheNumbersDweedKeeps) {
  // A zig-zag with one point far off the line and small wiggles.
  const double xy[] = {0, 0, 1, 0.01, 2, -0.01, 3, 2, 4, 0.01, 5, 0, 6, 0};
  const int n = 7;
  for (double tol : {0.001, 0.1, 5.0}) {
    int kept[n], nkept = -1;
    REDUCE(xy, n, tol, kept, nkept);
    double copy[2 * n];
    // DWEED shortens the points and their count in place, so each tolerance needs a fresh copy.
    std::copy(xy, xy + 2 * n, copy);
    int m = n;
    DWEED(copy, m, tol);
    ASSERT_EQ(nkept, m) << tol;
    EXPECT_EQ(kept[0], 1);
    EXPECT_EQ(kept[nkept - 1], n);
    // REDUCE gives point numbers from 1, hence the minus one. Every x in the list is different, so
    // comparing x alone identifies the point.
    for (int i = 0; i < m; ++i) EXPECT_EQ(copy[2 * i], xy[2 * (kept[i] - 1)]) << tol;
  }
  int kept[n], nkept = 0;
  REDUCE(xy, n, 0.1, kept, nkept);
  EXPECT_EQ(nkept, 5);  // the wiggles at x = 1, 2 go; 3 stays
}
