// World files, sizes and transformations by type, identification of image
// names, and the routine-style queries with the georeference table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/georef.h"
#include "image/image.h"
#include "image/single_image.h"
#include "image_helpers.h"
#include "support/test_support.h"
#include "vkbase/messages.h"
#include "vkgridio/gridio.h"

namespace {

using testsupport::have_tool;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;
namespace fs = std::filesystem;

// A minimal uncompressed 8-bit TIFF of w x h pixels (little-endian).
std::string tiff(int w, int h) {
  // Multi-byte values go out low byte first, as the "II" mark promises. Both writers append to t,
  // so the order of the calls below is the file layout.
  std::string t = "II";
  auto u16 = [&](int v) { t += static_cast<char>(v & 255); t += static_cast<char>(v >> 8); };
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) t += static_cast<char>(v >> (8 * i) & 255); };
  u16(42);
  u32(8);
  const int n = 8;
  u16(n);
  // The offset of the pixels, just past the directory: 8 header bytes, 2 for the entry count, 8
  // entries of 12 bytes and 4 for the next-directory offset make 110. Adding a tag means raising
  // n, or this offset points into the directory.
  const uint32_t data = 8 + 2 + n * 12 + 4;
  // Each entry holds a single value in four bytes. A 16-bit value (type 3) must sit in the first
  // two of them, which low-byte-first order gives without a separate case.
  auto tag = [&](int id, int type, uint32_t v) { u16(id); u16(type); u32(1); u32(v); };
  tag(256, 3, w);
  tag(257, 3, h);
  tag(258, 3, 8);
  tag(259, 3, 1);
  tag(262, 3, 1);
  tag(273, 4, data);
  tag(278, 3, h);
  // The rows per strip equal h, so one strip holds the whole image, and at one byte per pixel its
  // length is w * h.
  tag(279, 4, static_cast<uint32_t>(w * h));
  u32(0);
  t += std::string(static_cast<size_t>(w * h), '\x40');
  return t;
}

// Writes a 2 x 2 single-band image: a 128-byte header and four zero pixels. The numbers are copied
// in the byte order of the host. Callers vary only the map type, so a different transformation can
// come only from that field.
void erdas_file(const fs::path& p, int map_type) {
  std::string h(128 + 4, '\0');
  std::memcpy(&h[0], "HEAD74", 6);
  const int16_t bands = 1, map = static_cast<int16_t>(map_type);
  const int32_t cols = 2, rows = 2;
  const float x = 500, y = 900, dx = 10, dy = 20;
  std::memcpy(&h[8], &bands, 2);
  std::memcpy(&h[16], &cols, 4);
  std::memcpy(&h[20], &rows, 4);
  std::memcpy(&h[88], &map, 2);
  std::memcpy(&h[112], &x, 4);
  std::memcpy(&h[116], &y, 4);
  std::memcpy(&h[120], &dx, 4);
  std::memcpy(&h[124], &dy, 4);
  write_file(p, h);
}

TEST(WorldFiles, SearchOrderAndFormat) {
  TempDir dir("geo");
  const std::string img = (dir / "photo.jpg").string();
  double w[6];
  // The three names are created from the last one searched to the first. Each new file must take
  // over from those already there, and w[4] tells which was read: 3, then 2, then 1.
  write_file(dir / "photo.jpg.world", "1 0 0 -1 3 3\n");
  ASSERT_EQ(img_world_read(img.c_str(), w), 1);
  EXPECT_EQ(w[4], 3);
  write_file(dir / "photo.jpgw", "1 0 0 -1 2 2\n");
  ASSERT_EQ(img_world_read(img.c_str(), w), 1);
  EXPECT_EQ(w[4], 2);
  write_file(dir / "photo.jgw", "1 0 0 -1 1 1\n");
  ASSERT_EQ(img_world_read(img.c_str(), w), 1);
  EXPECT_EQ(w[4], 1);
  // a found file with five numbers is no world file, and no later name is tried
  write_file(dir / "photo.jgw", "1 0 0 -1 1\n");
  EXPECT_EQ(img_world_read(img.c_str(), w), -1);

  // The name is shortened in place and keeps its case. A four-letter ending such as tifw becomes
  // tfw, while jpegw is left as it is.
  char name[64] = "scene.tifw";
  img_world_name83(name);
  EXPECT_STREQ(name, "scene.tfw");
  char up[64] = "SCENE.TIFW";
  img_world_name83(up);
  EXPECT_STREQ(up, "SCENE.TFW");
  char other[64] = "scene.jpegw";
  img_world_name83(other);
  EXPECT_STREQ(other, "scene.jpegw");

  const double out[6] = {30, 0, 0, -30, 1015, 2985};
  // The writer derives the file name from the image name by appending w to the extension, so
  // scene.tif yields scene.tifw.
  ASSERT_EQ(img_world_write(IMG_TIFF, (dir / "scene.tif").c_str(), out), 1);
  const std::string text = read_file(dir / "scene.tifw");
  char line[64];
  // Builds the expected line with the same format, width 35 and 14 decimals, and with the blank
  // before the newline, so a change to the written layout shows up here.
  std::snprintf(line, sizeof line, "%35.14f \n", 1015.0);
  EXPECT_NE(text.find(line), std::string::npos);
  int status = 0;
  // An image name of 129 characters is refused with status -1, both when writing and when reading.
  img_world_write_f(IMG_TIFF, std::string(129, 'a').c_str(), 129, out, status);
  EXPECT_EQ(status, -1);
  img_world_get_f(IMG_TIFF, std::string(129, 'a').c_str(), 129, w, status);
  EXPECT_EQ(status, -1);
}

