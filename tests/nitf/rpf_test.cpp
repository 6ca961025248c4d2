// RPF frames: CADRG colour and CIB grey frames decoded through the frame's
// tables, checked against the codes the fixture packed and against GDAL,
// and the frames the reader refuses.
#include <gtest/gtest.h>

#include "nitf/fixture.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;
using nitffix::dump;

// Kernel value of pixel (x, y) of the fixture frame, before the colour table.
int kernel_value(int x, int y) {
  // The frame is 6 by 6 subframes of 256 pixels, each holding 64 by 64 codes, so one code covers a
  // 4 by 4 pixel block. The row within the block picks the lookup table and the column picks the
  // byte in its entry. Pixel (300, 10) gives R 0, C 1, i 11, j 0, code row 2 and table 2.
  const int R = y / 256, C = x / 256, i = (x % 256) / 4, j = x % 4;
  return nitffix::frame_lut(y % 4, nitffix::frame_code(R, C, (y / 4) % 64, i), j);
}

// Keeps a file and its frame open for one test. rc stays -1 when nitf_open fails, so one check
// covers both steps. The destructor releases both whatever rc is, the frame before its file.
struct Opened {
  nitf_file file;
  rpf_frame frame;
  int rc = -1;
  Opened(const std::string& path, int kind) {
    // This is a global that must be set before the open. It keeps its value after the object is
    // gone, so each test passes its own kind.
    g_rpf_kind = kind;
    if (nitf_open(path.c_str(), "rb", &file) == 0) rc = rpf_frame_open(&file, &frame);
  }
  ~Opened() {
    rpf_frame_free(&frame);
    nitf_close(&file);
  }
};

TEST(RpfFrame, CadrgAndCibFramesDecodeLikeGdal) {
  // Without GDAL the checks against the packed codes still run; only the whole-image comparison is
  // left out.
  const bool gdal = have_tool("gdal_translate");
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "CADRG" : "CIB");
    TempDir dir("rpf");
    nitffix::Frame fr;
    fr.colour = colour;
    const std::string file = (dir / "frame.ntf").string();
    ASSERT_TRUE(nitffix::write_frame(file, fr));
    const RunResult r = dump({file, "--rpf", "--rows", "rows.raw"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string rows = nitffix::slurp((dir / "rows.raw").string());
    const int planes = colour ? 3 : 1;
    // Stops the test before the indexing below could run past a short file.
    ASSERT_EQ(rows.size(), std::size_t(planes) * 1536 * 1536);
    // Rows 0, 5 (lookup table 1, kernel row 1) and 256 (subframe row 1).
    for (int y : {0, 5, 256, 1535})
      for (int x : {0, 1, 7, 255, 256, 1000, 1535}) {
        const int v = kernel_value(x, y);
        for (int k = 0; k < planes; ++k) {
          // Green is the complement of red, and blue is three times red kept to its low byte: 100
          // gives 100, 155 and 44.
          const int want = colour ? (k == 0 ? v : k == 1 ? 255 - v : uint8_t(v * 3)) : v;
          // Planes are interleaved by line, so plane k of row y starts at (y * planes + k) * 1536.
          // For three planes, x 7 of plane 1 in row 5 is byte 24583.
          EXPECT_EQ(uint8_t(rows[(std::size_t(y) * planes + k) * 1536 + x]), want) << x << "," << y << "," << k;
        }
      }
    if (gdal) {
      std::vector<std::string> argv{tool_path("gdal_translate"), "-q", "-of", "ENVI", "-co", "INTERLEAVE=BIL"};
      // Expanding the palette gives three bands in the same line order as the dump, so the files
      // can be compared byte for byte.
      if (colour) argv.insert(argv.end(), {"-expand", "rgb"});
      argv.insert(argv.end(), {file, "gdal.bil"});
      const RunResult g = run(argv, dir.path());
      ASSERT_EQ(g.exit_code, 0) << g.err;
      EXPECT_TRUE(rows == nitffix::slurp((dir / "gdal.bil").string()));
    }
  }
}

