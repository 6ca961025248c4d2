// Text masks on the kernel's PostScript and illustration pages, read back
// by Ghostscript: a dark blue label on a yellow mask over a black panel.
// The mask's paint lies behind the label, round its ink by the margin, and
// the label's ink stays whole over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/pnm.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

// A black panel from (1, 1) to (7, 3) inches, "Hamburg" half an inch high
// at (2, 2) in blue, with a yellow mask of a tenth of an inch margin; then
// a second panel from (1, 6) to (7, 7) with no colour of its own.
std::string mask_script(const std::string& device, int font, int mode, const std::string& before) {
  return "device " + device + " out.ps\nFILPAN 0 0\nSHDCLR [-65536 0 2097184000]\nPANEL [1 1 7 1 7 3 1 3]\n"
         "TXSIZE 0 0.5 0.5\nTXTCLR [-33536 2097152000 32000]\nTXTMSK " + std::to_string(mode) +
         " 0.1 [-65536 32000 32000]\n" + before + "TXFONT " + std::to_string(font) +
         "\nMOVE 2 2\nTEXT \"Hamburg\"\nPANEL [1 6 7 6 7 7 1 7]\nclose\n";
}

struct Box {
  long count = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // points, y up
  void add(int x, int y) {
    ++count;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
};

// The label's blue and the mask's yellow pixels of the page's lower half,
// rendered at a point a pixel; false when the page cannot be rendered.
bool painted(const fs::path& dir, const std::string& file, Box& blue, Box& yellow, PnmImage& img) {
  const RunResult g = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-r72", "-sDEVICE=ppmraw",
                           "-sOutputFile=page.ppm", file},
                          dir);
  if (g.exit_code != 0 || !pnm_read(read_file(dir / "page.ppm"), img)) return false;
  for (int row = img.height / 2; row < img.height; ++row)
    for (int x = 0; x < img.width; ++x) {
      const int r = img.at(x, row, 0), gr = img.at(x, row, 1), b = img.at(x, row, 2), y = img.height - 1 - row;
      if (b > 100 && b > r + 50) blue.add(x, y);
      if (r > 180 && gr > 180 && b < 120) yellow.add(x, y);
    }
  return true;
}

bool dark(const PnmImage& img, int x, int y) {
  const int row = img.height - 1 - y;
  return img.at(x, row, 0) < 90 && img.at(x, row, 1) < 90 && img.at(x, row, 2) < 90;
}

TEST(PostScriptTextMask, MaskIsPaintedBehindTheLabelOnBothForms) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  const std::string outline_first = "TXFONT 101\nMOVE 2 8\nTEXT \"Hamburg\"\n";
  struct Case {
    int font, mode;
    std::string before;  // calls ahead of the label
  };
  std::vector<Case> cases;
  for (int font : {0, 101, 116})
    for (int mode : {0, 1, 2, 3}) cases.push_back({font, mode, ""});
  // The pen's font has no glyphs of the engine: the engine's last font
  // makes it no mask.
  cases.push_back({0, 3, outline_first});
  for (const std::string device : {"ps", "eps"}) {
    std::map<int, long> unmasked_blue;  // of each font
    for (const Case& c : cases) {
      const std::string what = device + " font " + std::to_string(c.font) + " mask " + std::to_string(c.mode) +
                               (c.before.empty() ? "" : " after an outline font");
      TempDir dir("psmask");
      const RunResult r = run_mapdraw(dir.path(), mask_script(device, c.font, c.mode, c.before));
      ASSERT_EQ(r.exit_code, 0) << what << r.err;
      // The illustration form is drawn behind its prolog.
      const std::string doc = read_file(dir / "out.ps");
      if (device == "eps") write_file(dir / "page.ps", read_file(data("plot/ai88_prolog.ps")) + doc + "showpage\n");
      Box blue, yellow;
      PnmImage img;
      ASSERT_TRUE(painted(dir.path(), device == "eps" ? "page.ps" : "out.ps", blue, yellow, img)) << what;
      // The label is where it was put, in its own colour.
      ASSERT_GT(blue.count, 100) << what;
      EXPECT_NEAR(blue.x0, 146, 6) << what;
      EXPECT_NEAR(blue.y1, 172, 10) << what;  // the capitals' tops
      if (c.mode == 0) unmasked_blue[c.font] = blue.count;
      // A panel after the label is filled in the shade colour the user set,
      // not the label's or the mask's.
      EXPECT_TRUE(dark(img, 288, 468)) << what << ": the panel drawn after the label";
      // Masks are made of the outline fonts' glyphs; the illustration form
      // carries no images, so no glyph-bitmap masks.
      const bool masked = c.font != 0 && c.mode != 0 && !(device == "eps" && c.mode == 1);
      if (!masked) {
        EXPECT_EQ(yellow.count, 0) << what;
        continue;
      }
      ASSERT_GT(yellow.count, 0) << what;
      // Round the ink by the margin of 7.2 points on every side.
      EXPECT_NEAR(blue.x0 - yellow.x0, 7.2, 2.5) << what;
      EXPECT_NEAR(yellow.x1 - blue.x1, 7.2, 2.5) << what;
      EXPECT_NEAR(blue.y0 - yellow.y0, 7.2, 2.5) << what;
      EXPECT_NEAR(yellow.y1 - blue.y1, 7.2, 2.5) << what;
      // Behind the label: its ink is all there over the mask.
      EXPECT_GE(blue.count, unmasked_blue[c.font] * 95 / 100) << what;
      // The panel is still black beside the mask.
      const int mid = (yellow.y0 + yellow.y1) / 2;
      EXPECT_TRUE(dark(img, yellow.x0 - 4, mid)) << what;
      EXPECT_TRUE(dark(img, yellow.x1 + 4, mid)) << what;
    }
  }
}

}  // namespace
