// ADRG distribution files and image reader, read against GDAL's own ADRG
// sets and hand-made record files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "adrg/adrg_fixtures.h"
#include "image/adrg/adrg.h"
#include "image/georef.h"
#include "image/image.h"
#include "support/capture.h"

using namespace adrgtest;
using testsupport::TempDir;

namespace {

// Checks the ADRG reader in two ways. The AdrgFiles tests build small descriptive files byte by
// byte and check the corners, tile counts and tile maps read from them, and that damaged files are
// refused. The GdalAdrg tests have GDAL write a real set from a generated raster, then compare
// extents, pixels and checksums. Expected pixels come from the same pixel() formula that filled
// the raster, so the two must change together.
std::string read(const fs::path& p) { return testsupport::read_file(p); }
void write(const fs::path& p, const std::string& s) { testsupport::write_file(p, s); }

// A general file with one image record whose fields sit where the readers
// expect them.
struct GenSpec {
  // gen_file strings these values together without separators, so a replacement must keep the
  // length of its default or everything behind it shifts.
  std::string name = "XXXXXX01";
  std::string zone = "03";
  std::string arv = "01000000", brv = "00400000";
  std::string lon = "+0100000.00", lat = "+520000.00";
  std::string rows = "012", cols = "010";
  std::string tim_flag = "N";
  std::string count = "01";
  // Kept apart from `lat`, so that a test can move the overview to a polar latitude and leave the
  // image record alone.
  std::string ovr_lat = "+520000.00";
  std::string tim;  // tile numbers after the image record's fields
};

std::string gen_file(const GenSpec& g) {
  std::string out = record("DDR");
  out += record(pad("DSS01\x1e", 10) + g.count + "0101\x1e");
  // The literals are split after \x1e because a hex escape takes in every hex digit that follows;
  // "\x1eADRG" would swallow the A and the D. The same holds for the "3" further on.
  std::string ovr = pad("OVV01\x1e" "ADRG", 10) + pad(g.name, 8) + "\x1e" "3" + g.arv + g.brv + g.lon + g.ovr_lat;
  ovr += std::string(25, ' ') + "001001" + std::string(29, ' ') + "N" + std::string(47, ' ');
  out += record(ovr);
  std::string gin = pad("GIN01\x1e" "ADRG", 10) + pad(g.name, 8) + std::string(110, ' ') + g.zone;
  gin += std::string(6, ' ') + g.arv + g.brv + g.lon + g.lat + std::string(89, ' ') + g.rows + g.cols;
  gin += std::string(29, ' ') + g.tim_flag + std::string(47, ' ') + g.tim;
  out += record(gin);
  return out;
}

// Extensions count in all upper or all lower case, while mixed case, an unknown extension or a
// name without a dot gives -1. The capture checks that a refusal prints no message.
TEST(AdrgFiles, KindByExtension) {
  const struct {
    const char* name;
    int kind;
  } cases[] = {{"a/ABCDEF01.CPH", 1}, {"ABCDEF01.cph", 1}, {"ABCDEF01.IMG", 2}, {"x.img", 2},
               {"ABCDEF01.OVR", 3},   {"ABCDEF01.ovr", 3}, {"ABCDEF01.L01", 4}, {"ABCDEF01.l07", 4},
               {"ABCDEF01.txt", -1},  {"ABCDEF01.Img", -1}, {"IMG", -1},        {"", -1}};
  for (const auto& c : cases) {
    Capture cap;
    EXPECT_EQ(adrg_file_kind(c.name), c.kind) << c.name;
    EXPECT_TRUE(cap.lines.empty()) << c.name;
  }
}

TEST(AdrgFiles, ImageCornersZoneAndReferenceLatitude) {
  TempDir t("adrg");
  write(t / "XXXXXX01.GEN", gen_file(GenSpec{}));
  double x0, y0, x1, y1;
  // `tim` starts at -1, so the 0 expected below proves that the call has set it.
  int tc = 0, tr = 0, tim = -1;
  ASSERT_EQ(adrg_geo_get((t / "XXXXXX01.IMG").c_str(), x0, y0, x1, y1, tc, tr, tim), 1);
  // Corners are in arc seconds: 10 degrees is 36000 and 52 degrees is 187200.
  EXPECT_NEAR(x0, 36000.0, 1e-6);
  EXPECT_NEAR(y0, 187200.0, 1e-6);
  // The 10 tile columns of 128 pixels make 1280, so the last pixel lies 1279 steps from the first.
  // A step is 1296000 / 1000000 = 1.296 seconds. Down the image, 12 tile rows make 1536 pixels
  // with a step of 1296000 / 400000 = 3.24.
  EXPECT_NEAR(x1, x0 + 1279 * 1.296, 1e-6);
  EXPECT_NEAR(y1, y0 - 1535 * 3.24, 1e-6);
  EXPECT_EQ(tc, 10);
  EXPECT_EQ(tr, 12);
  EXPECT_EQ(tim, 0);
  // The zone is not among the call's results; it is kept from the adrg_geo_get call just before,
  // so the order matters.
  EXPECT_EQ(adrg_zone(), 3);
  double lat = 0;
  int flag = -1;
  EXPECT_EQ(adrg_zone_lat(lat, flag), 0);
  EXPECT_DOUBLE_EQ(lat, 0.9126082178192564);
  EXPECT_EQ(flag, 1);

  // A polar overview sets the zone to 9, which has no reference latitude flag.
  GenSpec polar;
  polar.ovr_lat = "+850000.00";
  write(t / "XXXXXX01.GEN", gen_file(polar));
  ASSERT_EQ(adrg_geo_get((t / "XXXXXX01.OVR").c_str(), x0, y0, x1, y1, tc, tr, tim), 1);
  EXPECT_EQ(adrg_zone(), 9);
  EXPECT_EQ(adrg_zone_lat(lat, flag), 0);
  EXPECT_EQ(flag, 0);
  // The corner of a polar overview is a distance from the pole instead of arc seconds: 5 is 90
  // less the latitude of 85 degrees, and 10 is the longitude.
  EXPECT_NEAR(y0, -std::cos(10 * 0.017453292519943) * 5 * 111217.77777777778, 1e-6);

  Capture cap;
  EXPECT_EQ(adrg_geo_get((t / "YYYYYY01.OVR").c_str(), x0, y0, x1, y1, tc, tr, tim), -1);
  EXPECT_TRUE(cap.has("Can not open .GEN file"));
  // The general file now exists, but its records still name XXXXXX01, so the failure moves from
  // opening the file to matching the name.
  write(t / "YYYYYY01.GEN", gen_file(GenSpec{}));
  EXPECT_EQ(adrg_geo_get((t / "YYYYYY01.OVR").c_str(), x0, y0, x1, y1, tc, tr, tim), -1);
  EXPECT_TRUE(cap.has("No match in image .OVR data file"));
}

TEST(AdrgFiles, TransmittalHeaderAndLegend) {
  TempDir t("adrg");
  // The counts are expected in the fourth record, so three fillers go in front. Behind the 726
  // blanks stand 4 rows and 3 columns.
  write(t / "TRANSH01.THF", record("A") + record("B") + record("C") + record(std::string(726, ' ') + "004003"));
  double x[4];
  int tc = 0, tr = 0, tim = -1;
  ASSERT_EQ(adrg_geo_get((t / "ABCDEF01.CPH").c_str(), x[0], x[1], x[2], x[3], tc, tr, tim), 1);
  // A legend or transmittal image has no position on the ground, and all four corners carry this
  // marker value.
  for (double v : x) EXPECT_EQ(v, -999999.0);
  EXPECT_EQ(tr, 4);
  EXPECT_EQ(tc, 3);
  EXPECT_EQ(tim, 0);
  std::vector<uint16_t> map(12);
  {
    Capture cap;
    EXPECT_EQ(adrg_tim_get((t / "ABCDEF01.CPH").c_str(), map, 3, 4), -1);
    EXPECT_TRUE(cap.has("No TIM for .CPH file"));
  }

  // The legend's source graphics file is named after its directory; only the
  // upper-case extension exists.
  fs::create_directory(t / "LEGEND01");
  std::string head = pad("SOU01\x1e", 10) + "02" + "00" + std::string(388, ' ');
  const std::string pair = "+0100000.00+500000.00";
  head += pair + "+0110000.00+500000.00" + pair + "\x1e";
  std::string sou = record("DDR") + record(head);
  // The first graphic has another name, so the reader must pass over it and take its values from
  // the second one.
  sou += record(std::string(40, ' ') + "001001" + std::string(17, ' ') + "OTHER001.L02" + "N");
  // The second graphic has 2 rows of 3 tiles and ends in six tile numbers of five digits: 1, 2, 0,
  // 4, 5 and 6.
  sou += record(std::string(40, ' ') + "002003" + std::string(17, ' ') + "LEGEND01.L01" + "Y" + std::string(47, ' ') +
                "000010000200000000040000500006");
  write(t / "LEGEND01" / "LEGEND01.SOU", sou);
  const std::string legend = (t / "LEGEND01" / "LEGEND01.L01").string();
  ASSERT_EQ(adrg_geo_get(legend.c_str(), x[0], x[1], x[2], x[3], tc, tr, tim), 1);
  EXPECT_EQ(tr, 2);
  EXPECT_EQ(tc, 3);
  EXPECT_EQ(tim, 1);
  EXPECT_EQ(x[0], -999999.0);
  // Filled with 99, so an entry the reader leaves out cannot pass for the 0 of an empty tile.
  std::vector<uint16_t> lmap(6, 99);
  ASSERT_EQ(adrg_tim_get(legend.c_str(), lmap, 3, 2), 1);
  EXPECT_EQ(lmap, (std::vector<uint16_t>{1, 2, 0, 4, 5, 6}));
}

// Damaged descriptive files fail the call instead of being trusted.
TEST(AdrgFiles, DamagedGeneralFilesFail) {
  TempDir t("adrg");
  const std::string good = gen_file(GenSpec{});
  GenSpec bad_count;
  bad_count.count = "x1";
  GenSpec bad_zone;
  bad_zone.zone = "19";
  GenSpec bad_rows;
  bad_rows.rows = "0a2";
  std::string zero_entry = good;
  // Byte 20 of the leader tells how many digits the length takes in a directory entry; record()
  // writes 5 there.
  zero_entry[20] = '0';
  std::string base_outside = good;
  // Bytes 12 to 16 of the leader hold the offset of the field area, 37 in a record made by
  // record().
  base_outside.replace(12, 5, "99999");
  const struct {
    const char* what;
    // The image record is longer than the 200 bytes cut off, so the file ends inside it, short of
    // the length its leader states.
    std::string file;
  } cases[] = {{"truncated", good.substr(0, good.size() - 200)},
               {"count not a number", gen_file(bad_count)},
               {"zone 19", gen_file(bad_zone)},
               {"tile rows not a number", gen_file(bad_rows)},
               {"zero entry size", zero_entry},
               {"base address outside its record", base_outside},
               {"empty", ""}};
  for (const auto& c : cases) {
    write(t / "XXXXXX01.GEN", c.file);
    double x0, y0, x1, y1;
    int tc = 0, tr = 0, tim = 0;
    EXPECT_EQ(adrg_geo_get((t / "XXXXXX01.IMG").c_str(), x0, y0, x1, y1, tc, tr, tim), -1) << c.what;
  }
}

class GdalAdrg : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so machines without the GDAL tools
    // report these tests as skipped, not failed.
    if (!testsupport::have_tool("gdal_translate") || !testsupport::have_tool("gdalinfo"))
      GTEST_SKIP() << "gdal-bin is not installed";
    // At 128 pixels a tile, 200 rows and 300 columns need 2 by 3 tiles. The set is therefore 256
    // by 384 pixels, with padding beyond the raster.
    ASSERT_TRUE(gdal_adrg(dir.path(), 200, 300, 10.0, 50.0, 1.0 / 300, 1.0 / 400));
  }
  fs::path img() const { return dir / "ABCDEF01.IMG"; }
  // Replace the image record's tile number `index` (0-based).
  void set_tile(int index, const char* number) {
    std::string gen = read(dir / "ABCDEF01.GEN");
    // The tile index is found by its first three entries, 1, 2 and 3, so this works only while
    // those are unchanged.
    const size_t at = gen.rfind("000010000200003");
    ASSERT_NE(at, std::string::npos);
    // The number must have five digits, or the record would no longer fit the lengths in its
    // leader and directory.
    gen.replace(at + 5 * static_cast<size_t>(index), 5, number);
    write(dir / "ABCDEF01.GEN", gen);
  }
  testsupport::RunResult imgcopy(const std::vector<std::string>& args) {
    std::vector<std::string> a{testsupport::bin("imgcopy").string()};
    a.insert(a.end(), args.begin(), args.end());
    return testsupport::run(a, dir.path());
  }
  TempDir dir{"adrg"};
};