TEST(RpfFrame, MaskedSubframesAndTransparentCodesReadAsZero) {
  TempDir dir("rpf");
  nitffix::Frame fr;
  fr.mask = true;
  // Taken from row 10, which is read below, so at least one transparent pixel is sure to turn up
  // there.
  fr.transparent = kernel_value(300, 10);  // some kernel value of the frame
  const std::string file = (dir / "masked.ntf").string();
  ASSERT_TRUE(nitffix::write_frame(file, fr));
  Opened o(file, 2);
  ASSERT_EQ(o.rc, 0);
  ASSERT_EQ(o.frame.subframe_mask.size(), 36u);
  std::vector<uint8_t> row(3 * 1536);
  const int sel[3] = {0, 1, 2};
  // Subframe (1, 2) is not stored: columns 512..767 of rows 256..511 are 0;
  // the subframes after it are packed one 6144-byte subframe earlier.
  ASSERT_EQ(rpf_read_rgb_row(o.file.fp, &o.frame, 300, 3, sel, row), 0);
  for (int x : {512, 600, 767})
    for (int k = 0; k < 3; ++k) EXPECT_EQ(row[k * 1536 + x], 0) << x;
  // Column 100 lies before the gap and the other two after it. Subframe (1, 3) has index 9 but is
  // stored ninth, at 8 * 6144 = 49152 from the first one.
  for (int x : {100, 800, 1535}) {
    const int v = kernel_value(x, 300);
    if (v == fr.transparent) continue;
    EXPECT_EQ(row[x], v) << x;
  }
  ASSERT_EQ(rpf_read_rgb_row(o.file.fp, &o.frame, 10, 3, sel, row), 0);
  int transparent = 0;
  for (int x = 0; x < 1536; ++x)
    if (kernel_value(x, 10) == fr.transparent) {
      ++transparent;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(row[k * 1536 + x], 0) << x;
    } else {
      // The second plane tells a real kernel value of 0 from a transparent pixel: it reads 255
      // there, not 0.
      EXPECT_EQ(row[1536 + x], 255 - kernel_value(x, 10)) << x;
    }
  EXPECT_GT(transparent, 0);
  // Components beyond the colour records are refused.
  const int beyond[1] = {4};
  EXPECT_EQ(rpf_read_rgb_row(o.file.fp, &o.frame, 0, 1, beyond, row), -1);
  // The last row is 1535, so this is the first one out of range.
  EXPECT_EQ(rpf_read_rgb_row(o.file.fp, &o.frame, 1536, 3, sel, row), -1);
}

TEST(RpfFrame, CodesBeyondTheColourTableReadAsZero) {
  TempDir dir("rpf");
  nitffix::Frame fr;
  fr.colours = 100;  // kernel values 100 to 215 have no colour record
  const std::string file = (dir / "few.ntf").string();
  ASSERT_TRUE(nitffix::write_frame(file, fr));
  Opened o(file, 2);
  ASSERT_EQ(o.rc, 0);
  std::vector<uint8_t> row(1536);
  ASSERT_EQ(rpf_read_gray_row(o.file.fp, &o.frame, 7, row), 0);
  for (int x = 0; x < 1536; ++x) {
    const int v = kernel_value(x, 7);
    // The limit is exclusive: 99 reads as 99, 100 as 0.
    EXPECT_EQ(row[x], v < 100 ? v : 0) << x;
  }
}

TEST(RpfFrame, DamagedFramesAreRefused) {
  struct Case {
    const char* name;
    nitffix::Frame fr;
  };
  // Each case changes one field of a default frame, so a refusal can be traced to that field.
  std::vector<Case> cases;
  cases.push_back({"RPFHDR length 47", {}});
  cases.back().fr.header_length = 47;
  cases.push_back({"big-endian indicator 1", {}});
  cases.back().fr.endian = 1;
  cases.push_back({"aggregate length off by one", {}});
  cases.back().fr.aggregate_error = 1;
  cases.push_back({"lookup tables of 4000 records", {}});
  cases.back().fr.lookup_records = 4000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("rpf");
    const std::string file = (dir / "bad.ntf").string();
    ASSERT_TRUE(nitffix::write_frame(file, c.fr));
    Opened o(file, 2);
    EXPECT_EQ(o.rc, -1);
    EXPECT_TRUE(o.frame.lookups.empty());
    const RunResult r = dump({file, "--rpf", "--rows", "rows.raw"}, dir);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("not a readable RPF frame"), std::string::npos);
    // A refused frame must not leave an output file behind.
    EXPECT_FALSE(fs::exists(dir / "rows.raw"));
  }
  // A plain NITF file has no RPF header.
  TempDir dir("rpf");
  const std::string plain = (dir / "plain.ntf").string();
  ASSERT_TRUE(nitffix::write_image(plain, {2, 3, 1, 8, 'B', 0, 0}));
  Opened o(plain, 2);
  EXPECT_EQ(o.rc, -1);
}

}  // namespace