TEST(WorldFiles, TransformationByType) {
  TempDir dir("geo");
  double w[6];
  // RLC without a world file: the default from its size
  const std::string rlc = (dir / "m.rlc").string();
  // The length is given explicitly because the first byte is zero and would otherwise end the
  // string at once. The default puts the last element at rows - 1, here 100 - 1 = 99.
  write_file(rlc, std::string("\x00\x64\x00\x02", 4));  // 100 rows, 2 columns
  ASSERT_EQ(img_world_get(IMG_RLC, rlc.c_str(), w), 1);
  EXPECT_EQ((std::vector<double>(w, w + 6)), (std::vector<double>{1, 0, 0, -1, 0, 99}));
  write_file(dir / "m.rlcw", "1 0 0 -1 5\n");  // five numbers: still the default
  // img_world_read reports such a file with -1, but img_world_get still returns 1 and falls back
  // to the size of the image.
  ASSERT_EQ(img_world_get(IMG_RLC, rlc.c_str(), w), 1);
  EXPECT_EQ(w[5], 99);
  // a TIFF without world file, georeference, resolution or position tags is
  // the plain pixel grid of its rows
  const std::string tif = (dir / "t.tif").string();
  write_file(tif, tiff(2, 2));
  ASSERT_EQ(img_world_get(IMG_TIFF, tif.c_str(), w), 1);
  EXPECT_EQ((std::vector<double>(w, w + 6)), (std::vector<double>{1, 0, 0, -1, 0, 1}));

  // ERDAS: map type 99 is georeferenced, 25 is not
  erdas_file(dir / "e.lan", 99);
  ASSERT_EQ(img_world_get(IMG_ERDAS, (dir / "e.lan").c_str(), w), 1);
  // The header stores the cell height as positive 20. It comes back as -20 because rows run
  // downwards, while the position 500, 900 is taken over unchanged.
  EXPECT_EQ((std::vector<double>(w, w + 6)), (std::vector<double>{10, 0, 0, -20, 500, 900}));
  erdas_file(dir / "e.lan", 25);
  // The unknown map type is reported as a message, not as a failure: the call still returns 1 with
  // the pixel grid, whose last element is 2 rows - 1 = 1.
  Capture cap;
  ASSERT_EQ(img_world_get(IMG_ERDAS, (dir / "e.lan").c_str(), w), 1);
  EXPECT_TRUE(cap.has("Unknown Erdas World Coordinate System"));
  EXPECT_EQ(w[5], 1);

  // BIL: a header with ULXMAP but no ULYMAP gives the default
  const std::string bil = (dir / "b.bil").string();
  // Only the header is written. The .bil file itself does not exist, so the transformation must
  // come from b.hdr alone. Without ULYMAP the given ULXMAP is dropped as well, and 4 rows lead to
  // 3 in w[5].
  write_file(dir / "b.hdr", "NROWS 4\nNCOLS 3\nULXMAP 100\nXDIM 2\nYDIM 2\n");
  ASSERT_EQ(img_world_get(IMG_BIL, bil.c_str(), w), 1);
  EXPECT_EQ(w[4], 0);
  EXPECT_EQ(w[5], 3);
  write_file(dir / "b.hdr", "NROWS 4\nNCOLS 3\nULXMAP 100\nULYMAP 200\nXDIM 2\nYDIM 3\n");
  ASSERT_EQ(img_world_get(IMG_BIL, bil.c_str(), w), 1);
  EXPECT_EQ((std::vector<double>(w, w + 6)), (std::vector<double>{2, 0, 0, -3, 100, 200}));
  // An unknown type code fails even though a usable header lies beside the name.
  EXPECT_EQ(img_world_get(99, bil.c_str(), w), -1);
}

