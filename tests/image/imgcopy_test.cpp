// imgcopy from TIFF to every type GDAL reads: each output, read by GDAL,
// holds the input's cells in the input's row order (BMP, stored bottom-up,
// at 1, 8 and 24 bits included); signed samples keep their sign or are
// refused.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

// Band `band` as GDAL reads it, top row first; empty when GDAL cannot.
std::vector<double> gdal_cells(const std::string& path, int band) {
  const std::vector<std::string> argv = {testsupport::tool_path("gdal_translate"), "-q", "-b", std::to_string(band),
                                         "-of", "AAIGrid", path, "/vsistdout/"};
  std::istringstream in(testsupport::run(argv, fs::path(path).parent_path()).out);
  std::string line;
  std::vector<double> v;
  while (std::getline(in, line)) {
    if (line.empty() || std::isalpha(static_cast<unsigned char>(line[0]))) continue;
    std::istringstream row(line);
    double d;
    while (row >> d) v.push_back(d);
  }
  return v;
}

}  // namespace

TEST(ImgCopy, FromTiffToEveryTypeKeepsTheRows) {
  if (!testsupport::have_tool("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  TempDir dir("imgcopy");
  const std::string d = dir.path().string();
  // 9 x 6 cells, every row different, below `limit`.
  auto ascii = [&](const std::string& name, int limit, int seed) {
    std::ostringstream t;
    t << "ncols 9\nnrows 6\nxllcorner 100\nyllcorner 200\ncellsize 10\n";
    for (int r = 0; r < 6; ++r) {
      for (int c = 0; c < 9; ++c) t << (c ? " " : "") << (r * 11 + c * 5 + seed * 3 + r * c) % limit;
      t << "\n";
    }
    write_file(dir / name, t.str());
  };
  ascii("one.asc", 2, 0);
  ascii("b1.asc", 256, 1);
  ascii("b2.asc", 256, 2);
  ascii("b3.asc", 256, 3);
  ASSERT_EQ(std::system(("cd '" + d + "' && gdal_translate -q -ot Byte -co NBITS=1 one.asc bits1.tif && "
                         "gdal_translate -q -ot Byte b1.asc bits8.tif && gdalbuildvrt -q -separate rgb.vrt "
                         "b1.asc b2.asc b3.asc && gdal_translate -q -ot Byte rgb.vrt bits24.tif")
                            .c_str()),
            0);
  struct Input {
    const char* name;
    int bands;
    bool one_bit;  // GDAL reads 1-bit images of these types only
  };
  struct Output {
    int type;
    const char* ext;
  };
  const Input inputs[] = {{"bits1.tif", 1, true}, {"bits8.tif", 1, false}, {"bits24.tif", 3, false}};
  const Output outputs[] = {{3, "lan"}, {7, "tif"}, {8, "bil"}, {9, "bip"}, {11, "bsq"}, {12, "img"}, {14, "bmp"}};
  for (const Input& in : inputs)
    for (const Output& o : outputs) {
      if (in.one_bit && o.type != 7 && o.type != 12 && o.type != 14) continue;
      const std::string what = std::string(in.name) + " to type " + std::to_string(o.type);
      const std::string out = std::string("out.") + o.ext;
      const testsupport::RunResult r = testsupport::run(
          {testsupport::bin("imgcopy").string(), in.name, out, std::to_string(o.type)}, dir.path());
      ASSERT_EQ(r.exit_code, 0) << what << "\n" << r.err;
      for (int b = 1; b <= in.bands; ++b) {
        const std::vector<double> want = gdal_cells(d + "/" + in.name, b);
        ASSERT_EQ(want.size(), 54u) << what;
        EXPECT_EQ(gdal_cells(d + "/" + out, b), want) << what << " band " << b;
      }
      for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
        if (e.path().stem() == "out") fs::remove(e.path());
    }
}

// Signed 8-bit samples: copied as signed where the output type has signed
// samples (IMAGINE, TIFF, BIL), refused with a message and nothing written
// where it has none, whatever the bit patterns would say.
TEST(ImgCopy, SignedSamplesStaySignedOrAreRefused) {
  TempDir dir("imgcopy");
  // -128 -1 0 / 5 127 -7 as a signed 8-bit BIL, then as IMAGINE through our
  // own writer.
  write_file(dir / "s.bil", std::string("\x80\xff\x00\x05\x7f\xf9", 6));
  write_file(dir / "s.hdr", "BYTEORDER I\nLAYOUT BIL\nNROWS 2\nNCOLS 3\nNBITS 8\nPIXELTYPE SIGNEDINT\n");
  auto copy = [&](const std::string& in, const std::string& out, int type) {
    return testsupport::run({testsupport::bin("imgcopy").string(), in, out, std::to_string(type)}, dir.path());
  };
  testsupport::RunResult r = copy("s.bil", "s.img", 12);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Our reader of each copy: back to a signed BIL, whose bytes are the input's.
  for (const char* out : {"s.img", "c.tif", "c.img"}) {
    SCOPED_TRACE(out);
    if (std::string(out) != "s.img") {
      r = copy("s.img", out, std::string(out).back() == 'f' ? 7 : 12);
      ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    fs::remove(dir / "b.bil");
    r = copy(out, "b.bil", 8);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testsupport::read_file(dir / "b.bil"), std::string("\x80\xff\x00\x05\x7f\xf9", 6));
  }
  if (testsupport::have_tool("gdalinfo")) {
    // GDAL of this age reads signed bytes as unsigned with PIXELTYPE=SIGNEDBYTE.
    for (const char* out : {"s.img", "c.tif"}) {
      const testsupport::RunResult info = testsupport::run({testsupport::tool_path("gdalinfo"), out}, dir.path());
      EXPECT_NE(info.out.find("PIXELTYPE=SIGNEDBYTE"), std::string::npos) << out << "\n" << info.out;
      EXPECT_EQ(gdal_cells((dir / out).string(), 1), (std::vector<double>{128, 255, 0, 5, 127, 249})) << out;
    }
  }
  // Types without signed samples: refused, no image and no world file.
  const struct {
    int type;
    const char* out;
  } refused[] = {{2, "r.ras"}, {3, "r.gis"}, {14, "r.bmp"}, {15, "r.jpg"}};
  for (const auto& t : refused) {
    SCOPED_TRACE(t.out);
    r = copy("s.img", t.out, t.type);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE((r.out + r.err).find("cannot be stored in the output image, whose samples hold 0 to"), std::string::npos)
        << r.out << r.err;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
      EXPECT_NE(e.path().stem(), "r") << e.path();
  }
}
