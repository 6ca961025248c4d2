// The plot-file device: the records the kernel's drawing leaves in the plot
// file (read back by the base library's reader and by an independent
// script), the device's surfaces, pens and refusals.
#include <cmath>
#include <cstdio>

#include "graphics/devices.h"
#include "graphics/hardcopy_devices.h"
#include "graphics/kernel_fixture.h"
#include "graphics/text.h"
#include "host/display_settings.h"
#include "plot/shared/plot_file.h"
#include "drawing/colour.h"
#include "vkbase/plot_files.h"

namespace {

// The records of a plot file as "code x y i j" (and a text piece's
// characters in quotes), the form tests/graphics/read_plot.py prints.
std::vector<std::string> plot_records(const std::string& path) {
  std::vector<std::string> out;
  int unit = -1, status = 0;
  PTOPEN(unit, path.data(), static_cast<int>(path.size()), status);
  if (status != 0) return out;
  for (;;) {
    int code = 0, ij[2] = {};
    float xy[2] = {};
    char text[8];
    PTREAD(unit, code, xy, ij, text, 8, status);
    if (status != 0) break;
    char line[96];
    std::snprintf(line, sizeof line, "%d %.6g %.6g %d %d", code, xy[0], xy[1], ij[0], ij[1]);
    std::string s = line;
    if (code < 0) s += " \"" + std::string(text, static_cast<size_t>(std::min(-code, 8))) + "\"";
    out.push_back(s);
  }
  PTCLOS(unit);
  return out;
}

std::string rec(int code, double x, double y, int i = 0) {
  char line[96];
  std::snprintf(line, sizeof line, "%d %.6g %.6g %d 0", code, static_cast<float>(x), static_cast<float>(y), i);
  return line;
}

std::vector<int32_t> cmyk(int c, int m, int y, int k) {
  clrvalues v;
  v.pen = -1, v.c = static_cast<int16_t>(c), v.m = static_cast<int16_t>(m), v.y = static_cast<int16_t>(y);
  v.k = static_cast<int16_t>(k), v.pct = 32000;
  std::vector<int32_t> r(3);
  clr_pack(v, r.data());
  return r;
}

class PlotFileDevice : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    saved_ = dvisys();
    for (int w = 23; w <= 28; ++w) dvisys().words[w] = 0;
    plot_colour_reset();
    igl_install_drivers();
    PLTINI();
    PLTRST();
  }
  void TearDown() override {
    PLTCLS();
    dvisys() = saved_;
    KernelTest::TearDown();
  }
  void open(int model = 1) {
    int status = 0;
    PLTOPN("out.plt", 7, status);
    ASSERT_EQ(status, 0);
    int type = 1039;
    NEWDEV(type, model);
    ASSERT_EQ(type, 1039);
    GDUNIT();
    WINDOW(0, 100, 0, 100);
    VWPORT(0, 100, 0, 100);
    // The viewport's clipping edges (operation 54) are no error: the
    // kernel clips before the device sees a line.
    EXPECT_EQ(IERRNM(1), 0);
  }
  // Close the plot and list what it wrote after the open's three records.
  std::vector<std::string> close() {
    int none[3] = {};
    device().control(15, 0, none);
    std::vector<std::string> r = plot_records((dir / "out.plt").string());
    EXPECT_GE(r.size(), 3u);
    if (r.size() >= 3) {
      EXPECT_EQ(r[0], rec(6, 0, 0));
      EXPECT_EQ(r[1], rec(7, 1, 1));
      EXPECT_EQ(r[2], rec(1, 0, 0));
      r.erase(r.begin(), r.begin() + 3);
    }
    return r;
  }
  const IglDriver& device() { return igl_driver(102); }
  float inch(float gdu) const { return gdu * iglcmn().dev_height_cm / 254.0f; }
  DviSys saved_;
};

