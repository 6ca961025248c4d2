// Group-by rules in selection files, sorted draw lists, and the base-library
// record files and bit sets they stand on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "maplib/library/group_rules.h"
#include "maplib/library/selection.h"
#include "maplib/library/sorted_lists.h"
#include "support/test_support.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkbase/record_files.h"
#include "vkbase/stores.h"

namespace {

using testsupport::TempDir;

std::vector<int32_t> rule(const std::string& cover, int cls, const std::string& item, int state) {
  std::vector<int32_t> r(GBY_RULE_WORDS, 0);
  std::string c = cover, s, i = item;
  c.resize(128, ' ');
  s.resize(128, ' ');
  i.resize(128, ' ');
  std::memcpy(r.data(), c.data(), 128);
  r[32] = cls;
  std::memcpy(r.data() + 33, s.data(), 128);
  std::memcpy(r.data() + 65, i.data(), 128);
  r[97] = state;
  return r;
}

TEST(GroupRules, ThreeRulesRoundTripThroughAFile) {
  TempDir dir("gby");
  std::vector<std::string> lines;
  mes_set_sink([&](int, const std::string& l) { lines.push_back(l); });
  SELINI();
  std::vector<std::vector<int32_t>> rules = {rule("/A/ROADS", 2, "CLASS", 0), rule("/A/PARCELS", 3, "ZONE", 0),
                                             rule("/B/WELLS", 1, "DEPTH", 4)};
  int st = 0;
  for (size_t i = 0; i < rules.size(); ++i) MEMPUT(gbyenv().store, int(i + 1), rules[i].data(), st);
  gbyenv().count = 3;

  std::string name = (dir / "rules.sel").string();
  int file = 0;
  VCREAT(file, name.data(), int(name.size()), -1, 2, 1, 2, 0, st);
  ASSERT_EQ(st, 0);
  int32_t one = 5, rec = 0;
  VWRITE(file, &one, 1, rec, st);  // something before the rules
  GBYWRT(file);
  EXPECT_EQ(lines.back(), "3 Group-by rule(s) written to file");
  VCLOSE(file);

  // The file: the placeholder is deleted, then the count and three rules.
  int recsize = 0, kind = 9, n = 0;
  VOPEN(file, name.data(), int(name.size()), 1, recsize, kind, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(recsize, -1);
  EXPECT_EQ(kind, 0);
  int32_t buf[GBY_RULE_WORDS];
  VREADR(file, 2, buf, GBY_RULE_WORDS, n, st);
  EXPECT_EQ(st, -2);
  VREADR(file, 3, buf, GBY_RULE_WORDS, n, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(buf[0], 3);
  VNREC(file, n);
  EXPECT_EQ(n, 6);

  GBYEND();
  GBYINI();
  EXPECT_EQ(gbyenv().count, 0);
  int at = 3;
  GBYRED(file, at);
  EXPECT_EQ(at, 7);
  ASSERT_EQ(gbyenv().count, 3);
  EXPECT_EQ(lines.back(), "3 Group-by rule(s) read.");
  for (int i = 1; i <= 3; ++i) {
    MEMGET(gbyenv().store, i, buf, st);
    EXPECT_EQ(std::vector<int32_t>(buf, buf + GBY_RULE_WORDS), rules[size_t(i - 1)]);
  }
  // A failing count read leaves the rules as they are.
  at = 40;
  GBYRED(file, at);
  EXPECT_EQ(gbyenv().count, 3);
  VCLOSE(file);

  // No rules: a count of 0.
  GBYINI();
  VCREAT(file, name.data(), int(name.size()), -1, 2, 1, 2, 0, st);
  GBYWRT(file);
  VREADR(file, 2, buf, 1, n, st);
  EXPECT_EQ(buf[0], 0);
  at = 2;
  GBYRED(file, at);
  EXPECT_EQ(gbyenv().count, 0);
  VCLOSE(file);
  SELEND();
  mes_set_sink(nullptr);
}

TEST(SortedLists, EmptyDirectoryAndNextRecord) {
  BRSINI();
  int keys = 5, found = 5, st = 5;
  brssek("/x/roads", 8, 2, " ", 1, keys, found, st);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(keys, 0);
  int key = 0, end = 0;
  brsget(key, end);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(key, -1);

  std::vector<int> seen;
  int cur = 0;
  do {
    BRSNXT(3, 5, cur, 0);
    seen.push_back(cur);
  } while (cur != 0);
  EXPECT_EQ(seen, (std::vector<int>{3, 4, 5, 0}));

  int bits = 0;
  BITCRE(bits, st);
  BITSET(bits, 2, 1);
  BITSET(bits, 7, 1);
  seen.clear();
  cur = 0;
  do {
    BRSNXT(3, 10, cur, bits);
    seen.push_back(cur);
  } while (cur != 0);
  EXPECT_EQ(seen, (std::vector<int>{7, 0}));
  BITCLS(bits);
  brsend();
}

TEST(SortedLists, SortedModeReadsTheKeysOfTheCurrentList) {
  BRSINI();
  brsrt_t& b = brsrt();
  int st = 0;
  MEMCRE(b.keys, 1, st);
  MEMCRE(b.dir, BRS_ENTRY_WORDS, st);
  const int32_t keys[] = {9, 4, 0, 6};
  for (int i = 0; i < 4; ++i) MEMPUT(b.keys, i + 1, &keys[i], st);
  b.entries = 1;
  b.first = 1;
  b.count = 4;
  b.read = 1;
  b.next_free = 5;
  BRSLST(1);
  int cur = 0;
  BRSNXT(1, 4, cur, 0);
  EXPECT_EQ(cur, 9);
  BRSNXT(1, 4, cur, 0);
  EXPECT_EQ(cur, 4);
  BRSNXT(1, 4, cur, 0);
  EXPECT_EQ(cur, 0);  // a key of 0 ends the visit
  BRSLST(0);
  brsend();
  EXPECT_EQ(brsrt().entries, 0);
}

TEST(BaseServices, RecordFilesKeepDeletedAndRewrittenRecords) {
  TempDir dir("rf");
  std::string name = (dir / "f.dat").string();
  int f = 0, st = 0, rec = 0, n = 0;
  VCREAT(f, name.data(), int(name.size()), 70001, 1, 2, 3, 4, st);
  ASSERT_EQ(st, 0);
  const int32_t a[3] = {1, 2, 3}, b[1] = {7};
  VWRITE(f, a, 3, rec, st);
  EXPECT_EQ(rec, 1);
  VWRITR(f, 4, b, 1, st);
  VWRITE(f, b, 1, rec, st);
  EXPECT_EQ(rec, 5);
  VDELR(f, 1, st);
  VWRITR(f, 4, a, 2, st);
  VCLOSE(f);
  int recsize = 0, kind = 0;
  VOPEN(f, name.data(), int(name.size()), 2, recsize, kind, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(recsize, 70001);
  EXPECT_EQ(kind, 4);
  int32_t buf[4] = {};
  VREADR(f, 1, buf, 4, n, st);
  EXPECT_EQ(st, -2);
  VREADR(f, 2, buf, 4, n, st);
  EXPECT_EQ(st, -1);
  VREADR(f, 4, buf, 4, n, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(buf[1], 2);
  VNREC(f, n);
  EXPECT_EQ(n, 5);

  // Bit sets round-trip at records r and r + 1, the inverted tail included.
  int s = 0;
  BITCRE(s, st);
  BITSET(s, 1, 1);
  BITSET(s, 33, 1);
  BITSET(s, 100, 1);
  BITNOT(s);
  BITWTR(f, 6, s, st);
  ASSERT_EQ(st, 0);
  int t = 0;
  BITRDR(f, 6, t, st);
  ASSERT_EQ(st, 0);
  for (int i : {1, 33, 100}) EXPECT_EQ(BITGET(t, i), 0) << i;
  for (int i : {2, 32, 99, 101, 5000}) EXPECT_EQ(BITGET(t, i), 1) << i;
  EXPECT_EQ(BITCNT(t, 200), 197);
  EXPECT_EQ(BITNXT(t, 100), 101);
  int u = BITXOR(s, t);
  EXPECT_EQ(BITNXT(u, 1), 0);
  BITCLS(s);
  BITCLS(t);
  BITCLS(u);
  EXPECT_EQ(s, 0);
  BITRDR(f, 2, t, st);
  EXPECT_NE(st, 0);
  // A head whose word count is not the length of the word record (here one
  // that would ask for 8 GB) is refused before anything is sized from it.
  const int32_t damaged[2] = {0, 2000000000};
  VWRITR(f, 6, damaged, 2, st);
  ASSERT_EQ(st, 0);
  BITRDR(f, 6, t, st);
  EXPECT_NE(st, 0);
  EXPECT_EQ(t, 0);
  VCLOSE(f);
  VDELET(name.data(), int(name.size()), st);
  EXPECT_EQ(st, 0);
}

}  // namespace

namespace {

TEST(SegmentBox, OutcodeClipping) {
  const double box[4] = {0, 0, 10, 10};
  struct Case {
    double x1, y1, x2, y2;
    int meets;
  } cases[] = {
      {-5, 2, -1, 8, 0},    // both left
      {-5, 5, 5, 5, 1},     // left to inside
      {-5, -5, 15, 15, 1},  // through the corners
      {-5, 14, 14, -5, 1},  // crosses the box diagonally
      {-5, 9, 1, 15, 0},    // passes the top left corner outside
      {2, 2, 3, 3, 1},      // inside
      {10, 12, 10, 10, 1},  // touches the top edge at the corner
      {12, 0, 12, 10, 0},   // right of the box
  };
  for (const Case& c : cases) {
    const double a[2] = {c.x1, c.y1}, b[2] = {c.x2, c.y2};
    int meets = -1;
    SEGBOX(a, b, box, meets);
    EXPECT_EQ(meets, c.meets) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

}  // namespace
