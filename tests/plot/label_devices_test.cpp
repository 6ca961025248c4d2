// One label drawn on every output, read back by an independent reader of
// each format: its ink lies where the label was put, inside a frame drawn
// round the page that fixes the scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/plot_drive.h"
#include "support/pnm.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

// A 4 by 2 inch page framed at its edges, "Hamburg" 0.5 inch high at
// (0.5, 0.5), all in red (which stands out on white and on black).
std::string label_script(int font) {
  return "page 4 2\nlcolor 255 0 0\nline 0 0 4 0 4 2 0 2 0 0\nfont " + std::to_string(font) +
         "\ntext 0.5 0.5 0.5 0 Hamburg\n";
}

// Ink as points in the frame's own measure (0..4 by 0..2 inches, y up):
// the outermost ink is the frame; what lies well inside it is the label.
struct Ink {
  std::vector<std::pair<double, double>> inner;
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;  // the label's box
};
Ink inside_frame(const std::vector<std::pair<double, double>>& all) {
  double fx0 = 1e18, fy0 = 1e18, fx1 = -1e18, fy1 = -1e18;
  for (auto [x, y] : all) fx0 = std::min(fx0, x), fx1 = std::max(fx1, x), fy0 = std::min(fy0, y), fy1 = std::max(fy1, y);
  Ink ink;
  if (!(fx1 > fx0) || !(fy1 > fy0)) return ink;
  for (auto [x, y] : all) {
    const double u = (x - fx0) / (fx1 - fx0) * 4, v = (y - fy0) / (fy1 - fy0) * 2;
    if (u < 0.1 || u > 3.9 || v < 0.1 || v > 1.9) continue;
    ink.inner.push_back({u, v});
    ink.x0 = std::min(ink.x0, u), ink.x1 = std::max(ink.x1, u), ink.y0 = std::min(ink.y0, v), ink.y1 = std::max(ink.y1, v);
  }
  return ink;
}

// The pixels of a P6 image far from its background (its commonest
// colour: white paper, or a reader's black page), y up.
std::vector<std::pair<double, double>> ink_pixels(const std::string& ppm) {
  PnmImage img;
  std::vector<std::pair<double, double>> out;
  if (!pnm_read(ppm, img)) return out;
  const auto colour = [&](int x, int y) { return img.at(x, y, 0) << 16 | img.at(x, y, 1) << 8 | img.at(x, y, 2); };
  std::map<int, long> counts;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) ++counts[colour(x, y)];
  const int bg = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d += std::abs(img.at(x, y, c) - (bg >> (16 - 8 * c) & 0xFF));
      if (d > 150) out.push_back({x + 0.5, img.height - y - 0.5});
    }
  return out;
}

