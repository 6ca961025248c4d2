// Kernel text on every device (PostScript, EPS, the metafile device's WMF
// and CGM, the screen) at every text quality, read back as pixels by an
// independent reader of each format: a page of labels "H" in the stroke
// font 0, a TrueType font (101) and a Type 1 font (116), 0.1 and 0.5 inch
// high, first without any TXQUAL call, then at each quality 1 to 4. Every
// label must come out as ink on its baseline, as high as the same label at
// quality 3 and, in the stroke font, as high as on the other devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "../fonts/ifont_writer.h"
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

std::string page_script(double lift = 0) {
  const auto y = [lift](double v) { return std::to_string(v + lift); };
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

// Reads the labels off a raster page: ink is what differs from the page's
// commonest colour; the leftmost ink is the reference line.
Page read_page(const PnmImage& img) {
  std::map<int, long> counts;
  const auto colour = [&](int x, int y) { return img.at(x, y, 0) << 16 | img.at(x, y, 1) << 8 | img.at(x, y, 2); };
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) ++counts[colour(x, y)];
  const int bg = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  const auto ink = [&](int x, int y) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(img.at(x, y, c) - (bg >> (16 - 8 * c) & 0xFF));
    return d > 150;
  };
  int left = img.width;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < std::min(left, img.width); ++x)
      if (ink(x, y)) left = x;
  int ref_top = img.height, ref_foot = -1;
  for (int y = 0; y < img.height; ++y)
    for (int x = left; x <= left + 2 && x < img.width; ++x)
      if (ink(x, y)) ref_top = std::min(ref_top, y), ref_foot = std::max(ref_foot, y);
  Page page{};
  const double ppi = (ref_foot - ref_top + 1) / 5.1;
  if (ppi < 20) return page;
  // Inches to pixels, from the line's top at (0.2, 5.2).
  const auto px = [&](double x) { return static_cast<int>(left + (x - 0.2) * ppi); };
  const auto py = [&](double y) { return ref_top + (5.2 - y) * ppi; };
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

// Draws the page on one device and reads it back; nullopt when the reader
// is not installed.
std::optional<Page> draw_page(const std::string& device, std::string& error) {
  TempDir dir("textquality");
  // LibreOffice fits a CGM picture into 28 by 21 cm and keeps the top
  // 15.75 cm of it, its page: on a letter picture what lies above 2.7 in.
  write_file(dir / "page.txt", page_script(device == "cgm" ? 5.5 : 0));
  const bool office = device == "cgm" || device == "wmf";
  std::string out = device == "screen" ? "page.png" : office ? "page." + device : "page.ps";
  const std::string spec = device == "screen" ? "screen:" + out : "meta:" + device + ":" + out;
  const RunResult drawn = run({bin("igl_run").string(), "--device", spec, "page.txt"}, dir.path());
  if (drawn.exit_code != 0) {
    error = device + ": " + drawn.err;
    return Page{};
  }
  std::optional<PnmImage> img;
  if (device == "screen") {
    if (!have_tool("pngtopnm")) return std::nullopt;
    img = ppm_of(run({tool_path("pngtopnm"), out}, dir.path()));
  } else {
    if (!have_tool("gs") || (office && !have_tool("soffice"))) return std::nullopt;
    if (office) {
      // LibreOffice reads the metafile into a PDF page for Ghostscript.
      const RunResult lo = run({tool_path("soffice"), "-env:UserInstallation=file://" + (dir / "lo").string(),
                                "--headless", "--convert-to", "pdf", out},
                               dir.path());
      if (lo.exit_code != 0 || !fs::exists(dir / "page.pdf")) {
        error = device + ": LibreOffice failed: " + lo.err;
        return Page{};
      }
      out = "page.pdf";
    } else if (device == "eps") {
      // The illustration-program form leaves its prolog and page to the host.
      write_file(dir / "whole.ps", read_file(data("plot/ai88_prolog.ps")) + read_file(dir / out) + "showpage\n");
      out = "whole.ps";
    }
    img = ppm_of(run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", device == "cgm" ? "-r300" : "-r200", "-sDEVICE=ppmraw",
                      "-sOutputFile=-", out},
                     dir.path()));
  }
  if (!img) {
    error = device + ": the reader failed";
    return Page{};
  }
  return read_page(*img);
}

TEST(TextQualityOnEveryDevice, EveryLabelAtItsSizeOnItsBaseline) {
  std::map<std::string, Page> pages;
  for (const std::string device : {"ps", "eps", "wmf", "cgm"}) {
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