TEST_F(PlotFileDevice, MovesDrawsAndPolylines) {
  open();
  MOVE(10, 10);
  DRAW(20, 10);
  DRAW(20, 20);
  DRAW(10, 20);
  int32_t pen3[3] = {};
  int status = 0;
  HDWCLR(3, pen3, status);
  LINCLR(pen3);
  MOVE(50, 50);
  DRAW(60, 60);
  // A polyline starts with a move even where the device already stands.
  float line[4] = {60, 60, 70, 65};
  device().graphics(42, 4, line);
  const std::vector<std::string> want = {
      rec(1, inch(10), inch(10)), rec(2, inch(20), inch(10)), rec(2, inch(20), inch(20)),
      rec(2, inch(10), inch(20)), rec(0, 0, 0, 3),            rec(1, inch(50), inch(50)),
      rec(2, inch(60), inch(60)), rec(1, inch(60), inch(60)), rec(2, inch(70), inch(65)),
      rec(1, 0, 0),               rec(5, 0, 0)};
  EXPECT_EQ(close(), want);
  EXPECT_EQ(IERRNM(1), 0);

  // The independent reader lists the same records.
  const std::string python = testsupport::python_with("struct", dir.path());
  if (python.empty()) GTEST_SKIP() << "no python3";
  auto r = testsupport::run({python, std::string(GIS_SOURCE_DIR) + "/tests/graphics/read_plot.py", "out.plt"},
                            dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string mine;
  for (const std::string& s : plot_records((dir / "out.plt").string())) mine += s + "\n";
  EXPECT_EQ(r.out, mine);
}

TEST_F(PlotFileDevice, TextsGoOutWithTheirSizeAngleAndPen) {
  open();
  iglcmn().dev_x = 10, iglcmn().dev_y = 20;
  float angle[1] = {static_cast<float>(M_PI / 2)};
  device().output(3, 1, nullptr, angle);
  std::vector<int> ab = {'A', 'B'};
  device().output(1, 2, ab.data(), nullptr);
  int32_t pen5[3] = {};
  int status = 0;
  HDWCLR(5, pen5, status);
  std::vector<int> words(pen5, pen5 + 3);
  device().output(7, 3, words.data(), nullptr);
  // A text longer than the kernel's 320 characters is cut there.
  std::vector<int> many(400, 'x');
  device().output(1, 400, many.data(), nullptr);
  const std::vector<std::string> r = close();
  ASSERT_GE(r.size(), 6u);
  EXPECT_EQ(r[0], rec(4, inch(iglcmn().hw_char[0]), 90.00266f));
  EXPECT_EQ(r[1], rec(1, inch(10), inch(20)));
  EXPECT_EQ(r[2], rec(-2, inch(10), inch(20)) + " \"AB\"");
  EXPECT_EQ(r[3], rec(0, 0, 0, 5));
  EXPECT_EQ(r[4], rec(1, inch(10), inch(20)));
  EXPECT_EQ(r.size(), 5u + 40u + 2u) << "320 characters in 40 pieces, then the end";
  EXPECT_EQ(r[44], rec(-8, inch(10), inch(20)) + " \"xxxxxxxx\"");
}

TEST_F(PlotFileDevice, SurfacesByModelAndDisplaySize) {
  struct Case {
    int model, width, height, per_inch;
    float dev_width, dev_height, resolution, height_cm;
    int panels;
  } cases[] = {
      {1, 0, 0, 0, 310.3f, 100, 17400, 88.392f, 0},
      {5, 0, 0, 0, 370.37f, 100, 27000, 137.16f, 0},
      {6, 0, 0, 0, 370.37f, 100, 27000, 137.16f, 1},
      {1, 1000, 500, 100, 200, 100, 500, 12.7f, 0},
      {2, 500, 1000, 100, 100, 200, 500, 12.7f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.width));
    iglcmn() = IglCmn{};
    UIOINI();
    dvisys().words[24] = c.width, dvisys().words[25] = c.height, dvisys().words[26] = c.per_inch;
    open(c.model);
    const IglCmn& g = iglcmn();
    EXPECT_FLOAT_EQ(g.dev_width, c.dev_width);
    EXPECT_FLOAT_EQ(g.dev_height, c.dev_height);
    EXPECT_FLOAT_EQ(g.dev_resolution, c.resolution);
    EXPECT_NEAR(g.dev_height_cm, c.height_cm, 1e-4);
    EXPECT_EQ(g.dev_panels, c.panels);
    EXPECT_EQ(g.dev_polyparts, c.panels ? 5000 : 0);
    // Characters 0.07 inch high.
    EXPECT_NEAR(inch(g.hw_char[0]), 0.07, 1e-6);
    PLTCLS();
  }
}

TEST_F(PlotFileDevice, RefusedOperationsAndTextSizes) {
  open();
  struct Case {
    char entry;
    int op, count, error, fatal;
  } cases[] = {
      {'C', 0, 0, 29351, 1},  {'C', 37, 0, 29351, 1}, {'G', 58, 0, 29451, 1}, {'G', 3, 0, 29461, 1},
      {'G', 41, 0, 29461, 1}, {'O', 8, 0, 29551, 1},  {'O', 1, -1, 29552, 1}, {'O', 4, 0, 29561, 0},
  };
  for (const Case& c : cases) {
    float data[12] = {};
    int codes[4] = {};
    if (c.entry == 'C') device().control(c.op, c.count, data);
    if (c.entry == 'G') device().graphics(c.op, c.count, data);
    if (c.entry == 'O') device().output(c.op, c.count, codes, data);
    EXPECT_EQ(iglcmn().error_fatal, c.fatal) << c.entry << c.op;
    EXPECT_EQ(IERRNM(1), c.error) << c.entry << c.op;
  }
  // The operations above the polyline that other devices take (clip
  // edges, pen size, cap and join, text boxes ...) have no plot-file
  // record; the kernel has clipped already, so they are no error.
  for (int op = 43; op <= 57; ++op) {
    float data[12] = {1, 2, 3, 4};
    device().graphics(op, 4, data);
    EXPECT_EQ(IERRNM(1), 0) << "G" << op;
  }
  iglcmn().text_font = 2;
  device().output(6, 2, nullptr, nullptr);
  EXPECT_EQ(IERRNM(1), 29571);
  iglcmn().text_font = 1;
  device().output(6, 1, nullptr, nullptr);
  EXPECT_EQ(IERRNM(1), 0);
  // Sizes the plot file keeps in proportion are the device's; others are
  // left to the kernel (error word 1).
  const float* d = iglcmn().hw_char_default;
  struct Size {
    int mode;
    float w, h;
    int error;
  } sizes[] = {{2, 2 * d[0], 2 * d[1], 0}, {1, 2 * d[0], 2 * d[1], 1}, {2, 3 * d[0], 2 * d[1], 1}};
  for (const Size& s : sizes) {
    float size[3] = {s.w, s.h, 0};
    device().output(5, s.mode, nullptr, size);
    EXPECT_EQ(IERRNM(1), s.error) << s.mode << " " << s.w;
  }
  EXPECT_FLOAT_EQ(iglcmn().hw_char[0], 2 * d[1]);
}