// Every number pair of the drawing elements of an SVG file, y up.
std::vector<std::pair<double, double>> svg_points(const std::string& svg) {
  std::vector<std::pair<double, double>> out;
  const std::regex attr(R"re(\s(?:d|points)="([^"]*)")re");
  const std::regex number(R"(-?[0-9]+(?:\.[0-9]+)?(?:[eE]-?[0-9]+)?)");
  for (auto a = std::sregex_iterator(svg.begin(), svg.end(), attr); a != std::sregex_iterator(); ++a) {
    const std::string v = (*a)[1];
    std::vector<double> n;
    for (auto it = std::sregex_iterator(v.begin(), v.end(), number); it != std::sregex_iterator(); ++it)
      n.push_back(std::stod(it->str()));
    for (size_t i = 0; i + 1 < n.size(); i += 2) out.push_back({n[i], -n[i + 1]});
  }
  return out;
}

// The label's ink lies in its place: from x 0.5 over some 2 to 3 inches,
// from a descender below the baseline at 0.5 to 0.5 inch above it.
void expect_label(const Ink& ink, size_t least, const std::string& what) {
  ASSERT_GE(ink.inner.size(), least) << what << ": no label";
  EXPECT_NEAR(ink.x0, 0.5, 0.1) << what;
  EXPECT_GT(ink.x1, 1.8) << what;
  EXPECT_LT(ink.x1, 3.7) << what;
  EXPECT_GT(ink.y0, 0.25) << what;
  EXPECT_LT(ink.y0, 0.55) << what;
  EXPECT_GT(ink.y1, 0.8) << what;
  EXPECT_LT(ink.y1, 1.15) << what;
}

RunResult gs_ppm(const fs::path& dir, const std::string& ps, const std::string& ppm, bool eps) {
  std::vector<std::string> argv = {tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-r50", "-sDEVICE=ppmraw",
                                   "-sOutputFile=" + ppm};
  if (eps) argv.push_back("-dEPSCrop");
  argv.push_back(ps);
  return run(argv, dir);
}

TEST(LabelOnEveryDevice, PostScriptEpsCgmWmfAndEmf) {
  for (int font : {0, 101}) {
    // PostScript and the illustration-program form (behind its prolog),
    // through Ghostscript.
    for (int code : {2, 3}) {
      if (!have_tool("gs")) break;
      const std::string what = "device " + std::to_string(code) + " font " + std::to_string(font);
      PlotDrive d("label", "out.ps");
      d.run(code, label_script(font));
      ASSERT_EQ(d.result.exit_code, 0) << what << d.result.err;
      std::string doc = d.doc;
      // The illustration-program form leaves the page to its host.
      if (code == 3) doc = read_file(data("plot/ai88_prolog.ps")) + doc + "showpage\n";
      write_file(d.dir / "page.ps", doc);
      const RunResult g = gs_ppm(d.dir.path(), "page.ps", "page.ppm", code == 2);
      ASSERT_EQ(g.exit_code, 0) << what << g.err;
      expect_label(inside_frame(ink_pixels(read_file(d.dir / "page.ppm"))), 100, what);
    }
    // The binary metafile through LibreOffice and Ghostscript. Its import
    // fits the picture's lines to the width of its own page, top left, but
    // sets the text on another scale (at 0.05 of the width, below the
    // frame's foot), so the lines' placement is read here, and the text's
    // arrival as ink beyond them.
    if (have_tool("soffice") && have_tool("gs")) {
      const std::string what = "CGM font " + std::to_string(font);
      PlotDrive d("label", "out.cgm");
      d.run(6, label_script(font));
      ASSERT_EQ(d.result.exit_code, 0) << what << d.result.err;
      const RunResult lo = run({tool_path("soffice"), "-env:UserInstallation=file://" + (d.dir / "lo").string(),
                                "--headless", "--convert-to", "pdf", "out.cgm"},
                               d.dir.path());
      ASSERT_EQ(lo.exit_code, 0) << what << lo.err;
      const RunResult g = gs_ppm(d.dir.path(), "out.pdf", "page.ppm", false);
      ASSERT_EQ(g.exit_code, 0) << what << g.err;
      const std::string ppm = read_file(d.dir / "page.ppm");
      const std::vector<std::pair<double, double>> ink = ink_pixels(ppm);
      EXPECT_GT(ink.size(), 2000u) << what;
      // The frame's foot is the lowest row inked over most of the width,
      // half the width below the top: the 4 by 2 page kept in proportion.
      PnmImage img;
      ASSERT_TRUE(pnm_read(ppm, img)) << what;
      std::vector<int> per_row(static_cast<size_t>(img.height));
      for (const auto& point : ink) ++per_row[static_cast<size_t>(img.height - 1 - static_cast<int>(point.second))];
      int foot = -1;
      for (int row = 0; row < img.height; ++row)
        if (per_row[static_cast<size_t>(row)] > img.width * 9 / 10) foot = row;
      EXPECT_NEAR(foot + 0.5, img.width / 2.0, 2.0) << what;
    }
    // WMF through libwmf's rasteriser, EMF through its SVG converter.
    for (int code : {7, 8}) {
      const std::string what = "device " + std::to_string(code) + " font " + std::to_string(font);
      if (!have_tool(code == 7 ? "wmf2gd" : "emf2svg-conv") || (code == 7 && !have_tool("pngtopnm"))) continue;
      PlotDrive d("label", code == 7 ? "out.wmf" : "out.emf");
      d.run(code, label_script(font));
      ASSERT_EQ(d.result.exit_code, 0) << what << d.result.err;
      if (code == 7) {
        ASSERT_EQ(run({tool_path("wmf2gd"), "-t", "png", "-o", "out.png", "out.wmf"}, d.dir.path()).exit_code, 0);
        const RunResult p = run({tool_path("pngtopnm"), "out.png"}, d.dir.path());
        ASSERT_EQ(p.exit_code, 0) << p.err;
        expect_label(inside_frame(ink_pixels(p.out)), 100, what);
      } else {
        ASSERT_EQ(run({tool_path("emf2svg-conv"), "-i", "out.emf", "-o", "out.svg"}, d.dir.path()).exit_code, 0);
        expect_label(inside_frame(svg_points(read_file(d.dir / "out.svg"))), 20, what);
      }
    }
  }
  if (!have_tool("wmf2gd") || !have_tool("emf2svg-conv") || !have_tool("pngtopnm")) GTEST_SKIP() << "wmf2gd (libwmf-bin), emf2svg-conv (emf2svg) or pngtopnm (netpbm) is not installed: a label was not read back";
}

// A label the kernel cannot draw (a stroke-font text too small for its
// character transformation to be inverted) fails the run, which leaves no
// output behind.
TEST(LabelOnEveryDevice, KernelErrorFailsTheRunAndLeavesNoOutput) {
  for (int code : {7, 8}) {
    const std::string out = code == 7 ? "out.wmf" : "out.emf";
    PlotDrive d("label", out);
    d.run(code, "page 4 2\nlcolor 0 0 0\nfont 0\ntext 0.5 0.5 1e-30 0 Hamburg\n");
    EXPECT_EQ(d.result.exit_code, 1) << code;
    EXPECT_NE(d.result.err.find("s.txt: line 4: the graphics kernel reported error"), std::string::npos)
        << d.result.err;
    EXPECT_FALSE(fs::exists(d.dir / out)) << code;
    // The same label at its size is drawn, and the run succeeds.
    d.run(code, "page 4 2\nlcolor 0 0 0\nfont 0\ntext 0.5 0.5 0.5 0 Hamburg\n");
    EXPECT_EQ(d.result.exit_code, 0) << code << d.result.err;
    EXPECT_TRUE(fs::exists(d.dir / out)) << code;
  }
}

// On the screen, at the device-text qualities, the outline fonts and the
// stroke font all reach the window: its picture holds the label's pixels.
TEST(LabelOnEveryDevice, ScreenAtDeviceTextQualities) {
  if (!have_tool("pngtopnm")) GTEST_SKIP() << "pngtopnm (netpbm) is not installed";
  // Quality 0: no TXQUAL at all, as map composition draws.
  for (int quality : {0, 1, 2, 3})
    for (int font : {0, 101, 116}) {
      const std::string what = "quality " + std::to_string(quality) + " font " + std::to_string(font);
      TempDir dir("screenlabel");
      const std::string txqual = quality ? "TXQUAL " + std::to_string(quality) + "\n" : "";
      const RunResult r = run_mapdraw(dir.path(),
                                      "device screen 400 300\nsymbols set.txt\nCUNITS 1\n" + txqual +
                                          "CTXSYM 1\nCMOVE 1 1\nCTEXT \"Hamburg\"\n"
                                          "save s.png\nclose\n",
                                      "text 1 1 font=" + std::to_string(font) + " size=0.3,0.4 colour=pen:1\n");
      ASSERT_EQ(r.exit_code, 0) << what << r.err;
      const RunResult p = run({tool_path("pngtopnm"), "s.png"}, dir.path());
      ASSERT_EQ(p.exit_code, 0) << p.err;
      PnmImage img;
      ASSERT_TRUE(pnm_read(p.out, img));
      int x0 = img.width, x1 = -1, y0 = img.height, y1 = -1, n = 0;
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
          if (img.at(x, y, 0) != img.at(0, 0, 0) || img.at(x, y, 1) != img.at(0, 0, 1) ||
              img.at(x, y, 2) != img.at(0, 0, 2)) {
            ++n;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
          }
      EXPECT_GT(n, 200) << what;
      // A line of seven characters: far wider than high.
      EXPECT_GT(x1 - x0, 3 * (y1 - y0)) << what;
    }
}

}  // namespace
