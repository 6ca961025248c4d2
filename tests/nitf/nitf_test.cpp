// NITF 2.0 files end to end through nitfdump, checked against GDAL where it
// reads the same thing, and the header reader, writer, row readers and RPF
// frames on small fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "nitf/fixture.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;
using nitffix::dump;
using nitffix::Image;

// A NITF file written again as `out` with image subheader 0 changed by
// `change`; false when the file cannot be read or written.
bool rewrite_subheader(const std::string& file, const std::string& out,
                       const std::function<void(nitf_image_subheader&)>& change) {
  const std::string bytes = nitffix::slurp(file);
  nitf_file f;
  nitf_image_subheader s;
  if (nitf_open(file.c_str(), "rb", &f) != 0) return false;
  if (nitf_read_image_subheader(0, &f, &s) != 0) {
    nitf_close(&f);
    return false;
  }
  nitf_file w = f;
  nitf_close(&f);
  change(s);
  w.fp = std::fopen(out.c_str(), "wb+");
  bool ok = w.fp && std::fwrite(bytes.data(), 1, bytes.size(), w.fp) == bytes.size() &&
            nitf_write_image_subheader(0, &w, &s) == 0;
  if (w.fp) ok = std::fclose(w.fp) == 0 && ok;
  nitf_image_subheader_free(&s);
  return ok;
}

