// TIFF sample formats on hand-built files: signed samples of 8, 16 and 32
// bits keep their sign in the value rows, unsigned ones read as before, and
// floating point, complex, mixed and odd-depth signed samples are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/tiff/tiff.h"
#include "support/test_support.h"
#include "tiff_helpers.h"

using namespace tifftest;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

// Samples as bytes of the given width and byte order.
std::string samples(const std::vector<int64_t>& v, int bits, bool big) {
  std::string s;
  const int n = bits / 8;
  for (int64_t x : v) {
    const auto u = static_cast<uint64_t>(x);
    for (int i = 0; i < n; ++i) s += static_cast<char>(u >> (8 * (big ? n - 1 - i : i)));
  }
  return s;
}

// The tags of a w x h image of `spp` samples a pixel in one strip; a
// sample format list that is empty leaves tag 339 out.
std::vector<Tag> tags_of(int w, int h, int bits, int spp, std::vector<uint32_t> format, int planar = 1) {
  std::vector<Tag> t = {{256, 3, {static_cast<uint32_t>(w)}}, {257, 3, {static_cast<uint32_t>(h)}},
                        {258, 3, {static_cast<uint32_t>(bits)}}, {259, 3, {1}}, {262, 3, {1}}, {273, 4, {}},
                        {277, 3, {static_cast<uint32_t>(spp)}}, {278, 3, {static_cast<uint32_t>(h)}},
                        {279, 4, {}}, {284, 3, {static_cast<uint32_t>(planar)}}};
  if (!format.empty()) t.push_back({339, 3, format});
  return t;
}

}  // namespace

TEST(TiffSampleFormat, SignedSamplesKeepTheirSign) {
  TempDir dir("tiffsf");
  const std::vector<int64_t> v16 = {-9999, -1, 0, 32767, -32768, 5, 100, -2};
  const std::vector<int64_t> v8 = {-1, -128, 127, 0, 1, -2, 64, -100};
  const std::vector<int64_t> v32 = {-9999, -2147483647, 2147483647, 0, -1, 70000, -70000, 3};
  // The same 16-bit patterns read as unsigned samples.
  std::vector<int32_t> u16;
  for (int64_t x : v16) u16.push_back(static_cast<int32_t>(static_cast<uint16_t>(x)));
  std::vector<int32_t> s16(v16.begin(), v16.end()), s8(v8.begin(), v8.end()), s32(v32.begin(), v32.end());
  std::vector<int32_t> u8;
  for (int64_t x : v8) u8.push_back(static_cast<uint8_t>(x));
  struct Case {
    std::string what;
    std::vector<int64_t> v;
    int bits;
    std::vector<uint32_t> format;
    bool big;
    std::vector<int32_t> want;
  };
  const std::vector<Case> cases = {
      {"int16", v16, 16, {2}, false, s16},
      {"int16 big-endian", v16, 16, {2}, true, s16},
      {"int8", v8, 8, {2}, false, s8},
      {"int32", v32, 32, {2}, false, s32},
      {"int32 big-endian", v32, 32, {2}, true, s32},
      {"uint16 without the tag", v16, 16, {}, false, u16},
      {"uint16", v16, 16, {1}, true, u16},
      {"uint16 undefined format", v16, 16, {4}, false, u16},
      {"uint8", v8, 8, {1}, false, u8},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / "s.tif").string();
    write_file(path, tiff_bytes({samples(c.v, c.bits, c.big)}, tags_of(4, 2, c.bits, 1, c.format), c.big));
    Img img;
    ASSERT_TRUE(read_tiff(path, img, 1)) << c.what;
    EXPECT_EQ(img.px, c.want) << c.what;
  }

  // Two signed bands, chunky (all bands, and one band chosen) and planar.
  const std::vector<int64_t> chunky = {-1, 1, -2, 2, -300, 300, -9999, 9999};  // band 1, band 2 by pixel
  const std::string cpath = (dir / "c.tif").string();
  write_file(cpath, tiff_bytes({samples(chunky, 16, false)}, tags_of(4, 1, 16, 2, {2, 2})));
  Img all, second;
  ASSERT_TRUE(read_tiff(cpath, all, 0));
  EXPECT_EQ(all.px, (std::vector<int32_t>{-1, -2, -300, -9999, 1, 2, 300, 9999}));
  ASSERT_TRUE(read_tiff(cpath, second, 2));
  EXPECT_EQ(second.px, (std::vector<int32_t>{1, 2, 300, 9999}));
  const std::string ppath = (dir / "p.tif").string();
  write_file(ppath, tiff_bytes({samples({-5, 6, -7, 8}, 8, false), samples({-50, 60, -70, 80}, 8, false)},
                               tags_of(4, 1, 8, 2, {2, 2}, 2)));
  Img planar;
  ASSERT_TRUE(read_tiff(ppath, planar, 2));
  EXPECT_EQ(planar.px, (std::vector<int32_t>{-50, 60, -70, 80}));
}

TEST(TiffSampleFormat, OtherFormatsAreRefusedAtOpen) {
  TempDir dir("tiffsfr");
  struct Case {
    std::string what;
    int bits;
    int spp;
    std::vector<uint32_t> format;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"float32", 32, 1, {3}, "Floating point TIFF samples are not supported"},
      {"float planes", 32, 2, {3, 3}, "Floating point TIFF samples are not supported"},
      {"complex integer", 32, 1, {5}, "SampleFormat = 5 is not supported"},
      {"complex float", 32, 1, {6}, "SampleFormat = 6 is not supported"},
      {"signed 4 bits", 4, 1, {2}, "Signed 4 bit TIFF samples are not supported"},
      {"signed 24 bits", 24, 1, {2}, "Signed 24 bit TIFF samples are not supported"},
      {"mixed", 16, 2, {2, 1}, "Mixed TIFF sample formats are not supported"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / "r.tif").string();
    const std::string strip(static_cast<size_t>(4 * 2 * c.spp * c.bits / 8), '\x01');
    write_file(path, tiff_bytes({strip}, tags_of(4, 2, c.bits, c.spp, c.format)));
    Capture cap;
    Img img;
    EXPECT_FALSE(read_tiff(path, img, 1)) << c.what;
    EXPECT_TRUE(cap.has(c.message)) << c.what << ": " << (cap.lines.empty() ? "" : cap.lines.back());
    // A display open is refused as well.
    img_handle h;
    img_handle_init(h);
    EXPECT_LT(img_open(h, path.c_str(), IMG_TIFF, 1, 1, nullptr, nullptr), 0) << c.what;
    img_close_free(h);
  }
}

TEST(TiffSampleFormat, WrittenFilesCarryNoSampleFormat) {
  // The writer's output stays as it was: unsigned samples, no tag 339.
  TempDir dir("tiffsfw");
  const std::string path = (dir / "w.tif").string();
  ASSERT_EQ(write_tiff(path, pattern(9, 4, 1, 16, 3), 0), 1);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  auto tf = tifOpen(f, TIF_II, 42, 0);
  ASSERT_TRUE(tf);
  int n = 0;
  const tif_ifd* d = tifReadIFD(tf.get(), n);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(tif_find(d, 339), nullptr);
  tifClose(tf, 1);
}
