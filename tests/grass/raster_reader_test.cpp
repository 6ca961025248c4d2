// GRASS raster maps read as images: plain, older run-length and compressed
// layouts, 1 to 4 byte cells, reclass, colour maps and display indices, the
// range stretch, the failures, and the dispatcher's queries by type 4.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "grass/grass_fixture.h"
#include "image/georef.h"
#include "image/grass/grass.h"
#include "image/image.h"
#include "image/single_image.h"

namespace {

using grasstest::bytes;
using grasstest::Capture;
using grasstest::header;
using grasstest::Location;

// Every row of the image open on the single-image side.
std::vector<std::vector<int32_t>> read_all() {
  std::vector<std::vector<int32_t>> out;
  for (int r = 0; r < img_rows(); ++r) {
    std::vector<int32_t> row(static_cast<size_t>(img_cols()));
    EXPECT_EQ(img_read_row(r, row.data(), img_cols()), 1) << r;
    out.push_back(row);
  }
  return out;
}

std::vector<std::vector<int32_t>> read_map(const std::string& path) {
  if (img_open_rw(path.c_str(), 'r', IMG_GRASS, 1) != 1) return {};
  auto rows = read_all();
  img_close_rw('r');
  return rows;
}

using Rows = std::vector<std::vector<int32_t>>;

// The maps below have no null file: their cells of 0 read as missing, as
// GRASS reads them.
constexpr int32_t N = IMG_NODATA;

// A big-endian cell of `width` bytes.
std::string be(int64_t v, int width) {
  std::string s;
  for (int i = width - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

TEST(GrassRaster, PlainRowsOfEachWidth) {
  Location l;
  l.put("m1", "cell_misc", "a/range", "0 0 1 255\n");
  const Rows want = {{1, 0, 255}, {7, 8, 9}};
  for (int width = 1; width <= 4; ++width) {
    std::string cells;
    for (const auto& row : want)
      for (int32_t v : row) cells += be(v * (width == 1 ? 1 : 256 + 1), width);
    std::string name = "w";
    name += std::to_string(width);
    l.put("m1", "cellhd", name, header(2, 3, width - 1, 0));
    l.put("m1", "cell", name, cells);
    l.put("m1", "cell_misc", name + "/range", "1 2\n");
    Rows expect = want;
    for (auto& row : expect)
      for (auto& v : row) v = v == 0 ? N : v * (width == 1 ? 1 : 257);
    EXPECT_EQ(read_map(l.cell_path("m1", name)), expect) << width;
  }
}

TEST(GrassRaster, FourByteSignAndThreeByteCells) {
  Location l;
  l.put("m1", "cellhd", "s", header(1, 3, 3, 0));
  l.put("m1", "cell", "s", bytes({128, 0, 0, 5, 0, 0, 1, 0, 0x7F, 0xFF, 0xFF, 0xFF}));
  l.put("m1", "colr", "s", "% -5 1\n-5:0 1:255\n");
  EXPECT_EQ(read_map(l.cell_path("m1", "s")), (Rows{{-5, 256, 0x7FFFFFFF}}));
  l.put("m1", "cellhd", "t", header(1, 2, 2, 0));
  l.put("m1", "cell", "t", bytes({0x80, 0, 1, 0, 1, 0}));  // no sign at three bytes
  l.put("m1", "cell_misc", "t/range", "1 2\n");
  EXPECT_EQ(read_map(l.cell_path("m1", "t")), (Rows{{0x800001, 256}}));
}

TEST(GrassRaster, OlderRunLengthLayout) {
  Location l;
  // Header without a "compressed" line; marker, 3 little-endian pointers, rows of runs.
  l.put("m1", "cellhd", "o", header(2, 5, 0, 0, false));
  const std::string row0 = bytes({3, 7, 2, 0});
  const std::string row1 = bytes({1, 4, 4, 9});
  const int start = 3 + 12;
  auto le = [](int v) { return bytes({v & 0xFF, (v >> 8) & 0xFF, 0, 0}); };
  l.put("m1", "cell", "o",
        bytes({251, 255, 251}) + le(start) + le(start + 4) + le(start + 8) + row0 + row1);
  l.put("m1", "cell_misc", "o/range", "1 9\n");
  EXPECT_EQ(read_map(l.cell_path("m1", "o")), (Rows{{7, 7, 7, N, N}, {4, 9, 9, 9, 9}}));

  // The same header over a file without the marker reads plain rows.
  l.put("m1", "cellhd", "p", header(1, 3, 0, 0, false));
  l.put("m1", "cell", "p", bytes({5, 6, 7}));
  l.put("m1", "cell_misc", "p/range", "5 7\n");
  EXPECT_EQ(read_map(l.cell_path("m1", "p")), (Rows{{5, 6, 7}}));
}

TEST(GrassRaster, CompressedRowsWithPerRowWidths) {
  Location l;
  l.put("m1", "cellhd", "c", header(3, 4, 1, 1));
  // Row 0: runs of 2-byte cells; row 1: 1-byte runs in a 2-byte map; row 2:
  // stored plainly (rest equals cells x width) at 1 byte.
  const std::string r0 = bytes({2}) + bytes({3}) + be(300, 2) + bytes({1}) + be(5, 2);
  const std::string r1 = bytes({1, 4, 9});
  const std::string r2 = bytes({1, 1, 2, 3, 4});
  const int p0 = 1 + 4 * 2;  // width byte and four 2-byte pointers
  const int p1 = p0 + static_cast<int>(r0.size());
  const int p2 = p1 + static_cast<int>(r1.size());
  const int p3 = p2 + static_cast<int>(r2.size());
  l.put("m1", "cell", "c", bytes({2}) + be(p0, 2) + be(p1, 2) + be(p2, 2) + be(p3, 2) + r0 + r1 + r2);
  l.put("m1", "cell_misc", "c/range", "1 300\n");
  EXPECT_EQ(read_map(l.cell_path("m1", "c")), (Rows{{300, 300, 300, 5}, {9, 9, 9, 9}, {1, 2, 3, 4}}));

  // A row claiming wider cells than the map's, or pointers past the run buffer, fails.
  const std::string bad = bytes({3, 1}) + be(1, 3);
  l.put("m1", "cell", "c", bytes({2}) + be(p0, 2) + be(p0 + 5, 2) + be(p0 + 5, 2) + be(60000, 2) + bad);
  ASSERT_EQ(img_open_rw(l.cell_path("m1", "c").c_str(), 'r', IMG_GRASS, 1), 1);
  std::vector<int32_t> row(4);
  EXPECT_EQ(img_read_row(0, row.data(), 4), -1);
  EXPECT_EQ(img_read_row(1, row.data(), 4), -1);  // empty row
  EXPECT_EQ(img_read_row(2, row.data(), 4), -1);  // beyond the run buffer
  img_close_rw('r');
}

// A compressed row whose runs give fewer cells than the row holds is a
// damaged row: it fails rather than ending in made-up zeros.
TEST(GrassRaster, RunsEndingBeforeTheRowFail) {
  Location l;
  l.put("m1", "cellhd", "s", header(2, 6, 0, 1));
  // Pointer width 1, three pointers; each row: its cell width, then runs.
  l.put("m1", "cell", "s", bytes({1, 4, 7, 12, 1, 6, 9, 1, 2, 9, 4, 5}));  // row 0: 6 x 9; row 1: 2 x 9, 4 x 5
  l.put("m1", "cell_misc", "s/range", "5 9\n");
  EXPECT_EQ(read_map(l.cell_path("m1", "s")), (Rows{{9, 9, 9, 9, 9, 9}, {9, 9, 5, 5, 5, 5}}));
  l.put("m1", "cell", "s", bytes({1, 4, 7, 12, 1, 6, 9, 1, 2, 9, 2, 5}));  // row 1 holds 4 cells only
  ASSERT_EQ(img_open_rw(l.cell_path("m1", "s").c_str(), 'r', IMG_GRASS, 1), 1);
  std::vector<int32_t> row(6);
  EXPECT_EQ(img_read_row(0, row.data(), 6), 1);
  EXPECT_EQ(img_read_row(1, row.data(), 6), -1);
  img_close_rw('r');
}

TEST(GrassRaster, EightBytePointers) {
  // The pointer width byte of large-file writers: 8 bytes, most significant first.
  Location l;
  l.put("m1", "cellhd", "p8", header(1, 3, 0, 1));
  const std::string row = bytes({1, 3, 42});
  l.put("m1", "cell", "p8", bytes({8}) + be(17, 8) + be(17 + 3, 8) + row);
  l.put("m1", "cell_misc", "p8/range", "42 42\n");
  EXPECT_EQ(read_map(l.cell_path("m1", "p8")), (Rows{{42, 42, 42}}));
  // A pointer past what the offset table holds is refused at the open.
  l.put("m1", "cell", "p8", bytes({8}) + be(int64_t{1} << 40, 8) + be(20, 8) + row);
  Capture cap;
  EXPECT_EQ(img_open_rw(l.cell_path("m1", "p8").c_str(), 'r', IMG_GRASS, 1), -1);
  EXPECT_TRUE(cap.has("Cannot read row ptrs in GRASS compressed file"));
}

TEST(GrassRaster, ReclassAndItsSource) {
  Location l;
  l.add_mapset("m2");
  l.put("m2", "cellhd", "src", header(1, 5, 0, 0));
  l.put("m2", "cell", "src", bytes({4, 5, 6, 7, 8}));
  l.put("m2", "colr", "src", "% 1 2\n1:255:0:0 2:0:0:255\n");
  l.put("m1", "cellhd", "rc", "reclass\nname: src\nmapset: m2\n#5\n1\n1\n2\n");
  l.put("m1", "cell", "rc", "");
  EXPECT_EQ(read_map(l.cell_path("m1", "rc")), (Rows{{N, 1, 1, 2, N}}));

  l.put("m1", "cellhd", "lost", "reclass\nname: gone\nmapset: m2\n1\n");
  l.put("m1", "cell", "lost", "");
  Capture cap;
  EXPECT_EQ(img_open_rw(l.cell_path("m1", "lost").c_str(), 'r', IMG_GRASS, 1), -1);
  EXPECT_TRUE(cap.has("reclass source gone in m2  does not exist")) << cap.all();
}

TEST(GrassRaster, ColourMapEntriesAndDisplayIndices) {
  Location l;
  l.put("m1", "cellhd", "k", header(1, 4, 0, 0));
  l.put("m1", "cell", "k", bytes({0, 2, 7, 3}));
  l.put("m1", "colr", "k", "% 1 3\n0:9:9:9\n1:255:0:0 3:0:0:255\n");
  img_handle h;
  ASSERT_EQ(img_open(h, l.cell_path("m1", "k").c_str(), IMG_GRASS, 1, 1, nullptr, nullptr), 1);
  EXPECT_EQ(h.colormap.count, 5);
  const uint8_t red[] = {9, 0, 255, 128, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(h.colormap.red[i], red[i]) << i;
  EXPECT_EQ(h.colormap.blue[4], 255);
  ASSERT_EQ(img_window_set(h, IMG_GRASS, 0, 3, 0, 0), 1);
  img_window_prepare(h);
  ASSERT_EQ(img_row_alloc(h, IMG_GRASS), 1);
  ASSERT_EQ(h.row_transfer(h, 0), 0);
  EXPECT_EQ(std::vector<int>(h.row8, h.row8 + 4), (std::vector<int>{0, 3, 1, 4}));
  // A window from column 1 delivers its columns only.
  ASSERT_EQ(img_window_set(h, IMG_GRASS, 1, 2, 0, 0), 1);
  ASSERT_EQ(h.row_transfer(h, 0), 0);
  EXPECT_EQ(std::vector<int>(h.row8, h.row8 + 2), (std::vector<int>{3, 1}));
  grass_cellhd hd;
  img_header_desc desc;
  ASSERT_EQ(grass_header_get(hd), 0);
  EXPECT_EQ(hd.cols, 4);
  img_close_free(h);

  // Through the single-image side the colour map starts at category 1.
  ASSERT_EQ(img_open_rw(l.cell_path("m1", "k").c_str(), 'r', IMG_GRASS, 1), 1);
  EXPECT_EQ(img_colors(), 3);
  int first = 0, last = 0;
  uint8_t r[8] = {}, g[8] = {}, b[8] = {};
  ASSERT_EQ(img_colormap_get(first, last, r, g, b), 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(r[0], 255);
  EXPECT_EQ(r[1], 128);
  EXPECT_EQ(b[2], 255);
  ASSERT_EQ(img_header_get(IMG_GRASS, desc, nullptr), 0);
  EXPECT_EQ(desc.as<grass_cellhd>().rows, 1);
  EXPECT_EQ(read_all(), (Rows{{N, 2, 7, 3}}));
  img_close_rw('r');
}

TEST(GrassRaster, DisplayIndicesOfWideCells) {
  Location l;
  l.put("m1", "cellhd", "w", header(1, 4, 1, 0));
  l.put("m1", "cell", "w", be(0, 2) + be(10, 2) + be(25, 2) + be(1000, 2));
  l.put("m1", "colr", "w", "% 10 20\n10:0 20:255\n");
  img_handle h;
  ASSERT_EQ(img_open(h, l.cell_path("m1", "w").c_str(), IMG_GRASS, 1, 1, nullptr, nullptr), 1);
  ASSERT_EQ(img_window_set(h, IMG_GRASS, 0, 3, 0, 0), 1);
  ASSERT_EQ(img_row_alloc(h, IMG_GRASS), 1);
  ASSERT_EQ(h.row_transfer(h, 0), 0);
  EXPECT_EQ(std::vector<int>(h.row16, h.row16 + 4), (std::vector<int>{0, 2, 1, 1}));
  img_close_free(h);

  // Without a colour table every non-zero 32-bit value v becomes v + 2.
  l.put("m1", "cellhd", "x", header(1, 2, 3, 0));
  l.put("m1", "cell", "x", be(0, 4) + be(70000, 4));
  img_handle k;
  ASSERT_EQ(img_open(k, l.cell_path("m1", "x").c_str(), IMG_GRASS, 1, 1, nullptr, nullptr), 1);
  EXPECT_EQ(k.colormap.count, 0);
  EXPECT_FLOAT_EQ(k.colormap.stretch_scale, 256.0f);
  ASSERT_EQ(img_window_set(k, IMG_GRASS, 0, 1, 0, 0), 1);
  ASSERT_EQ(img_row_alloc(k, IMG_GRASS), 1);
  ASSERT_EQ(k.row_transfer(k, 0), 0);
  EXPECT_EQ(std::vector<int>(k.row32, k.row32 + 2), (std::vector<int>{0, 70002}));
  img_close_free(k);
}

TEST(GrassRaster, RangeStretchAndOpenFailures) {
  Location l;
  l.put("m1", "cellhd", "r", header(1, 1, 0, 0));
  l.put("m1", "cell", "r", bytes({1}));
  l.put("m1", "cell_misc", "r/range", "0 0 1 255\n");
  img_handle h;
  {
    Capture cap;
    ASSERT_EQ(img_open(h, l.cell_path("m1", "r").c_str(), IMG_GRASS, 1, 0, nullptr, nullptr), 1);
    EXPECT_TRUE(cap.has("No GRASS colormap found"));
  }
  EXPECT_EQ(h.colormap.stretch_min, 1);
  EXPECT_EQ(h.colormap.stretch_max, 255);
  EXPECT_FLOAT_EQ(h.colormap.stretch_scale, 256.0f / 254.0f);
  img_close_free(h);

  struct Fail {
    std::string name, cellhd, cell, colr, range, message;
  } fails[] = {
      {"neg", header(1, 1, 0, 0), "\x01", "", "-3 4\n", "Cannot Display Grass Negative Data"},
      {"norange", header(1, 1, 0, 0), "\x01", "", "junk\n", "No GRASS range structure found, cannot display data"},
      {"badcolr", header(1, 1, 0, 0), "\x01", "#x\n1\n", "", "Invalid GRASS colormap found"},
      {"wide", header(1, 1, 4, 0), "\x01", "", "", "More than 4 bytes per cell"},
      {"negfmt", header(1, 1, -1, 0), "\x01", "", "", "Invalid format field in header"},
      {"zero", header(1, 1, 0, 1), bytes({0, 0, 0}), "", "", "Cannot read row ptrs in GRASS compressed file"},
      {"short", header(4, 1, 0, 1), bytes({1, 5, 6}), "", "", "Cannot read row ptrs in GRASS compressed file"},
      {"huge", header(500000000, 1, 0, 1), bytes({1, 5, 6}), "", "", "Cannot read row ptrs in GRASS compressed file"},
      {"widerow", header(1, 270000000, 0, 1), bytes({1, 2, 9, 1, 255, 9}), "", "", "Cannot read row ptrs in GRASS compressed file"},
      {"cut", header(3, 4, 0, 0), bytes({1, 2, 3, 4, 5}), "", "0 5\n", "cut ends before its last row"},
      {"nohd", "", "\x01", "", "", ""},  // the reclass test finds no header: no message
  };
  for (const Fail& f : fails) {
    if (!f.cellhd.empty()) l.put("m1", "cellhd", f.name, f.cellhd);
    l.put("m1", "cell", f.name, f.cell);
    if (!f.colr.empty()) l.put("m1", "colr", f.name, f.colr);
    if (!f.range.empty()) l.put("m1", "cell_misc", f.name + "/range", f.range);
    Capture cap;
    img_handle k;
    EXPECT_EQ(img_open(k, l.cell_path("m1", f.name).c_str(), IMG_GRASS, 1, 0, nullptr, nullptr), -1) << f.name;
    if (!f.message.empty()) {
      EXPECT_TRUE(cap.has(f.message)) << f.name << ": " << cap.all();
    }
    img_close_free(k);
  }
  Capture cap;
  img_handle k;
  EXPECT_EQ(img_open(k, (l.dir / "m1" / "cellhd" / "r").c_str(), IMG_GRASS, 1, 0, nullptr, nullptr), -1);
  EXPECT_TRUE(cap.has("Invalid format for GRASS name"));
  img_close_free(k);
  // No cell file: refused without a message of its own.
  l.put("m1", "cellhd", "nocell", header(1, 1, 0, 0));
  EXPECT_EQ(img_open(k, l.cell_path("m1", "nocell").c_str(), IMG_GRASS, 1, 0, nullptr, nullptr), -1);
  img_close_free(k);
  // GRASS images are never created.
  Capture c2;
  EXPECT_EQ(img_create(k, l.cell_path("m1", "new").c_str(), IMG_GRASS, 1, 0), -1);
  EXPECT_TRUE(c2.has("GRASS Not Supported !"));
}

TEST(GrassRaster, WorldSizeAndIdentification) {
  Location l;
  l.put("m1", "cellhd", "e", "proj: 1\nzone: 12\nnorth: 1000\nsouth: 800\neast: 530\nwest: 500\nrows: 20\ncols: 3\n");
  l.put("m1", "cell", "e", std::string(60, '\x01'));
  int rows = 0, cols = 0;
  ASSERT_EQ(img_size_get(IMG_GRASS, l.cell_path("m1", "e").c_str(), rows, cols), 1);
  EXPECT_EQ(rows, 20);
  EXPECT_EQ(cols, 3);
  double w[6];
  ASSERT_EQ(img_world_get(IMG_GRASS, l.cell_path("m1", "e").c_str(), w), 1);
  EXPECT_DOUBLE_EQ(w[0], 10);
  EXPECT_DOUBLE_EQ(w[3], -10);
  EXPECT_DOUBLE_EQ(w[4], 505);
  EXPECT_DOUBLE_EQ(w[5], 995);
  {
    Capture cap;
    EXPECT_EQ(img_size_get(IMG_GRASS, (l.dir / "m1" / "cell" / "none").c_str(), rows, cols), -1);
    EXPECT_TRUE(cap.has("Unable to read Grass header"));
  }

  unsetenv("GISDBASE");
  const std::string colon = l.dir.string() + ":m1:e";
  char found[256];
  int type = 0;
  ASSERT_EQ(img_identify(colon.c_str(), found, type), 1);
  EXPECT_EQ(type, IMG_GRASS);
  EXPECT_EQ(std::string(found), l.cell_path("m1", "e"));
}

}  // namespace
