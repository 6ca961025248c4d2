// The sample metafile drawn through cgmdraw into PostScript: every colour
// of the sample lies where the sample puts it, in each encoding.
#include <gtest/gtest.h>

#include "support/pnm.h"
#include "support/test_support.h"

using testsupport::have_tool;
using testsupport::run;
using testsupport::TempDir;
using testsupport::tool_path;

TEST(CgmDrawSample, EveryColourLiesWhereTheSamplePutsIt) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs not installed";
  TempDir d("cgmds");
  constexpr int kDpi = 40;
  struct Spot {
    double x, y;  // inches from the page's lower left corner
    int rgb[3];
    const char* what;
  } spots[] = {
      {2.0, 2.0, {255, 0, 0}, "red square"},      {5.5, 2.0, {0, 0, 255}, "blue line"},
      {4.5, 4.5, {0, 255, 0}, "green square"},    {5.5, 5.5, {255, 255, 255}, "its hole"},
      {1.5, 7.25, {0, 255, 255}, "cell 1, 1"},    {2.5, 7.25, {255, 0, 255}, "cell 2, 1"},
      {1.5, 6.75, {255, 255, 0}, "cell 1, 2"},    {2.5, 6.75, {0, 0, 0}, "cell 2, 2"},
      {7.5, 7.5, {255, 255, 255}, "outside"},
  };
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
    for (const Spot& s : spots) {
      const int col = static_cast<int>(s.x * kDpi), row = im.height - 1 - static_cast<int>(s.y * kDpi);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(im.at(col, row, c), s.rgb[c], 2) << s.what << " channel " << c;
    }
  }
  EXPECT_EQ(renders[0], renders[2]) << "the binary and clear-text encodings draw alike";
}