TEST_F(GdalAdrg, PixelsExtentAndDataStartAgreeWithGdal) {
  const auto r = imgcopy({img().string(), "out.tif", "7"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto theirs = checksums(dir / "ABCDEF01.GEN");
  ASSERT_EQ(theirs.size(), 3u);
  // Equal checksums for all three bands show that the copy has the same pixels as GDAL's own
  // reading, padding included.
  EXPECT_EQ(checksums(dir / "out.tif"), theirs);

  double box[4];
  ASSERT_EQ(imgboxC(IMG_ADRG, img().c_str(), box), 1);
  // The box covers the padded tiles, not just the raster: 384 / 300 = 1.28 degrees to the east and
  // 256 / 400 = 0.64 to the south.
  const double expect[4] = {10.0 * 3600, 49.36 * 3600, 11.28 * 3600, 50.0 * 3600};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], expect[i], 1e-6) << i;
  int rows = 0, cols = 0, bands = 0;
  ASSERT_EQ(img_size_get(IMG_ADRG, img().c_str(), rows, cols), 1);
  EXPECT_EQ(rows, 256);
  EXPECT_EQ(cols, 384);
  EXPECT_EQ(img_band_count(IMG_ADRG, img().c_str(), bands), 1);
  EXPECT_EQ(bands, 3);

  img_handle h;
  ASSERT_EQ(img_open(h, img().c_str(), IMG_ADRG, 0, 0, nullptr, nullptr), 1);
  // The image field holds the six tiles and the record's field terminator.
  EXPECT_EQ(adrg_data_start(h), static_cast<int64_t>(fs::file_size(img())) - 6 * ADRG_TILE_BYTES - 1);
  int32_t header[5];
  ASSERT_EQ(adrg_header_get(header), 0);
  EXPECT_EQ(header[0], 256);
  EXPECT_EQ(header[1], 384);
  EXPECT_EQ(header[2], 2);
  img_close(h);
}