// GDAL's pixels of a file as band-interleaved rows; empty when GDAL is absent.
std::string gdal_rows(const TempDir& dir, const std::string& file, bool expand = false) {
  const std::string out = (dir / "gdal.bil").string();
  std::vector<std::string> argv{tool_path("gdal_translate"), "-q", "-of", "ENVI", "-co", "INTERLEAVE=BIL"};
  if (expand) {
    argv.push_back("-expand");
    argv.push_back("rgb");
  }
  argv.push_back(file);
  argv.push_back(out);
  const RunResult r = run(argv, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return nitffix::slurp(out);
}

struct LayoutCase {
  const char* name;
  Image im;
};

TEST(NitfRows, LayoutsDepthsAndBlocksMatchTheImageAndGdal) {
  const LayoutCase cases[] = {
      {"B 8-bit grey one block", {4, 5, 1, 8, 'B', 0, 0}},
      {"B 8-bit RGB blocks", {9, 13, 3, 8, 'B', 4, 4, "NC", "RGB"}},
      {"P 8-bit RGB blocks", {9, 13, 3, 8, 'P', 4, 4, "NC", "RGB"}},
      {"S 8-bit RGB blocks", {9, 13, 3, 8, 'S', 4, 4, "NC", "RGB"}},
      {"B 16-bit grey blocks", {7, 6, 1, 16, 'B', 4, 4}},
      {"P 16-bit RGB one block", {5, 6, 3, 16, 'P', 0, 0, "NC", "RGB"}},
      {"S 16-bit RGB blocks", {7, 9, 3, 16, 'S', 8, 4, "NC", "RGB"}},
      {"1000 columns in blocks of 512", {3, 1000, 1, 8, 'B', 512, 2}},
  };
  const bool gdal = have_tool("gdal_translate");
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("nitf");
    const std::string file = (dir / "a.ntf").string();
    ASSERT_TRUE(nitffix::write_image(file, c.im));
    const RunResult r = dump({file, "--rows", "rows.raw"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string rows = nitffix::slurp((dir / "rows.raw").string());
    const std::vector<uint8_t> want = nitffix::expected_rows(c.im);
    EXPECT_EQ(rows, std::string(want.begin(), want.end()));
    if (gdal) {
      EXPECT_EQ(rows, gdal_rows(dir, file));
    }
  }
}

TEST(NitfRows, OneAndTwelveBitSamplesFollowTheirBitPacking) {
  TempDir dir("nitf");
  struct Case {
    int nbpp, cols;
    std::vector<uint8_t> data;
    std::vector<uint8_t> rows;  // bytes, or 16-bit little-endian
  };
  const Case cases[] = {
      {1, 10, {0xA5, 0xC0}, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1}},
      {12, 2, {0xAB, 0xCD, 0xEF}, {0xBC, 0x0A, 0xEF, 0x0D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nbpp);
    Image im{1, c.cols, 1, c.nbpp, 'B', 0, 0};
    nitf_file f;
    nitf_image_subheader s;
    nitffix::prepare(im, f, s);
    const std::string file = (dir / "bits.ntf").string();
    ASSERT_TRUE(nitffix::write_file(file, f, s, c.data));
    const RunResult r = dump({file, "--rows", "rows.raw"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(nitffix::slurp((dir / "rows.raw").string()), std::string(c.rows.begin(), c.rows.end()));
  }
}

TEST(NitfRows, BandSelectionsOfEveryLayout) {
  TempDir dir("nitf");
  for (char mode : {'B', 'P', 'S'}) {
    SCOPED_TRACE(mode);
    Image im{6, 7, 3, 8, mode, 4, 4, "NC", "RGB"};
    const std::string file = (dir / "a.ntf").string();
    ASSERT_TRUE(nitffix::write_image(file, im));
    for (const std::string bands : {"2", "2,0,1"}) {
      const RunResult r = dump({file, "--rows", "rows.raw", "--bands", bands}, dir);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      const std::string rows = nitffix::slurp((dir / "rows.raw").string());
      const std::vector<int> sel = bands == "2" ? std::vector<int>{2} : std::vector<int>{2, 0, 1};
      std::string want;
      for (int y = 0; y < im.rows; ++y)
        for (int b : sel)
          for (int x = 0; x < im.cols; ++x) want.push_back(char(nitffix::sample(b, y, x, 8)));
      EXPECT_EQ(rows, want) << bands;
    }
    const RunResult bad = dump({file, "--rows", "rows2.raw", "--bands", "3"}, dir);
    EXPECT_NE(bad.exit_code, 0);
    EXPECT_FALSE(fs::exists(dir / "rows2.raw"));
  }
}

TEST(NitfRows, UnsoundBlockGeometryIsRefused) {
  struct Case {
    const char* name;
    std::function<void(nitf_image_subheader&)> change;
  };
  const Case cases[] = {
      {"NBPR 0", [](nitf_image_subheader& s) { s.NBPR = 0; }},
      {"NBPC 0", [](nitf_image_subheader& s) { s.NBPC = 0; }},
      {"NPPBH 0", [](nitf_image_subheader& s) { s.NPPBH = 0; }},
      {"NPPBV 0", [](nitf_image_subheader& s) { s.NPPBV = 0; }},
      {"NBPP 0", [](nitf_image_subheader& s) { s.NBPP = 0; }},
      {"blocks short of NCOLS", [](nitf_image_subheader& s) { s.NPPBH = 3; }},
      {"a block column too many", [](nitf_image_subheader& s) { s.NBPR = 3; }},
      {"blocks short of NROWS", [](nitf_image_subheader& s) { s.NPPBV = 2; }},
      {"a block row too many", [](nitf_image_subheader& s) { s.NBPC = 3; }},
      {"NBPP 17", [](nitf_image_subheader& s) { s.NBPP = 17; }},
      {"IMODE R", [](nitf_image_subheader& s) { s.IMODE = 'R'; }},
  };
  TempDir dir("nitf");
  Image im{8, 8, 1, 8, 'B', 4, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nitf_file f;
    nitf_image_subheader s;
    nitffix::prepare(im, f, s);
    c.change(s);
    const std::string file = (dir / "g.ntf").string();
    ASSERT_TRUE(nitffix::write_file(file, f, s, nitffix::pack(im)));
    const RunResult r = dump({file, "--rows", "rows.raw"}, dir);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("nitfdump:"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "rows.raw"));
  }
  // The row reader itself refuses a buffer too small for the planes asked.
  nitf_file f;
  nitf_image_subheader s;
  nitffix::prepare(im, f, s);
  const std::string file = (dir / "ok.ntf").string();
  ASSERT_TRUE(nitffix::write_file(file, f, s, nitffix::pack(im)));
  ASSERT_EQ(nitf_open(file.c_str(), "rb", &f), 0);
  ASSERT_EQ(nitf_read_image_subheader(0, &f, &s), 0);
  std::vector<uint8_t> small(7);
  const int sel[3] = {0, 0, 0};
  EXPECT_EQ(nitf_read_row(&f, &s, sel, 1, 0, small), -1);
  std::vector<uint8_t> row(8);
  EXPECT_EQ(nitf_read_row(&f, &s, sel, 1, 8, row), -1);
  EXPECT_EQ(nitf_read_row(&f, &s, sel, 1, 7, row), 0);
  nitf_image_subheader_free(&s);
  nitf_close(&f);
}

// Every compression the reader does not decode is refused, by its line
// where it has one; codes outside the format's set ("M0", a lower-case
// code) too, where once their rows came back as whatever the buffer held. Through
// nitfdump --rows they end with a failing status and no rows file.
TEST(NitfRows, CompressionsRefusedByTheirCode) {
  struct Case {
    const char* ic;
    int rc;
    const char* line;
  };
  const Case cases[] = {
      {"C0", -1, ""},
      {"C1", -1, "BI-LEVEL Compression is not supported!\n"},
      {"C2", -1, "ARIDPCM Compression is not supported!\n"},
      {"C4", -1, "Vector Quantization Compression not supported!\n"},
      {"M4", -1, "Vector Quantization Compression not supported!\n"},
      {"M0", -1, "Compression M0 is not supported!\n"},
      {"c3", -1, "Compression c3 is not supported!\n"},  // codes are compared as they are
  };
  TempDir dir("nitf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ic);
    Image im{2, 3, 1, 8, 'B', 0, 0, c.ic, "MONO", "1.0 "};
    const std::string file = (dir / "c.ntf").string();
    ASSERT_TRUE(nitffix::write_image(file, im));
    nitf_file f;
    nitf_image_subheader s;
    ASSERT_EQ(nitf_open(file.c_str(), "rb", &f), 0);
    ASSERT_EQ(nitf_read_image_subheader(0, &f, &s), 0);
    EXPECT_STREQ(s.COMRAT, "1.0 ");
    std::vector<uint8_t> row(3, 0x77);
    const int sel[3] = {0, 0, 0};
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nitf_read_row(&f, &s, sel, 1, 0, row), c.rc);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    nitf_image_subheader_free(&s);
    nitf_close(&f);
    const RunResult r = dump({file, "--rows", "rows.raw"}, dir);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("nitfdump: cannot read row 0"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "rows.raw"));
  }
}

// JPEG-coded images of 12 bits a sample, in one block, in several and
// masked: nitfdump --rows names why it leaves them out, in the words
// IMAGEGRID uses, and writes no rows file.
TEST(NitfRows, TwelveBitJpegIsRefusedNamingTheDepth) {
  TempDir dir("nitf");
  struct Case {
    const char* name;
    int bw, bh;
    bool masked;
  };
  for (const Case& c : {Case{"one.ntf", 0, 0, false}, Case{"blocks.ntf", 8, 8, false}, Case{"masked.ntf", 8, 8, true}}) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir / c.name).string();
    Image im{16, 16, 1, 8, 'B', c.bw, c.bh, c.masked ? "M3" : "C3", "MONO", "00.0"};
    ASSERT_TRUE(c.masked ? nitffix::write_masked_jpeg_image(file, im, 75, -1) : nitffix::write_jpeg_image(file, im, 75));
    // The same file with a subheader that says 12 bits a sample.
    ASSERT_TRUE(rewrite_subheader(file, file, [](nitf_image_subheader& s) { s.NBPP = s.ABPP = 12; }));
    const RunResult r = dump({file, "--rows", "rows.raw"}, dir);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("nitfdump: " + file + " is a 12-bit JPEG-compressed NITF image: not supported"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "rows.raw"));
  }
}

