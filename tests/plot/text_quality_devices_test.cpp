// Kernel text on every device (PostScript, EPS, the metafile device's WMF,
// EMF and CGM, the screen, the plot file replayed onto PostScript) at every
// text quality, read back as pixels by an independent reader of each format
// (the CGM by our own interpreter, whose text follows the CGM standard's
// geometry): a page of labels "H" in the stroke font 0, a TrueType font
// (101) and a Type 1 font (116), 0.1 and 0.5 inch high, first without any
// TXQUAL call, then at each quality 1 to 4. Every label must come out as
// ink on its baseline, as high as the same label at quality 3 and, in the
// stroke font, as high as on the other devices. A second page sets words of
// each font at a point and along a bent line through the text symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <queue>
#include <regex>
#include <string>
#include <vector>

#include "../fonts/ifont_writer.h"
#include "cgm/cgm_test_util.h"
#include "support/pnm.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

constexpr int kFonts[] = {0, 101, 116};
constexpr double kSizes[] = {0.1, 0.5};
constexpr int kRows = 5;  // no TXQUAL, then qualities 1 to 4

// Where a label stands, in inches: rows of qualities, columns of font and
// size. A vertical reference line at x 0.2 from y 0.1 to 5.2, as high as
// the page of labels, gives the reader's scale. The page fits the screen's
// canvas (some 7.8 by 5.4). PostScript, EPS, WMF and CGM are read on one
// page, the screen on its own (its pixels are 1/81 inch).
double column_x(int c) { return 0.6 + 0.95 * c; }
double row_y(int r) { return 0.4 + 0.9 * r; }

std::string page_script() {
  const auto y = [](double v) { return std::to_string(v); };
  std::string s = "INIFNT\nINCHES\nTRIDNT 1\nMOVE 0.2 " + y(0.1) + "\nDRAW 0.2 " + y(5.2) + "\n";
  for (int r = 0; r < kRows; ++r) {
    if (r > 0) s += "TXQUAL " + std::to_string(r) + "\n";
    int c = 0;
    for (int font : kFonts)
      for (double size : kSizes) {
        s += "TXFONT " + std::to_string(font) + "\nTXSIZE 0 " + std::to_string(0.8 * size) + " " +
             std::to_string(size) + "\nMOVE " + std::to_string(column_x(c)) + " " + y(row_y(r)) +
             "\nTEXT \"H\"\n";
        ++c;
      }
  }
  return s;
}

// A label's ink: its top and foot above the baseline and its left edge
// right of the pen, in inches.
struct Label {
  double top = 0, foot = 0, left = 0;
};
using Page = std::array<std::array<std::optional<Label>, 6>, kRows>;

// A raster page and its scale: ink is what differs from the page's
// commonest colour; the leftmost ink is the reference line, at x 0.2 inch
// from y 0.1 to 5.2.
struct Sheet {
  const PnmImage& img;
  int bg = 0, left = 0, ref_top = 0;
  double ppi = 0;
  explicit Sheet(const PnmImage& image) : img(image) {
    std::map<int, long> counts;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) ++counts[colour(x, y)];
    bg = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    left = img.width;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < std::min(left, img.width); ++x)
        if (ink(x, y)) left = x;
    ref_top = img.height;
    int ref_foot = -1;
    for (int y = 0; y < img.height; ++y)
      for (int x = left; x <= left + 2 && x < img.width; ++x)
        if (ink(x, y)) ref_top = std::min(ref_top, y), ref_foot = std::max(ref_foot, y);
    ppi = (ref_foot - ref_top + 1) / 5.1;
  }
  int colour(int x, int y) const { return img.at(x, y, 0) << 16 | img.at(x, y, 1) << 8 | img.at(x, y, 2); }
  bool ink(int x, int y) const {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(img.at(x, y, c) - (bg >> (16 - 8 * c) & 0xFF));
    return d > 150;
  }
  bool usable() const { return ppi >= 20; }
  // Inches to pixels and back, from the line's top at (0.2, 5.2).
  int px(double x) const { return static_cast<int>(left + (x - 0.2) * ppi); }
  double py(double y) const { return ref_top + (5.2 - y) * ppi; }
  double inch_x(double x) const { return 0.2 + (x - left) / ppi; }
  double inch_y(double y) const { return 5.2 - (y - ref_top) / ppi; }
};

// Reads the labels off a raster page.
Page read_page(const PnmImage& img) {
  const Sheet sheet(img);
  Page page{};
  if (!sheet.usable()) return page;
  const double ppi = sheet.ppi;
  const auto px = [&](double x) { return sheet.px(x); };
  const auto py = [&](double y) { return sheet.py(y); };
  const auto ink = [&](int x, int y) { return sheet.ink(x, y); };
  const int left = sheet.left;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < 6; ++c) {
      const double x = column_x(c), y = row_y(r);
      int top = -1, foot = -1, first = img.width;
      for (int yy = std::max(0, static_cast<int>(py(y + 0.7))); yy < std::min(img.height, static_cast<int>(py(y - 0.2))); ++yy)
        for (int xx = std::max(0, px(x - 0.1)); xx < std::min(img.width, px(x + 0.8)); ++xx)
          if (ink(xx, yy)) {
            if (top < 0) top = yy;
            foot = yy;
            first = std::min(first, xx);
          }
      if (top >= 0)
        page[r][c] = Label{(py(y) - top) / ppi, (py(y) - foot - 1) / ppi, (first - left - (x - 0.2) * ppi) / ppi};
    }
  return page;
}

