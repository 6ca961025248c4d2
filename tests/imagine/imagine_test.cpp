// IMAGINE images through the image library: display stretch from the
// statistics, layer choice, the layered writer and its names, the file
// queries and identification, damaged files, and exchange with GDAL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "elib/elib.h"
#include "elib/hfa.h"
#include "image/bil/bil_files.h"
#include "image/georef.h"
#include "image/image.h"
#include "image/imagine/imagine.h"
#include "image/single_image.h"
#include "support/test_support.h"
#include "vkbase/calltable.h"
#include "vkbase/messages.h"

using testsupport::TempDir;

namespace {

// Collects the message lines raised while the object is alive, so a test can look for one. The
// sink holds a pointer to this object, so it must stay where it was built. The destructor clears
// the sink instead of putting an earlier one back, so two captures must not overlap; the tests
// give each its own block for that reason.
struct Capture {
  std::vector<std::string> lines;
  Capture() {
    mes_set_sink([this](int, const std::string& line) { lines.push_back(line); });
  }
  ~Capture() { mes_set_sink(nullptr); }
  bool has(const std::string& s) const {
    for (const auto& l : lines)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
};

// The shell's command -v exits with 0 when the tool is found on the path. The GDAL tests use this
// to skip themselves where the tools are absent.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Run a shell command, returning its standard output.
std::string shell(const std::string& cmd, int* status = nullptr) {
  // Only standard output comes through the pipe. Callers that want error text as well add 2>&1 to
  // the command.
  std::string out;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the command and gives its wait status, not the bare exit code. Callers only
  // compare it with 0, which means a normal exit with success.
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// A file of `layers` layers of w x h pixels from value(layer, x, y), with
// north-up map information (upper-left centre 500.5, 900.5, 1 unit pixels).
struct Spec {
  int w = 6, h = 4, layers = 1, type = hfa::U8;
  bool stats = false;
  hfa::Statistics st;
  bool colours = false;
  bool georef = true;
};
// A different value for neighbouring pixels and layers, so a swapped row, column or layer shows
// up. The remainder keeps it below 200, within a byte. On the default 6 x 4 size the layers start
// at 0, 50 and 100, and layer 0 ends at 5 * 7 + 3 * 13 = 74, so nothing wraps there.
double value(int layer, int x, int y) { return (x * 7 + y * 13 + layer * 50) % 200; }
// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, not the
// test that called it.
void make_file(const std::string& path, const Spec& s) {
  hfa::Writer wr(path, s.w, s.h, s.layers, s.type, 64, false);
  ASSERT_TRUE(wr.ok()) << wr.error();
  for (int l = 0; l < s.layers; ++l) {
    // Both corners are pixel centres, so the lower right lies w - 1 and h - 1 units from the upper
    // left: for 6 x 4 it is 505.5, 897.5.
    if (s.georef)
      wr.layer(l).map_info = hfa::MapInfo{"UTM", 500.5, 900.5, 500.5 + s.w - 1, 900.5 - (s.h - 1), 1, 1, "meters"};
    if (s.stats) wr.layer(l).statistics = s.st;
    // Colour parts are fractions of full intensity. Red climbs 0, 1/3, 2/3, 1, and green at index
    // 2 is 1.2, above the range, so a reader has to limit it when it converts to bytes.
    if (s.colours) {
      hfa::ColourTable c;
      for (int i = 0; i < 4; ++i) {
        c.red.push_back(i / 3.0);
        c.green.push_back(i == 2 ? 1.2 : 0.5);
        c.blue.push_back(0.0);
      }
      wr.layer(l).colours = c;
    }
    // Rows go in as doubles whatever the pixel type, one row per call.
    for (int y = 0; y < s.h; ++y) {
      std::vector<double> row(static_cast<size_t>(s.w));
      for (int x = 0; x < s.w; ++x) row[static_cast<size_t>(x)] = value(l, x, y);
      ASSERT_TRUE(wr.write_rows(l, y, 1, row.data()));
    }
  }
  ASSERT_TRUE(wr.close()) << wr.error();
}

// Write an image through the single-image interface: rows x cols, bands,
// 8 bits, world (A, D, B, E, C, F), an optional colormap.
int write_through_library(const std::string& out, int rows, int cols, int bands, const double* world,
                          const img_colormap_desc* cm, const std::vector<int32_t>& values) {
  // The last argument is the layer: 1 for a single band, 0 for all bands together. Each failing
  // step returns its own negative number, from -1 for the open to -5 for the close, so a failed
  // assertion shows which step it was. Success is 1.
  if (img_open_rw(out.c_str(), 'w', IMG_IMAGINE, bands == 1 ? 1 : 0) < 0) return -1;
  img_size_desc size;
  size.bits = 8;
  size.rows = rows;
  size.cols = cols;
  size.bands = bands;
  img_header_desc hd;
  if (img_header_build(IMG_IMAGINE, 1, 0, world, size, cm, hd) < 0) return -2;
  if (img_header_write(IMG_IMAGINE, hd, cm) != 1) return -3;
  for (int r = 0; r < rows; ++r) {
    // One library row holds the whole row of band 0, then of band 1, and so on, while values holds
    // complete bands one after another. With 3 rows and 5 columns, band 1, row 2, column 4 moves
    // from values[(3 + 2) * 5 + 4] = values[29] to row[9].
    std::vector<int32_t> row(static_cast<size_t>(cols * bands));
    for (int b = 0; b < bands; ++b)
      for (int c = 0; c < cols; ++c)
        row[static_cast<size_t>(b * cols + c)] = values[static_cast<size_t>((b * rows + r) * cols + c)];
    if (img_write_row(r, row.data(), cols * bands) < 0) return -4;
  }
  return img_close_rw('w') == 1 ? 1 : -5;
}

}  // namespace

TEST(ImagineDisplay, StretchFromMeanAndDeviation) {
  TempDir dir("imagine");
  const std::string p = (dir / "a.img").string();
  Spec s;
  s.stats = true;
  // Minimum, maximum and mean come first and the standard deviation last. The stretch runs two
  // deviations each side of the mean: 100 - 60 = 40 to 100 + 60 = 160, with scale 255 / 120 =
  // 2.125.
  s.st = {0, 255, 100, 0, 0, 30};
  make_file(p, s);
  img_handle h;
  ASSERT_EQ(img_open(h, p.c_str(), IMG_IMAGINE, 1, 1, nullptr, nullptr), 1);
  EXPECT_EQ(h.type, IMG_IMAGINE);
  EXPECT_EQ(h.rows, 4);
  EXPECT_EQ(h.cols, 6);
  EXPECT_EQ(h.bits, 8);
  ASSERT_TRUE(h.display);
  EXPECT_EQ(h.display->byte_data, 1);
  EXPECT_EQ(h.colormap.kind, 1);
  EXPECT_EQ(h.colormap.stretch_min, 40);
  EXPECT_EQ(h.colormap.stretch_max, 160);
  EXPECT_FLOAT_EQ(h.colormap.stretch_scale, 2.125f);
  EXPECT_DOUBLE_EQ(h.display->scale, 2.125);
  EXPECT_DOUBLE_EQ(h.display->cell_width, 1.0);
  EXPECT_EQ(h.display->tile_width, 64);
  imagine_desc d{};
  // The header is fetched without a handle, so it is state shared by the whole library. It
  // describes the image opened above and is dropped by imagine_header_forget, after which the same
  // call gives -1. A test that reads it must do so before another open or a forget.
  ASSERT_EQ(imagine_header_get(d), 0);
  EXPECT_EQ(d.rows, 4);
  EXPECT_EQ(d.cols, 6);
  EXPECT_EQ(d.pixel_type, EGDA_TYPE_U8);
  EXPECT_FLOAT_EQ(d.ulx, 500.5f);
  EXPECT_FLOAT_EQ(d.uly, 900.5f);
  EXPECT_FLOAT_EQ(d.ycell, 1.0f);
  EXPECT_EQ(d.flag, 1);
  img_close_free(h);
  imagine_header_forget();
  EXPECT_EQ(imagine_header_get(d), -1);
}

TEST(ImagineDisplay, TwoValuedData) {
  TempDir dir("imagine");
  const std::string p = (dir / "b.img").string();
  Spec s;
  s.type = hfa::U1;
  s.stats = true;
  // Two deviations around the mean would give -0.5 to 1.5. The expected stretch is the real data
  // range instead, 0 to 1, which makes the scale 255. Only the statistics matter here; no pixels
  // are read.
  s.st = {0, 1, 0.5, 0, 0, 0.5};
  make_file(p, s);
  img_handle h;
  ASSERT_EQ(img_open(h, p.c_str(), IMG_IMAGINE, 1, 1, nullptr, nullptr), 1);
  EXPECT_EQ(h.bits, 1);
  EXPECT_EQ(h.colormap.count, 0);
  EXPECT_EQ(h.colormap.stretch_min, 0);
  EXPECT_EQ(h.colormap.stretch_max, 1);
  EXPECT_FLOAT_EQ(h.colormap.stretch_scale, 255.0f);
  img_close_free(h);
}

TEST(ImagineDisplay, WiderDataGetsGreyLevelsAndColourTablesAreRead) {
  TempDir dir("imagine");
  const std::string p16 = (dir / "c.img").string();
  Spec s;
  s.type = hfa::U16;
  s.stats = true;
  // The stretch is 400 - 100 = 300 to 400 + 100 = 500, so one unit of data is 255 / 200 = 1.275
  // grey levels.
  s.st = {0, 1000, 400, 0, 0, 50};
  make_file(p16, s);
  img_handle h;
  ASSERT_EQ(img_open(h, p16.c_str(), IMG_IMAGINE, 1, 1, nullptr, nullptr), 1);
  EXPECT_EQ(h.bits, 16);
  EXPECT_EQ(h.display->byte_data, 0);
  EXPECT_EQ(h.colormap.count, 256);
  EXPECT_DOUBLE_EQ(h.display->stat_min, 300);
  EXPECT_DOUBLE_EQ(h.display->stat_max, 500);
  EXPECT_DOUBLE_EQ(h.display->scale, 255.0 / 200);
  // A display rectangle: values stretched over the grey levels, then mapped.
  h.col_list.clear();
  // With the colour list emptied, the rectangle holds the grey level plus 1 and not a looked-up
  // display colour. The second argument is 0 for one band and 1 for a composite, and the matching
  // free takes the same value.
  ASSERT_EQ(img_imagine_rect_alloc(h, 0), 1);
  ASSERT_EQ(img_imagine_rect(h, 0, 0, 6, 4), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      // Values are limited to the stretch range before scaling. The largest pixel here is 74, so
      // each one is raised to 300 and the expected entry is 0 + 1 = 1.
      const double v = std::clamp(value(0, x, y), 300.0, 500.0);
      EXPECT_EQ(h.display->rect[static_cast<size_t>(y * 6 + x)], static_cast<int>((v - 300) * 255.0 / 200) + 1);
    }
  img_imagine_rect_free(h, 0);
  img_close_free(h);

  // Float pixels keep their fractions through the display stretch.
  const std::string pf = (dir / "f.img").string();
  Spec f;
  f.type = hfa::F32;
  f.stats = true;
  // The stretch is 100 - 50 = 50 to 100 + 50 = 150, so the scale is 255 / 100 = 2.55.
  f.st = {0, 200, 100, 0, 0, 25};
  make_file(pf, f);
  img_handle fh;
  ASSERT_EQ(img_open(fh, pf.c_str(), IMG_IMAGINE, 1, 1, nullptr, nullptr), 1);
  EXPECT_EQ(fh.display->value_kind, 2);
  EXPECT_EQ(fh.display->remap_kind, 2);
  ASSERT_EQ(img_imagine_rect_alloc(fh, 0), 1);
  // The arguments are first column, first row, width and height. The result is packed from the
  // window's own corner with a stride of 5, so entry (4, 2) is image pixel (5, 3): value 74, (74 -
  // 50) * 2.55 = 61.2, cut to 61, plus 1 gives 62.
  ASSERT_EQ(img_imagine_rect(fh, 1, 1, 5, 3), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const double v = std::clamp(value(0, x + 1, y + 1), 50.0, 150.0);
      EXPECT_EQ(fh.display->rect[static_cast<size_t>(y * 5 + x)], static_cast<int>((v - 50) * 2.55) + 1);
    }
  img_imagine_rect_free(fh, 0);
  img_close_free(fh);

  const std::string pc = (dir / "d.img").string();
  Spec c;
  c.colours = true;
  make_file(pc, c);
  img_handle k;
  ASSERT_EQ(img_open(k, pc.c_str(), IMG_IMAGINE, 1, 1, nullptr, nullptr), 1);
  EXPECT_EQ(k.display->remap_kind, 4);
  EXPECT_EQ(k.colormap.kind, 2);
  ASSERT_EQ(k.colormap.count, 4);
  // Fractions are multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and is stored as 127.
  // The green part of 1.2 is held at 255.
  EXPECT_EQ(k.colormap.red, (std::vector<uint8_t>{0, 85, 170, 255}));
  EXPECT_EQ(k.colormap.green, (std::vector<uint8_t>{127, 127, 255, 127}));
  img_close_free(k);
}

TEST(ImagineOpen, BandBeyondTheLayersReadsTheFirst) {
  TempDir dir("imagine");
  const std::string p = (dir / "two.img").string();
  Spec s;
  s.layers = 2;
  make_file(p, s);
  Capture cap;
  img_handle h;
  // Band 3 of a two-layer file is not an error: the open succeeds with a message and uses layer 1.
  // Row 2 of that layer starts at 26, where the second layer would give 76, so the pixel check
  // below tells the two apart.
  ASSERT_EQ(img_open(h, p.c_str(), IMG_IMAGINE, 3, 1, nullptr, nullptr), 1);
  EXPECT_TRUE(cap.has("The selected layer goes beyond total layer number"));
  ASSERT_TRUE(h.row_transfer);
  ASSERT_EQ(h.row_transfer(h, 2), 1);
  ASSERT_TRUE(h.row8);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(h.row8[x], value(0, x, 2));
  img_close_free(h);
}

TEST(ImagineOpen, SingleImageReadsOneOrAllLayers) {
  TempDir dir("imagine");
  const std::string p = (dir / "three.img").string();
  Spec s;
  s.layers = 3;
  s.type = hfa::S16;
  make_file(p, s);
  // Layer 0 asks for all layers. Each row read then returns the three bands one after another, 3 *
  // 6 = 18 values.
  ASSERT_EQ(img_open_rw(p.c_str(), 'r', IMG_IMAGINE, 0), 1);
  EXPECT_EQ(img_bands(), 3);
  EXPECT_EQ(img_depth(), 16);
  std::vector<int32_t> row(18);
  for (int y = 0; y < 4; ++y) {
    ASSERT_EQ(img_read_row(y, row.data(), 18), 1);
    for (int b = 0; b < 3; ++b)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(row[static_cast<size_t>(b * 6 + x)], value(b, x, y));
  }
  ASSERT_EQ(img_close_rw('r'), 1);
  // Layer numbers start at 1 here, so layer 2 is value(1, x, y). The buffer keeps its room for 18
  // values, but one band fills only the first 6, and only those are compared.
  ASSERT_EQ(img_open_rw(p.c_str(), 'r', IMG_IMAGINE, 2), 1);
  EXPECT_EQ(img_bands(), 1);
  ASSERT_EQ(img_read_row(3, row.data(), 18), 1);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(row[static_cast<size_t>(x)], value(1, x, 3));
  ASSERT_EQ(img_close_rw('r'), 1);

  // Three layers as a composite.
  img_handle h;
  // Red, green and blue take layers 3, 2 and 1, so colour c holds the data of layer index 2 - c.
  // The reversed order would expose a reader that ignores the band numbers.
  ASSERT_EQ(img_open_rgb(h, p.c_str(), IMG_IMAGINE, 3, 2, 1, 1, nullptr, nullptr), 1);
  EXPECT_EQ(h.bands, 3);
  ASSERT_EQ(h.row_transfer(h, 1), 1);
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(h.rgb16[c][x], value(2 - c, x, 1));
  // Byte-valued bands: their display rectangles keep the values.
  EXPECT_EQ(h.display->byte_data, 1);
  ASSERT_EQ(img_imagine_rect_alloc(h, 1), 1);
  // Two full rows starting at row 2. Entry k is column k % 6 of row 2 + k / 6, so k = 7 is column
  // 1 of row 3.
  ASSERT_EQ(img_imagine_rect_rgb(h, 0, 2, 6, 2), 1);
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 12; ++k) EXPECT_EQ(h.display->rect_rgb[c][static_cast<size_t>(k)], value(2 - c, k % 6, 2 + k / 6));
  img_imagine_rect_free(h, 1);
  img_close_free_rgb(h);
  img_handle bad;
  // A composite with a band past the last layer is refused, unlike the single-band open, which
  // falls back to the first layer. The handle is still closed after the failed open.
  EXPECT_EQ(img_open_rgb(bad, p.c_str(), IMG_IMAGINE, 1, 2, 4, 1, nullptr, nullptr), -1);
  img_close_free_rgb(bad);
}

TEST(ImagineWrite, LayersNamedAfterTheOutputAndExistingFilesRefused) {
  TempDir dir("imagine");
  const std::string out = (dir / "out").string();
  // World values are in the order A, D, B, E, C, F: column step, two rotation terms, row step,
  // then the x and y of the upper-left pixel centre.
  const double world[6] = {30, 0, 0, -30, 1015, 5985};
  std::vector<int32_t> v(2 * 3 * 5);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>(i * 3);
  // The name is passed without an extension and the library adds .img, which is why the reads
  // below use out + ".img".
  ASSERT_EQ(write_through_library(out, 3, 5, 2, world, nullptr, v), 1);
  Eerr_ErrorReport* err = nullptr;
  Eimg_LayerNameStack* names = eimg_LayerGetNames((out + ".img").c_str(), img_imagine_toolkit(), &err);
  ASSERT_TRUE(names);
  ASSERT_EQ(names->count, 2);
  EXPECT_EQ(names->names[0], out + ".img(:Layer_1)");
  EXPECT_EQ(names->names[1], out + ".img(:Layer_2)");
  // The name list belongs to the caller and has its own release call.
  eimg_LayerNameStackDelete(names);
  double w[6];
  ASSERT_EQ(imagine_world((out + ".img").c_str(), w), 1);
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(w[i], world[i]);
  // The lower-right centre lies columns - 1 and rows - 1 cells away.
  Eimg_Layer* l = eimg_LayerOpen((out + ".img(:Layer_2)").c_str(), img_imagine_toolkit(), &err, 0);
  ASSERT_TRUE(l);
  Eprj_MapInfo* mi = eimg_MapInfoRead(l, nullptr, &err);
  ASSERT_TRUE(mi);
  // Five columns and three rows of 30 units: 1015 + 4 * 30 = 1135 and 5985 - 2 * 30 = 5925.
  EXPECT_DOUBLE_EQ(mi->lowerRightCenter->x, 1135);
  EXPECT_DOUBLE_EQ(mi->lowerRightCenter->y, 5925);
  eprj_MapInfoFree(&mi);
  eimg_LayerClose(l, &err);
  ASSERT_EQ(img_open_rw((out + ".img").c_str(), 'r', IMG_IMAGINE, 0), 1);
  std::vector<int32_t> row(10);
  for (int r = 0; r < 3; ++r) {
    ASSERT_EQ(img_read_row(r, row.data(), 10), 1);
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 5; ++c) EXPECT_EQ(row[static_cast<size_t>(b * 5 + c)], v[static_cast<size_t>((b * 3 + r) * 5 + c)]);
  }
  img_close_rw('r');