TEST(Sizes, ByType) {
  TempDir dir("geo");
  int rows = 0, cols = 0;
  // The row count has its top bit set and must be read as unsigned: 0xFFFF is 65535, not -1.
  write_file(dir / "a.rlc", std::string("\xFF\xFF\x00\x02", 4));
  ASSERT_EQ(img_size_get(IMG_RLC, (dir / "a.rlc").c_str(), rows, cols), 1);
  EXPECT_EQ(rows, 65535);
  EXPECT_EQ(cols, 2);
  // The header that begins with "HEADER" keeps its columns and rows as floats at bytes 16 and 20.
  // The fraction is cut off, not rounded, so 511.9 gives 511 columns.
  std::string old(128, '\0');
  std::memcpy(&old[0], "HEADER", 6);
  const float c = 511.9f, r = 3.0f;
  uint8_t cb[4], rb[4];
  std::memcpy(cb, &c, 4);
  std::memcpy(rb, &r, 4);
  for (int i = 0; i < 4; ++i) {
    // On a little-endian host the most significant byte is the last one in memory, so copying from
    // index 3 down to 0 yields big-endian order.
    old[16 + i] = static_cast<char>(cb[3 - i]);  // big-endian floats
    old[20 + i] = static_cast<char>(rb[3 - i]);
  }
  write_file(dir / "o.lan", old);
  ASSERT_EQ(img_size_get(IMG_ERDAS, (dir / "o.lan").c_str(), rows, cols), 1);
  EXPECT_EQ(cols, 511);
  EXPECT_EQ(rows, 3);
  // As long as the header accepted above, so it is the content that gets this file refused and not
  // its length.
  write_file(dir / "bad.lan", std::string(128, 'x'));
  Capture cap;
  EXPECT_EQ(img_size_get(IMG_ERDAS, (dir / "bad.lan").c_str(), rows, cols), -1);
  EXPECT_TRUE(cap.has("Unable to read Erdas header"));
  int status = 0;
  img_size_get_f(IMG_RLC, std::string(200, 'a').c_str(), 200, rows, cols, status);
  EXPECT_EQ(status, -1);

  // a grid of extent 0..1000 at cell size 30
  GridIOInit();
  const std::string g = (dir / "elev").string();
  const double cell[2] = {30, 30}, box[4] = {0, 0, 1000, 1000};
  CellLyrDescription d = CellLyrDescriptionMake(1);
  const int layer = CellLyrCreate(g.c_str(), 2, 1, &d, cell, box);
  ASSERT_GE(layer, 0);
  // The layer is closed before the grid is opened again by name in the calls below.
  CellLyrClose(layer);
  double ext[4], cs[2];
  ASSERT_EQ(img_grid_extent(g.c_str(), ext, cs), 1);
  // 1000 / 30 is not a whole number, so the stored extent need not equal the box asked for. The
  // expected count is taken from the extent read back, with 0.5 added so that the cast rounds: an
  // extent of 1020 gives 34.
  const int expect = static_cast<int>((ext[2] - ext[0]) / 30 + 0.5);
  ASSERT_EQ(img_size_get(IMG_GRID, g.c_str(), rows, cols), 1);
  EXPECT_EQ(cols, expect);
  EXPECT_GE(cols, 33);
  EXPECT_LE(cols, 34);
  char found[256];
  int type = 0;
  ASSERT_EQ(img_identify(g.c_str(), found, type), 1);
  EXPECT_EQ(type, IMG_GRID);
  EXPECT_EQ(std::string(found), g);
  int bands = 0;
  ASSERT_EQ(img_band_count(IMG_GRID, g.c_str(), bands), 1);
  EXPECT_EQ(bands, 1);
}