// The page's labels as a table of top / foot / left in inches, one row of
// columns per quality, for the failure messages.
std::string table_of(const Page& page) {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    out += r == 0 ? "  none:" : "  TXQUAL " + std::to_string(r) + ":";
    for (int c = 0; c < 6; ++c) {
      char cell[40] = "  no ink             ";
      if (page[r][c])
        std::snprintf(cell, sizeof cell, " %6.3f/%6.3f/%6.3f", page[r][c]->top, page[r][c]->foot, page[r][c]->left);
      out += cell;
    }
    out += "\n";
  }
  return out;
}

std::optional<PnmImage> ppm_of(const RunResult& r) {
  PnmImage img;
  if (r.exit_code != 0 || !pnm_read(r.out, img)) return std::nullopt;
  return img;
}

// The devices and the reader of each: "ps" and "eps" (Ghostscript), "cgm"
// (the kernel's CGM drawn by our interpreter onto PostScript), "wmf" and
// "emf" (LibreOffice, then Ghostscript), "screen" (its PNG), "plt" and
// "plt2" (the plot file of a pen plotter, which hatches panels, or of a
// plotter that fills them, replayed onto PostScript).
bool reader_missing(const std::string& device) {
  if (device == "screen") return !have_tool("pngtopnm");
  if (device == "wmf" || device == "emf") return !have_tool("gs") || !have_tool("soffice");
  return !have_tool("gs");
}

// Draws a script through igl_run on one device and renders it as pixels
// with the device's reader; nullopt when the reader is not installed, an
// empty image with `error` set when a step failed; `printed` takes what
// the script printed.
std::optional<PnmImage> render(const std::string& device, const std::string& script, std::string& error,
                               const std::string& symbols = "", std::string* printed = nullptr) {
  if (reader_missing(device)) return std::nullopt;
  TempDir dir("textquality");
  write_file(dir / "page.txt", script);
  if (!symbols.empty()) write_file(dir / "symbols.txt", symbols);
  const bool office = device == "wmf" || device == "emf";
  std::string out = device == "screen" ? "page.png" : "page." + device;
  const bool plot = device == "plt" || device == "plt2";
  if (plot) out = "page.PLT";
  const std::string spec = device == "screen" ? "screen:" + out : plot ? device + ":" + out : "meta:" + device + ":" + out;
  const RunResult drawn = run({bin("igl_run").string(), "--device", spec, "page.txt"}, dir.path());
  if (drawn.exit_code != 0) {
    error = device + ": " + drawn.err;
    return PnmImage{};
  }
  if (printed) *printed = drawn.out;
  std::optional<PnmImage> img;
  if (device == "screen") {
    img = ppm_of(run({tool_path("pngtopnm"), out}, dir.path()));
  } else {
    RunResult step;
    if (office) {
      // LibreOffice reads the metafile into a PDF page for Ghostscript.
      step = run({tool_path("soffice"), "-env:UserInstallation=file://" + (dir / "lo").string(), "--headless",
                  "--convert-to", "pdf", out},
                 dir.path());
      out = "page.pdf";
    } else if (device == "eps") {
      // The illustration-program form leaves its prolog and page to the host.
      write_file(dir / "whole.ps", read_file(data("plot/ai88_prolog.ps")) + read_file(dir / out) + "showpage\n");
      out = "whole.ps";
    } else if (device == "cgm") {
      step = run({bin("cgmdraw").string(), "2", "drawn.ps", out}, dir.path());
      out = "drawn.ps";
    } else if (plot) {
      // The stored plot drawn at its size where it was plotted, in inches.
      write_file(dir / "replay.txt", "INIFNT\nINCHES\nTRIDNT 1\nFDWPLT \"page.PLT\" 1 0 0 1 ?\n");
      step = run({bin("igl_run").string(), "--device", "meta:ps:replayed.ps", "replay.txt"}, dir.path());
      out = "replayed.ps";
    }
    if ((office || device == "cgm" || plot) && step.exit_code != 0) {
      error = device + ": reading the output failed: " + step.err;
      return PnmImage{};
    }
    if (!fs::exists(dir / out)) {
      error = device + ": reading the output failed: " + step.err;
      return PnmImage{};
    }
    img = ppm_of(run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-r200", "-sDEVICE=ppmraw",
                      "-sOutputFile=-", out},
                     dir.path()));
  }
  if (!img) {
    error = device + ": the reader failed";
    return PnmImage{};
  }
  return img;
}

// Draws the page of labels on one device and reads it back; nullopt when
// the reader is not installed.
std::optional<Page> draw_page(const std::string& device, std::string& error) {
  const std::optional<PnmImage> img = render(device, page_script(), error);
  if (!img) return std::nullopt;
  if (!error.empty()) return Page{};
  return read_page(*img);
}

