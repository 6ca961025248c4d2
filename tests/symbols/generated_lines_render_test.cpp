// Generated line symbols drawn by the map drawing driver onto PostScript,
// rendered by Ghostscript: the ink of a filled double line against
// Shapely's buffer of the line, and the dots of a dot line; the CMYK
// colours of symbol-set fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <string>
#include <vector>

#include "support/pnm.h"
#include "support/symbol_sets.h"
#include "support/test_support.h"
#include "drawing/colour.h"
#include "symbols/line_symbols.h"

using namespace testsupport;

namespace {

// Pixels per inch, used both for rendering and for turning pixel counts back into inches. The 7 by
// 5 inch page becomes 2100 by 1500 pixels.
constexpr int kDpi = 300;

// Draw `line` (page inches) with line symbol 5 of `set` and render the page
// at kDpi; false when a tool is missing or fails.
bool render(const TempDir& dir, const std::string& set, const std::string& line, PnmImage& image) {
  // The order of the script matters: the set is loaded before CLNSYM picks symbol 5, and the
  // device is closed after the line so that the PostScript is finished before Ghostscript reads
  // it.
  RunResult r = run_mapdraw(dir.path(),
                            "device ps out.ps\nsymbols set.txt\nset map drawing_units_code 1\nCLNSYM 5\nCLINE [" + line +
                                "]\nclose\n",
                            set);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("CLINE: 0\n"), std::string::npos) << r.out;
  // The lower left 7 by 5 inches of the page hold every drawing.
  RunResult g = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-r" + std::to_string(kDpi),
                     "-dDEVICEWIDTHPOINTS=504", "-dDEVICEHEIGHTPOINTS=360", "-dFIXEDMEDIA", "-sDEVICE=png16m",
                     "-sOutputFile=out.png", "out.ps"},
                    dir.path());
  EXPECT_EQ(g.exit_code, 0) << g.err;
  RunResult p = run({tool_path("pngtopnm"), "out.png"}, dir.path());
  EXPECT_EQ(p.exit_code, 0) << p.err;
  // The expectations above do not stop the function, so the result repeats them: the image is read
  // only if each tool succeeded, and callers assert on it before touching the pixels.
  return r.exit_code == 0 && g.exit_code == 0 && p.exit_code == 0 && pnm_read(p.out, image);
}

// One dark channel is enough, so a pure colour such as red counts as ink, while the pale edge of a
// smoothed shape does not.
bool ink(const PnmImage& img, int x, int y) {
  return img.at(x, y, 0) < 128 || img.at(x, y, 1) < 128 || img.at(x, y, 2) < 128;
}

bool have_renderer() { return have_tool("gs") && have_tool("pngtopnm"); }

TEST(SymbolSetColours, CmykWithBlackAndPercentage) {
  // The symbol table is shared by the whole process, so it is reset here and again at the end to
  // keep this set from other tests.
  clncmn() = clncmn_t{};
  ASSERT_EQ(load_symbol_set("line 5 1 colour=cmyk:10,20,30,40,50\n"), "");
  float c = 0, m = 0, y = 0, k = 0, p = 0;
  // Starts as a failure, so a call that left the status alone would not pass.
  int st = -1;
  CLRCMYK(clncmn().rec[1].colour, c, m, y, k, p, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::vector<float>({c, m, y, k, p}), std::vector<float>({10, 20, 30, 40, 50}));
  // Four values are accepted, the fifth being optional, so the first set fails on its black of 101
  // and the second on its count of three.
  struct { const char* set; const char* message; } bad[] = {
      {"line 6 1 colour=cmyk:0,0,0,101\n", "bad colour"},
      {"line 6 1 colour=cmyk:0,0,0\n", "wrong number of values"},
  };
  for (auto& b : bad) EXPECT_NE(load_symbol_set(b.set).find(b.message), std::string::npos) << b.set;
  clncmn() = clncmn_t{};
}