TEST(NitfRows, RgbLutImagesExpandToThreePlanes) {
  TempDir dir("nitf");
  Image im{2, 4, 1, 8, 'B', 0, 0, "NC", "RGB/LUT"};
  nitf_file f;
  nitf_image_subheader s;
  nitffix::prepare(im, f, s);
  nitf_band& b = s.bands[0];
  b.NLUTS = 3;
  b.NELUT = 40;  // samples of 40 and above have no entry
  b.lut.resize(3 * 40);
  for (int j = 0; j < 3; ++j)
    for (int v = 0; v < 40; ++v) b.lut[j * 40 + v] = uint8_t(v * (j + 2) + 1);
  const std::vector<uint8_t> data{0, 5, 39, 40, 7, 255, 1, 2};
  const std::string file = (dir / "lut.ntf").string();
  ASSERT_TRUE(nitffix::write_file(file, f, s, data));
  const RunResult r = dump({file, "--rows", "rows.raw"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string want;
  for (int y = 0; y < 2; ++y)
    for (int j = 0; j < 3; ++j)
      for (int x = 0; x < 4; ++x) {
        const int v = data[y * 4 + x];
        want.push_back(char(v < 40 ? v * (j + 2) + 1 : 0));
      }
  EXPECT_EQ(nitffix::slurp((dir / "rows.raw").string()), want);
}

TEST(NitfJpeg, C3ImagesInOneBlockAndSeveralAgreeWithGdal) {
  if (!have_tool("gdal_translate")) GTEST_SKIP() << "gdal_translate is not installed";
  const Image cases[] = {
      {16, 24, 1, 8, 'B', 0, 0, "C3", "MONO", "00.0"},
      {32, 40, 3, 8, 'P', 0, 0, "C3", "RGB", "00.0"},
      {40, 48, 1, 8, 'B', 16, 16, "C3", "MONO", "00.0"},
      {40, 48, 3, 8, 'P', 16, 16, "C3", "RGB", "00.0"},
      {24, 32, 3, 8, 'P', 8, 8, "C3", "YCbCr601", "00.0"},
  };
  for (const Image& im : cases) {
    SCOPED_TRACE(std::to_string(im.bands) + " bands, blocks " + std::to_string(im.bw));
    TempDir dir("nitf");
    const std::string file = (dir / "j.ntf").string();
    ASSERT_TRUE(nitffix::write_jpeg_image(file, im, 90));
    const RunResult r = dump({file, "--rows", "rows.raw"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string rows = nitffix::slurp((dir / "rows.raw").string());
    const std::string gdal = gdal_rows(dir, file);
    ASSERT_EQ(rows.size(), std::size_t(im.rows) * im.cols * im.bands);
    ASSERT_EQ(rows.size(), gdal.size());
    int worst = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
      worst = std::max(worst, std::abs(int(uint8_t(rows[i])) - int(uint8_t(gdal[i]))));
    EXPECT_LE(worst, 1);
  }
}

// Masked JPEG images (M3), of one block and of several with one not
// stored: their rows as GDAL reads them (they failed with "cannot read row").
TEST(NitfJpeg, MaskedImagesDumpTheirRowsAsGdalReadsThem) {
  if (!have_tool("gdal_translate")) GTEST_SKIP() << "gdal_translate is not installed";
  struct Case {
    Image im;
    int absent;
  } cases[] = {{{16, 16, 1, 8, 'B', 8, 8, "M3", "MONO", "00.0"}, 1}, {{16, 16, 3, 8, 'P', 0, 0, "M3", "RGB", "00.0"}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.im.bands) + " bands");
    TempDir dir("nitfm3");
    const std::string file = (dir / "m.ntf").string();
    ASSERT_TRUE(nitffix::write_masked_jpeg_image(file, c.im, 75, c.absent));
    const RunResult r = dump({file, "--rows", "rows.raw"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string rows = nitffix::slurp((dir / "rows.raw").string());
    const std::string gdal = gdal_rows(dir, file);
    ASSERT_EQ(rows.size(), std::size_t(c.im.rows) * c.im.cols * c.im.bands);
    EXPECT_EQ(rows, gdal);
  }
}

TEST(NitfJpeg, BadStreamsAndBlockSizesFailWithoutEndingTheProgram) {
  TempDir dir("nitf");
  Image im{16, 16, 1, 8, 'B', 0, 0, "C3", "MONO", "00.0"};
  const std::string file = (dir / "j.ntf").string();
  ASSERT_TRUE(nitffix::write_jpeg_image(file, im, 90));
  // A stream cut short and a block of another size than the subheader's.
  std::string bytes = nitffix::slurp(file);
  write_file(dir / "cut.ntf", bytes.substr(0, bytes.size() - 200));
  ASSERT_TRUE(rewrite_subheader(file, (dir / "sized.ntf").string(), [](nitf_image_subheader& s) {
    s.NPPBH = 8;
    s.NCOLS = 8;
  }));
  // The cut file is refused with its header: its lengths run past its end.
  for (const char* name : {"cut.ntf", "sized.ntf"}) {
    SCOPED_TRACE(name);
    const RunResult r = dump({(dir / name).string(), "--rows", "rows.raw"}, dir);
    EXPECT_NE(r.exit_code, 0);
    const char* says = name[0] == 'c' ? "nitfdump: cannot read NITF 2.0 file" : "nitfdump: cannot read row";
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "rows.raw"));
  }
}

TEST(NitfJpeg, ComratDigitInstallsItsQuantizationTable) {
  // The stream is coded with table level 3 of the format; its own table
  // (all ones) is replaced only when COMRAT's fourth character is 3.
  TempDir dir("nitf");
  Image im{8, 8, 1, 8, 'B', 0, 0, "C3", "MONO", "00.0"};
  const std::string plain = (dir / "q0.ntf").string();
  ASSERT_TRUE(nitffix::write_jpeg_image(plain, im, 100));
  const RunResult r0 = dump({plain, "--rows", "q0.raw"}, dir);
  ASSERT_EQ(r0.exit_code, 0) << r0.err;
  // Same stream, COMRAT "00.3": the decoder dequantizes with level 3's
  // larger steps, so the rows differ from the stream's own decoding.
  std::string bytes = nitffix::slurp(plain);
  const std::size_t at = bytes.find("C300.0");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 5] = '3';
  write_file(dir / "q3.ntf", bytes);
  const RunResult r3 = dump({(dir / "q3.ntf").string(), "--rows", "q3.raw"}, dir);
  ASSERT_EQ(r3.exit_code, 0) << r3.err;
  const std::string a = nitffix::slurp((dir / "q0.raw").string());
  const std::string b = nitffix::slurp((dir / "q3.raw").string());
  ASSERT_EQ(a.size(), b.size());
  EXPECT_NE(a, b);
  // q0 is the stream's own decoding: within 1 of the image at quality 100.
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(uint8_t(a[i]), nitffix::sample(0, i / 8, i % 8, 8), 2) << i;
}

}  // namespace

namespace {

TEST(NitfRows, MaskedImagesFindTheirBlocksThroughTheMaskTable) {
  // Four 4 x 4 blocks; block 1 is not stored and the others are stored in
  // reverse order behind the table.
  Image im{8, 8, 1, 8, 'B', 4, 4, "NM"};
  nitf_file f;
  nitf_image_subheader s;
  nitffix::prepare(im, f, s);
  const std::vector<uint8_t> blocks = nitffix::pack(im);
  const uint32_t offsets[4] = {32, 0xFFFFFFFFu, 16, 0};
  std::vector<uint8_t> data;
  auto be = [&](uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) data.push_back(uint8_t(v >> (8 * i)));
  };
  be(10 + 16, 4);  // IMDATOFF
  be(4, 2);        // BMRLNTH
  be(0, 2);
  be(0, 2);
  for (uint32_t o : offsets) be(o, 4);
  for (int b : {3, 2, 0}) data.insert(data.end(), blocks.begin() + b * 16, blocks.begin() + b * 16 + 16);
  TempDir dir("nitf");
  const std::string file = (dir / "nm.ntf").string();
  ASSERT_TRUE(nitffix::write_file(file, f, s, data));
  ASSERT_EQ(nitf_open(file.c_str(), "rb", &f), 0);
  ASSERT_EQ(nitf_read_image_subheader(0, &f, &s), 0);
  nitf_mask_table mask;
  ASSERT_EQ(nitf_read_mask_table(0, &f, &s, &mask), 0);
  EXPECT_EQ(mask.IMDATOFF, 26u);
  EXPECT_EQ(mask.block_offsets, std::vector<uint32_t>(offsets, offsets + 4));
  nitf_image_subheader_free(&s);
  nitf_close(&f);
  const RunResult r = dump({file, "--rows", "rows.raw"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string want;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) want.push_back(char(y < 4 && x >= 4 ? 0 : nitffix::sample(0, y, x, 8)));
  const std::string rows = nitffix::slurp((dir / "rows.raw").string());
  EXPECT_EQ(rows, want);
  if (have_tool("gdal_translate")) {
    EXPECT_EQ(rows, gdal_rows(dir, file));
  }
}

}  // namespace
