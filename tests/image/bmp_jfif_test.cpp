// BMP and JFIF images: readers, writers, their refusals, and agreement with
// libjpeg and GDAL where installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "image/bmp/bmp.h"
#include "image/georef.h"
#include "image/image.h"
#include "image/jfif/jfif.h"
#include "image/single_image.h"
#include "image_helpers.h"
#include "support/test_support.h"
#include "vkbase/messages.h"

namespace {

using testsupport::have_tool;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

using imagetest::read_image;
using imagetest::sh;

void le32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// The 14-byte file header and the 12-byte core header of an OS/2 bitmap
// (16-bit width and height), with room for `palette` bytes behind them.
std::string os2_head(int w, int h, int bits, size_t palette) {
  std::string s(14 + 12 + palette, '\0');
  s[0] = 'B';
  s[1] = 'M';
  le32(s, 10, static_cast<uint32_t>(s.size()));
  le32(s, 14, 12);
  s[18] = static_cast<char>(w);
  s[20] = static_cast<char>(h);
  s[22] = 1;
  s[24] = static_cast<char>(bits);
  return s;
}

// A BMP file of `bits` (1, 4, 8, 24) from rows of packed bytes, top row first.
std::string bmp_file(int w, int h, int bits, const std::vector<std::string>& top_down_rows, int colours = 0,
                     int header_size = 40) {
  const int rb = ((bits * w + 7) / 8 + 3) & ~3;
  const int pal = bits == 24 ? 0 : 4 * (colours ? colours : 1 << bits);
  std::string s(14 + header_size + pal, '\0');
  s[0] = 'B';
  s[1] = 'M';
  le32(s, 10, static_cast<uint32_t>(14 + header_size + pal));
  le32(s, 14, static_cast<uint32_t>(header_size));
  le32(s, 18, static_cast<uint32_t>(w));
  le32(s, 22, static_cast<uint32_t>(h));
  s[26] = 1;
  s[28] = static_cast<char>(bits);
  if (header_size >= 40) le32(s, 46, static_cast<uint32_t>(colours));
  for (int i = 0; i < pal / 4; ++i) {
    s[14 + header_size + 4 * i] = static_cast<char>(i);      // blue
    s[14 + header_size + 4 * i + 2] = static_cast<char>(255 - i);  // red
  }
  for (int r = h - 1; r >= 0; --r) {
    std::string row = top_down_rows[static_cast<size_t>(r)];
    row.resize(static_cast<size_t>(rb), '\0');
    s += row;
  }
  le32(s, 2, static_cast<uint32_t>(s.size()));
  return s;
}

// Band 1 of an image as GDAL reads it, top row first, through an XYZ file.
std::vector<int32_t> gdal_values(const std::string& image, const std::string& xyz) {
  std::vector<int32_t> got;
  if (sh("gdal_translate -q -of XYZ '" + image + "' '" + xyz + "'") != 0) return got;
  std::istringstream in(read_file(xyz));
  double x, y, z;
  while (in >> x >> y >> z) got.push_back(static_cast<int32_t>(z));
  return got;
}

// Write through the single-image interface in the row order of the type.
void write_all(const std::string& path, int type, int bits, int rows, int cols, int bands,
               const std::vector<int32_t>& v, const img_colormap_desc* cmap = nullptr) {
  ASSERT_EQ(img_open_rw(path.c_str(), 'w', type, bands == 1 ? 1 : 0), 1);
  img_header_desc hd;
  ASSERT_EQ(img_header_build(type, 1, 0, nullptr, img_size_desc{bits, rows, cols, bands, 255}, cmap, hd), 0);
  ASSERT_EQ(img_header_write(type, hd, cmap), 1);
  int first, bound, step, fo, count, ostep;
  img_row_order(0, type, rows, first, bound, step, fo, count, ostep);
  int out = fo;
  for (int r = first; r != bound + (step < 0 ? -1 : 0); r += step, out += ostep) {
    ASSERT_EQ(img_write_row(out, v.data() + static_cast<size_t>(r) * cols * bands, cols * bands), 0);
    if (step < 0 && r == bound) break;
  }
  ASSERT_EQ(img_close_rw('w'), 1);
}

// ---- BMP --------------------------------------------------------------------

TEST(Bmp, WindowsRowsAndPalettes) {
  TempDir dir("bmp");
  // 1-bit, 10 rows of 8 pixels: row r has only pixel r % 8 set
  std::vector<std::string> rows;
  for (int r = 0; r < 10; ++r) rows.push_back(std::string(1, static_cast<char>(0x80 >> (r % 8))));
  const std::string p = (dir / "one.bmp").string();
  write_file(p, bmp_file(8, 10, 1, rows));
  img_handle h;
  ASSERT_EQ(img_open(h, p.c_str(), IMG_BMP, 1, 0, nullptr, nullptr), 1);
  EXPECT_EQ(h.colormap.count, 2);
  ASSERT_EQ(img_window_set(h, IMG_BMP, 3, 7, 0, 9), 1);
  img_window_prepare(h);
  ASSERT_EQ(img_row_alloc(h, IMG_BMP), 1);
  ASSERT_EQ(h.row_transfer(h, 4), 0);  // image row 4: pixel 4 set, bit 3 of the byte
  EXPECT_EQ(std::vector<uint8_t>(h.row8, h.row8 + 5), (std::vector<uint8_t>{0, 1, 0, 0, 0}));
  ASSERT_EQ(h.row_transfer(h, 9), 0);  // image row 9 is file row 0: pixel 1 set, outside the window
  EXPECT_EQ(std::vector<uint8_t>(h.row8, h.row8 + 5), (std::vector<uint8_t>(5, 0)));
  ASSERT_EQ(h.row_transfer(h, 3), 0);
  EXPECT_EQ(h.row8[0], 1);
  img_close_free(h);

  // 4-bit: a window starting at column 1 begins with the low nibble of byte 0
  const std::string q = (dir / "four.bmp").string();
  write_file(q, bmp_file(4, 1, 4, {std::string("\x12\x34", 2)}, 16));
  ASSERT_EQ(img_open(h, q.c_str(), IMG_BMP, 1, 0, nullptr, nullptr), 1);
  EXPECT_EQ(h.colormap.count, 16);
  EXPECT_EQ(h.colormap.red[3], 252);
  ASSERT_EQ(img_window_set(h, IMG_BMP, 1, 3, 0, 0), 1);
  img_window_prepare(h);
  ASSERT_EQ(img_row_alloc(h, IMG_BMP), 1);
  ASSERT_EQ(h.row_transfer(h, 0), 0);
  EXPECT_EQ(std::vector<uint8_t>(h.row8, h.row8 + 3), (std::vector<uint8_t>{2, 3, 4}));
  img_close_free(h);
}

TEST(Bmp, TrueColourBandsAndComposite) {
  TempDir dir("bmp");
  const std::string p = (dir / "c.bmp").string();
  write_file(p, bmp_file(2, 1, 24, {std::string("\x01\x02\x03\x04\x05\x06", 6)}));  // pixels stored b, g, r
  int bands = 0;
  EXPECT_EQ(bmp_probe(p.c_str(), bands), IMG_BMP);
  EXPECT_EQ(bands, 3);
  int rows, cols, nb;
  EXPECT_EQ(read_image(p, IMG_BMP, 0, rows, cols, nb), (std::vector<int32_t>{3, 6, 2, 5, 1, 4}));
  EXPECT_EQ(read_image(p, IMG_BMP, 1, rows, cols, nb), (std::vector<int32_t>{3, 6}));
  EXPECT_EQ(read_image(p, IMG_BMP, 3, rows, cols, nb), (std::vector<int32_t>{1, 4}));
  img_handle h;
  ASSERT_EQ(img_open_rgb(h, p.c_str(), IMG_BMP, 3, 2, 1, 1, nullptr, nullptr), 1);
  ASSERT_EQ(img_window_set(h, IMG_BMP, 0, 1, 0, 0), 1);
  img_window_prepare(h);
  ASSERT_EQ(h.row_transfer(h, 0), 0);
  EXPECT_EQ(h.rgb8[0][0], 1);  // red from band 3 (blue)
  EXPECT_EQ(h.rgb8[2][1], 6);
  img_close_free_rgb(h);
  Capture cap;
  const std::string g = (dir / "g.bmp").string();
  write_file(g, bmp_file(2, 1, 8, {std::string("\x01\x02", 2)}));
  EXPECT_EQ(img_open_rgb(h, g.c_str(), IMG_BMP, 1, 2, 3, 1, nullptr, nullptr), -1);
  EXPECT_TRUE(cap.has("Not a BMP multi-band image, " + g + " has 1 band(s)"));
  img_close_free_rgb(h);
  EXPECT_EQ(img_open_rgb(h, p.c_str(), IMG_BMP, 1, 2, 4, 1, nullptr, nullptr), -1);
  EXPECT_TRUE(cap.has("Invalid band number 4, " + p + " has 3 band(s)"));
  img_close_free_rgb(h);
  EXPECT_EQ(img_open(h, p.c_str(), IMG_BMP, 4, 0, nullptr, nullptr), -1);
  EXPECT_TRUE(cap.has("Invalid band number, " + p + " has 3 band(s)"));
  img_close_free(h);
}

TEST(Bmp, HeadersRefusalsAndOddFiles) {
  TempDir dir("bmp");
  const std::string p = (dir / "h.bmp").string();
  Capture cap;
  std::string rle = bmp_file(2, 1, 8, {std::string(2, '\0')});
  le32(rle, 30, 1);
  write_file(p, rle);
  img_handle h;
  EXPECT_EQ(img_open(h, p.c_str(), IMG_BMP, 1, 0, nullptr, nullptr), -1);
  EXPECT_TRUE(cap.has("BMP files with an 8-Bit RLE compression is not supported"));
  img_close_free(h);
  // a 24-byte bitmap header keeps the compression, drops resolution and colour counts
  std::string small = bmp_file(2, 1, 8, {std::string(2, '\0')}, 0, 24);
  le32(small, 38, 77);
  write_file(p, small);
  std::FILE* f = std::fopen(p.c_str(), "rb");
  bmp_header hd;
  bmp_header_read(f, IMG_LITTLE_ENDIAN, hd);
  std::fclose(f);
  EXPECT_EQ(hd.x_ppm, 0);
  EXPECT_EQ(hd.colours_used, 0u);
  // a top-down file (negative height) reads its first stored row as row 0
  std::string top = bmp_file(1, 2, 8, {std::string(1, '\x07'), std::string(1, '\x09')});
  le32(top, 22, static_cast<uint32_t>(-2));
  write_file(p, top);
  int rows, cols, bands;
  EXPECT_EQ(read_image(p, IMG_BMP, 1, rows, cols, bands), (std::vector<int32_t>{9, 7}));
  // colours used above what 8 bits can index is limited to 256 entries
  std::string many = bmp_file(1, 1, 8, {std::string(1, '\x05')});
  le32(many, 46, 100000);
  write_file(p, many);
  ASSERT_EQ(img_open(h, p.c_str(), IMG_BMP, 1, 0, nullptr, nullptr), 1);
  EXPECT_EQ(h.colormap.count, 256);
  img_close_free(h);
  // not a BMP at all, or a truncated one
  write_file(p, "XX" + std::string(80, '\0'));
  EXPECT_EQ(img_open(h, p.c_str(), IMG_BMP, 1, 0, nullptr, nullptr), -1);
  img_close_free(h);
  write_file(p, "BM");
  EXPECT_EQ(img_open(h, p.c_str(), IMG_BMP, 1, 0, nullptr, nullptr), -1);
  img_close_free(h);
}

TEST(Bmp, Writer) {
  TempDir dir("bmp");
  // one band, 8 bits, no colour map: 1078 bytes of header and grey palette
  const std::string p = (dir / "w8.bmp").string();
  std::vector<int32_t> v(10 * 3);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>(i * 8);
  write_all(p, IMG_BMP, 8, 10, 3, 1, v);
  const std::string f = read_file(p);
  ASSERT_EQ(f.size(), 1078u + 10 * 4);
  EXPECT_EQ(static_cast<uint8_t>(f[54 + 4 * 255]), 255);
  EXPECT_EQ(f[54 + 4 * 255 + 3], 0);
  EXPECT_EQ(static_cast<uint8_t>(f[1078]), v[9 * 3]);  // file row 0 is image row 9
  int rows, cols, bands;
  EXPECT_EQ(read_image(p, IMG_BMP, 1, rows, cols, bands), v);

  // 4 bits, 5 columns: row bytes 4, the last pixel in the high nibble of byte 2
  const std::string q = (dir / "w4.bmp").string();
  write_all(q, IMG_BMP, 4, 1, 5, 1, {1, 2, 3, 4, 5});
  const std::string g = read_file(q);
  ASSERT_EQ(g.size(), 54u + 64 + 4);
  EXPECT_EQ(static_cast<uint8_t>(g[118 + 2]), 0x50);
  // 1 bit without a colour map: palette white, black
  const std::string r1 = (dir / "w1.bmp").string();
  write_all(r1, IMG_BMP, 1, 1, 3, 1, {1, 0, 1});
  const std::string b1 = read_file(r1);
  EXPECT_EQ(static_cast<uint8_t>(b1[54]), 255);
  EXPECT_EQ(b1[58], 0);
  EXPECT_EQ(static_cast<uint8_t>(b1[62]), 0xA0);

  // a colour map whose first index is 2: header and palette agree
  img_colormap_desc cm;
  cm.count = 3;
  cm.first = 2;
  cm.last = 4;
  cm.red = {10, 20, 30};
  cm.green = {11, 21, 31};
  cm.blue = {12, 22, 32};
  const std::string m = (dir / "m.bmp").string();
  write_all(m, IMG_BMP, 8, 1, 2, 1, {2, 4}, &cm);
  const std::string mb = read_file(m);
  uint32_t used, offset;
  std::memcpy(&used, &mb[46], 4);
  std::memcpy(&offset, &mb[10], 4);
  EXPECT_EQ(used, 5u);
  EXPECT_EQ(offset, 54u + 4 * 5);
  EXPECT_EQ(static_cast<uint8_t>(mb[54 + 4 * 2 + 2]), 10);  // palette entry 2 is the map's first colour
  ASSERT_EQ(img_open_rw(m.c_str(), 'r', IMG_BMP, 1), 1);
  ASSERT_EQ(img_colors(), 5);
  std::vector<uint8_t> red(5), green(5), blue(5);
  int first, last;
  ASSERT_EQ(img_colormap_get(first, last, red.data(), green.data(), blue.data()), 1);
  EXPECT_EQ(red[4], 30);
  img_close_rw('r');

  // 24 bits from three bands
  const std::string c = (dir / "c.bmp").string();
  std::vector<int32_t> rgb = {1, 2, 3, 4, 5, 6};
  write_all(c, IMG_BMP, 8, 1, 2, 3, rgb);
  EXPECT_EQ(read_image(c, IMG_BMP, 0, rows, cols, bands), rgb);
  Capture cap;
  ASSERT_EQ(img_open_rw((dir / "deep.bmp").c_str(), 'w', IMG_BMP, 1), 1);
  img_header_desc hd;
  EXPECT_EQ(img_header_build(IMG_BMP, 1, 0, nullptr, img_size_desc{16, 1, 1, 1, 0}, nullptr, hd), -1);
  img_close_rw('w');
  double w[6];
  ASSERT_EQ(img_world_get(IMG_BMP, c.c_str(), w), 1);  // the default from the size
  EXPECT_EQ(w[5], 0);
}

TEST(BmpInterop, Gdal) {
  if (!have_tool("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  TempDir dir("bmp");
  write_file(dir / "in.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n200 100 0\n");
  const std::string g = (dir / "g.bmp").string();
  ASSERT_EQ(sh("gdal_translate -q -of BMP -ot Byte '" + (dir / "in.asc").string() + "' '" + g + "'"), 0);
  int rows, cols, bands;
  EXPECT_EQ(read_image(g, IMG_BMP, 1, rows, cols, bands), (std::vector<int32_t>{1, 2, 3, 200, 100, 0}));
  const std::string o = (dir / "o.bmp").string();
  std::vector<int32_t> v = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 255, 128};
  write_all(o, IMG_BMP, 8, 3, 4, 1, v);
  EXPECT_EQ(gdal_values(o, (dir / "o.xyz").string()), v);
}

// An OS/2 bitmap: the 12-byte core header (16-bit width and height) and
// palette entries of three bytes, as in the public BMP suite's pal8os2.bmp
// (127 x 64, 8 bits). GDAL and netpbm read the same pixels and colours.
TEST(BmpInterop, Os2CoreHeader) {
  TempDir dir("bmpos2");
  const int w = 127, h = 64;
  auto pixel = [](int r, int c) { return static_cast<uint8_t>((r * 5 + c * 3) % 256); };
  std::string s = os2_head(w, h, 8, 3 * 256);
  for (int i = 0; i < 256; ++i) {
    s[26 + 3 * i] = static_cast<char>(i);              // blue
    s[26 + 3 * i + 1] = static_cast<char>(255 - i);    // green
    s[26 + 3 * i + 2] = static_cast<char>(i / 2);      // red
  }
  const int rb = (w + 3) & ~3;
  for (int r = h - 1; r >= 0; --r) {
    std::string row(static_cast<size_t>(rb), '\0');
    for (int c = 0; c < w; ++c) row[static_cast<size_t>(c)] = static_cast<char>(pixel(r, c));
    s += row;
  }
  le32(s, 2, static_cast<uint32_t>(s.size()));
  const std::string path = (dir / "pal8os2.bmp").string();
  write_file(path, s);
  int rows = 0, cols = 0, bands = 0;
  const std::vector<int32_t> got = read_image(path, IMG_BMP, 1, rows, cols, bands);
  ASSERT_EQ(rows, h);
  ASSERT_EQ(cols, w);
  ASSERT_EQ(got.size(), static_cast<size_t>(w * h));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) ASSERT_EQ(got[static_cast<size_t>(r * w + c)], pixel(r, c)) << r << " " << c;
  // Through IMAGEGRID, with the palette as the colour file.
  const testsupport::RunResult run =
      testsupport::run_qor({"kestrel", "imagegrid", "pal8os2.bmp", "g", "g.clr", "1"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string clr = read_file(dir / "g.clr");
  EXPECT_NE(clr.find("\n7 3 248 7\n"), std::string::npos) << clr;
  if (have_tool("gdal_translate")) {
    EXPECT_EQ(gdal_values(path, (dir / "o.xyz").string()), got);
    const std::string info = testsupport::gdalinfo_lines(path, {"    7:"});
    EXPECT_NE(info.find("7: 3,248,7,255"), std::string::npos) << info;
  }
  if (have_tool("bmptopnm")) {
    // Pixel (0, 7) in colour: index 21, red 10, green 234, blue 21.
    ASSERT_EQ(sh("bmptopnm '" + path + "' | pnmcut -left 7 -top 0 -width 1 -height 1 | pnmtoplainpnm > '" +
                 (dir / "p.ppm").string() + "'"),
              0);
    EXPECT_NE(read_file(dir / "p.ppm").find("10 234 21"), std::string::npos) << read_file(dir / "p.ppm");
  }
}

// The band count of an OS/2 bitmap comes from its core header (bits at
// offset 24, not 28): 3 bands at 24 bits, 1 at 8, as the reader opens them.
TEST(Bmp, Os2BandsByDepth) {
  TempDir dir("bmpos2b");
  for (const int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    const int w = 3, h = 2, pal = bits == 8 ? 3 * 256 : 0;
    std::string s = os2_head(w, h, bits, static_cast<size_t>(pal));
    const int rb = (w * bits / 8 + 3) & ~3;
    for (int r = 0; r < h; ++r) {
      std::string row(static_cast<size_t>(rb), '\0');
      for (int i = 0; i < w * bits / 8; ++i) row[static_cast<size_t>(i)] = static_cast<char>(10 * r + i);
      s += row;
    }
    // The byte at 28 (a palette entry, or a pixel) says the other depth.
    s[28] = static_cast<char>(bits == 8 ? 24 : 8);
    le32(s, 2, static_cast<uint32_t>(s.size()));
    const std::string path = (dir / ("os2_" + std::to_string(bits) + ".bmp")).string();
    write_file(path, s);
    int bands = 0;
    EXPECT_EQ(imgnbnC(IMG_BMP, path.c_str(), &bands), 0);
    EXPECT_EQ(bands, bits == 24 ? 3 : 1);
    int rows = 0, cols = 0, read_bands = 0;
    EXPECT_EQ(read_image(path, IMG_BMP, 0, rows, cols, read_bands).size(), static_cast<size_t>(w * h * bands));
    EXPECT_EQ(read_bands, bands);
  }
}

// ---- JFIF -------------------------------------------------------------------

// A JPEG written directly through libjpeg; `flat` >= 0 gives every sample
// that value.
std::string make_jpeg(const std::string& path, int w, int h, int comps, J_COLOR_SPACE space,
                      bool progressive = false, bool arithmetic = false, int flat = -1) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = comps;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  if (space == JCS_UNKNOWN) jpeg_set_colorspace(&c, JCS_UNKNOWN);
  jpeg_set_quality(&c, 95, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  c.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(w * comps));
  for (int r = 0; r < h; ++r) {
    for (int i = 0; i < w * comps; ++i) row[i] = static_cast<JSAMPLE>(flat >= 0 ? flat : (r * 16 + i * 8) & 255);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  return path;
}

// The pixels libjpeg decodes, component-interleaved.
std::vector<int32_t> decode(const std::string& path, int& comps) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  jpeg_decompress_struct d;
  jpeg_error_mgr e;
  d.err = jpeg_std_error(&e);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  comps = d.output_components;
  std::vector<JSAMPLE> row(d.output_width * static_cast<size_t>(comps));
  std::vector<int32_t> out;
  while (d.output_scanline < d.output_height) {
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&d, &p, 1);
    out.insert(out.end(), row.begin(), row.end());
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return out;
}

TEST(Jfif, GreyBandsRowsAndRefusals) {
  TempDir dir("jpg");
  const std::string p = make_jpeg((dir / "g.jpg").string(), 16, 8, 1, JCS_GRAYSCALE);
  int comps = 0;
  const auto ref = decode(p, comps);
  int rows, cols, bands;
  EXPECT_EQ(read_image(p, IMG_JFIF, 1, rows, cols, bands), ref);
  Capture cap;
  img_handle h;
  EXPECT_EQ(img_open(h, p.c_str(), IMG_JFIF, 2, 0, nullptr, nullptr), -1);
  EXPECT_TRUE(cap.has("Invalid band number, " + p + " has 1 band(s)"));
  img_close_free(h);
  ASSERT_EQ(img_open(h, p.c_str(), IMG_JFIF, 0, 1, nullptr, nullptr), 1);
  EXPECT_EQ(h.colormap.count, 256);
  EXPECT_EQ(h.colormap.green[77], 77);
  img_close_free(h);
  // rows forward only
  ASSERT_EQ(img_open_rw(p.c_str(), 'r', IMG_JFIF, 1), 1);
  std::vector<int32_t> row(16);
  for (int r : {0, 1, 2, 5}) EXPECT_EQ(img_read_row(r, row.data(), 16), 1) << r;
  EXPECT_EQ(img_read_row(4, row.data(), 16), -1);
  EXPECT_EQ(img_read_row(5, row.data(), 16), -1);
  EXPECT_EQ(img_read_row(6, row.data(), 16), 1);
  img_close_rw('r');  // closes with rows left undecoded
  img_handle c;
  EXPECT_EQ(img_open_rgb(c, p.c_str(), IMG_JFIF, 1, 1, 1, 1, nullptr, nullptr), -1);
  EXPECT_TRUE(cap.has("Not a JFIF multi-band image, " + p + " has 1 band(s)"));
  img_close_free_rgb(c);
}

TEST(Jfif, ColourPlanesCompositeAndTwoComponents) {
  TempDir dir("jpg");
  const std::string p = make_jpeg((dir / "c.jpg").string(), 8, 4, 3, JCS_RGB);
  int comps = 0;
  const auto ref = decode(p, comps);
  ASSERT_EQ(comps, 3);
  int rows, cols, bands;
  const auto all = read_image(p, IMG_JFIF, 0, rows, cols, bands);
  ASSERT_EQ(bands, 3);
  ASSERT_EQ(all.size(), ref.size());
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < cols; ++i) EXPECT_EQ(all[(r * 3 + c) * cols + i], ref[(r * cols + i) * 3 + c]);
  img_handle h;
  ASSERT_EQ(img_open_rgb(h, p.c_str(), IMG_JFIF, 3, 2, 1, 1, nullptr, nullptr), 1);
  ASSERT_EQ(img_window_set(h, IMG_JFIF, 0, 7, 0, 3), 1);
  ASSERT_EQ(h.row_transfer(h, 0), 0);
  EXPECT_EQ(h.rgb8[0][1], ref[1 * 3 + 2]);  // red from band 3
  EXPECT_EQ(h.rgb8[2][1], ref[1 * 3 + 0]);
  img_close_free_rgb(h);
  // all bands of a two-component JPEG stay inside the row
  const std::string two = make_jpeg((dir / "t.jpg").string(), 8, 2, 2, JCS_UNKNOWN);
  const auto ref2 = decode(two, comps);
  ASSERT_EQ(comps, 2);
  const auto got2 = read_image(two, IMG_JFIF, 0, rows, cols, bands);
  ASSERT_EQ(got2.size(), ref2.size());
  EXPECT_EQ(got2[cols + 3], ref2[3 * 2 + 1]);
}

TEST(Jfif, LibraryErrorsReturnToTheCaller) {
  TempDir dir("jpg");
  const std::string p = (dir / "bad.jpg").string();
  write_file(p, std::string("\xFF\xD8\xFF\xE0", 4) + std::string(40, '\x13'));
  img_handle h;
  EXPECT_EQ(img_open(h, p.c_str(), IMG_JFIF, 1, 0, nullptr, nullptr), -1);
  img_close_free(h);
  jfif_header hd;
  std::FILE* f = std::fopen(p.c_str(), "rb");
  EXPECT_EQ(jfif_probe(f, hd), -1);
  std::fclose(f);
  // still working afterwards
  const std::string g = make_jpeg((dir / "g.jpg").string(), 4, 4, 1, JCS_GRAYSCALE);
  int rows, cols, bands;
  EXPECT_EQ(read_image(g, IMG_JFIF, 1, rows, cols, bands).size(), 16u);
  f = std::fopen(g.c_str(), "rb");
  ASSERT_EQ(jfif_probe(f, hd), 0);
  std::fclose(f);
  EXPECT_EQ(hd.width, 4);
  EXPECT_EQ(hd.components, 1);
}

TEST(Jfif, Writer) {
  TempDir dir("jpg");
  const std::string p = (dir / "o.jpg").string();
  std::vector<int32_t> v(16 * 16);
  for (size_t i = 0; i < v.size(); ++i) v[i] = 100;
  write_all(p, IMG_JFIF, 8, 16, 16, 1, v);
  int comps = 0;
  auto got = decode(p, comps);
  EXPECT_EQ(comps, 1);
  for (int32_t x : got) EXPECT_NEAR(x, 100, 2);
  // with a colour map: three components carrying the map's colours
  img_colormap_desc cm;
  cm.count = 256;
  cm.last = 255;
  cm.red.assign(256, 0);
  cm.green.assign(256, 0);
  cm.blue.assign(256, 0);
  cm.red[100] = 200;
  cm.blue[100] = 50;
  write_all(p, IMG_JFIF, 8, 16, 16, 1, v, &cm);
  got = decode(p, comps);
  ASSERT_EQ(comps, 3);
  EXPECT_NEAR(got[0], 200, 3);
  EXPECT_NEAR(got[1], 0, 3);
  EXPECT_NEAR(got[2], 50, 3);
  if (have_tool("gdal_translate")) {
    ASSERT_EQ(sh("gdal_translate -q -of XYZ -b 1 '" + p + "' '" + (dir / "o.xyz").string() + "'"), 0);
    std::istringstream in(read_file(dir / "o.xyz"));
    double x, y, z;
    int n = 0;
    while (in >> x >> y >> z) {
      EXPECT_NEAR(z, 200, 4);
      ++n;
    }
    EXPECT_EQ(n, 256);
  }
}

TEST(JfifInterop, GdalJpeg) {
  if (!have_tool("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  TempDir dir("jpg");
  std::string asc = "ncols 8\nnrows 8\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) asc += std::to_string(r * 20 + c * 5) + " ";
    asc += "\n";
  }
  write_file(dir / "in.asc", asc);
  const std::string g = (dir / "g.jpg").string();
  ASSERT_EQ(sh("gdal_translate -q -of JPEG -ot Byte '" + (dir / "in.asc").string() + "' '" + g + "'"), 0);
  int comps = 0;
  const auto ref = decode(g, comps);
  int rows, cols, bands;
  EXPECT_EQ(read_image(g, IMG_JFIF, 1, rows, cols, bands), ref);
  char found[256];
  int type = 0;
  ASSERT_EQ(img_identify(g.c_str(), found, type), 1);
  EXPECT_EQ(type, IMG_JFIF);
  ASSERT_EQ(img_band_count(IMG_JFIF, g.c_str(), bands), 1);
  EXPECT_EQ(bands, 1);
}

// ---- damaged files ------------------------------------------------------------

TEST(DamagedImages, BmpAndJpegRefusedThroughImagegrid) {
  TempDir dir("damaged");
  const std::vector<std::string> rows = {"\x01\x02\x03\x04\x05", "\x06\x07\x08\x09\x0a", "\x0b\x0c\x0d\x0e\x0f"};
  const std::string good = bmp_file(5, 3, 8, rows);
  std::string tall = good, min_height = good, wide32 = good, inside = good, rle8 = good;
  le32(rle8, 30, 1);                     // 8-bit run-length coding, a layout left out
  le32(tall, 22, 100000);                // rows the 1 KB file does not hold
  le32(min_height, 22, 0x80000000u);     // the most negative height
  le32(wide32, 18, 0x7FFFFFF0u);         // a depth the reader refuses, declared huge
  wide32[28] = 32;
  le32(inside, 10, 0);                   // pixels said to start at the file's first byte
  const std::string jpeg = read_file(make_jpeg((dir / "whole.jpg").string(), 64, 48, 3, JCS_RGB));
  // A progressive image is decoded whole: 60000 x 60000 pixels declared by
  // a few kilobytes would take gigabytes.
  std::string huge = read_file(make_jpeg((dir / "prog.jpg").string(), 64, 48, 3, JCS_RGB, true));
  const size_t sof = huge.find("\xff\xc2");
  ASSERT_NE(sof, std::string::npos);
  huge.replace(sof + 5, 4, "\xea\x60\xea\x60");
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"short.bmp", good.substr(0, good.size() - 3), "short.bmp ends before its image data"},
      {"tall.bmp", tall, "tall.bmp ends before its image data"},
      {"minh.bmp", min_height, "Unable to get image to map transformation"},
      {"wide.bmp", wide32, "BMP Depth is not supported 32"},
      {"inside.bmp", inside, "inside.bmp has its image data inside its header"},
      {"rle8.bmp", rle8, "rle8.bmp is an RLE8-compressed BMP file: not supported\n"
                         "BMP files with an 8-Bit RLE compression is not supported"},
      {"cut.jpg", jpeg.substr(0, jpeg.size() / 2), "Premature end of JPEG file"},
      {"huge.jpg", huge, "Backing store not supported"},  // libjpeg at its memory limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / c.name, c.bytes);
    imagetest::expect_imagegrid_refuses(dir.path(), c.name, c.message);
  }
}