  Capture cap;
  // The existence check has to work on the completed name, because only out.img is on disk and the
  // bare name is passed here.
  EXPECT_EQ(img_open_rw(out.c_str(), 'w', IMG_IMAGINE, 1), -1);
  EXPECT_TRUE(cap.has("Output image file exists."));
  // A name that already ends in the extension is used as it stands.
  img_handle h;
  EXPECT_EQ(imagine_create(h, (dir / "x.IMG").string().c_str(), 0), 0);
  EXPECT_EQ(imagine_create(h, (dir / "x").string().c_str(), 1), -1);
}

TEST(ImagineQueries, SizeLayersDepthCompressionColoursAndIdentification) {
  TempDir dir("imagine");
  const std::string base = (dir / "q").string();
  Spec s;
  s.w = 9;
  s.h = 5;
  s.layers = 2;
  s.type = hfa::F32;
  s.colours = true;
  // The upper-case extension is deliberate test data: the lookups by base name further down must
  // find q.IMG and return the name as it is spelt on disk.
  make_file(base + ".IMG", s);
  const std::string p = base + ".IMG";
  int rows = 0, cols = 0, n = 0, bits = 0;
  EXPECT_EQ(imagine_size(p.c_str(), rows, cols), 1);
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(cols, 9);
  EXPECT_EQ(img_size_get(IMG_IMAGINE, p.c_str(), rows, cols), 1);
  EXPECT_EQ(imagine_layer_count(p.c_str(), n), 1);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(img_band_count(IMG_IMAGINE, p.c_str(), n), 1);
  EXPECT_EQ(imagine_depth(p.c_str(), bits), 1);
  EXPECT_EQ(bits, 32);
  char comp[16];
  // The result is 0 for an uncompressed file, and the text buffer is only examined below, where
  // the answer is 1.
  EXPECT_EQ(imagine_compression(p.c_str(), comp), 0);
  EXPECT_EQ(imagine_has_colors(p.c_str()), 1);
  char found[256];
  EXPECT_EQ(imagine_exists(base.c_str(), found), 1);
  EXPECT_EQ(std::string(found), p);
  EXPECT_EQ(imagine_is_imagine(p.c_str()), 1);
  int type = 0;
  ASSERT_EQ(img_identify(base.c_str(), found, type), 1);
  EXPECT_EQ(type, IMG_IMAGINE);
  double w[6];
  ASSERT_EQ(img_world_get(IMG_IMAGINE, p.c_str(), w), 1);
  // Index 4 is the x of the upper-left centre and index 3 the row step, negative because rows run
  // south.
  EXPECT_DOUBLE_EQ(w[4], 500.5);
  EXPECT_DOUBLE_EQ(w[3], -1.0);
  img_stats st{};
  // No statistics were set in the Spec. The first layer runs from 0 to 8 * 7 + 4 * 13 = 108, hence
  // a maximum above 100.
  ASSERT_EQ(img_stats_get(IMG_IMAGINE, p.c_str(), st), 1);
  EXPECT_FLOAT_EQ(st.minimum, 0);
  EXPECT_GT(st.maximum, 100);

  // Statistics of every layer copied to a statistics file.
  const std::string bil = (dir / "copy.bil").string();
  ASSERT_EQ(img_stats_copy(p.c_str(), bil.c_str(), IMG_BIL), 1);
  img_bil_header hd;
  img_bil_header_init(hd);
  ASSERT_GE(stx_read(bil.c_str(), hd.stat_present, hd.stat_min, hd.stat_max, hd.stat_mean, hd.stat_std,
                     hd.stretch_low, hd.stretch_high), 0);
  // The statistics arrays are indexed by band number from 1, so entries 1 and 2 are filled and 3
  // stays empty. Band 2 starts at value(1, 0, 0) = 50, its smallest value.
  EXPECT_EQ(hd.stat_present[1], 1);
  EXPECT_EQ(hd.stat_present[2], 1);
  EXPECT_EQ(hd.stat_present[3], 0);
  EXPECT_FLOAT_EQ(hd.stat_min[2], 50);

  // A compressed layer.
  hfa::Writer wr((dir / "z.img").string(), 70, 3, 1, hfa::U8, 64, true);
  std::vector<double> zero(70 * 3, 7.0);
  ASSERT_TRUE(wr.write_rows(0, 0, 3, zero.data()));
  ASSERT_TRUE(wr.close());
  EXPECT_EQ(imagine_compression((dir / "z.img").string().c_str(), comp), 1);
  EXPECT_STREQ(comp, "RUN LENGTH");
  EXPECT_EQ(imagine_has_colors((dir / "z.img").string().c_str()), 0);

  // Not an IMAGINE file.
  testsupport::write_file(dir / "n.img", "plain text, not an image");
  EXPECT_EQ(imagine_is_imagine((dir / "n.img").string().c_str()), 0);
  EXPECT_EQ(imagine_exists((dir / "n").string().c_str(), found), 0);
}