TEST(Identify, ExtensionsContentAndCompanions) {
  TempDir dir("geo");
  char found[256];
  int type = 0;
  // TIFF content under a .bmp name is identified by its content, whereas the .tif below is
  // accepted for its name although its content is plain text.
  write_file(dir / "scan.bmp", tiff(1, 1));
  ASSERT_EQ(img_identify((dir / "scan.bmp").c_str(), found, type), 1);
  EXPECT_EQ(type, IMG_TIFF);
  write_file(dir / "xyz.tif", "anything");
  ASSERT_EQ(img_identify((dir / "xyz.tif").c_str(), found, type), 1);
  EXPECT_EQ(type, IMG_TIFF);
  // only roads.TIF exists: the name Roads is found through its lower-case form
  write_file(dir / "roads.TIF", tiff(1, 1));
  ASSERT_EQ(img_identify((dir / "Roads").c_str(), found, type), 1);
  EXPECT_EQ(type, IMG_TIFF);
  EXPECT_EQ(std::string(found), (dir / "roads.TIF").string());
  // ADRG: an .IMG that is not IMAGINE with its general file beside it
  write_file(dir / "ABCDEF02.IMG", "not imagine");
  write_file(dir / "ABCDEF01.GEN", "gen");
  ASSERT_EQ(img_identify((dir / "ABCDEF02.IMG").c_str(), found, type), 1);
  EXPECT_EQ(type, IMG_ADRG);
  // content tests
  write_file(dir / "s.dat", std::string("\x59\xA6\x6A\x95", 4) + std::string(28, '\0'));
  ASSERT_EQ(img_identify((dir / "s.dat").c_str(), found, type), 1);
  EXPECT_EQ(type, IMG_SUNRASTER);
  write_file(dir / "j.dat", std::string("\xFF\xD8\xFF", 3) + std::string(13, '\0'));
  ASSERT_EQ(img_identify((dir / "j.dat").c_str(), found, type), 1);
  EXPECT_EQ(type, IMG_JFIF);
  write_file(dir / "e.gis", "HEAD74" + std::string(130, '\0'));
  ASSERT_EQ(img_identify((dir / "e").c_str(), found, type), 1);  // companion e.gis
  EXPECT_EQ(type, IMG_ERDAS);
  // The content is a single letter, so only the extension, found by trying companions of the bare
  // name q, can give the type.
  write_file(dir / "q.BSQ", "x");
  ASSERT_EQ(img_identify((dir / "q").c_str(), found, type), 1);
  EXPECT_EQ(type, IMG_BSQ);
  // A failed search must also clear the outputs. Both still hold the result for q.BSQ at this
  // point, so leftovers would be noticed.
  EXPECT_EQ(img_identify((dir / "nothing").c_str(), found, type), -1);
  EXPECT_EQ(type, -1);
  EXPECT_STREQ(found, "");

  char name[64] = "out";
  img_ext_add(IMG_SUNRASTER, name);
  EXPECT_STREQ(name, "out");
  img_ext_add(IMG_TIFF, name);
  EXPECT_STREQ(name, "out.tif");
  char nitf[64] = "frame";
  img_ext_add(1002, nitf);
  EXPECT_STREQ(nitf, "frame.ntf");
  // Only the part after the last dot counts and case is ignored, so a.b.Tif is accepted. An
  // unlisted extension and a name without a dot both give -1.
  EXPECT_EQ(img_ext_check("out.NTF"), 3);
  EXPECT_EQ(img_ext_check("a.b.Tif"), 3);
  EXPECT_EQ(img_ext_check("a.png"), -1);
  EXPECT_EQ(img_ext_check("noext"), -1);
}

TEST(Queries, BoxRotationCellAndBands) {
  TempDir dir("geo");
  const std::string bil = (dir / "q.bil").string();
  write_file(dir / "q.hdr", "NROWS 50\nNCOLS 100\nNBANDS 3\n");
  const double t[6] = {2, 0, 0, -2, 1000, 2000};
  // Starts at a value the checks do not expect, so a call that never sets the status fails the
  // test.
  int status = -9;
  IMGEPP(bil.c_str(), static_cast<int>(bil.size()), t, status);
  ASSERT_EQ(status, 0);
  double box[4];
  ASSERT_EQ(imgboxC(IMG_BIL, bil.c_str(), box), 1);
  // The transformation refers to the centre of the upper left pixel, and the box to the outer
  // edges. Half a cell is 1, so x runs from 999 to 999 + 100 * 2 = 1199 and y from 2001 down to
  // 2001 - 50 * 2 = 1901.
  EXPECT_EQ((std::vector<double>(box, box + 4)), (std::vector<double>{999, 1901, 1199, 2001}));
  int bands = 0;
  // Success is 0 for this query, unlike the 1 returned by imgboxC and imgcelC.
  EXPECT_EQ(imgnbnC(IMG_BIL, bil.c_str(), &bands), 0);
  EXPECT_EQ(bands, 3);
  // Tiny rotation terms are tolerated: 0.0005 counts as unrotated and 0.002 as rotated.
  const double r1[6] = {1, 0.0005, 0, -1, 0, 0}, r2[6] = {1, 0.002, 0, -1, 0, 0};
  EXPECT_EQ(imgisrC(r1), 0);
  EXPECT_EQ(imgisrC(r2), 1);
  // Cell sizes are returned without their sign, so -3 and -4 become 3 and 4. No image called n is
  // created; the table entry alone answers the query.
  const double neg[6] = {-3, 0, 0, -4, 0, 0};
  IMGEPP("n", 1, neg, status);
  double xs = 0, ys = 0;
  ASSERT_EQ(imgcelC(IMG_BIL, "n", &xs, &ys), 1);
  EXPECT_EQ(xs, 3);
  EXPECT_EQ(ys, 4);
  IMGBOX(-1, "n", 1, box, status);
  EXPECT_EQ(status, -1);
  // The table is shared by the whole process. Both entries are removed again, and the count of 0
  // also requires that the table was empty when this test began.
  IMGEPX(bil.c_str(), static_cast<int>(bil.size()));
  IMGEPX("n", 1);
  EXPECT_EQ(imgcmn().count, 0);
}