TEST(TextQualityOnEveryDevice, EveryLabelAtItsSizeOnItsBaseline) {
  std::map<std::string, Page> pages;
  for (const std::string device : {"ps", "eps", "wmf", "emf", "cgm", "plt"}) {
    std::string error;
    const std::optional<Page> page = draw_page(device, error);
    ASSERT_TRUE(error.empty()) << error;
    if (page) pages[device] = *page;
  }
  if (pages.empty()) GTEST_SKIP() << "Ghostscript is not installed";
  for (const auto& [device, page] : pages)
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < 6; ++c) {
        const int font = kFonts[c / 2];
        const double size = kSizes[c % 2];
        const std::string what = device + (r == 0 ? std::string(" without TXQUAL") : " TXQUAL " + std::to_string(r)) +
                                 " font " + std::to_string(font) + " size " + std::to_string(size);
        if (!page[r][c] || !page[3][c]) {
          ADD_FAILURE() << what << ": no ink";
          continue;
        }
        const Label& l = *page[r][c];
        const Label& q3 = *page[3][c];
        // One pixel's slack: the small labels are some 20 pixels high.
        const double slack = 0.1 * l.top + 0.01;
        EXPECT_NEAR(l.top, q3.top, slack) << what << " against quality 3";
        EXPECT_NEAR(l.foot, 0.0, 0.1 * size + 0.01) << what << ": off its baseline";
        // A capital H of the stroke font is as high as the size; the
        // outline fonts' capitals some 0.65 to 0.75 of it.
        if (font == 0)
          EXPECT_NEAR(l.top, size, 0.1 * size + 0.01) << what;
        else
          EXPECT_NEAR(l.top, 0.7 * size, 0.1 * size + 0.01) << what;
      }
  // The same label is as high on every device.
  for (int c = 0; c < 6; ++c) {
    std::vector<double> tops;
    for (const auto& [device, page] : pages)
      if (page[3][c]) tops.push_back(page[3][c]->top);
    if (tops.empty()) continue;
    const auto [lo, hi] = std::minmax_element(tops.begin(), tops.end());
    EXPECT_LE(*hi - *lo, 0.1 * *hi + 0.01) << "column " << c << " differs between devices";
  }
  if (HasFailure())
    for (const auto& [device, page] : pages) ADD_FAILURE() << device << " labels, top/foot/left in inches:\n" << table_of(page);
}