TEST(GeneratedLineInk, DoubleLineWithoutInnerWidthInksTheFlatBuffer) {
  if (!have_renderer()) GTEST_SKIP() << "gs (ghostscript) or pngtopnm (netpbm) is not installed";
  TempDir dir("genink");
  const std::string py = python_with("shapely", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3 with shapely not available";
  const std::string line = "1 1 4 1 4 4 6 2";
  PnmImage img;
  ASSERT_TRUE(render(dir,
                     "line 5 1 line_type=1 width=0.4 inner_width=0 pen_width=0.01 colour=cmyk:0,0,0,100\n", line,
                     img));
  long inked = 0;
  // Counts each inked pixel once, so a spot where parts of the drawing overlap adds no extra area,
  // just as in the buffer.
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) inked += ink(img, x, y);
  // The buffer distance is half the line width of 0.4, with flat caps and mitred joins. The line
  // is 3 + 3 + 2.83 inches long, so the area is about 3.53 square inches.
  write_file(dir / "area.py",
             "from shapely.geometry import LineString\n"
             "v = [float(t) for t in '" + line + "'.split()]\n"
             "print(LineString(list(zip(v[0::2], v[1::2]))).buffer(0.2, cap_style=2, join_style=2).area)\n");
  RunResult a = run({py, "area.py"}, dir.path());
  ASSERT_EQ(a.exit_code, 0) << a.err;
  const double want = std::stod(a.out);
  // A square inch holds 300 * 300 = 90000 pixels, so about 318000 inked pixels are expected,
  // within five percent.
  EXPECT_NEAR(double(inked) / (kDpi * kDpi), want, 0.05 * want);
}

// 4-connected runs of ink: their number, and the centre of each.
std::vector<std::pair<double, double>> blobs(const PnmImage& img) {
  // Pixels are marked when pushed rather than when popped, so each enters the stack once and
  // weighs once in the centre.
  std::vector<int> seen(static_cast<size_t>(img.width) * img.height, 0);
  std::vector<std::pair<double, double>> out;
  for (int y0 = 0; y0 < img.height; ++y0)
    for (int x0 = 0; x0 < img.width; ++x0) {
      if (seen[y0 * img.width + x0] || !ink(img, x0, y0)) continue;
      std::vector<std::pair<int, int>> stack = {{x0, y0}};
      seen[y0 * img.width + x0] = 1;
      double sx = 0, sy = 0;
      long n = 0;
      while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        sx += x, sy += y, ++n;
        // Diagonal neighbours are left out, so two dots touching only at a corner count as two.
        const int nb[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (auto& q : nb) {
          if (q[0] < 0 || q[1] < 0 || q[0] >= img.width || q[1] >= img.height) continue;
          int& s = seen[q[1] * img.width + q[0]];
          if (!s && ink(img, q[0], q[1])) s = 1, stack.push_back({q[0], q[1]});
        }
      }
      // The centre is the mean of the pixel positions, in pixels with y growing downwards.
      out.push_back({sx / n, sy / n});
    }
  return out;
}

TEST(GeneratedLineInk, DotLineOfHalfInchIntervalOnFiveInches) {
  if (!have_renderer()) GTEST_SKIP() << "gs (ghostscript) or pngtopnm (netpbm) is not installed";
  TempDir dir("gendots");
  PnmImage img;
  ASSERT_TRUE(render(dir, "line 5 1 line_type=6 width=0.2 inner_width=0 interval=0.5 pen_width=0.02 colour=pen:1\n",
                     "1 1 6 1", img));
  std::vector<std::pair<double, double>> dots = blobs(img);
  // Five inches at half-inch intervals make 10 gaps and so 11 dots, one at each end. Dots that ran
  // together would lower the count.
  ASSERT_EQ(dots.size(), 11u) << "11 separate dots";
  // blobs() finds dots in row order, so the one whose top pixel is highest comes first. Sorting by
  // x puts neighbours side by side for the spacing check.
  std::sort(dots.begin(), dots.end());
  for (size_t k = 1; k < dots.size(); ++k) {
    // Half an inch is 150 pixels; two pixels of slack cover rounding to the pixel grid.
    EXPECT_NEAR(dots[k].first - dots[k - 1].first, 0.5 * kDpi, 2.0) << k;
    EXPECT_NEAR(dots[k].second, dots[0].second, 2.0) << k;
  }
}

}  // namespace