TEST_F(GdalAdrg, RectanglesStripsAndEmptyTiles) {
  // Entry 1 is the second tile of the top row, covering columns 128 to 255 of rows 0 to 127.
  set_tile(1, "00000");
  img_handle h;
  ASSERT_EQ(img_open(h, img().c_str(), IMG_ADRG, 2, 0, nullptr, nullptr), 1);
  ASSERT_EQ(img_window_set(h, IMG_ADRG, 0, h.cols - 1, 0, h.rows - 1), 1);
  // Columns 120 .. 135 of two rows: eight from tile 1, eight from the empty tile 2.
  std::vector<uint8_t> p[3];
  // Filled with 7, so the zeros expected of the empty tile must have been written by the reader.
  for (auto& v : p) v.assign(32, 7);
  uint8_t* planes[3] = {p[0].data(), p[1].data(), p[2].data()};
  ASSERT_EQ(adrg_read_rect(h, 120, 1, 16, 2, planes, 16), 1);
  for (int b = 0; b < 3; ++b)
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 16; ++c)
        EXPECT_EQ(p[b][static_cast<size_t>(r * 16 + c)], c < 8 ? pixel(b, 1 + r, 120 + c) : 0) << b << " " << r << " " << c;
  // Each rectangle breaks one rule: a negative start, a start or an end past column 384, an end
  // past row 256, or no width. None is cut down to fit.
  const struct {
    int x, y, w, rows;
  } refused[] = {{-1, 0, 4, 1}, {0, -1, 4, 1}, {384, 0, 1, 1}, {380, 0, 8, 1}, {0, 250, 4, 8}, {0, 0, 0, 1}};
  for (const auto& c : refused) EXPECT_EQ(adrg_read_rect(h, c.x, c.y, c.w, c.rows, planes, 16), -1) << c.x << "," << c.y;

  // Rows come from 64-row strips, in any order; band 2 is the green plane.
  for (int row : {70, 65, 130, 3, 255}) {
    ASSERT_GE(h.row_transfer(h, row), 0) << row;
    for (int c : {0, 127, 299})
      EXPECT_EQ(h.row8[c], row < 200 ? pixel(1, row, c) : 0) << row << " " << c;
    // Column 200 is empty in the top tile row only; from row 128 on it belongs to another tile,
    // which still has its pixels.
    EXPECT_EQ(h.row8[200], (row >= 128 && row < 200) ? pixel(1, row, 200) : 0) << row;
  }
  EXPECT_EQ(h.row_transfer(h, 256), -1);
  img_close(h);

  // GDAL reads the empty tile as zeros too.
  ASSERT_EQ(imgcopy({img().string(), "out.tif", "7"}).exit_code, 0);
  EXPECT_EQ(checksums(dir / "out.tif"), checksums(dir / "ABCDEF01.GEN"));
}