TEST(Queries, GeoreferenceTable) {
  // Starts from an empty table, since the counts and positions below are absolute. The same reset
  // at the end keeps the 30 entries from reaching other tests.
  imgcmn() = imgcmn_t{};
  double w[6] = {1, 2, 3, 4, 5, 6}, got[6];
  int status = 0, found = 0;
  for (const char* n : {"a", "b", "c"}) {
    IMGEPP(n, 1, w, status);
    // Gives each name its own first element: a has 1, b has 2 and c has 3, so a mix-up between
    // entries can be seen.
    ++w[0];
  }
  // entered, disabled, entered again: enabled with the new values in its place
  IMGEPD("a", 1);
  IMGEPH("a", 1, got, found);
  EXPECT_EQ(found, 0);
  w[0] = 42;
  // Trailing blanks do not belong to the name. "a  " with length 3 finds the entry for a, so the
  // count stays at 3 and no fourth entry appears.
  IMGEPP("a  ", 3, w, status);
  IMGEPH("a", 1, got, found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(got[0], 42);
  EXPECT_EQ(imgcmn().count, 3);
  // Removing an entry closes the gap: c moves from index 2 to index 1 and its values move with it.
  IMGEPX("b", 1);
  ASSERT_EQ(imgcmn().count, 2);
  IMGEPH("c", 1, got, found);
  EXPECT_EQ(got[0], 3);
  EXPECT_EQ(imgcmn().names[1][0], 'c');
  // Two entries remain, so 28 more fill the table to its capacity of 30. The next new name gets
  // status 1 and the count does not change.
  for (int i = 0; i < 28; ++i) {
    const std::string n = std::string("n") + std::to_string(i);
    IMGEPP(n.c_str(), static_cast<int>(n.size()), w, status);
    EXPECT_EQ(status, 0);
  }
  IMGEPP("last", 4, w, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(imgcmn().count, 30);
  imgcmn() = imgcmn_t{};
}

TEST(WorldInterop, GdalPlacesTheImageLikeTheWorldFile) {
  if (!have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin not installed";
  TempDir dir("geo");
  const std::string tif = (dir / "w.tif").string();
  write_file(tif, tiff(4, 3));
  const double w[6] = {30, 0, 0, -30, 1015, 2985};
  ASSERT_EQ(img_world_write(IMG_TIFF, tif.c_str(), w), 1);
  // The path is quoted for the shell, and error output is dropped so that only the report itself
  // is searched.
  FILE* p = popen(("gdalinfo '" + tif + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string info;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) info += buf;
  pclose(p);
  // The world file names the centre of the upper left pixel and GDAL reports its corner, half a
  // cell away: 1015 - 15 = 1000 and 2985 + 15 = 3000.
  EXPECT_NE(info.find("Origin = (1000.000000000000000,3000.000000000000000)"), std::string::npos) << info;
  EXPECT_NE(info.find("Pixel Size = (30.000000000000000,-30.000000000000000)"), std::string::npos) << info;
  double back[6];
  ASSERT_EQ(img_world_get(IMG_TIFF, tif.c_str(), back), 1);
  EXPECT_EQ((std::vector<double>(back, back + 6)), (std::vector<double>(w, w + 6)));
}

}  // namespace
