// Selection by box over small coverages of every feature class, with and
// without bin indexes, and against an independent geometry engine on random
// points, lines and polygons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "maplib/library/hidden_items.h"
#include "maplib/coverage_fixture.h"
#include "maplib/library/selection.h"
#include "plot/shared/plot_file.h"
#include "support/test_support.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkfeat/fixtures.h"

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

struct Outcome {
  int status = 99, selected = -1, total = -1;
  std::set<int> bits;
};

class BoxSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    mes_set_sink([this](int, const std::string& line) { lines.push_back(line); });
    hidenv() = hidenv_t();  // no hidden item, whatever an earlier test set
    SELINI();
  }
  void TearDown() override {
    hidenv() = hidenv_t();
    SELEND();
    mes_set_sink(nullptr);
  }
  // A coverage from fixture text; with `bins`, the bin index of that class.
  std::string cover(const std::string& leaf, const std::string& text, int bins = 0) {
    return covfix::load(dir, leaf, text, bins);
  }
  // The current set's selected features.
  static std::set<int> current() {
    std::set<int> s;
    const selcmn_t& c = selcmn();
    for (int f = BITNXT(c.bits, 1); f > 0 && f <= c.total; f = BITNXT(c.bits, f + 1)) s.insert(f);
    return s;
  }
  static Outcome select(const std::string& c, int cls, int mode, std::vector<double> box,
                        const std::string& sub = " ") {
    Outcome o;
    SELBOX(c.data(), int(c.size()), cls, sub.data(), int(sub.size()), mode, box.data(), o.selected, o.total,
           o.status);
    o.bits = current();
    return o;
  }
  // Make the class's set empty (features are selected when a set is new).
  static void empty(const std::string& c, int cls, const std::string& sub = " ") {
    select(c, cls, 2, {1e30, 1e30, 2e30, 2e30}, sub);
    BITCLR(selcmn().bits);
    selcmn().selected = 0;
    SELWRT();
  }
  // Select one more feature of the current set and store it.
  static void add(int f) {
    BITSET(selcmn().bits, f, 1);
    selcmn().selected = BITCNT(selcmn().bits, selcmn().total);
    SELWRT();
  }
  TempDir dir{"selbox"};
  std::vector<std::string> lines;
};

TEST_F(BoxSelection, PointsByModeWithAndWithoutBins) {
  const std::string text = "COVERAGE\nLAB 1 0 0 0\nLAB 2 0 10 10\nLAB 3 0 2 8\nLAB 4 0 9 1\nLAB 5 0 5 5\n"
                           "BND 0 0 10 10\n";
  std::string binned;
  for (int bins : {0, 1}) {
    std::string c = cover("pts" + std::to_string(bins), text, bins);
    binned = c;
    empty(c, 1);
    // Edges belong to the box: points 3 (x = 2) and 5 (y = 5).
    Outcome o = select(c, 1, 1, {2, 5, 6, 9});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.bits, (std::set<int>{3, 5})) << bins;
    EXPECT_EQ(o.selected, 2);
    EXPECT_EQ(o.total, 5);
    o = select(c, 1, -1, {8, 0, 11, 11});  // the sign does not matter for points
    EXPECT_EQ(o.bits, (std::set<int>{2, 3, 4, 5})) << bins;
    o = select(c, 1, 2, {4, 0, 11, 11});
    EXPECT_EQ(o.bits, (std::set<int>{2, 4, 5}));
    EXPECT_EQ(o.selected, 3);
    o = select(c, 1, 4, {9, 9, 10, 10});
    EXPECT_EQ(o.bits, (std::set<int>{4, 5}));
    EXPECT_EQ(o.selected, 2);
    o = select(c, 1, 3, {0, 0, 10, 10});  // no change
    EXPECT_EQ(o.bits, (std::set<int>{4, 5}));
  }
  // A bin index without candidates leaves the set as it was.
  Outcome o = select(binned, 1, 1, {6, 6, 7, 7});
  EXPECT_EQ(o.bits, (std::set<int>{4, 5}));
}

