// Toolkit reads: a file changed after it was read is read again, and a read
// inside the layer gives the values of one reaching past it, for every pair
// of stored and rectangle pixel types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "elib/elib.h"
#include "elib/hfa.h"
#include "support/test_support.h"

using testsupport::TempDir;

namespace {

const int W = 70, H = 66;

void write_file(const std::string& path, int type, bool compressed, double (*value)(int x, int y)) {
  hfa::Writer w(path, W, H, 1, type, 64, compressed);
  ASSERT_TRUE(w.ok()) << w.error();
  std::vector<double> v(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) v[static_cast<size_t>(y) * W + x] = value(x, y);
  ASSERT_TRUE(w.write_rows(0, 0, H, v.data()));
  ASSERT_TRUE(w.close()) << w.error();
}

// The pixel at (x, y) of the layer read into a rectangle of the given type,
// with the window starting at (x0, y0), as a double.
std::vector<double> read_all(const std::string& path, int rect_type, int x0, int y0) {
  Eerr_ErrorReport* err = nullptr;
  Eint_InitToolkitData* tk = eint_InitToolkit(&err);
  Eimg_Layer* l = eimg_LayerOpen((path + "(:Layer_1)").c_str(), tk, &err, 0);
  EXPECT_TRUE(l && !err);
  if (!l) return {};
  const int w = W - x0, h = H - y0;
  Eimg_PixelRect* r = eimg_PixelRectCreate(w, h, rect_type, &err);
  eimg_LayerRead(l, x0, y0, w, h, r, &err);
  EXPECT_FALSE(err) << (err ? err->message : "");
  Eimg_PixelRect* d = eimg_PixelRectCreate(w, h, EGDA_TYPE_F64, &err);
  epxm_ConvertPixels(EGDA_TYPE_F64, d->data, rect_type, r->data, static_cast<long>(w) * h, &err);
  std::vector<double> out(static_cast<size_t>(W) * H, -1.0);
  const double* p = reinterpret_cast<const double*>(d->data);
  for (int y = std::max(0, y0); y < H; ++y)
    for (int x = std::max(0, x0); x < W; ++x) out[static_cast<size_t>(y) * W + x] = p[(y - y0) * w + (x - x0)];
  eimg_PixelRectDelete(r, &err);
  eimg_PixelRectDelete(d, &err);
  eimg_LayerClose(l, &err);
  return out;
}

}  // namespace

// Every pixel of the layer read back equals value(x, y).
void expect_pixels(const std::string& file, double (*value)(int, int)) {
  const std::vector<double> got = read_all(file, EGDA_TYPE_U8, 0, 0);
  ASSERT_EQ(got.size(), static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(got[static_cast<size_t>(y) * W + x], value(x, y)) << x << " " << y;
}

TEST(ToolkitReading, FileChangedAfterReadingIsReadAgain) {
  TempDir dir("elib_reread");
  const std::string file = (dir / "a.img").string(), other = (dir / "b.img").string();
  auto first = [](int x, int y) { return double((x + y) % 100); };
  auto mirrored = [](int x, int y) { return double((W - 1 - x + y) % 100); };
  auto third = [](int x, int y) { return double((x * y) % 100 + 2); };
  write_file(file, hfa::U8, false, first);
  expect_pixels(file, first);
  // Written again, mirrored: the same statistics and entry tree, other pixels.
  write_file(file, hfa::U8, false, mirrored);
  expect_pixels(file, mirrored);
  // Replaced from outside by a file of the same size.
  write_file(other, hfa::U8, false, third);
  std::filesystem::copy_file(other, file, std::filesystem::copy_options::overwrite_existing);
  expect_pixels(file, third);
}

TEST(ToolkitReading, InsideAndPastTheEdgeGiveTheSameValues) {
  TempDir dir("elib_pairs");
  struct Source {
    int type;
    bool compressed;
    double (*value)(int, int);
  } sources[] = {
      {hfa::U8, false, [](int x, int y) { return double((x * 7 + y) % 256); }},
      {hfa::U16, false, [](int x, int y) { return double((x * 977 + y * 31) % 65536); }},
      {hfa::S16, true, [](int x, int y) { return double((x * 977 + y * 31) % 65536 - 32768); }},
      {hfa::S32, false, [](int x, int y) { return (x - 35) * 6e7 + y; }},
      {hfa::F32, false, [](int x, int y) { return (x - 35) * 12.75 + y * 1e6; }},
      {hfa::U4, false, [](int x, int y) { return double((x + y) % 16); }},
  };
  const int rect_types[] = {EGDA_TYPE_U1, EGDA_TYPE_U4, EGDA_TYPE_U8,  EGDA_TYPE_S8,  EGDA_TYPE_U16,
                            EGDA_TYPE_S16, EGDA_TYPE_U32, EGDA_TYPE_S32, EGDA_TYPE_F32, EGDA_TYPE_F64};
  int k = 0;
  for (const Source& s : sources) {
    const std::string file = (dir / ("s" + std::to_string(k++) + ".img")).string();
    write_file(file, s.type, s.compressed, s.value);
    for (int t : rect_types) {
      const std::vector<double> inside = read_all(file, t, 0, 0), past = read_all(file, t, -3, -2);
      ASSERT_EQ(inside.size(), past.size());
      for (size_t i = 0; i < inside.size(); ++i)
        ASSERT_TRUE(inside[i] == past[i] || (std::isnan(inside[i]) && std::isnan(past[i])))
            << "source " << s.type << " rectangle " << t << " pixel " << i << ": " << inside[i] << " " << past[i];
    }
  }
}