TEST(ImagineToolkit, EnvironmentUnderTheProductHome) {
  const char* saved = std::getenv("QORHOME");
  // A copy is kept because setenv may invalidate the pointer that getenv returned. It is used at
  // the end to restore the variable, so that later tests see the environment they started with.
  const std::string keep = saved ? saved : "";
  setenv("QORHOME", "/opt/qor", 1);
  unsetenv("ERDAS_PDF_PATH");
  // A variable that is already set must survive the setup; the two unset ones are filled with the
  // imagine directory under QORHOME.
  setenv("ERDAS_PREFERENCES_PATH", "/mine", 1);
  unsetenv("ERDAS_PROJECTIONS_PATH");
  EXPECT_EQ(imagine_env_setup(), 0);
  EXPECT_STREQ(std::getenv("ERDAS_PDF_PATH"), "/opt/qor/imagine");
  EXPECT_STREQ(std::getenv("ERDAS_PREFERENCES_PATH"), "/mine");
  EXPECT_STREQ(std::getenv("ERDAS_PROJECTIONS_PATH"), "/opt/qor/imagine");
  // With a home of the form \\server\share the setup reports failure. A plain path given to
  // unc_to_drive returns 0 and stays unchanged in its buffer.
  setenv("QORHOME", "\\\\server\\share\\dir", 1);
  EXPECT_EQ(imagine_env_setup(), -1);
  char path[1024] = "/usr/local/qor";
  EXPECT_EQ(unc_to_drive(path), 0);
  EXPECT_STREQ(path, "/usr/local/qor");
  if (saved)
    setenv("QORHOME", keep.c_str(), 1);
  else
    unsetenv("QORHOME");
  EXPECT_TRUE(img_imagine_toolkit());
  // The toolkit is created once and shared: repeated calls return the same pointer.
  EXPECT_EQ(img_imagine_toolkit(), img_imagine_toolkit());
}