TEST_F(BoxSelection, ArcsByTheirSegments) {
  // Arc 1 bends around the box's corner; arc 2 crosses it; arc 3 lies inside.
  std::string c = cover("arcs",
                        "COVERAGE\nARC 1 1 2 0 0\n0 5\n0 0\n5 0\nEND\nARC 2 3 4 0 0\n0 2\n4 2\nEND\n"
                        "ARC 3 5 6 0 0\n2 2\n3 3\nEND\nBND 0 0 5 5\n");
  const std::vector<double> box = {1, 1, 4, 4};
  struct Case {
    int mode;
    std::set<int> bits;
  } cases[] = {{1, {2, 3}}, {-1, {3}}};
  for (const auto& t : cases) {
    empty(c, 2);
    EXPECT_EQ(select(c, 2, t.mode, box).bits, t.bits) << t.mode;
  }
  EXPECT_EQ(select(c, 2, 4, box).bits, std::set<int>{});
}

TEST_F(BoxSelection, HiddenArcsAndNodesAreNotAddedAndAreRemovedByMode2) {
  std::string c = cover("arcs", "COVERAGE\nARC 1 1 2 0 0\n0 0\n1 1\nEND\nARC 2 3 4 0 0\n0 1\n1 0\nEND\n"
                                "BND 0 0 1 1\n");
  const std::vector<double> all = {-1, -1, 2, 2};
  empty(c, 2);
  hidenv().on = 1;
  hidenv().value = 2;  // the feature number stands for the identifier
  EXPECT_EQ(select(c, 2, 1, all).bits, std::set<int>{1});
  add(2);
  EXPECT_EQ(select(c, 2, 2, all).bits, std::set<int>{1});
  add(2);
  EXPECT_EQ(select(c, 2, 4, all).bits, std::set<int>{});  // mode 4 ignores hidden status
  // Nodes follow the same rules.
  std::string n = cover("nodes", "COVERAGE\nARC 1 1 2 0 0\n0 0\n1 1\nEND\nBND 0 0 1 1\n"
                                 "TABLE .NAT\nITEM ARC# 4 5 5 0\nROW 1\nROW 1\n");
  empty(n, 4);
  EXPECT_EQ(select(n, 4, 1, all).bits, std::set<int>{1});
  add(2);
  EXPECT_EQ(select(n, 4, 2, all).bits, std::set<int>{1});
  add(2);
  EXPECT_EQ(select(n, 4, 4, all).bits, std::set<int>{});
}

// A square ring from -10 to 10 with a vertex at y = `corner` left of the
// box, as polygon 2 of a coverage; polygon 1 is the outside.
std::string ring_cover(double corner) {
  std::ostringstream t;
  t << "COVERAGE DOUBLE\nARC 1 1 1 2 1\n-10 -10\n-10 " << corner << "\n-10 10\n10 10\n10 -10\n-10 -10\nEND\n"
    << "PAL -10 -10 10 10\n1 1 2\nEND\nPAL -10 -10 10 10\n1 1 1\nEND\nBND -10 -10 10 10\n";
  return t.str();
}

TEST_F(BoxSelection, PolygonAroundTheBoxPassesByItsCrossingCount) {
  // The box's bottom edge lies on a ring vertex, at 0 and away from it.
  for (double ymin : {0.0, 2.0, -2.0}) {
    std::string c = cover("ring" + std::to_string(int(ymin) + 5), ring_cover(ymin));
    empty(c, 3);
    Outcome o = select(c, 3, 1, {-1, ymin, 1, ymin + 1});
    EXPECT_EQ(o.bits, std::set<int>{2}) << ymin;  // polygon 1 is never added
    EXPECT_EQ(o.selected, 1);
    o = select(c, 3, 2, {-1, ymin, 1, ymin + 1});
    EXPECT_EQ(o.bits, std::set<int>{2}) << ymin;
    // Wholly inside the polygon's extent: no crossing, and inside under -1.
    empty(c, 3);
    EXPECT_EQ(select(c, 3, -1, {-1, ymin, 1, ymin + 1}).bits, std::set<int>{});
  }
  {
    // An arc list longer than one block: the ring's arc is entry 10003.
    std::string text = ring_cover(0);
    std::string blanks;
    for (int i = 0; i < 10002; ++i) blanks += "0 0 0\n";
    text.replace(text.rfind("1 1 1\n"), 0, blanks);
    std::string c = cover("long", text);
    empty(c, 3);
    EXPECT_EQ(select(c, 3, 1, {-11, 9, 11, 11}).bits, std::set<int>{2});
  }
  std::string c = cover("ring", ring_cover(0));
  // Polygon 1 is removed by mode 2 and by mode 4 without a bin index.
  EXPECT_EQ(select(c, 3, 2, {-20, -20, 20, 20}).bits, std::set<int>{2});
  add(1);
  Outcome o = select(c, 3, 4, {-1, 0, 1, 1});
  EXPECT_EQ(o.bits, std::set<int>{});
  // Mode 2 on a box apart from the coverage empties the set.
  o = select(c, 3, 2, {30, 30, 40, 40});
  EXPECT_EQ(o.bits, std::set<int>{});
  EXPECT_EQ(o.selected, 0);
}

