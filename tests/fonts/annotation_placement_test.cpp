// Outlines of annotation text placed along the annotation's line, through
// the kernel's script driver on coverages made with featfix: the placement
// codes, levels and their joins, damaged records, the text symbol state
// left behind, and independent checks of straight and curved placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vkfeat/annotation_links.h"

namespace {

using namespace testsupport;

// Text symbol 1: the built-in stroke font at height 2.
const char kSymbols[] = "text 1 1 font=0 size=0,2 gaps=1,1 colour=pen:1\n";

struct Outline {
  std::vector<double> xy;  // the outline's points
  std::vector<double> box;
  size_t count() const { return xy.size() / 2; }
};

class AnnotationOutline : public ::testing::Test {
 protected:
  TempDir dir;

  // A coverage "cov" whose annotation subclass "t" holds the ANN blocks.
  void coverage(const std::string& anns) {
    write_file(dir / "cov.txt", "COVERAGE DOUBLE\n" + anns);
    const RunResult r = run({bin("featfix").string(), "load", "cov.txt", "cov"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // The script's output lines that start with OUT, as numbers.
  std::vector<std::vector<double>> script(const std::string& lines, std::string* raw = nullptr) {
    write_file(dir / "set.txt", kSymbols);
    write_file(dir / "script.txt", "INCHES\nTRIDNT 1\nSYMBOLS \"set.txt\"\n" + lines);
    const RunResult r = run({bin("igl_run").string(), "--device", "meta:ps:out.ps", "script.txt"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    if (raw) *raw = r.out;
    std::vector<std::vector<double>> outs;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("OUT", 0) != 0) continue;
      std::istringstream words(line.substr(3));
      std::vector<double> v;
      double x = 0;
      while (words >> x) v.push_back(x);
      outs.push_back(v);
    }
    return outs;
  }

  static Outline outline(const std::vector<double>& out) {
    Outline o;
    const size_t n = static_cast<size_t>(out.at(0));
    EXPECT_EQ(out.size(), 1 + 2 * n + 4);
    o.xy.assign(out.begin() + 1, out.begin() + 1 + 2 * static_cast<long>(n));
    o.box.assign(out.begin() + 1 + 2 * static_cast<long>(n), out.end());
    return o;
  }

  static std::string anncpl(int rec, int level, double gap = 0) {
    std::ostringstream s;
    s << "ANNCPL \"cov\" " << rec << ' ' << level << ' ' << gap << " \"t\"\n";
    return s.str();
  }

  bool python_check(const std::string& kind, const std::string& cases, const std::string& output,
                    std::string& problem) {
    write_file(dir / "cases.txt", cases);
    write_file(dir / "output.txt", output);
    const std::string check = std::string(GIS_SOURCE_DIR) + "/tests/fonts/annotation_outline_check.py";
    const RunResult r = run({python_with(kind == "curve" ? "shapely" : "sys", dir.path()), check, kind,
                             "cases.txt", "output.txt"},
                            dir.path());
    problem = r.out + r.err;
    return r.exit_code == 0;
  }
};

TEST_F(AnnotationOutline, CodesLevelsAndJoins) {
  coverage(
      "ANN t 1 1 2 none\nEND\n"                                                   // 1 no points
      "ANN t 1 1 2 AB CD\n0 0\n1 0\n5 5\n6 5\nPIECES 1 3\nCODES 1 1\nEND\n"       // 2 two levels
      "ANN t 1 1 2 road\n0 0\n3 1\nCODES 5\nEND\n"                                // 3 centre middle
      "ANN t 1 1 2 road\n0 0\n3 1\nCODES 13\nOFFSETS 0.3 0.5\nEND\n"              // 4 code 13
      "ANN t 1 1 2 road\n0 0\n3 1\nCODES 1\nOFFSETS 0.3 0.5\nEND\n"               // 5 code 1
      "ANN t 1 1 2 road\n0 0\n3 1\nCODES -6\nOFFSETS 0.3 0.5\nEND\n"              // 6 negative code
      "ANN t 1 1 2 road\n0 0\n3 1\nCODES 6\nEND\n"                                // 7 code 6 without offsets
      "ANN t 1 1 2 AB CD EF\n0 0\n1 0\n5 5\n7 7\n8 7\nPIECES 1 3 4\nEND\n"        // 8 a one-point level
      "ANN t 1 1 2 AB CD EF\n0 0\n1 0\n5 5\n6 5\nPIECES 1 3 -4\nEND\n"  // 9 a negative start
      "ANN t 1 1 2 AB CD\n0 0\n1 0\nPIECES 1 9\nEND\n");                          // 10 a start past the points
  std::string lines = "CTXSYM 1\nCTXENT \"road\" ? ? ? ?\n";
  const std::vector<std::pair<int, int>> calls = {{1, 0}, {2, 3}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {4, 0},
                                                  {5, 0}, {6, 0}, {7, 0}, {8, 0}, {8, 1}, {8, 2}, {8, 3},
                                                  {9, 0}, {9, 1}, {9, 2}, {9, 3}, {10, 0}, {10, 2}};
  for (const auto& [rec, level] : calls) lines += anncpl(rec, level);
  lines += anncpl(5, 0, 0.25) + anncpl(2, 1, 0.25);
  const auto outs = script(lines);
  ASSERT_EQ(outs.size(), calls.size() + 3);
  const std::vector<double>& e = outs[0];
  ASSERT_GT(e[2] - e[0], 0);
  std::vector<Outline> o;
  for (size_t k = 1; k < outs.size(); ++k) o.push_back(outline(outs[k]));

  // Nothing to place: count 0 and the box all 0.
  for (size_t k : {0u, 1u, 12u, 17u, 19u}) {
    EXPECT_EQ(o[k].count(), 0u) << "call " << k;
    EXPECT_EQ(o[k].box, (std::vector<double>{0, 0, 0, 0})) << "call " << k;
  }
  // Two levels: both rings, then the first level's first point closing the join.
  const Outline &all = o[2], &one = o[3], &two = o[4];
  ASSERT_EQ(one.count(), 5u);
  ASSERT_EQ(two.count(), 5u);
  ASSERT_EQ(all.count(), 11u);
  std::vector<double> joined = one.xy;
  joined.insert(joined.end(), two.xy.begin(), two.xy.end());
  joined.insert(joined.end(), one.xy.begin(), one.xy.begin() + 2);
  EXPECT_EQ(all.xy, joined);
  EXPECT_DOUBLE_EQ(all.box[0], 1);  // the first level set at its second point
  EXPECT_DOUBLE_EQ(all.box[1], 0);
  EXPECT_DOUBLE_EQ(all.box[3], 7);  // the second level's top: its line at y 5 plus the height
  // Code 5 with no gap: the lower line starts at the second point less half
  // the text's width and height.
  EXPECT_NEAR(o[5].xy[0], 3 - (e[2] - e[0]) / 2, 1e-12);
  EXPECT_NEAR(o[5].xy[1], 1 - (e[3] - e[1]) / 2, 1e-12);
  // Code 13 is taken as code 1; a negative code drops both offsets.
  EXPECT_EQ(o[6].xy, o[7].xy);
  EXPECT_NEAR(o[7].xy[0], 3 + 0.5, 1e-12);
  EXPECT_NEAR(o[7].xy[1], 1 + 0.3, 1e-12);
  EXPECT_EQ(o[8].xy, o[9].xy);
  // A one-point level and a negative start add nothing; the others join.
  joined = o[11].xy;
  joined.insert(joined.end(), o[13].xy.begin(), o[13].xy.end());
  joined.insert(joined.end(), o[11].xy.begin(), o[11].xy.begin() + 2);
  EXPECT_EQ(o[10].xy, joined);
  EXPECT_EQ(o[15].count(), 5u);
  EXPECT_EQ(o[16].count(), 5u);
  EXPECT_EQ(o[14].count(), 11u);
  // A start past the stored points: that level is skipped, the first one kept.
  EXPECT_EQ(o[18].count(), 5u);
  // A gap widens the outline by itself on every side.
  for (const auto& [wide, narrow] : {std::pair{o[20], o[7]}, std::pair{o[21], o[3]}}) {
    ASSERT_EQ(wide.count(), 5u);
    const std::vector<double> grown = {narrow.box[0] - 0.25, narrow.box[1] - 0.25, narrow.box[2] + 0.25,
                                       narrow.box[3] + 0.25};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(wide.box[k], grown[k], 1e-12) << k;
    EXPECT_DOUBLE_EQ(wide.xy[1], wide.xy[7]);  // the lower line stays level
  }
}

TEST_F(AnnotationOutline, CurrentSymbolAndAlignmentAreKept) {
  coverage("ANN t 1 1 2 road\n0 0\n3 1\nEND\nANN t 1 7 2 road\n0 0\n3 1\nEND\n");
  // Symbol 7 does not exist: symbol 1 measures the text.
  const auto outs = script("VALCTX 30 ?\n" + anncpl(1, 0) + "VALCTX 30 ?\nCTXSYM 1\nCTXALN 3\n" + anncpl(2, 0) +
                           "VALCTX 5 ?\nVALCTX 30 ?\n" + anncpl(1, 0) + "VALCTX 5 ?\nVALCTX 30 ?\n");
  ASSERT_EQ(outs.size(), 9u);
  EXPECT_EQ(outs[0], outs[2]);  // the alignment never set stays so
  EXPECT_EQ(outs[1], outs[3]);
  EXPECT_EQ(outs[4], (std::vector<double>{1}));
  EXPECT_EQ(outs[5], (std::vector<double>{3}));
  EXPECT_EQ(outs[6], outs[1]);
  EXPECT_EQ(outs[7], (std::vector<double>{1}));
  EXPECT_EQ(outs[8], (std::vector<double>{3}));
}

TEST_F(AnnotationOutline, DamagedRecordsStayInsideTheirArrays) {
  coverage("ANN t 1 1 2 x\n0 0\n1 0\nEND\n");
  // 25 levels and 22 words of text, a text length past the stored text, and
  // a level start past the points.
  annrec a;
  a.id = 1, a.level = 1, a.symbol = 1, a.height = 2;
  std::string text;
  for (int i = 0; i < 22; ++i) text += std::string(1, static_cast<char>('A' + i)) + " ";
  text.resize(320, ' ');
  std::memcpy(a.text, text.data(), 320);
  a.nchars = 5000;
  a.npieces = 25;
  a.npts = 48;
  for (int i = 0; i < 24; ++i) {
    a.xy[4 * i] = 10.0 * i, a.xy[4 * i + 1] = 0;
    a.xy[4 * i + 2] = 10.0 * i + 1, a.xy[4 * i + 3] = 0;
  }
  for (int i = 0; i < 20; ++i) a.piece_start[i] = static_cast<int16_t>(2 * i + 1);
  a.piece_start[3] = 300;  // level 3 then runs on to the start of level 5
  ASSERT_TRUE(vkfeat_detail::word_records_write(vkfeat_detail::ann_path((dir / "cov").string(), "t"), 6,
                                                {vkfeat_detail::ann_words(a)}));
  std::string lines = anncpl(1, 0);
  for (int level = 1; level <= 21; ++level) lines += anncpl(1, level);
  const auto outs = script(lines);
  ASSERT_EQ(outs.size(), 22u);
  // Levels 1..20 less level 4 join into one outline; levels 4 and 21 add nothing.
  size_t sum = 0;
  for (int level = 1; level <= 21; ++level) sum += outline(outs[static_cast<size_t>(level)]).count();
  EXPECT_EQ(outline(outs[4]).count(), 0u);
  EXPECT_EQ(outline(outs[20]).count(), 5u);
  EXPECT_EQ(outline(outs[21]).count(), 0u);
  EXPECT_EQ(outline(outs[0]).count(), sum + 18);
}

TEST_F(AnnotationOutline, TwoPointRectanglesAgreeWithAnIndependentComputation) {
  std::string anns, cases = "2\n";
  int n = 0;
  for (const auto& [across, along] : {std::pair{0.0, 0.0}, std::pair{0.3, 0.5}})
    for (int code = 1; code <= 12; ++code) {
      const double px = 3 + n, py = 1 + 0.5 * n;
      std::ostringstream s;
      s.precision(17);
      s << "ANN t 1 1 2 road\n0 0\n" << px << ' ' << py << "\nCODES " << code << "\nOFFSETS " << across << ' '
        << along << "\nEND\n";
      anns += s.str();
      s.str("");
      s << code << ' ' << across << ' ' << along << ' ' << px << ' ' << py << "\n";
      cases += s.str();
      ++n;
    }
  coverage(anns);
  std::string lines = "CTXSYM 1\nCTXENT \"road\" ? ? ? ?\n", out, problem;
  for (int r = 1; r <= n; ++r) lines += anncpl(r, 0);
  script(lines, &out);
  EXPECT_TRUE(python_check("rect", cases, out, problem)) << problem;
}

TEST_F(AnnotationOutline, CurvedLevelsLieAtTheirDistancesFromTheTextLine) {
  if (python_with("shapely", dir.path()).empty()) GTEST_SKIP() << "Python with shapely is not installed";
  // A clockwise arc of radius 40 in 2-degree steps, its anchor first.
  std::ostringstream pts;
  pts.precision(17);
  pts << "-5 45";
  for (int i = 0; i <= 60; ++i) {
    const double a = (150.0 - 2.0 * i) * M_PI / 180.0;
    pts << ' ' << 40 * std::cos(a) << ' ' << 40 * std::sin(a);
  }
  std::string anns, cases = "2\n";
  for (int code : {1, 2, 3}) {
    anns += "ANN t 1 1 2 road\n";
    std::istringstream in(pts.str());
    double x = 0, y = 0;
    while (in >> x >> y) {
      std::ostringstream p;
      p.precision(17);
      p << x << ' ' << y << "\n";
      anns += p.str();
    }
    anns += "CODES " + std::to_string(code) + "\nOFFSETS 0.5 0.7\nEND\n";
    cases += std::to_string(code) + " 0.5 0.7 " + pts.str() + "\n";
  }
  coverage(anns);
  std::string lines = "CTXSYM 1\nCTXENT \"road\" ? ? ? ?\n", out, problem;
  for (int r = 1; r <= 3; ++r) lines += anncpl(r, 0);
  script(lines, &out);
  EXPECT_TRUE(python_check("curve", cases, out, problem)) << problem;
}

}  // namespace
