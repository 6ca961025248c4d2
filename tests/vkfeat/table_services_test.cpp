// Class tables, table facts, sorted-table search, box relations and arc
// portions of the feature library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/line_portions.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

using namespace testsupport;

// Checks table lookups and simple geometry against small inputs worked out by hand. The first test
// loads a class table sorted on both of its items, opens it by class and subclass, and uses the
// item descriptions from TAVEX2 to search it with TAVBIN. The others compare boxes and cut
// portions out of a line of length 20.
TEST(TableServices, ClassTablesFactsAndSortedSearch) {
  TempDir d("tavbin");
  std::string cover = (d / "net").string(), error;
  ASSERT_EQ(feat_load_text("COVERAGE DOUBLE\nTABLE .SECBUS\nITEM K 4 4 3 0\nITEM NAME 3 3 2 0\n"
                           "ROW 10|aa\nROW 20|bb\nROW 20|cc\nROW 40|dd\n",
                           cover, error),
            0)
      << error;
  int table = 0, st = 0;
  TAVOAT(table, cover.data(), static_cast<int>(cover.size()), 7, "bus", 3, 1, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(TAVINF(table, 2), 2);  // 7 bytes in 32-bit words
  EXPECT_EQ(TAVINF(table, 4), 2);
  EXPECT_EQ(TAVINF(table, 6), 4);
  int32_t key[4], name[4];
  TAVEX2(table, "K", 1, key, st);
  TAVEX2(table, "NAME", 4, name, st);
  struct Case {
    double value;
    const char* text;
    const int32_t* item;
    int rec, status;
  } cases[] = {{20, "", key, 2, 0}, {10, "", key, 1, 0}, {5, "", key, 1, 1}, {30, "", key, 4, 1},
               {41, "", key, 5, 1}, {0, "cc ", name, 3, 0}, {0, "ca ", name, 3, 1}, {0, "zz ", name, 5, 1}};
  for (const Case& c : cases) {
    int rec = 0;
    // Status 0 means found and 1 means absent, with rec the place where the value would go. 20
    // stands in rows 2 and 3 and gives the first of them; 30 gives 4; 41 gives 5, one past the
    // last row.
    TAVBIN(table, c.item, c.value, c.text, 3, rec, st);
    EXPECT_EQ(st, c.status) << c.value << c.text;
    EXPECT_EQ(rec, c.rec) << c.value << c.text;
  }
  TAVOPT(table, 3, 77, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(tavopt_value(table, 3), 77);
  TAVCLS(table);
  // Options end with the table: after closing, the value reads 0 and setting it is refused.
  EXPECT_EQ(tavopt_value(table, 3), 0);
  TAVOPT(table, 3, 1, st);
  EXPECT_EQ(st, -1);
}

TEST(LineServices, BoxRelations) {
  const double a[4] = {0, 0, 10, 10};
  struct Case {
    double b[4];
    int relation;
  } cases[] = {{{1, 1, 2, 2}, 0}, {{0, 0, 10, 10}, 0}, {{5, 5, 15, 15}, 1},
               {{10, 10, 12, 12}, 1}, {{11, 0, 12, 1}, 2}, {{-5, -5, 20, 20}, 1}};
  // 0 means b lies within a, shared edges included, 1 that they meet, if only at a corner, and 2
  // that they are apart. A b that encloses a gives 1, so the order of the boxes matters.
  for (const Case& c : cases) {
    int r = -1;
    BOXCMP(a, c.b, r);
    EXPECT_EQ(r, c.relation) << c.b[0] << " " << c.b[2];
  }
}

TEST(LineServices, PortionsBetweenPositions) {
  const double line[] = {0, 0, 10, 0, 10, 10};  // length 20
  struct Case {
    double from, to;
    std::vector<double> points;
    double length;
  } cases[] = {{0, 100, {0, 0, 10, 0, 10, 10}, 20},
               {25, 75, {5, 0, 10, 0, 10, 5}, 10},
               {75, 25, {10, 5, 10, 0, 5, 0}, 10},
               {-10, 10, {0, 0, 2, 0}, 2},
               {50, 50, {10, 0}, 0}};
  // Positions are percentages of the length: 25 and 75 are 5 and 15 along the line, so the portion
  // runs from (5, 0) round the corner to (10, 5). Positions outside 0 to 100 are cut to that
  // range, and a from above to reverses the points.
  for (const Case& c : cases) {
    double out[16], work[4] = {-1, -1, -1, -1}, length = -1;
    int n = 0, st = 0;
    APORTN(line, 3, c.from, c.to, 8, out, n, length, work, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(std::vector<double>(out, out + 2 * n), c.points) << c.from << " " << c.to;
    EXPECT_DOUBLE_EQ(length, c.length);
  }
  double out[16], work[4], length = 0;
  int n = 0, st = 0;
  APORTN(line, 3, 50, 50, 8, out, n, length, work, st);
  EXPECT_EQ(std::vector<double>(work, work + 4), (std::vector<double>{0, 0, 10, 0}));
  APORTN(line, 3, 0, 100, 2, out, n, length, work, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(n, 0);
  // Both points are the same, so the length is 0 and the status is 1, not the -1 of too little
  // room.
  const double flat[] = {3, 3, 3, 3};
  APORTN(flat, 2, 0, 100, 8, out, n, length, work, st);
  EXPECT_EQ(st, 1);
}
