// Statistics by type, the statistics file of outputs, and the user-format
// writer (which no table-driven format can complete).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/bil/bil_files.h"
#include "image/image.h"
#include "image/single_image.h"
#include "support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

TEST(Statistics, ByType) {
  TempDir dir("sta");
  img_stats s{};
  // Fields are band, minimum, maximum, mean and standard deviation. The .stx is found from the
  // image name; the .bil itself need not exist.
  write_file(dir / "a.stx", "1 2 200 50.5 10.25\n");
  ASSERT_EQ(img_stats_get(IMG_BIL, (dir / "a.bil").c_str(), s), 1);
  EXPECT_FLOAT_EQ(s.maximum, 200);
  EXPECT_FLOAT_EQ(s.stdv, 10.25f);
  // Absent statistics give 0, while an unknown type, such as 99 below, gives -1.
  EXPECT_EQ(img_stats_get(IMG_BSQ, (dir / "none.bsq").c_str(), s), 0);

  std::string rec(1152, '\0');
  std::memcpy(&rec[0], "TRAIL74", 7);
  rec[7] = 1;
  // The maximum comes before the minimum, one unsigned byte each: 250 wraps to -6 where char is
  // signed, yet must read back as 250.
  rec[8] = static_cast<char>(250);
  rec[9] = 3;
  const float mean = 99.5f, sd = 7.0f;
  std::memcpy(&rec[12], &mean, 4);
  std::memcpy(&rec[24], &sd, 4);
  write_file(dir / "m.STA", rec);
  ASSERT_EQ(img_stats_get(IMG_ERDAS, (dir / "m.lan").c_str(), s), 1);
  EXPECT_FLOAT_EQ(s.minimum, 3);
  EXPECT_FLOAT_EQ(s.maximum, 250);
  EXPECT_FLOAT_EQ(s.mean, 99.5f);
  EXPECT_FLOAT_EQ(s.stdv, 7.0f);
  EXPECT_EQ(img_stats_get(IMG_ERDAS, (dir / "m.gis").c_str(), s), 0);
  EXPECT_EQ(img_stats_get(IMG_BMP, "x.bmp", s), 0);
  EXPECT_EQ(img_stats_get(99, "x", s), -1);
}

TEST(Statistics, OutputStatisticsFile) {
  TempDir dir("sta");
  img_bil_header h;
  img_bil_header_init(h);
  // Slot 1 becomes the line for band 1; no other slot is marked here, so one line is expected.
  h.stat_present[1] = 1;
  h.stat_min[1] = 0;
  h.stat_max[1] = 9;
  h.stat_mean[1] = 4.5f;
  h.stat_std[1] = 2.0f;
  EXPECT_EQ(img_stx_write(h, (dir / "o.bil").c_str(), IMG_BIL), 1);
  EXPECT_EQ(read_file(dir / "o.stx"), "1 0 9 4.5 2.0\n");
  EXPECT_EQ(img_stx_write(h, (dir / "o.tif").c_str(), IMG_TIFF), -1);
}

TEST(UserFormatWriter, HeaderStepFails) {
  TempDir dir("sta");
  for (int type : {1000, 1001, 1002}) {
    const std::string p = (dir / "u.ntf").string();
    ASSERT_EQ(img_open_rw(p.c_str(), 'w', type, 1), 1) << type;
    img_header_desc hd;
    ASSERT_EQ(img_header_build(type, 1, 0, nullptr, img_size_desc{8, 2, 2, 1, 0}, nullptr, hd), 0);
    EXPECT_EQ(img_header_write(type, hd, nullptr), -1);
    // Opening gave no handle, so the open writer is shared state: it is closed before the next
    // type opens the same path.
    img_close_rw('w');
  }
}

}  // namespace

namespace {

TEST(Statistics, CopiedFromInputToOutput) {
  TempDir dir("sta");
  // BIL input to BSQ output
  write_file(dir / "in.bil", "xxxx");
  write_file(dir / "in.hdr", "NROWS 2\nNCOLS 2\n");
  write_file(dir / "in.stx", "1 0 255 100.0 20.0\n");
  EXPECT_EQ(img_stats_copy((dir / "in.bil").c_str(), (dir / "out.bsq").c_str(), IMG_BSQ), 1);
  EXPECT_EQ(read_file(dir / "out.stx"), "1 0 255 100.0 20.0\n");
  // ERDAS LAN input: big-endian records become little-endian ones
  std::string lan(128 + 4, '\0');
  std::memcpy(&lan[0], "HEAD74", 6);
  lan[8] = 1;
  lan[16] = 2;
  lan[20] = 2;
  write_file(dir / "e.lan", lan);
  std::string rec(1152, '\0');
  std::memcpy(&rec[0], "TRAILER", 7);
  rec[7] = 1;
  rec[8] = 9;
  rec[9] = 1;
  // 0x40A00000 has exponent 129 - 127 = 2 and significand 1.25, so 4 * 1.25 = 5. The check below
  // reads the copy in host order, so on a little-endian machine it passes only if the bytes were
  // swapped.
  const uint8_t mean_be[4] = {0x40, 0xA0, 0, 0};  // 5.0
  std::memcpy(&rec[12], mean_be, 4);
  write_file(dir / "e.sta", rec);
  EXPECT_EQ(img_stats_copy((dir / "e.lan").c_str(), (dir / "copy.lan").c_str(), IMG_ERDAS), 1);
  const std::string out = read_file(dir / "copy.sta");
  // Must stop the test on a short file, as the copy from offset 12 would otherwise read past its
  // end.
  ASSERT_EQ(out.size(), 1152u);
  EXPECT_EQ(out.substr(0, 7), "TRAIL74");
  float mean;
  std::memcpy(&mean, &out[12], 4);
  EXPECT_FLOAT_EQ(mean, 5.0f);
  EXPECT_EQ(img_stats_copy((dir / "e.lan").c_str(), (dir / "s.bil").c_str(), IMG_BIL), 1);
  // Minimum 1 and maximum 9 carry over from the record; its deviation is zero, and both mean and
  // deviation come out as #.
  EXPECT_EQ(read_file(dir / "s.stx"), "1 1 9 # # \n");
  EXPECT_EQ(img_stats_copy((dir / "missing").c_str(), (dir / "s.bil").c_str(), IMG_BIL), 0);
}

}  // namespace