TEST_F(PlotFileDevice, TextTheDeviceCannotSizeIsDrawnByTheKernel) {
  open();
  INIFNT();
  const float* d = iglcmn().hw_char_default;
  auto texts = [this](float w, float h) {
    TXQUAL(3);  // sizes negotiated with the device
    TXSIZE(0, w, h);
    MOVE(20, 20);
    TEXT(2, "AB", 2);
    IERRNM(1);
    int pieces = 0, lines = 0;
    for (const std::string& r : close()) {
      pieces += r[0] == '-';
      lines += r[0] == '2';
    }
    return std::make_pair(pieces, lines);
  };
  // In proportion: the plot file keeps the text.
  auto kept = texts(2 * d[0], 2 * d[1]);
  EXPECT_GE(kept.first, 1);
  EXPECT_EQ(kept.second, 0);
  iglcmn().driver = 0;  // closed already: no second end of plot
  open();
  INIFNT();
  // Twice as wide as the device's characters: the kernel strokes it.
  auto stroked = texts(4 * d[0], 2 * d[1]);
  EXPECT_EQ(stroked.first, 0);
  EXPECT_GT(stroked.second, 4);
}

TEST_F(PlotFileDevice, PanelsAndTheirPens) {
  open(2);
  FILPAN(0, 1);
  int32_t pen7[3] = {};
  int status = 0;
  HDWCLR(7, pen7, status);
  LINCLR(pen7);
  const std::vector<int32_t> green = cmyk(32000, 0, 32000, 0);
  SHDCLR(green.data());
  const float x[3] = {10, 30, 20}, y[3] = {10, 10, 30};
  PANEL(3, x, y);
  const std::vector<std::string> want = {rec(0, 0, 0, 7),           rec(10, 3, 1),
                                         rec(11, inch(10), inch(10)), rec(11, inch(30), inch(10)),
                                         rec(11, inch(20), inch(30)), rec(12, inch(10), inch(10)),
                                         rec(1, 0, 0),               rec(5, 0, 0)};
  EXPECT_EQ(close(), want);
}

TEST_F(PlotFileDevice, ColourRecordsBecomeTablePens) {
  int status = 9;
  plot_colour_init(status);
  ASSERT_EQ(status, 0);
  struct Case {
    std::vector<int32_t> record;
    int pen;
  } cases[] = {{cmyk(0, 32000, 32000, 0), 2},
               {cmyk(32000, 32000, 0, 0), 4},
               {cmyk(0, 0, 0, 32000), 1},
               {cmyk(0, 0, 0, 0), 0},
               {cmyk(2000, 30000, 31000, 1000), 2}};
  for (const Case& c : cases) {
    int pen = -1;
    plot_colour_index(c.record.data(), pen);
    EXPECT_EQ(pen, c.pen) << c.record[0] << " " << c.record[1];
  }
  int32_t pen9[3] = {};
  HDWCLR(9, pen9, status);
  int pen = 0;
  plot_colour_index(pen9, pen);
  EXPECT_EQ(pen, 9);
  // An entry mapped to a colour of its own is found by that colour.
  const std::vector<int32_t> grey = cmyk(0, 0, 0, 16000);
  plot_colour_map(4, grey.data());
  plot_colour_index(grey.data(), pen);
  EXPECT_EQ(pen, 4);
  // Monochrome is chosen before the table is made, never after.
  plot_colour_mono(status);
  EXPECT_EQ(status, -1);
  plot_colour_reset();
  plot_colour_mono(status);
  EXPECT_EQ(status, 0);
  plot_colour_init(status);
  plot_colour_index(cases[0].record.data(), pen);
  EXPECT_EQ(pen, 1);
}

}  // namespace
