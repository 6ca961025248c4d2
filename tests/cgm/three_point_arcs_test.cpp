// Circular arcs through three points, open and closed, in the clear-text
// and the binary encoding: drawn by cgmdraw into PostScript and measured by
// Ghostscript against the circle the points lie on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp_read_util.h"
#include "support/pnm.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

// The picture: 1600 VDC square at 0.0635 mm a unit (0.18 point), so VDC v
// lies at 0.18 v points from the page's corner. The points lie on the
// circle of radius 500 about (800, 800).
constexpr double kPoint = 0.18;

struct Arc {
  const char* what;
  int points[6];
  int closure;            // -1 open, 0 pie, 1 chord
  double box[4];          // the ink's extent, VDC
  std::vector<int> ink;   // x y pairs, VDC, painted
  std::vector<int> bare;  // x y pairs, VDC, left white
};

std::string clear_text(const Arc& a) {
  std::string p;
  for (int i = 0; i < 6; i += 2) p += " " + std::to_string(a.points[i]) + "," + std::to_string(a.points[i + 1]);
  const std::string element = a.closure < 0  ? "ARC3PT" + p
                              : a.closure == 0 ? "ARC3PTCLOSE" + p + " PIE"
                                               : "ARC3PTCLOSE" + p + " CHORD";
  return "BEGMF 'a';\nMFVERSION 1;\nMFELEMLIST 'DRAWINGPLUS';\nBEGPIC 'p';\nSCALEMODE METRIC 0.0635;\n"
         "COLRMODE DIRECT;\nVDCEXT 0,0 1600,1600;\nBEGPICBODY;\nINTSTYLE SOLID;\nFILLCOLR 0 0 0;\n"
         "LINECOLR 0 0 0;\n" + element + ";\nPOLYGON 100,100 140,100 140,140 100,140;\nENDPIC;\nENDMF;\n";
}

std::string binary(const Arc& a) {
  using cgxtest::Bin;
  auto ints = [](std::initializer_list<int> v) {
    std::string s;
    for (int x : v) s += Bin::u16(x);
    return s;
  };
  const std::string black("\0\0\0", 3);
  std::string p;
  for (int v : a.points) p += Bin::u16(v);
  Bin b;
  b.begin().el(0, 3, Bin::str("p"));
  // Metric scaling (its factor a 32-bit float, 0.0635); direct colour; the
  // extent.
  b.el(2, 1, Bin::u16(1) + std::string("\x3d\x82\x0c\x4a", 4)).el(2, 2, Bin::u16(1)).el(2, 6, ints({0, 0, 1600, 1600}));
  b.el(0, 4).el(5, 22, Bin::u16(1)).el(5, 23, black).el(5, 4, black);
  if (a.closure < 0) b.el(4, 13, p);
  else b.el(4, 14, p + Bin::u16(a.closure));
  b.el(4, 7, ints({100, 100, 140, 100, 140, 140, 100, 140})).el(0, 5);
  return b.end();
}

TEST(CgmThreePointArcs, DrawnOnTheCircleThroughTheirPoints) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed: the arcs were not measured";
  // Each picture holds a small square at (100, 100) to (140, 140) after the
  // arc, which every box below takes in.
  const Arc arcs[] = {
      {"level first chord", {500, 1200, 1100, 1200, 1300, 800}, -1, {100, 100, 1300, 1300}, {800, 1300}, {800, 800}},
      {"level second chord", {800, 300, 400, 1100, 1200, 1100}, -1, {100, 100, 1200, 1300}, {300, 800}, {1300, 800}},
      {"neither chord level", {1300, 800, 800, 1300, 300, 800}, -1, {100, 100, 1300, 1300}, {800, 1300}, {800, 300}},
      {"pie, level first chord", {500, 1200, 1100, 1200, 1300, 800}, 0, {100, 100, 1300, 1300}, {850, 900},
       {600, 900}},
      {"chord, level first chord", {500, 1200, 1100, 1200, 1300, 800}, 1, {100, 100, 1300, 1300}, {1025, 1190},
       {850, 900}},
      {"pie, level second chord", {800, 300, 400, 1100, 1200, 1100}, 0, {100, 100, 1200, 1300}, {600, 800},
       {1000, 700}},
      {"collinear: no arc, the picture goes on", {0, 0, 800, 800, 1600, 1600}, -1, {100, 100, 140, 140}, {},
       {800, 800}},
  };
  for (const Arc& a : arcs) {
    for (const bool text : {true, false}) {
      SCOPED_TRACE(std::string(a.what) + (text ? ", clear text" : ", binary"));
      TempDir d("cgmarc3");
      write_file(d / "a.cgm", text ? clear_text(a) : binary(a));
      const RunResult r = run({bin("cgmdraw").string(), "2", "a.ps", "a.cgm"}, d.path());
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
      const std::vector<double> box = ghostscript_box(d.path(), "a.ps");
      ASSERT_EQ(box.size(), 4u);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], a.box[k] * kPoint, 1.0) << "box side " << k;
      // One pixel a point; rows from the top.
      const RunResult g = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r72", "-sDEVICE=pgmraw",
                               "-sOutputFile=a.pgm", "a.ps"},
                              d.path());
      ASSERT_EQ(g.exit_code, 0) << g.err;
      PnmImage im;
      ASSERT_TRUE(pnm_read(read_file(d / "a.pgm"), im));
      auto grey = [&](int x, int y) {
        return im.at(static_cast<int>(x * kPoint), im.height - 1 - static_cast<int>(y * kPoint));
      };
      for (size_t i = 0; i + 1 < a.ink.size(); i += 2)
        EXPECT_LT(grey(a.ink[i], a.ink[i + 1] - 1), 128) << "ink at " << a.ink[i] << " " << a.ink[i + 1];
      for (size_t i = 0; i + 1 < a.bare.size(); i += 2)
        EXPECT_EQ(grey(a.bare[i], a.bare[i + 1]), 255) << "white at " << a.bare[i] << " " << a.bare[i + 1];
    }
  }
}

}  // namespace