TEST(ImagineDamaged, RefusedThroughTheToolkitsError) {
  TempDir dir("imagine");
  const std::string p = (dir / "bad.img").string();
  Spec s;
  s.w = 100;
  s.h = 80;
  make_file(p, s);
  std::string bytes = testsupport::read_file(p);
  // The root entry pointer past the end of the file.
  std::string broken = bytes;
  // Bytes 28 to 31 of the file hold the offset of the root entry. Adding 1000 to the file size
  // puts it beyond the last byte, whatever size the writer produces.
  const uint32_t far = static_cast<uint32_t>(bytes.size() + 1000);
  std::memcpy(&broken[28], &far, 4);
  testsupport::write_file(p, broken);
  Eerr_ErrorReport* err = nullptr;
  // Failure is reported in two ways together: a null result and an error report with a message.
  EXPECT_FALSE(eimg_LayerGetNames(p.c_str(), img_imagine_toolkit(), &err));
  ASSERT_TRUE(err);
  EXPECT_FALSE(err->message.empty());
  {
    Capture cap;
    int rows = 0, cols = 0;
    EXPECT_EQ(imagine_size(p.c_str(), rows, cols), -1);
    EXPECT_TRUE(cap.has("Could not get layer name from the file name"));
  }
  {
    // A cycle in the entry tree: the layer's next sibling is the root.
    std::string cyc = bytes;
    // An entry starts with the offset of its next sibling and holds its first child at byte 12.
    // The offsets are read from the undamaged copy, and only the sibling field in cyc is changed,
    // so each offset is valid by itself and only the walk goes round in a circle.
    uint32_t root = 0, layer = 0;
    std::memcpy(&root, &bytes[28], 4);
    std::memcpy(&layer, &bytes[root + 12], 4);
    std::memcpy(&cyc[layer], &root, 4);
    const std::string c = (dir / "cycle.img").string();
    testsupport::write_file(c, cyc);
    Capture cap;
    int n = 0;
    EXPECT_EQ(imagine_layer_count(c.c_str(), n), -1);
    EXPECT_TRUE(cap.has("Could not get layer name from the file name"));
    Eerr_ErrorReport* e = nullptr;
    EXPECT_FALSE(eimg_LayerGetNames(c.c_str(), img_imagine_toolkit(), &e));
    ASSERT_TRUE(e);
    // The message must name the cycle, which shows that the walk noticed the repeat and did not
    // stop for some other reason.
    EXPECT_NE(e->message.find("cycle"), std::string::npos) << e->message;
  }
  {
    Capture cap;
    img_handle h;
    // The file at p is still the one with the bad root pointer. Without a world file the open
    // stops at the map transformation and returns -1, so it never reaches the layer list.
    EXPECT_EQ(img_open(h, p.c_str(), IMG_IMAGINE, 1, 1, nullptr, nullptr), -1);
    EXPECT_TRUE(cap.has("Unable to get image to map transformation"));
    img_close_free(h);
  }
  // With a world file beside it the open goes on to the layer list, whose
  // failure ends the run.
  testsupport::write_file(p + "w", "1\n0\n0\n-1\n0\n79\n");
  CALL_SetCall(BASE_Call(65, nullptr), 65, nullptr);
  // This failure ends the process, so the open runs in a child process that must exit with code 3.
  // The text is matched against the child's standard error, so no Capture may be alive here to
  // take the messages.
  EXPECT_EXIT(
      {
        img_handle h;
        img_open(h, p.c_str(), IMG_IMAGINE, 1, 1, nullptr, nullptr);
      },
      testing::ExitedWithCode(3), "Could not get layer name from the file name");

  // Cut short inside the pixel blocks: the layers list, the rows fail.
  const std::string q = (dir / "short.img").string();
  make_file(q, s);
  std::string whole = testsupport::read_file(q);
  Eerr_ErrorReport* e2 = nullptr;
  // The uncut file must list its layers first, so that the refusal below can only come from the
  // cut.
  Eimg_LayerNameStack* names = eimg_LayerGetNames(q.c_str(), img_imagine_toolkit(), &e2);
  ASSERT_TRUE(names);
  eimg_LayerNameStackDelete(names);
  // Cut before the entry tree: every offset in what is left points past the end.
  testsupport::write_file(q, whole.substr(0, whole.size() / 2));
  Capture cap;
  EXPECT_EQ(img_open_rw(q.c_str(), 'r', IMG_IMAGINE, 1), -1);
}