// Tiles are found by the index whatever their order in the file: tiles read
// together are only those that follow one another there, and a tile named
// twice is read twice.
TEST_F(GdalAdrg, TilesOutOfFileOrder) {
  std::string gen = read(dir / "ABCDEF01.GEN");
  const size_t at = gen.rfind("000010000200003");
  ASSERT_NE(at, std::string::npos);
  // The top row now names file tiles 2, 1 and 2, while the second row keeps its own.
  gen.replace(at, 15, "000020000100002");
  write(dir / "ABCDEF01.GEN", gen);
  img_handle h;
  ASSERT_EQ(img_open(h, img().c_str(), IMG_ADRG, 0, 0, nullptr, nullptr), 1);
  std::vector<uint8_t> p[3];
  for (auto& v : p) v.assign(2 * 384, 7);
  uint8_t* planes[3] = {p[0].data(), p[1].data(), p[2].data()};
  for (const int y : {5, 126}) {
    ASSERT_EQ(adrg_read_rect(h, 0, y, 384, 2, planes, 384), 1);
    for (int b = 0; b < 3; ++b)
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 384; c += 37) {
          // Row 128 on is the second tile row, in the file's order.
          const int want = y + r >= 128 ? pixel(b, y + r, c) : pixel(b, y + r, c < 128 ? c + 128 : c - 128);
          ASSERT_EQ(p[b][static_cast<size_t>(r * 384 + c)], want) << b << " " << y + r << " " << c;
        }
  }
  img_close(h);
}

TEST_F(GdalAdrg, BadOpensAndTilesBeyondTheFileFail) {
  img_handle h;
  EXPECT_EQ(img_open(h, img().c_str(), IMG_ADRG, 0, 1, nullptr, nullptr), -1);
  EXPECT_EQ(img_open(h, img().c_str(), IMG_ADRG, 4, 0, nullptr, nullptr), -1);
  // The handle is closed after two failed opens and used again below, so a failed open must leave
  // it fit for both.
  img_close(h);
  // Only the last entry is bad, so the tiles before it can be read. The copy must still fail as a
  // whole and leave no output file.
  set_tile(5, "00099");
  const auto r = imgcopy({img().string(), "out.tif", "7"});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_FALSE(fs::exists(dir / "out.tif"));
  // A data file without its image record does not open.
  write(img(), record("DDR"));
  Capture cap;
  EXPECT_EQ(img_open(h, img().c_str(), IMG_ADRG, 1, 0, nullptr, nullptr), -1);
  EXPECT_TRUE(cap.has("Can not open image data file")) << cap.all();
  img_close(h);
}

}  // namespace
