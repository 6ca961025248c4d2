// Bin index selection over indexes written by featfix, damaged indexes, and
// the hidden-item switch.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "maplib/library/bin_index.h"
#include "maplib/library/hidden_items.h"
#include "support/test_support.h"
#include "vkbase/bitsets.h"
#include "vkbase/record_files.h"
#include "vkfeat/feature_names.h"

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

struct Selection {
  int selected = -1, count = -1;
  bool all = false;
  std::set<int> bits;
};

Selection select(const std::string& cover, int cls, double x1, double y1, double x2, double y2) {
  double box[4] = {x1, y1, x2, y2};
  Selection s;
  int bitmap = 0;
  BINSEL(cover.c_str(), int(cover.size()), cls, box, bitmap, s.selected, s.count);
  s.all = BITGET(bitmap, INT_MAX / 2) == 1;
  if (!s.all)
    for (int b = BITNXT(bitmap, 1); b > 0; b = BITNXT(bitmap, b + 1)) s.bits.insert(b);
  BITCLS(bitmap);
  return s;
}

class BinIndex : public ::testing::Test {
 protected:
  // A coverage from featfix text, with the bin index of `cls` written.
  std::string cover(const std::string& leaf, const std::string& text, int cls) {
    fs::path src = dir / (leaf + ".txt");
    testsupport::write_file(src, text);
    std::string c = (dir / leaf).string();
    auto r = testsupport::run({testsupport::bin("featfix").string(), "load", src.string(), c}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (cls) {
      r = testsupport::run({testsupport::bin("featfix").string(), "bin", c, std::to_string(cls)}, dir.path());
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    return c;
  }
  std::string index_of(const std::string& c, int kind) {
    char name[256];
    fnameC(c.c_str(), "", name, 256, kind);
    return name;
  }
  // Rewrite record `rec` of a bin index (0: the header area).
  void rewrite(const std::string& name, int rec, const std::vector<int32_t>& words) {
    int file = 0, recsize = 0, kind = 0, st = 0;
    VOPEN(file, name.c_str(), int(name.size()), 2, recsize, kind, st);
    ASSERT_EQ(st, 0);
    if (rec == 0) VHEADW(file, words.data(), int(words.size()), st);
    else VWRITR(file, rec, words.data(), int(words.size()), st);
    ASSERT_EQ(st, 0);
    VCLOSE(file);
  }
  // Change the header area (count and extent) of a bin index in place.
  void edit_header(const std::string& name, const std::function<void(int, int32_t*, int)>& change) {
    int file = 0, recsize = 0, kind = 0, st = 0, n = 0;
    int32_t head[9] = {};
    VOPEN(file, name.c_str(), int(name.size()), 2, recsize, kind, st);
    ASSERT_EQ(st, 0);
    VHEADR(file, head, 9, n, st);
    ASSERT_EQ(st, 0);
    change(file, head, n);
    VHEADW(file, head, n, st);
    VCLOSE(file);
  }
  TempDir dir{"binindex"};
  const std::string points =
      "COVERAGE\nLAB 1 0 0 0\nLAB 2 0 10 10\nLAB 3 0 2 8\nLAB 4 0 9 1\nLAB 5 0 5 5\nBND 0 0 10 10\n";
};

TEST_F(BinIndex, BoxesAgainstTheExtent) {
  std::string c = cover("pts", points, 1);
  struct Case {
    double box[4];
    std::set<int> bits;
    int selected;
  } cases[] = {
      {{-1, -1, 11, 11}, {}, 5},                // covers the extent: every feature
      {{20, 20, 30, 30}, {}, 0},                // apart: nothing
      {{-50, 7.5, 2.5, 50}, {3}, -1},           // clamped to cells 0 and 255
      {{8.5, -5, 50, 1.5}, {4}, -1},
      {{4.9, 4.9, 5.1, 5.1}, {5}, -1},
  };
  for (const auto& t : cases) {
    Selection s = select(c, 1, t.box[0], t.box[1], t.box[2], t.box[3]);
    EXPECT_EQ(s.count, 5);
    if (t.selected == 5) {
      EXPECT_TRUE(s.all);
      EXPECT_EQ(s.selected, 5);
    } else {
      EXPECT_FALSE(s.all);
      EXPECT_EQ(s.bits, t.bits) << t.box[0] << " " << t.box[1];
      if (t.selected == 0) {
        EXPECT_EQ(s.selected, 0);
      }
    }
  }
}

TEST_F(BinIndex, PolygonsByTheirBoxes) {
  std::string c = cover("pal",
                        "COVERAGE\nPAL 0 0 10 10\nEND\nPAL 0 0 4 4\n1 0 0\nEND\nPAL 6 6 10 10\n2 0 0\nEND\n"
                        "BND 0 0 10 10\n",
                        3);
  EXPECT_EQ(select(c, 3, 1, 1, 2, 2).bits, (std::set<int>{1, 2}));
  EXPECT_EQ(select(c, 3, 7, 7, 8, 8).bits, (std::set<int>{1, 3}));
  EXPECT_EQ(select(c, 3, 7, 7, 8, 8).count, 3);
}

TEST_F(BinIndex, WholeOrOutsideBoxesReadNoItemRecord) {
  std::string c = cover("pts", points, 1);
  std::string name = index_of(c, 46);
  // Item records that cannot be read would end the run if they were read.
  int file = 0, recsize = 0, kind = 0, st = 0, nrec = 0;
  VOPEN(file, name.c_str(), int(name.size()), 2, recsize, kind, st);
  ASSERT_EQ(st, 0);
  VNREC(file, nrec);
  ASSERT_GE(nrec, 2);
  for (int r = 2; r <= nrec; ++r) VDELR(file, r, st);
  VCLOSE(file);
  Selection all = select(c, 1, -5, -5, 15, 15);
  EXPECT_TRUE(all.all);
  EXPECT_EQ(all.selected, 5);
  Selection none = select(c, 1, 11, 11, 12, 12);
  EXPECT_FALSE(none.all);
  EXPECT_TRUE(none.bits.empty());
  EXPECT_EQ(none.selected, 0);
  EXPECT_EXIT(select(c, 1, 4, 4, 6, 6), testing::ExitedWithCode(3), "Cannot read bin record \\(BINSL2\\)");
}

TEST_F(BinIndex, ZeroWidthExtentPutsEveryFeatureInCellZero) {
  std::string c = cover("line", "COVERAGE\nLAB 1 0 3 0\nLAB 2 0 3 4\nLAB 3 0 3 10\n", 1);
  Selection s = select(c, 1, 2, 3, 4, 5);
  EXPECT_EQ(s.bits, (std::set<int>{2}));
  int nodes = 0, st = 0;
  std::string name = index_of(c, 46);
  BINOPN(name.c_str(), int(name.size()), nodes, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(bincmn().xscale, 0.0);
  EXPECT_DOUBLE_EQ(bincmn().yscale, 25.5);
  BINCLO();
}

TEST_F(BinIndex, MissingClassOrUnusableIndexes) {
  std::string c = cover("pts", points, 1);
  Selection anno = select(c, 6, 0, 0, 10, 10);
  EXPECT_FALSE(anno.all);
  EXPECT_TRUE(anno.bits.empty());
  EXPECT_EQ(anno.count, 0);
  Selection arcs = select(c, 2, 0, 0, 1, 1);  // no arc index: every feature, count 0
  EXPECT_TRUE(arcs.all);
  EXPECT_EQ(arcs.count, 0);
  EXPECT_EQ(arcs.selected, 0);

  // Damaged indexes are answered as missing ones, without overrunning a buffer.
  struct Damage {
    const char* what;
    int rec;
    std::vector<int32_t> words;
  } damages[] = {
      {"directory over the full tree", 1, std::vector<int32_t>(2 * BIN_MAX_PAIRS + 2, 0)},
      {"item record over 100 items", 2, std::vector<int32_t>(2 * BIN_MAX_ITEMS + 2, 0)},
      {"item records past the file", 1, {500, 5}},
      {"empty item record", 2, {}},
      {"header too short", 0, {5}},
  };
  for (const auto& d : damages) {
    std::string cc = cover(std::string("d") + std::to_string(&d - damages), points, 1);
    std::string name = index_of(cc, 46);
    rewrite(name, d.rec, d.words);
    if (d.rec == 2) {
      // Node 1 holds every feature's item, from record 2 on.
      rewrite(name, 1, {2, 5});
    }
    Selection s = select(cc, 1, 4, 4, 6, 6);
    EXPECT_TRUE(s.all) << d.what;
    EXPECT_EQ(s.count, 0) << d.what;
    EXPECT_EQ(s.selected, 0) << d.what;
  }

  // Feature counts that disagree with the coverage's five points, with the
  // directory's items or with what the file can hold: before, the whole
  // box answered the header's count as the selection.
  struct Count {
    const char* what;
    int32_t header;            // the header's feature count
    std::vector<int32_t> dir;  // a directory to write instead, or none
  } counts[] = {
      {"count -1", -1, {}},
      {"count 2^31-1", INT_MAX, {}},
      {"count 65536", 65536, {}},
      {"count one more than the coverage", 6, {}},
      {"negative directory items", 5, {2, 10, 2, -5}},
  };
  for (const auto& k : counts) {
    std::string cc = cover(std::string("k") + std::to_string(&k - counts), points, 1);
    std::string name = index_of(cc, 46);
    edit_header(name, [&](int file, int32_t* head, int) {
      SWI4TN(file, head, 1);
      head[0] = k.header;
      SWI4TN(file, head, 1);
    });
    if (!k.dir.empty()) rewrite(name, 1, k.dir);
    for (const double x2 : {100.0, 6.0}) {  // the whole extent, and a part of it
      Selection s = select(cc, 1, 0, 0, x2, x2);
      EXPECT_TRUE(s.all) << k.what;
      EXPECT_EQ(s.count, 0) << k.what;
      EXPECT_EQ(s.selected, 0) << k.what;
    }
  }
  // Stored extents that are not finite, are inverted, leave part of the
  // coverage's box (0 0 10 10) out, as a changed top byte does, or are so
  // much larger than it that its features share a cell or two: before, a
  // NaN reached an int conversion and a box over every label selected none,
  // as did the far x minimum.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Extent {
    const char* what;
    std::array<double, 4> extent;
    bool all_ff;  // every byte of the extent set to ff instead
  } extents[] = {
      {"bytes ff", {}, true},
      {"x minimum NaN", {nan, 0, 10, 10}, false},
      {"y maximum infinite", {0, 0, 10, inf}, false},
      {"x inverted", {10, 0, 0, 10}, false},
      {"y inverted", {0, 10, 10, 0}, false},
      {"x minimum inside the box", {2, 0, 10, 10}, false},
      {"y minimum inside the box", {0, 0.5, 10, 10}, false},
      {"x maximum inside the box", {0, 0, 3.5e-310, 10}, false},
      {"y maximum inside the box", {0, 0, 10, 9}, false},
      {"x minimum far out, finite", {-1e231, 0, 10, 10}, false},
      {"y maximum far out, finite", {0, 0, 10, 1.1e7}, false},
  };
  for (const auto& e : extents) {
    std::string cc = cover(std::string("e") + std::to_string(&e - extents), points, 1);
    std::string name = index_of(cc, 46);
    edit_header(name, [&](int file, int32_t* head, int n) {
      ASSERT_EQ(n, 9) << "a double-precision index";
      if (e.all_ff) {
        std::memset(head + 1, 0xff, 32);
      } else {
        double x[4];
        std::copy(e.extent.begin(), e.extent.end(), x);
        SWD8TN(file, x, 4);
        std::memcpy(head + 1, x, sizeof x);
      }
    });
    for (const double x2 : {100.0, 6.0}) {
      Selection s = select(cc, 1, 0, 0, x2, x2);
      EXPECT_TRUE(s.all) << e.what;
      EXPECT_EQ(s.count, 0) << e.what;
      EXPECT_EQ(s.selected, 0) << e.what;
    }
  }
  // The index as written agrees with its coverage, and one whose extent is
  // larger than the box, but within the limit, is read (its count given,
  // whatever its cells now select).
  Selection whole = select(cover("agree", points, 1), 1, 0, 0, 100, 100);
  EXPECT_EQ(whole.count, 5);
  EXPECT_EQ(whole.selected, 5);
  std::string wide = cover("wide", points, 1);
  edit_header(index_of(wide, 46), [&](int file, int32_t* head, int) {
    double x[4] = {0, 0, 10, 9e6};
    SWD8TN(file, x, 4);
    std::memcpy(head + 1, x, sizeof x);
  });
  Selection s = select(wide, 1, -1, -1, 11, 11);
  EXPECT_FALSE(s.all);
  EXPECT_EQ(s.count, 5);
}

TEST_F(BinIndex, SelectionHoldsEveryFeatureMeetingTheBox) {
  if (!testsupport::have_tool("python3")) GTEST_SKIP() << "python3 is absent";
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(0, 1000), step(-60, 60);
  std::ostringstream text;
  text << "COVERAGE\n";
  for (int a = 1; a <= 300; ++a) {
    text << "ARC " << a << " 0 0 0 0\n";
    double x = at(rng), y = at(rng);
    int n = 2 + int(rng() % 4);
    for (int i = 0; i < n; ++i, x += step(rng), y += step(rng)) text << x << ' ' << y << "\n";
    text << "END\n";
  }
  std::string c = cover("arcs", text.str(), 2);
  std::ostringstream queries;
  std::vector<std::array<double, 4>> boxes;
  for (int q = 0; q < 40; ++q) {
    double x = at(rng) - 100, y = at(rng) - 100, w = at(rng) / 3, h = at(rng) / 3;
    boxes.push_back({x, y, x + w, y + h});
    queries << x << ' ' << y << ' ' << x + w << ' ' << y + h << "\n";
  }
  testsupport::write_file(dir / "queries", queries.str());
  auto dump = testsupport::run({testsupport::bin("featfix").string(), "dump", c}, dir.path());
  ASSERT_EQ(dump.exit_code, 0);
  testsupport::write_file(dir / "dump", dump.out);
  // The arcs whose vertex box meets each query box, one line per query.
  testsupport::write_file(dir / "oracle.py", R"(
import sys
arcs, cur = [], None
for line in open(sys.argv[1]):
    w = line.split()
    if not w: continue
    if w[0] == 'ARC': cur = []; continue
    if w[0] == 'END': arcs.append(cur); cur = None; continue
    if cur is not None: cur.append((float(w[0]), float(w[1])))
for line in open(sys.argv[2]):
    x1, y1, x2, y2 = map(float, line.split())
    hit = [str(i + 1) for i, a in enumerate(arcs)
           if min(p[0] for p in a) <= x2 and max(p[0] for p in a) >= x1
           and min(p[1] for p in a) <= y2 and max(p[1] for p in a) >= y1]
    print(' '.join(hit))
)");
  auto oracle = testsupport::run({testsupport::tool_path("python3"), (dir / "oracle.py").string(), (dir / "dump").string(),
                                  (dir / "queries").string()}, dir.path());
  ASSERT_EQ(oracle.exit_code, 0) << oracle.err;
  std::istringstream lines(oracle.out);
  std::string line;
  size_t total_hits = 0, total_selected = 0;
  for (const auto& b : boxes) {
    ASSERT_TRUE(std::getline(lines, line));
    Selection s = select(c, 2, b[0], b[1], b[2], b[3]);
    EXPECT_EQ(s.count, 300);
    std::istringstream ids(line);
    for (int id; ids >> id;) {
      ++total_hits;
      EXPECT_TRUE(s.all || s.bits.count(id)) << "arc " << id << " missing for box " << b[0] << " " << b[1];
    }
    total_selected += s.all ? 300 : s.bits.size();
  }
  EXPECT_GT(total_hits, 0u);
  EXPECT_LT(total_selected, 40u * 300u);  // the index narrows the candidates
}

TEST(HiddenItems, SwitchAndQueries) {
  HIDINI();
  const int hidden = HIDINF(3);
  EXPECT_EQ(hidden, static_cast<int>(HIDDEN_VALUE));
  EXPECT_EQ(HIDTST(hidden), 0);  // outside a library scan
  EXPECT_EQ(HIDINF(2), 0);
  hidonC();
  EXPECT_EQ(HIDINF(1), 1);
  EXPECT_EQ(HIDTST(hidden), 1);
  EXPECT_EQ(HIDTST(hidden + 1), 0);
  HIDSET(12);
  EXPECT_EQ(HIDINF(2), 12);
  hidoffC();
  EXPECT_EQ(HIDTST(hidden), 0);
  EXPECT_EXIT(HIDINF(4), testing::ExitedWithCode(3), "Illegal value \"4\" for KINFO\\.");
  hidenv() = hidenv_t();
}

}  // namespace