// An arithmetic-coded stream ends when the rest of the image needs no more
// data, and the decoder reads zeros from there on: a flat image of 3 million
// pixels is a file of about a hundred bytes, and converts whole. The same
// stream cut before its end marker is refused.
TEST(DamagedImages, ArithmeticCodedFlatImageIsReadWhole) {
  TempDir dir("arith");
  const int w = 2000, h = 1500;
  const std::string flat = read_file(make_jpeg((dir / "flat.jpg").string(), w, h, 1, JCS_GRAYSCALE, false, true, 77));
  ASSERT_LT(flat.size(), 200u);
  const testsupport::RunResult r = testsupport::run_qor({"kestrel", "imagegrid", "flat.jpg", "g", "#", "0"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string cells = read_file(dir / "g" / "value.bil");
  ASSERT_EQ(cells.size(), size_t{4} * w * h);
  for (size_t i = 0; i < cells.size(); i += 4) {
    int32_t v;
    std::memcpy(&v, cells.data() + i, 4);
    ASSERT_EQ(v, 77) << "cell " << i / 4;
  }
  testsupport::fs::remove_all(dir / "g");
  write_file(dir / "cut.jpg", flat.substr(0, flat.size() - 6));
  imagetest::expect_imagegrid_refuses(dir.path(), "cut.jpg", "Premature end of JPEG file");
}

TEST(DamagedImages, BmpPlanesFieldIsNotABandCount) {
  TempDir dir("damaged");
  std::string b = bmp_file(3, 2, 8, {"\x01\x02\x03", "\x04\x05\x06"});
  b[26] = 7;
  const std::string p = (dir / "planes.bmp").string();
  write_file(p, b);
  int rows, cols, bands;
  EXPECT_EQ(read_image(p, IMG_BMP, 0, rows, cols, bands), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(bands, 1);
}

// A working folder deeper than a name field holds: the image is still found
// by its name relative to the folder.
TEST(DamagedImages, ImageFoundInADeepWorkingFolder) {
  TempDir dir("damaged");
  testsupport::fs::path deep = dir.path();
  while (deep.string().size() < 1100) deep /= std::string(60, 'd');
  testsupport::fs::create_directories(deep);
  write_file(deep / "a.bmp", bmp_file(2, 2, 8, {"\x01\x02", "\x03\x04"}));
  const testsupport::RunResult r = testsupport::run_qor({"kestrel", "imagegrid", "a.bmp", "g", "#", "0"}, deep);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(testsupport::fs::exists(deep / "g" / "value.bil")) << r.err;
}

}  // namespace
