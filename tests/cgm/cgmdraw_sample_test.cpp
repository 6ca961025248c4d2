// The sample metafile drawn through cgmdraw into PostScript: every colour
// of the sample lies where the sample puts it, in each encoding.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/pnm.h"
#include "support/test_support.h"

using testsupport::have_tool;
using testsupport::run;
using testsupport::TempDir;
using testsupport::tool_path;

namespace {

struct Spot {
  double x, y;  // inches from the page's lower left corner
  int rgb[3];
  const char* what;
};
// The sample's colours and where it puts them, within its 8-inch frame.
const Spot kSpots[] = {
      {2.0, 2.0, {255, 0, 0}, "red square"},      {5.5, 2.0, {0, 0, 255}, "blue line"},
      {4.5, 4.5, {0, 255, 0}, "green square"},    {5.5, 5.5, {255, 255, 255}, "its hole"},
      {1.5, 7.25, {0, 255, 255}, "cell 1, 1"},    {2.5, 7.25, {255, 0, 255}, "cell 2, 1"},
      {1.5, 6.75, {255, 255, 0}, "cell 1, 2"},    {2.5, 6.75, {0, 0, 0}, "cell 2, 2"},
      {7.5, 7.5, {255, 255, 255}, "outside"},
};

}  // namespace

TEST(CgmDrawSample, EveryColourLiesWhereTheSamplePutsIt) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs not installed";
  TempDir d("cgmds");
  constexpr int kDpi = 40;
  std::vector<std::string> renders;
  for (const char* enc : {"binary", "character", "cleartext"}) {
    SCOPED_TRACE(enc);
    ASSERT_EQ(run({testsupport::bin("cgmsample").string(), enc, "sample.cgm"}, d.path()).exit_code, 0);
    auto r = run({testsupport::bin("cgmdraw").string(), "2", "out.eps", "sample.cgm"}, d.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto g = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dUseFastColor",
                  "-r" + std::to_string(kDpi), "-sDEVICE=ppmraw", "-sOutputFile=out.ppm", "out.eps"},
                 d.path());
    ASSERT_EQ(g.exit_code, 0) << g.err;
    renders.push_back(testsupport::read_file(d / "out.ppm"));
    PnmImage im;
    ASSERT_TRUE(pnm_read(renders.back(), im));
    for (const Spot& s : kSpots) {
      const int col = static_cast<int>(s.x * kDpi), row = im.height - 1 - static_cast<int>(s.y * kDpi);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(im.at(col, row, c), s.rgb[c], 2) << s.what << " channel " << c;
    }
  }
  EXPECT_EQ(renders[0], renders[2]) << "the binary and clear-text encodings draw alike";
}

// Drawn into a WMF, whose device is far larger than the page, and shown by
// LibreOffice: the sample fills its frame as on the PostScript page (the
// reader places and scales the picture on its own page, so the spots are
// found relative to the frame, the outermost ink).
TEST(CgmDrawSample, OnAWindowsMetafileItFillsItsFrameAsOnThePage) {
  if (!have_tool("soffice") || !have_tool("gs")) GTEST_SKIP() << "LibreOffice or Ghostscript is not installed";
  TempDir d("cgmwmf");
  ASSERT_EQ(run({testsupport::bin("cgmsample").string(), "binary", "sample.cgm"}, d.path()).exit_code, 0);
  auto r = run({testsupport::bin("cgmdraw").string(), "7", "out.wmf", "sample.cgm"}, d.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto lo = run({tool_path("soffice"), "-env:UserInstallation=file://" + (d.path() / "lo").string(), "--headless",
                 "--convert-to", "pdf", "out.wmf"},
                d.path());
  ASSERT_EQ(lo.exit_code, 0) << lo.err;
  auto g = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r40", "-sDEVICE=ppmraw",
                "-sOutputFile=out.ppm", "out.pdf"},
               d.path());
  ASSERT_EQ(g.exit_code, 0) << g.err;
  PnmImage im;
  ASSERT_TRUE(pnm_read(testsupport::read_file(d / "out.ppm"), im));
  int x0 = im.width, x1 = -1, y0 = im.height, y1 = -1;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      if (im.at(x, y, 0) + im.at(x, y, 1) + im.at(x, y, 2) < 3 * 200)
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  ASSERT_GT(x1, x0);
  EXPECT_NEAR(double(x1 - x0) / (y1 - y0), 1.0, 0.03) << "the frame is square";
  for (const Spot& s : kSpots) {
    const int col = x0 + static_cast<int>(s.x / 8 * (x1 - x0)), row = y1 - static_cast<int>(s.y / 8 * (y1 - y0));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(im.at(col, row, c), s.rgb[c], 40) << s.what << " channel " << c;
  }
}