// The kernel's CGM writes font 0 as CGM text at every quality (on the
// metafile devices 1 is 2 and 4 is 3): one TEXT element "HHH" at the pen,
// its CHARACTER HEIGHT the size, no strokes. Drawn by our interpreter by
// the standard's geometry (the character height from base line to cap line,
// the text left on its base line) the ink stands from the base line to the
// size above it, starting at the pen.
TEST(TextQualityOnEveryDevice, TheKernelsCgmWritesFontZeroAsCgmText) {
  bool unrendered = false;
  for (const std::string quality : {"", "TXQUAL 1\n", "TXQUAL 2\n", "TXQUAL 3\n", "TXQUAL 4\n"}) {
    const std::string what = quality.empty() ? "without TXQUAL" : quality.substr(0, quality.size() - 1);
    TempDir dir("cgmtext");
    write_file(dir / "text.txt", "INIFNT\nINCHES\nTRIDNT 1\n" + quality + "TXFONT 0\nTXSIZE 0 0.5 0.5\nMOVE 1 2\nTEXT \"HHH\"\n");
    const RunResult r = run({bin("igl_run").string(), "--device", "meta:cgm:text.cgm", "text.txt"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << what << ": " << r.err;
    const std::vector<cgmtest::Element> es = cgmtest::parse(cgmtest::bytes_of(read_file(dir / "text.cgm")));
    const auto word = [](const cgmtest::Element& e, size_t at) {
      return static_cast<int32_t>(static_cast<uint32_t>(e.params[at]) << 24 | e.params[at + 1] << 16 | e.params[at + 2] << 8 |
                                  e.params[at + 3]);
    };
    std::vector<const cgmtest::Element*> texts, heights;
    int strokes = 0;
    for (const cgmtest::Element& e : es) {
      if (e.cls == 4 && e.id == 4) texts.push_back(&e);
      if (e.cls == 5 && e.id == 15) heights.push_back(&e);
      if (e.cls == 4 && e.id == 1) ++strokes;
    }
    ASSERT_EQ(texts.size(), 1u) << what << ": the TEXT elements";
    const cgmtest::Element& t = *texts[0];
    ASSERT_GE(t.params.size(), 14u);
    EXPECT_EQ(word(t, 0), 400) << what << ": x at 1 inch, 400 units an inch";
    EXPECT_EQ(word(t, 4), 800) << what << ": y at 2 inches";
    EXPECT_EQ(std::string(t.params.begin() + 11, t.params.begin() + 11 + t.params[10]), "HHH") << what;
    ASSERT_EQ(heights.size(), 1u) << what;
    EXPECT_EQ(word(*heights[0], 0), 200) << what << ": CHARACTER HEIGHT of half an inch";
    EXPECT_EQ(strokes, 0) << what << ": the text is not stroked";
    if (!have_tool("gs")) {
      unrendered = true;  // the elements are checked; the drawing is not
      continue;
    }
    const RunResult drawn = run({bin("cgmdraw").string(), "2", "drawn.ps", "text.cgm"}, dir.path());
    ASSERT_EQ(drawn.exit_code, 0) << what << ": " << drawn.err;
    const std::vector<double> box = ghostscript_box(dir.path(), "drawn.ps");
    ASSERT_EQ(box.size(), 4u) << what;
    EXPECT_NEAR(box[1], 144, 1) << what << ": the foot on the base line";
    EXPECT_NEAR(box[3], 180, 1) << what << ": the capitals half an inch high";
    // From the pen on, past the interpreter's glyph's left side bearing.
    EXPECT_GE(box[0], 72 - 1) << what << ": from the pen on";
    EXPECT_LT(box[0], 72 + 0.25 * 36) << what << ": from the pen on";
  }
  if (unrendered) GTEST_SKIP() << "Ghostscript is not installed: the text was not drawn";
}

// A word without any TXQUAL call is set as at quality 3: proportionally,
// as wide as with TXQUAL 3 (quality 2 would set it in constant spacing,
// half as wide again).
TEST(TextQualityOnEveryDevice, AWordWithoutTxqualAsAtQualityThree) {
  if (!have_tool("gs")) GTEST_SKIP() << "Ghostscript is not installed";
  const auto box = [](const std::string& quality) {
    TempDir dir("wordquality");
    write_file(dir / "word.txt", "INIFNT\nINCHES\nTRIDNT 1\n" + quality +
                                     "TXFONT 101\nTXSIZE 0 0.5 0.5\nMOVE 1 1\nTEXT \"Wiggly lime\"\n");
    const RunResult r = run({bin("igl_run").string(), "--device", "meta:ps:word.ps", "word.txt"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return ghostscript_box(dir.path(), "word.ps");
  };
  const std::vector<double> none = box(""), three = box("TXQUAL 3\n"), two = box("TXQUAL 2\n");
  ASSERT_EQ(none.size(), 4u);
  ASSERT_EQ(three.size(), 4u);
  ASSERT_EQ(two.size(), 4u);
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(none[k], three[k], 0.5) << "box side " << k;
  // Quality 2 is told apart: its word is wider by more than a letter.
  EXPECT_GT(two[2] - two[0], three[2] - three[0] + 36);
}

// Words set through the text symbols, one row a font: "MILLION" at a point
// (CTEXT) and along a line bent down by 30 degrees (TXTPLT), 0.3 inch
// high, proportional, without a character gap (gaps 1), as a map's
// labels. The rows' baselines, the bent line's first point and its bend.
constexpr double kWordSize = 0.3;
constexpr double kWordRow[] = {4.2, 2.6, 1.0};
constexpr double kBentStart = 3.4, kBentCorner = 4.6, kBentEnd = 6.3, kBentRise = 0.5;
const char kWord[] = "MILLION";

std::string words_symbols() {
  std::string s;
  for (int i = 0; i < 3; ++i)
    s += "text " + std::to_string(i + 1) + " 1 font=" + std::to_string(kFonts[i]) + " size=" + std::to_string(kWordSize) +
         "," + std::to_string(kWordSize) + " gaps=1,1 spacing=1 colour=rgb:255,0,0\n";
  return s;
}

// The bent line of row r: level from its start to the bend, then down.
std::vector<std::pair<double, double>> bent_line(int r) {
  const double y = kWordRow[r] + kBentRise;
  return {{kBentStart, y}, {kBentCorner, y}, {kBentEnd, y - (kBentEnd - kBentCorner) * std::tan(M_PI / 6)}};
}

std::string words_script() {
  std::string s = "INIFNT\nINCHES\nTRIDNT 1\nMOVE 0.2 0.1\nDRAW 0.2 5.2\nSYMBOLS \"symbols.txt\"\nCUNITS 1 ?\n";
  for (int r = 0; r < 3; ++r) {
    s += "CTXSYM " + std::to_string(r + 1) + "\nCMOVE 0.5 " + std::to_string(kWordRow[r]) + "\nCTEXT \"" + kWord +
         "\"\nTXTPLT \"" + kWord + "\" [";
    const auto line = bent_line(r);
    for (size_t k = 0; k < line.size(); ++k)
      s += (k ? ", " : "") + std::to_string(line[k].first) + ", " + std::to_string(line[k].second);
    s += "]\n";
  }
  return s;
}

// One run of connected ink (a character), in inches: its box, centre and
// lowest point.
struct Glyph {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9, cx = 0, cy = 0, low_x = 0;
};

// The runs of 8-connected ink inside a box of the page (inches), left to
// right by their centres.
std::vector<Glyph> glyphs_in(const Sheet& sheet, double x0, double y0, double x1, double y1) {
  const int ax = std::max(0, sheet.px(x0)), bx = std::min(sheet.img.width, sheet.px(x1));
  const int ay = std::max(0, static_cast<int>(sheet.py(y1))), by = std::min(sheet.img.height, static_cast<int>(sheet.py(y0)));
  if (ax >= bx || ay >= by) return {};
  const int w = bx - ax, h = by - ay;
  std::vector<char> seen(static_cast<size_t>(w) * h, 0);
  std::vector<Glyph> out;
  for (int y = ay; y < by; ++y)
    for (int x = ax; x < bx; ++x) {
      if (seen[static_cast<size_t>(y - ay) * w + (x - ax)] || !sheet.ink(x, y)) continue;
      Glyph g;
      double sx = 0, sy = 0, n = 0, low = -1;
      std::queue<std::pair<int, int>> todo;
      todo.push({x, y});
      seen[static_cast<size_t>(y - ay) * w + (x - ax)] = 1;
      while (!todo.empty()) {
        const auto [u, v] = todo.front();
        todo.pop();
        const double ix = sheet.inch_x(u), iy = sheet.inch_y(v + 1);
        g.x0 = std::min(g.x0, ix), g.x1 = std::max(g.x1, ix), g.y0 = std::min(g.y0, iy), g.y1 = std::max(g.y1, iy);
        if (v > low) low = v, g.low_x = ix;
        sx += ix, sy += iy, ++n;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int p = u + dx, q = v + dy;
            if (p < ax || p >= bx || q < ay || q >= by) continue;
            char& mark = seen[static_cast<size_t>(q - ay) * w + (p - ax)];
            if (mark || !sheet.ink(p, q)) continue;
            mark = 1;
            todo.push({p, q});
          }
      }
      g.cx = sx / n, g.cy = sy / n;
      // Specks of a pixel or two (a reader's seam) are no character.
      if (n > 2) out.push_back(g);
    }
  std::sort(out.begin(), out.end(), [](const Glyph& a, const Glyph& b) { return a.cx < b.cx; });
  return out;
}

// The distance of a point from a polyline, in inches.
double off_line(double x, double y, const std::vector<std::pair<double, double>>& line) {
  double best = 1e9;
  for (size_t k = 1; k < line.size(); ++k) {
    const double ax = line[k - 1].first, ay = line[k - 1].second, dx = line[k].first - ax, dy = line[k].second - ay;
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
  }
  return best;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Each font's word at a point and along the bent line on every device:
// every character is there as ink of its own (no two touching), as high
// as on PostScript, standing on the baseline or the line, and the
// characters along the line stand as far apart as at the point, where the
// device sets the word itself (not spread by another font's widths).
TEST(TextQualityOnEveryDevice, WordsAtAPointAndAlongABentLine) {
  const std::string script = words_script(), symbols = words_symbols();
  std::map<std::string, std::array<std::array<std::vector<Glyph>, 2>, 3>> words;
  std::map<std::string, double> pixel;
  // The plotter that fills panels: a pen plotter's hatching thickens the
  // glyphs by its pen, so that serifs meet.
  for (const std::string device : {"ps", "eps", "cgm", "wmf", "emf", "screen", "plt2"}) {
    std::string error;
    const std::optional<PnmImage> img = render(device, script, error, symbols);
    ASSERT_TRUE(error.empty()) << error;
    if (!img) continue;
    const Sheet sheet(*img);
    ASSERT_TRUE(sheet.usable()) << device << ": no reference line";
    pixel[device] = 1 / sheet.ppi;
    for (int r = 0; r < 3; ++r) {
      const double y = kWordRow[r];
      words[device][r][0] = glyphs_in(sheet, 0.3, y - 0.25, 3.2, y + 0.6);
      words[device][r][1] = glyphs_in(sheet, 3.25, y - 0.5, 7.6, y + 1.05);
    }
  }
  if (words.empty() || !words.count("ps")) GTEST_SKIP() << "Ghostscript is not installed";
  const int n = static_cast<int>(std::strlen(kWord));
  const double size = kWordSize;
  for (const auto& [device, rows] : words)
    for (int r = 0; r < 3; ++r) {
      const std::string what = device + " font " + std::to_string(kFonts[r]);
      const double px = pixel[device];
      const std::vector<Glyph>& at = rows[r][0];
      const std::vector<Glyph>& bent = rows[r][1];
      // Every character apart: the stroke font's everywhere, an outline
      // font's as the font sets them, which at the screen's pixels may let
      // two serifs meet (as at the point, so along the line).
      // On the CGM font 0 goes as TEXT elements, a character each along the
      // line, at the kernel's places, spaced by the widths of the font our
      // reader sets them in: their glyphs are the reader's (wider than the
      // kernel's cells by their side bearings).
      const size_t want = static_cast<size_t>(n);
      const bool pixels = kFonts[r] != 0 && device == "screen";
      const bool reader_set = kFonts[r] == 0 && device == "cgm";
      if (pixels ? at.size() + 1 < want || at.size() > want || bent.size() != at.size()
                 : at.size() != want || bent.size() != want) {
        ADD_FAILURE() << what << ": " << at.size() << " characters apart at a point, " << bent.size()
                      << " along the line, of " << n;
        continue;
      }
      if (at.size() != want) continue;  // two serifs met: the characters cannot be paired
      // At its size: the capitals' height against PostScript's.
      std::vector<double> heights, feet, ps_heights;
      for (const Glyph& g : at) heights.push_back(g.y1 - g.y0), feet.push_back(g.y0);
      for (const Glyph& g : words["ps"][r][0]) ps_heights.push_back(g.y1 - g.y0);
      EXPECT_NEAR(median(heights), median(ps_heights), 0.1 * median(ps_heights) + 2 * px) << what << ": height";
      if (kFonts[r] == 0) {
        EXPECT_NEAR(median(heights), size, 0.1 * size + 2 * px) << what << ": height";
      }
      // On its line: the feet at a point on the baseline, along the line
      // every character's lowest ink on the line. A character that would
      // pass the bend is aimed from its start at the line's end, so that
      // it and those after it may ride below the bend by as much as the
      // bend's sine times a character's advance.
      EXPECT_NEAR(median(feet), kWordRow[r], 0.05 * size + 2 * px) << what << " at a point: off the baseline";
      // The first glyph's left side bearing (the reader's wider glyphs on
      // the CGM) lies between the pen and the ink.
      const double bearing = (reader_set ? 0.25 : 0.15) * size + 2 * px;
      EXPECT_NEAR(at.front().x0, 0.5, bearing) << what << " at a point: away from the pen";
      const auto line = bent_line(r);
      for (size_t k = 0; k < bent.size(); ++k) {
        const double slack = (bent[k].x1 < kBentCorner - size ? 0 : 0.5 * size) + 0.05 * size + 2 * px;
        EXPECT_LT(off_line(bent[k].low_x, bent[k].y0, line), slack)
            << what << " along the line: character " << k << " off the line";
      }
      EXPECT_NEAR(bent.front().x0, kBentStart, bearing) << what << " along the line: away from its start";
      // Not spread: neighbours stand as far apart along the line as at the
      // point (the bend turns a character about its start, which moves its
      // centre by a little).
      for (int k = 1; k < n; ++k) {
        const double d = std::hypot(at[k].cx - at[k - 1].cx, at[k].cy - at[k - 1].cy);
        const double e = std::hypot(bent[k].cx - bent[k - 1].cx, bent[k].cy - bent[k - 1].cy);
        EXPECT_NEAR(e, d, 0.2 * size + 2 * px) << what << ": characters " << k - 1 << " and " << k << " along the line";
      }
    }
}

// The same page on the screen through the kernel alone: every label has
// ink, as high as at quality 3 and on its baseline; in the stroke font as
// high as the size, in the outline fonts as high as on PostScript and as
// far from the pen. A pixel is 1/81 inch there: the reader's baseline,
// taken from the reference line, is good to a pixel or so, and the outline
// glyphs' foot must also lie within a pixel of the stroke font's foot in
// the same row, which rests on the row of a line through the baseline.
TEST(TextQualityOnEveryDevice, EveryLabelOnTheScreen) {
  std::string error;
  const std::optional<Page> drawn = draw_page("screen", error);
  ASSERT_TRUE(error.empty()) << error;
  if (!drawn) GTEST_SKIP() << "pngtopnm (netpbm) is not installed";
  const Page& page = *drawn;
  const double pixel = 1 / 81.0;
  // The PostScript page, where Ghostscript is installed, for the labels'
  // heights and left edges.
  const std::optional<Page> paper = draw_page("ps", error);
  ASSERT_TRUE(error.empty()) << error;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < 6; ++c) {
      const int font = kFonts[c / 2];
      const double size = kSizes[c % 2];
      const std::string what = (r == 0 ? std::string("without TXQUAL") : "TXQUAL " + std::to_string(r)) +
                               " font " + std::to_string(font) + " size " + std::to_string(size);
      const std::optional<Label>& stroke = page[r][c % 2];
      if (!page[r][c] || !page[3][c] || !stroke) {
        ADD_FAILURE() << what << ": no ink";
        continue;
      }
      const double height = page[r][c]->top - page[r][c]->foot, q3 = page[3][c]->top - page[3][c]->foot;
      EXPECT_NEAR(height, q3, 0.1 * q3 + pixel) << what << " against quality 3";
      EXPECT_NEAR(page[r][c]->foot, 0.0, 2 * pixel) << what << ": off its baseline";
      if (font == 0) {
        EXPECT_NEAR(page[r][c]->top, size, 0.1 * size + pixel) << what;
        continue;
      }
      EXPECT_NEAR(page[r][c]->foot, stroke->foot, 1.5 * pixel) << what << ": off the stroke font's baseline";
      // The same glyph as on paper, where it stands at the pen.
      if (!paper || !(*paper)[r][c]) continue;
      const Label& ps = *(*paper)[r][c];
      EXPECT_NEAR(height, ps.top - ps.foot, 0.1 * (ps.top - ps.foot) + pixel) << what << " against PostScript";
      EXPECT_NEAR(page[r][c]->left, ps.left, 1.5 * pixel) << what << ": left of PostScript's";
    }
  if (HasFailure()) ADD_FAILURE() << "screen labels, top/foot/left in inches:\n" << table_of(page);
}

}  // namespace

namespace {

// Each pair of font kinds (stroke, TrueType, Type 1 and an Intellifont
// typeface written here, font 150), in both orders, two labels a row apart:
// both come out, each as high as when drawn alone.
TEST(TextQualityOnEveryDevice, EachFontKindAfterEveryOther) {
  if (!have_tool("gs")) GTEST_SKIP() << "Ghostscript is not installed";
  TempDir fonts("ifpairs");
  // "H" a bar 0.68 of the 8782-unit em high beside its fifteen plugins, in
  // one library the font index names next to the shipped fonts.
  ifw::Glyph bar;
  bar.contours = {{{{500, 0}, {3900, 0}, {3900, 6000}, {500, 6000}}}};
  bar.origin_flag = true;
  ifw::Typeface face{9000};
  face.chars = {{29, ifw::plain_char(bar), 4391}};  // the code set's identifier of "H"
  face.hints.xdims = {{200, 0}};
  face.hints.ydims = {{200, 0}};
  face.hints.values = {0};
  const std::string library = (fonts / "lib.typ").string();
  std::string index;
  write_file(fonts / "lib.typ", ifw::index_library({face}, library, index));
  write_file(fonts / "fontindex", read_file(fs::path(GIS_SOURCE_DIR) / "share" / "fontindex") + "\n" +
                                      std::regex_replace(index, std::regex("INTELLIFONT f9000 "), "INTELLIFONT 150 "));
  const std::vector<std::string> env = {"VKFONTINDEX=" + (fonts / "fontindex").string(),
                                        "VKCODESET=" + (fs::path(GIS_SOURCE_DIR) / "share" / "codeset").string()};
  const auto label_height = [&](const std::vector<int>& list) {
    TempDir dir("fontpairs");
    std::string s = "INIFNT\nINCHES\nTRIDNT 1\nTXQUAL 3\n";
    for (size_t i = 0; i < list.size(); ++i)
      s += "TXFONT " + std::to_string(list[i]) + "\nTXSIZE 0 0.4 0.5\nMOVE 1 " + std::to_string(1 + 2 * i) +
           "\nTEXT \"HH\"\n";
    write_file(dir / "pair.txt", s);
    const RunResult r = run({bin("igl_run").string(), "--device", "meta:ps:pair.ps", "pair.txt"}, dir.path(), env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<double> box = ghostscript_box(dir.path(), "pair.ps");
    return box.size() == 4 ? box[3] - box[1] : 0.0;
  };
  EXPECT_NEAR(label_height({150}), 0.5 * 72 * 6000 / 8782, 2) << "the Intellifont label alone";
  for (int first : {0, 101, 116, 150})
    for (int second : {0, 101, 116, 150}) {
      if (first == second) continue;
      // The second label's top, 2 inches above the first's baseline, ends
      // the ink at the second label's own height above that.
      const double both = label_height({first, second}), alone = label_height({second});
      EXPECT_NEAR(both, 144 + alone, 1.0) << first << " then " << second;
    }
}

}  // namespace

namespace {

// A font-0 label on the plot file is drawn the same whatever text came
// before it: alone, after an outline label, and after itself once the text
// environment was sent again. Its size is out of the plot file's own
// characters' proportions, so it is stroked every time; the replayed page
// shows the same characters in the same places.
TEST(TextQualityOnEveryDevice, PlotFileFontZeroWhateverCameBefore) {
  if (reader_missing("plt")) GTEST_SKIP() << "Ghostscript is not installed";
  const std::string label = "TXFONT 0\nTXSIZE 0 0.3 0.3\nMOVE 1 1\nTEXT \"MILLION\"\n";
  const struct {
    const char* what;
    std::string before;
  } cases[] = {
      {"alone", ""},
      {"after an outline label", "TXFONT 101\nTXSIZE 0 0.3 0.3\nMOVE 1 3\nTEXT \"MILLION\"\n"},
      {"after itself", "TXFONT 0\nTXSIZE 0 0.3 0.3\nMOVE 1 3\nTEXT \"MILLION\"\n"},
  };
  for (const std::string quality : {"", "TXQUAL 2\n", "TXQUAL 3\n"}) {
    std::vector<Glyph> first;
    for (const auto& c : cases) {
      const std::string what = std::string(c.what) + (quality.empty() ? " without TXQUAL" : ", " + quality.substr(0, 7));
      std::string error;
      const std::optional<PnmImage> img =
          render("plt", "INIFNT\nINCHES\nTRIDNT 1\nMOVE 0.2 0.1\nDRAW 0.2 5.2\n" + quality + c.before + label, error);
      ASSERT_TRUE(error.empty()) << error;
      ASSERT_TRUE(img);
      const Sheet sheet(*img);
      ASSERT_TRUE(sheet.usable()) << what << ": no reference line";
      const std::vector<Glyph> glyphs = glyphs_in(sheet, 0.8, 0.8, 4.5, 1.6);
      ASSERT_EQ(glyphs.size(), 7u) << what << ": the characters of MILLION apart";
      if (first.empty()) {
        first = glyphs;
        continue;
      }
      const double px = 1.5 / sheet.ppi;
      for (size_t k = 0; k < glyphs.size(); ++k) {
        EXPECT_NEAR(glyphs[k].x0, first[k].x0, px) << what << ": character " << k << " against the label alone";
        EXPECT_NEAR(glyphs[k].x1, first[k].x1, px) << what << ": character " << k << " against the label alone";
        EXPECT_NEAR(glyphs[k].y1, first[k].y1, px) << what << ": character " << k << " against the label alone";
      }
    }
  }
}

}  // namespace

namespace {

// A font-0 label set by the text symbols, centred or right-justified on a
// point, from a fresh kernel, on the devices that print font 0 in a font
// of their own (PostScript and EPS in Times, the CGM in its reader's
// font), in constant and proportional spacing, without a character gap and
// with one (which PostScript does not set, the CGM reader does): its ink
// is centred on the point or ends at it, and the symbol's extent (CTXENT)
// is as wide as the ink.
TEST(TextQualityOnEveryDevice, FontZeroLabelsJustifiedOnTheirInk) {
  constexpr double kX = 4.0, kY = 2.0;
  const struct {
    int position;
    double share;  // of the ink's width left of the point
  } cursors[] = {{5, 0.5}, {6, 1.0}};
  const struct {
    int spacing;
    const char* gaps;
  } settings[] = {{0, "1,1"}, {1, "1,1"}, {1, "1.5,1"}};
  for (const std::string device : {"ps", "eps", "cgm"})
    for (const auto& [spacing, gaps] : settings)
      for (const auto& c : cursors) {
        const std::string what = device + " spacing " + std::to_string(spacing) + " gaps " + gaps + " position " +
                                 std::to_string(c.position);
        const std::string symbols = "text 1 1 font=0 size=0.3,0.3 gaps=" + std::string(gaps) +
                                    " spacing=" + std::to_string(spacing) + " colour=rgb:255,0,0\n";
        const std::string script = "INIFNT\nINCHES\nTRIDNT 1\nMOVE 0.2 0.1\nDRAW 0.2 5.2\nSYMBOLS \"symbols.txt\"\n"
                                   "CUNITS 1 ?\nCTXSYM 1\nCTXPOS " + std::to_string(c.position) + "\nCMOVE " +
                                   std::to_string(kX) + " " + std::to_string(kY) +
                                   "\nCTEXT \"MILLION\"\nCTXENT \"MILLION\" ? ? ? ?\n";
        std::string error, printed;
        const std::optional<PnmImage> img = render(device, script, error, symbols, &printed);
        ASSERT_TRUE(error.empty()) << error;
        if (!img) GTEST_SKIP() << "Ghostscript is not installed";
        const Sheet sheet(*img);
        ASSERT_TRUE(sheet.usable()) << what << ": no reference line";
        const std::vector<Glyph> glyphs = glyphs_in(sheet, 1.0, kY - 0.6, 7.5, kY + 0.6);
        ASSERT_EQ(glyphs.size(), 7u) << what << ": the characters of MILLION apart";
        const double x0 = glyphs.front().x0, x1 = glyphs.back().x1;
        // The outer letters' side bearings lie between the measure and the ink.
        const double slack = 0.15 * 0.3 + 2 / sheet.ppi;
        EXPECT_NEAR(x0 + c.share * (x1 - x0), kX, slack) << what << ": ink " << x0 << " to " << x1;
        double box[4] = {};
        const std::string extent = printed.substr(printed.rfind("OUT"));
        ASSERT_EQ(std::sscanf(extent.c_str(), "OUT %lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]), 4)
            << what << ": " << printed;
        // The extent holds the ink and exceeds it by the outer letters' side
        // bearings (our CGM reader's glyphs have wider ones) and the gap
        // after the last letter, where the device sets gaps.
        const double width = box[2] - box[0], trailing = device == "cgm" ? (std::stod(gaps) - 1) * 0.3 : 0.0;
        EXPECT_GT(width, x1 - x0 - 2 / sheet.ppi) << what << ": the extent's width against the ink's";
        EXPECT_LT(width, x1 - x0 + 0.4 * 0.3 + trailing) << what << ": the extent's width against the ink's";
      }
}

}  // namespace

namespace {

// Font 0 along a level line on the kernel's CGM, from a fresh kernel, in
// constant and proportional spacing, without a character gap, with the
// symbol's own and with a wider one (which the reader sets after each
// character by the height): the characters, each a TEXT element at the
// kernel's place (the word ends before the line's last leg, from where the
// rest would go as one string), stand as far apart as in the word the
// reader sets at a point, drawn by our interpreter.
TEST(TextQualityOnEveryDevice, CgmFontZeroAlongALineAsInAWord) {
  const struct {
    int spacing;
    const char* size;
    const char* gaps;
  } cases[] = {{0, "0.3,0.3", "gaps=1,1"}, {1, "0.3,0.3", "gaps=1,1"}, {0, "0.3,0.3", ""}, {1, "0.2,0.3", "gaps=1.5,1"}};
  for (const auto& c : cases) {
    const std::string what = "spacing " + std::to_string(c.spacing) + " size " + c.size + " " + c.gaps;
    const std::string symbols = std::string("text 1 1 font=0 size=") + c.size + " " + c.gaps +
                                " spacing=" + std::to_string(c.spacing) + " colour=rgb:255,0,0\n";
    const std::string script = "INIFNT\nINCHES\nTRIDNT 1\nMOVE 0.2 0.1\nDRAW 0.2 5.2\nSYMBOLS \"symbols.txt\"\n"
                               "CUNITS 1 ?\nCTXSYM 1\nCMOVE 1 3\nCTEXT \"MILLION\"\nTXTPLT \"MILLION\" [1, 1, 6, 1, 7, 1]\n";
    std::string error;
    const std::optional<PnmImage> img = render("cgm", script, error, symbols);
    ASSERT_TRUE(error.empty()) << error;
    if (!img) GTEST_SKIP() << "Ghostscript is not installed";
    const Sheet sheet(*img);
    ASSERT_TRUE(sheet.usable()) << what << ": no reference line";
    const std::vector<Glyph> word = glyphs_in(sheet, 0.5, 2.6, 7.5, 3.6), line = glyphs_in(sheet, 0.5, 0.6, 7.5, 1.6);
    ASSERT_EQ(word.size(), 7u) << what << ": the characters of MILLION apart at a point";
    ASSERT_EQ(line.size(), 7u) << what << ": the characters of MILLION apart along the line";
    // The kernel's places are whole device units, so the line gathers a
    // little rounding along the word.
    for (size_t k = 0; k < 7; ++k)
      EXPECT_NEAR(line[k].x0 - line[0].x0, word[k].x0 - word[0].x0, 0.05 * 0.3 + 2 / sheet.ppi)
          << what << ": character " << k;
  }
}

}  // namespace