TEST(ImagineGdal, FilesWrittenByGdalReadThroughTheDriver) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal-bin is not installed";
  TempDir dir("imagine");
  // An ASCII grid with georeference as the source.
  std::ostringstream asc;
  // The header gives the lower-left corner of the grid, not a pixel centre. The upper-left centre
  // is therefore 1000 + 5 = 1005 and 2000 + 5 * 10 - 5 = 2045, as checked for each case below.
  asc << "ncols 7\nnrows 5\nxllcorner 1000\nyllcorner 2000\ncellsize 10\n";
  for (int y = 0; y < 5; ++y) {
    // The largest value is 6 * 30 + 4 * 11 = 224, so the remainder never takes effect and the
    // values fit a byte as well as the wider types.
    for (int x = 0; x < 7; ++x) asc << (x * 30 + y * 11) % 250 << ' ';
    asc << '\n';
  }
  testsupport::write_file(dir / "src.asc", asc.str());
  struct Case {
    const char* type;
    const char* options;
    int bits;
  };
  for (const Case& c : {Case{"Byte", "", 8}, Case{"Byte", "-co COMPRESSED=YES", 8}, Case{"UInt16", "", 16},
                        Case{"Int32", "-co COMPRESSED=YES", 32}, Case{"Float32", "", 32}}) {
    SCOPED_TRACE(std::string(c.type) + " " + c.options);
    const std::string out = (dir / "g.img").string();
    // The cases share one output name, so the previous result is removed to make sure that the
    // file read is the one just written.
    std::remove(out.c_str());
    int status = 0;
    shell("gdal_translate -q -of HFA -ot " + std::string(c.type) + " " + c.options + " " + (dir / "src.asc").string() +
              " " + out + " 2>&1",
          &status);
    ASSERT_EQ(status, 0);
    double w[6];
    ASSERT_EQ(img_world_get(IMG_IMAGINE, out.c_str(), w), 1);
    EXPECT_DOUBLE_EQ(w[0], 10);
    EXPECT_DOUBLE_EQ(w[3], -10);
    EXPECT_DOUBLE_EQ(w[4], 1005);
    EXPECT_DOUBLE_EQ(w[5], 2045);
    img_stats st{};
    ASSERT_EQ(img_stats_get(IMG_IMAGINE, out.c_str(), st), 1);
    double sum = 0, sum2 = 0;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        const double v = (x * 30 + y * 11) % 250;
        sum += v;
        sum2 += v * v;
      }
    const double mean = sum / 35;
    EXPECT_FLOAT_EQ(st.minimum, 0);
    EXPECT_FLOAT_EQ(st.maximum, 224);
    EXPECT_NEAR(st.mean, mean, 1e-3);
    // The mean is 112 and the deviation over all 35 pixels about 61.98. Dividing by 34 would give
    // about 62.89, so a tolerance of 0.5 still tells the two formulas apart.
    EXPECT_NEAR(st.stdv, std::sqrt(sum2 / 35 - mean * mean), 0.5);
    ASSERT_EQ(img_open_rw(out.c_str(), 'r', IMG_IMAGINE, 1), 1);
    EXPECT_EQ(img_rows(), 5);
    EXPECT_EQ(img_cols(), 7);
    EXPECT_EQ(img_depth(), c.bits);
    // Float32 pixels also arrive as 32-bit integers here; the source holds whole numbers, so the
    // comparison can be exact.
    std::vector<int32_t> row(7);
    for (int y = 0; y < 5; ++y) {
      ASSERT_EQ(img_read_row(y, row.data(), 7), 1);
      for (int x = 0; x < 7; ++x) EXPECT_EQ(row[static_cast<size_t>(x)], (x * 30 + y * 11) % 250);
    }
    img_close_rw('r');
  }

  // A colour table and no georeference, passed on by GDAL from a file of ours.
  Spec s;
  s.colours = true;
  s.georef = false;
  make_file((dir / "ours.img").string(), s);
  const std::string g2 = (dir / "g2.img").string();
  int status = 0;
  shell("gdal_translate -q -of HFA " + (dir / "ours.img").string() + " " + g2 + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(imagine_has_colors(g2.c_str()), 1);
  double w[6];
  ASSERT_EQ(img_world_get(IMG_IMAGINE, g2.c_str(), w), 1);
  // Without map information pixels are one unit wide and the lowest row has y = 0, so the
  // upper-left centre of a 4-row image is 0, 3.
  const double plain[6] = {1, 0, 0, -1, 0, 3};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(w[i], plain[i]) << i;
  img_handle h;
  ASSERT_EQ(img_open(h, g2.c_str(), IMG_IMAGINE, 1, 1, nullptr, nullptr), 1);
  // At least four entries, since the table has passed through another writer and may be longer.
  // The entries checked are the first third of red, 85, and the green value that was limited to
  // 255.
  ASSERT_GE(h.colormap.count, 4);
  EXPECT_EQ(h.colormap.red[1], 85);
  EXPECT_EQ(h.colormap.green[2], 255);
  img_close_free(h);
}