TEST_F(BoxSelection, RegionsNodesSectionsRoutesAndAnnotation) {
  // Arc 1 runs (0,0)-(10,0)-(10,10); arc 2 (20,20)-(30,20).
  std::string c = cover("net",
                        "COVERAGE DOUBLE\nARC 1 1 2 0 0\n0 0\n10 0\n10 10\nEND\nARC 2 3 4 0 0\n20 20\n30 20\nEND\n"
                        "REGION zone\nPAL 0 0 10 10\n1 0 0\nEND\nPAL 20 20 30 30\n2 0 0\nEND\n"
                        "ANN names 1 1 2 road\n1 1\n3 1\nEND\nANN names 1 1 2 far\n40 40\n42 40\nEND\n"
                        "BND 0 0 42 40\nTABLE .NAT\nITEM ARC# 4 5 5 0\nROW 1\nROW 1\nROW 2\nROW 2\n"
                        "TABLE .SECBUS\nITEM ROUTELINK# 4 5 5 0\nITEM ARCLINK# 4 5 5 0\nITEM F-MEAS 4 12 6 3\n"
                        "ITEM T-MEAS 4 12 6 3\nITEM F-POS 4 12 6 3\nITEM T-POS 4 12 6 3\n"
                        "ROW 1|1|0|100|0|100\nROW 1|1|0|40|0|40\nROW 2|2|0|10|0|100\n"
                        "TABLE .RATBUS\nITEM ID 4 5 5 0\nROW 1\nROW 2\n");
  const std::vector<double> corner = {9, 9, 11, 11};  // holds only (10,10), the end of arc 1
  struct Case {
    int cls;
    std::string sub;
    std::set<int> bits;
  } cases[] = {
      {4, " ", {2}},       // node 2 is arc 1's to-node
      {7, "bus", {1}},     // section 1 spans arc 1 (0..100); section 2 stops short
      {8, "bus", {1}},     // route 1 holds section 1
      {11, "zone", {1}},   // arc 1 meets the box
      {6, "names", {}},    // the texts lie elsewhere
  };
  for (const auto& t : cases) {
    empty(c, t.cls, t.sub);
    Outcome o = select(c, t.cls, 1, corner, t.sub);
    EXPECT_EQ(o.status, 0) << t.cls;
    EXPECT_EQ(o.bits, t.bits) << t.cls;
  }
  // Annotation passes where its outline meets the box (the text of
  // "road" stands at its second point, (3, 1)); plot output is resumed
  // afterwards.
  empty(c, 6, "names");
  EXPECT_EQ(select(c, 6, 1, {2.5, 0, 3.5, 3}, "names").bits, std::set<int>{1});
  EXPECT_EQ(select(c, 6, 1, {41, 39, 50, 50}, "names").bits, (std::set<int>{1, 2}));
  EXPECT_EQ(select(c, 6, -4, {0, 0, 5, 5}, "names").bits, std::set<int>{2});
  int suspended = -1;
  EXPECT_EQ(PLTQSU(suspended), 0);

  // SELBX2 leaves the current set and reports the passing nodes.
  int result = 0, st = 0, count = -1, total = -1;
  BITCRE(result, st);
  const std::string sub = " ";
  SELBX2(c.data(), int(c.size()), 4, sub.data(), 1, 2, corner.data(), result, count, total, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(total, 4);
  EXPECT_EQ(BITGET(result, 2), 1);
  BITCLS(result);
}

TEST_F(BoxSelection, MissingFilesAndBadClasses) {
  std::string c = (dir / "none").string();
  Outcome o = select(c, 2, 1, {0, 0, 1, 1});
  EXPECT_EQ(o.status, -1);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Cannot open ARC file."), std::string::npos);
  EXPECT_EQ(select(c, 3, 1, {0, 0, 1, 1}).status, -2);
  EXPECT_NE(lines.back().find("Cannot open PAL file."), std::string::npos);
  mes_set_sink(nullptr);
  EXPECT_EXIT(select(c, 5, 1, {0, 0, 1, 1}), testing::ExitedWithCode(3),
              "5 is not a recognized feature class code");
  EXPECT_EXIT(select(c, 11, 1, {0, 0, 1, 1}, "zone"), testing::ExitedWithCode(3), "Could not open RPL file");
}

// ---- Against the geometry engine ------------------------------------------

struct RandomCoverage {
  std::string text;   // fixture text
  std::string wkt;    // one geometry a line, feature number order
};

// Points, lines and polygons (one ring each, in cells of a 6 x 6 grid of
// 10-unit cells) with a fixed seed.
RandomCoverage random_coverage(int cls, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.3, 9.7);
  std::ostringstream t, w;
  t.precision(17);
  w.precision(17);
  t << "COVERAGE DOUBLE\n";
  if (cls == 1) {
    for (int i = 1; i <= 60; ++i) {
      double x = u(gen) * 6, y = u(gen) * 6;
      t << "LAB " << i << " 0 " << x << ' ' << y << "\n";
      w << "POINT (" << x << ' ' << y << ")\n";
    }
  } else if (cls == 2) {
    for (int i = 1; i <= 40; ++i) {
      t << "ARC " << i << " 0 0 0 0\n";
      w << "LINESTRING (";
      int n = 2 + int(gen() % 4);
      double x = u(gen) * 6, y = u(gen) * 6;
      for (int k = 0; k < n; ++k) {
        t << x << ' ' << y << "\n";
        w << (k ? ", " : "") << x << ' ' << y;
        x += (u(gen) - 5) * 2;
        y += (u(gen) - 5) * 2;
      }
      t << "END\n";
      w << ")\n";
    }
  } else {
    std::ostringstream pals, outside;
    int n = 0;
    for (int gx = 0; gx < 6; ++gx)
      for (int gy = 0; gy < 6; ++gy) {
        ++n;
        const int poly = n + 1;
        double cx = gx * 10 + 5, cy = gy * 10 + 5;
        int k = 5 + int(gen() % 4);
        std::vector<double> xy;
        for (int j = 0; j < k; ++j) {
          double a = 6.283185307179586 * j / k, r = 1 + u(gen) * 0.4;
          xy.push_back(cx + r * std::cos(a));
          xy.push_back(cy + r * std::sin(a));
        }
        xy.push_back(xy[0]);
        xy.push_back(xy[1]);
        double b[4] = {1e9, 1e9, -1e9, -1e9};
        t << "ARC " << n << " " << n << " " << n << " " << poly << " 1\n";
        w << "POLYGON ((";
        for (size_t j = 0; j < xy.size(); j += 2) {
          t << xy[j] << ' ' << xy[j + 1] << "\n";
          w << (j ? ", " : "") << xy[j] << ' ' << xy[j + 1];
          b[0] = std::min(b[0], xy[j]), b[1] = std::min(b[1], xy[j + 1]);
          b[2] = std::max(b[2], xy[j]), b[3] = std::max(b[3], xy[j + 1]);
        }
        t << "END\n";
        w << "))\n";
        pals << "PAL " << b[0] << ' ' << b[1] << ' ' << b[2] << ' ' << b[3] << "\n" << n << " " << n << " 1\nEND\n";
        outside << -n << " " << n << " " << poly << "\n";
      }
    t << "PAL 0 0 60 60\n" << outside.str() << "END\n" << pals.str();
  }
  t << "BND 0 0 60 60\n";
  return {t.str(), w.str()};
}

