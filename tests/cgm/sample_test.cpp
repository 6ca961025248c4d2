// The sample metafile of the CGM tests (bin/cgmsample) in the three
// encodings, and the binary one drawn by an independent reader.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>

#include "cgm_test_util.h"
#include "support/pnm.h"

using namespace cgmtest;
using testsupport::run;
using testsupport::TempDir;

namespace {

struct Image {
  int w = 0, h = 0;
  std::string rgb;
  // 'r', 'g', 'b' for a strong red, green or blue pixel, else '.'.
  char at(int x, int y) const {
    auto p = reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (static_cast<size_t>(y) * w + x);
    if (p[0] > 200 && p[1] < 80 && p[2] < 80) return 'r';
    if (p[1] > 200 && p[0] < 80 && p[2] < 80) return 'g';
    if (p[2] > 200 && p[0] < 80 && p[1] < 80) return 'b';
    return '.';
  }
};

// A binary PPM (P6, maxval 255) as gs writes it, comments allowed.
Image read_ppm(const std::string& data) {
  Image im;
  size_t at = 0;
  auto token = [&]() { return pnm_token(data, at); };
  if (token() != "P6") return {};
  im.w = std::atoi(token().c_str());
  im.h = std::atoi(token().c_str());
  if (token() != "255" || im.w <= 0 || im.h <= 0) return {};
  im.rgb = data.substr(at + 1);
  if (im.rgb.size() < static_cast<size_t>(im.w) * im.h * 3) return {};
  return im;
}

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

Box box_of(const Image& im, char c) {
  Box b;
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x)
      if (im.at(x, y) == c) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

}  // namespace

TEST(CgmSample, WritesTheSampleInEveryEncoding) {
  TempDir d("cgms");
  for (const char* enc : {"binary", "character", "cleartext"}) {
    auto r = run({testsupport::bin("cgmsample").string(), enc, "s.cgm"}, d.path());
    ASSERT_EQ(r.exit_code, 0) << enc << r.err;
    std::string f = testsupport::read_file(d / "s.cgm");
    if (std::string(enc) == "binary") {
      auto es = parse(bytes_of(f));
      ASSERT_EQ(count(es, 0, 3), 2);
      EXPECT_EQ(find(es, 0, 3)->params, (std::vector<uint8_t>{3, 'o', 'n', 'e'}));
      EXPECT_EQ(count(es, 4, 1), 2);  // frame and blue line
      EXPECT_EQ(count(es, 4, 7), 1);
      EXPECT_EQ(count(es, 4, 8), 1);
      EXPECT_EQ(count(es, 4, 9), 1);
      EXPECT_EQ(count(es, 4, 3), 1);
      EXPECT_EQ(f.size() % 80, 0u);
    } else if (std::string(enc) == "cleartext") {
      EXPECT_NE(f.find("    BEGPIC 'two';\n"), std::string::npos);
      EXPECT_NE(f.find("        TEXT 1000,5000 FINAL\n              'CGM';\n"), std::string::npos);
      EXPECT_NE(f.find("        MARKER 4000,4000;\n"), std::string::npos);
    } else {
      EXPECT_EQ(f.substr(0, 2), "\x30\x20");
      EXPECT_NE(f.find("\x30\x22\x1b\x58two\x1b\x5c"), std::string::npos);
    }
  }
  auto bad = run({testsupport::bin("cgmsample").string(), "octal", "t.cgm"}, d.path());
  EXPECT_EQ(bad.exit_code, 2);  // a command line it cannot take
  EXPECT_NE(bad.err.find("unknown encoding"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(d / "t.cgm"));
  auto unwritable = run({testsupport::bin("cgmsample").string(), "binary", "no/such/dir/t.cgm"}, d.path());
  EXPECT_EQ(unwritable.exit_code, 1);
  EXPECT_NE(unwritable.err.find("code 91"), std::string::npos) << unwritable.err;
}

// The binary sample converted by an office suite and rendered: the suite
// places the picture at its true size (8 inches square) from the page's
// top-left corner, y upward in the metafile.
TEST(CgmSample, AnOfficeSuiteDrawsTheBinarySample) {
  if (!testsupport::have_tool("soffice") || !testsupport::have_tool("gs")) GTEST_SKIP() << "soffice or gs absent";
  TempDir d("cgmlo");
  auto r = run({testsupport::bin("cgmsample").string(), "binary", "sample.cgm"}, d.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run({testsupport::tool_path("soffice"), "-env:UserInstallation=file://" + (d / "profile").string(), "--headless",
           "--convert-to", "pdf", "--outdir", d.path().string(), "sample.cgm"},
          d.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(std::filesystem::exists(d / "sample.pdf")) << r.out << r.err;
  const int dpi = 20;
  r = run({testsupport::tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dUseFastColor", "-sDEVICE=ppmraw",
           "-r" + std::to_string(dpi), "-sOutputFile=sample.ppm", "sample.pdf"},
          d.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Image im = read_ppm(testsupport::read_file(d / "sample.ppm"));
  ASSERT_GT(im.w, 0);
  // VDC unit to pixels: 8000 units are 8 inches, drawn within a few per cent
  // of that size (the scale is measured on the green square's right edge).
  Box red = box_of(im, 'r'), green = box_of(im, 'g'), blue = box_of(im, 'b');
  ASSERT_GE(green.x1, 0) << "no green square";
  double scale = green.x1 / (7000.0 * dpi / 1000);
  EXPECT_GT(scale, 0.95);
  EXPECT_LT(scale, 1.10);
  auto px = [&](int v) { return static_cast<int>(v * scale * dpi / 1000 + 0.5); };
  auto row = [&](int v) { return static_cast<int>((8000 - v) * scale * dpi / 1000 + 0.5); };
  EXPECT_NEAR(red.x0, px(1000), 2);
  EXPECT_NEAR(red.x1, px(3000), 2);
  EXPECT_NEAR(red.y0, row(3000), 2);
  EXPECT_NEAR(green.x0, px(4000), 2);
  EXPECT_NEAR(green.y0, row(7000), 2);
  EXPECT_NEAR(green.y1, row(4000), 2);
  // The hole of the polygon set is not filled; its surroundings are.
  EXPECT_NE(im.at(px(5500), row(5500)), 'g');
  EXPECT_EQ(im.at(px(4500), row(5500)), 'g');
  EXPECT_EQ(im.at(px(6500), row(5500)), 'g');
  // The blue line ends at (7000, 3000).
  ASSERT_GE(blue.x1, 0) << "no blue line";
  EXPECT_NEAR(blue.x1, px(7000), 2);
  EXPECT_NEAR(blue.y0, row(3000), 2);
}