TEST(ImagineGdal, DriverOutputOpensInGdal) {
  if (!have("gdalinfo")) GTEST_SKIP() << "gdal-bin is not installed";
  TempDir dir("imagine");
  const std::string out = (dir / "mine").string();
  // These are pixel centres, while GDAL reports the outer corner. Half a cell is 12.5, so the
  // expected origin is 300012.5 - 12.5 = 300000 and 4500087.5 + 12.5 = 4500100.
  const double world[6] = {25, 0, 0, -25, 300012.5, 4500087.5};
  const int rows = 70, cols = 90;
  std::vector<int32_t> v(static_cast<size_t>(rows * cols));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) v[static_cast<size_t>(r * cols + c)] = (r * 3 + c) % 4;
  img_colormap_desc cm;
  cm.count = 4;
  cm.first = 0;
  cm.last = 3;
  cm.red = {0, 255, 0, 0};
  cm.green = {0, 0, 255, 0};
  cm.blue = {0, 0, 0, 255};
  ASSERT_EQ(write_through_library(out, rows, cols, 1, world, &cm, v), 1);
  int status = 0;
  const std::string info = shell("gdalinfo -stats -nomd " + out + ".img 2>&1", &status);
  ASSERT_EQ(status, 0) << info;
  EXPECT_NE(info.find("Size is 90, 70"), std::string::npos) << info;
  EXPECT_NE(info.find("Origin = (300000.000000000000000,4500100.000000000000000)"), std::string::npos) << info;
  EXPECT_NE(info.find("Pixel Size = (25.000000000000000,-25.000000000000000)"), std::string::npos) << info;
  EXPECT_NE(info.find("Minimum=0.000, Maximum=3.000"), std::string::npos) << info;
  EXPECT_NE(info.find("Color Table"), std::string::npos) << info;
  EXPECT_NE(info.find("1: 255,0,0,255"), std::string::npos) << info;
  EXPECT_NE(info.find("3: 0,0,255,255"), std::string::npos) << info;
  // Same pixels.
  shell("gdal_translate -q -of AAIGrid " + out + ".img " + (dir / "back.asc").string() + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  std::istringstream in(testsupport::read_file(dir / "back.asc"));
  std::string key;
  double skip;
  // Skips five header lines, each a keyword and a number: the column and row counts, the two
  // corner coordinates and the cell size. An extra header line would shift every pixel that
  // follows.
  for (int i = 0; i < 5; ++i) in >> key >> skip;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // The start value of -1 matches no pixel, so once the text has run out the comparison fails
      // instead of repeating an earlier value.
      int x = -1;
      in >> x;
      ASSERT_EQ(x, v[static_cast<size_t>(r * cols + c)]) << r << "," << c;
    }
}