TEST_F(BoxSelection, AgreesWithTheGeometryEngine) {
  const std::string python = testsupport::python_with("shapely", dir.path());
  if (python.empty()) GTEST_SKIP() << "no Python with shapely";
  // Boxes: small and large, some inside a polygon, some across the edge.
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-3, 63), s(0.2, 25);
  std::vector<std::vector<double>> boxes = {{4.6, 4.6, 5.4, 5.4}, {14.7, 24.8, 15.2, 25.1}};
  for (int i = 0; i < 8; ++i) {
    double x = u(gen), y = u(gen), w = s(gen), h = s(gen);
    boxes.push_back({x, y, x + w, y + h});
  }
  std::ostringstream bt;
  bt.precision(17);
  for (const auto& b : boxes) bt << b[0] << ' ' << b[1] << ' ' << b[2] << ' ' << b[3] << "\n";
  testsupport::write_file(dir / "boxes", bt.str());
  // For each box: the features meeting it, then those it covers.
  testsupport::write_file(dir / "oracle.py",
                          "import sys\nfrom shapely import wkt\nfrom shapely.geometry import box\n"
                          "geoms = [wkt.loads(l) for l in open(sys.argv[1]) if l.strip()]\n"
                          "for l in open(sys.argv[2]):\n"
                          "    b = box(*map(float, l.split()))\n"
                          "    print(' '.join(str(i + 1) for i, g in enumerate(geoms) if g.intersects(b)))\n"
                          "    print(' '.join(str(i + 1) for i, g in enumerate(geoms) if b.covers(g)))\n");
  for (int cls : {1, 2, 3}) {
    RandomCoverage rc = random_coverage(cls, 40 + cls);
    testsupport::write_file(dir / "geoms", rc.wkt);
    auto r = testsupport::run({python, (dir / "oracle.py").string(), (dir / "geoms").string(),
                               (dir / "boxes").string()},
                              dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream oracle(r.out);
    std::vector<std::set<int>> expect;
    for (std::string line; std::getline(oracle, line);) {
      std::istringstream in(line);
      std::set<int> ids;
      for (int id; in >> id;) ids.insert(cls == 3 ? id + 1 : id);  // polygon 1 is the outside
      expect.push_back(ids);
    }
    ASSERT_EQ(expect.size(), 2 * boxes.size());
    // The boxes meet some features, and cross some without covering them.
    EXPECT_GT(std::count_if(expect.begin(), expect.end(), [](const std::set<int>& e) { return !e.empty(); }), 4);
    for (int bins : {0, 1}) {
      std::string c = cover("r" + std::to_string(cls) + std::to_string(bins), rc.text, bins ? cls : 0);
      for (size_t i = 0; i < boxes.size(); ++i) {
        const std::set<int>& meets = expect[2 * i];
        const std::set<int>& covered = expect[2 * i + 1];
        std::set<int> all;
        for (int f = cls == 3 ? 2 : 1; f <= (cls == 1 ? 60 : cls == 2 ? 40 : 37); ++f) all.insert(f);
        std::string where = "class " + std::to_string(cls) + " bins " + std::to_string(bins) + " box " +
                            std::to_string(i);
        empty(c, cls);
        EXPECT_EQ(select(c, cls, 1, boxes[i]).bits, meets) << where;
        empty(c, cls);
        EXPECT_EQ(select(c, cls, -1, boxes[i]).bits, cls == 1 ? meets : covered) << where;
        select(c, cls, 1, {-100, -100, 100, 100});
        std::set<int> kept = select(c, cls, 2, boxes[i]).bits;
        EXPECT_EQ(kept, meets) << where;
        select(c, cls, 1, {-100, -100, 100, 100});
        std::set<int> left = select(c, cls, 4, boxes[i]).bits, outside;
        for (int f : all)
          if (!meets.count(f)) outside.insert(f);
        if (cls == 3) left.erase(1);
        EXPECT_EQ(left, outside) << where;
      }
    }
  }
}

}  // namespace
