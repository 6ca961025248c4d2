// WMF and EMF output: the metafile writer's records byte for byte, the
// driver's sizing, pens, fills and tiles through the metafile layer, and the
// sample card read back by independent readers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "fonts/font_interface.h"
#include "graphics/igl.h"
#include "mapcomp/layout.h"
#include "plot/metafile/metafile.h"
#include "plot/shared/options.h"
#include "plot/wmf/wmf_driver.h"
#include "plot/wmf/wmf_writer.h"
#include "drawing/patterns.h"
#include "support/plot_device.h"
#include "support/test_support.h"
#include "drawing/colour.h"

namespace {

using testsupport::read_file;

std::uint16_t u16(const std::string& b, size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t u32(const std::string& b, size_t at) { return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16; }
std::int32_t i32(const std::string& b, size_t at) { return static_cast<std::int32_t>(u32(b, at)); }
std::int16_t i16(const std::string& b, size_t at) { return static_cast<std::int16_t>(u16(b, at)); }

// A metafile's records: function and 16-bit parameters.
struct Rec {
  std::uint32_t kind;
  std::string data;  // the parameters' bytes
};

std::vector<Rec> wmf_records(const std::string& b) {
  size_t at = u32(b, 0) == 0x9AC6CDD7u ? 22 : 0;
  at += 18;
  std::vector<Rec> out;
  while (at + 6 <= b.size()) {
    const std::uint32_t words = u32(b, at);
    if (words < 3 || at + 2 * words > b.size()) break;
    out.push_back({u16(b, at + 4), b.substr(at + 6, 2 * words - 6)});
    at += 2 * words;
  }
  return out;
}

std::vector<Rec> emf_records(const std::string& b) {
  std::vector<Rec> out;
  for (size_t at = 0; at + 8 <= b.size();) {
    const std::uint32_t size = u32(b, at + 4);
    if (size < 8 || at + size > b.size()) break;
    out.push_back({u32(b, at), b.substr(at + 8, size - 8)});
    at += size;
  }
  return out;
}

int count(const std::vector<Rec>& r, std::uint32_t kind) {
  int n = 0;
  for (const Rec& x : r) n += x.kind == kind;
  return n;
}
const Rec* first(const std::vector<Rec>& r, std::uint32_t kind) {
  for (const Rec& x : r)
    if (x.kind == kind) return &x;
  return nullptr;
}

constexpr std::uint32_t kPolygon = 0x0324, kPolyline = 0x0325, kEllipse = 0x0418, kSetPixel = 0x041F,
                        kMoveTo = 0x0214, kLineTo = 0x0213, kCreatePen = 0x02FA, kStretchDib = 0x0F43;
constexpr std::uint32_t kEmrExtCreatePen = 95, kEmrCreateMonoBrush = 93, kEmrPolygon = 3, kEmrSelectObject = 37;

class WmfOutput : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"wmf"};
  std::string path(const std::string& n) const { return (dir / n).string(); }
  void TearDown() override {
    opt_reset();
  }
  // Opens device `code` on `out` through the layer with option lines.
  PlotDevice open(int code, const std::string& out, const std::vector<std::string>& options = {}) {
    const std::string file = path("options.txt");
    std::ofstream(file) << [&] {
      std::string t;
      for (const std::string& o : options) t += o + "\n";
      return t;
    }();
    PlotDevice d;
    std::string error;
    EXPECT_TRUE(plot_device_open(code, out, file, d, error)) << error;
    return d;
  }
};

TEST_F(WmfOutput, WriterRecordsByteForByte) {
  // Device 7: the placeable header of a 4000 x 5500 picture at 500.
  const std::string scratch = path("w.tmp"), out = path("w.wmf");
  ASSERT_EQ(wmf_open(scratch.c_str(), 7, 500, 0, 0, 4000, 5500), 1);
  const std::int32_t closed[] = {10, 10, 100, 10, 100, 100, 10, 10}, open_ring[] = {10, 10, 100, 10, 100, 100};
  wmf_polygon(4, closed, 0, 0);
  wmf_polygon(3, open_ring, 0, 0);
  const std::int32_t at[2] = {200, 300};
  wmf_dot(at, 1);
  wmf_dot(at, 5);
  const std::int32_t cells[6] = {0, 0, 0, 0, 0, 0};
  wmf_image(0, 0, 30, 20, 3, 2, cells);
  const std::uint16_t glyph[1] = {0x00F0};  // bytes F0 00: pixels 0-3 set
  wmf_glyph(glyph, 1, 1, 10, 50, RGB(0, 0, 0));
  wmf_pen_width(3);
  wmf_pen_width(3);
  wmf_pen_color(RGB(1, 2, 3));
  wmf_pen_color(RGB(1, 2, 3));
  ASSERT_EQ(wmf_close(out.c_str(), scratch.c_str(), 0), 1);
  EXPECT_FALSE(std::filesystem::exists(scratch));
  const std::string b = read_file(out);
  ASSERT_GT(b.size(), 40u);
  const std::uint16_t want[10] = {0xCDD7, 0x9AC6, 0, 0, 0, 4000, 5500, 500, 0, 0};
  std::uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(u16(b, 2 * static_cast<size_t>(i)), want[i]) << i;
    sum ^= want[i];
  }
  EXPECT_EQ(u16(b, 20), sum);
  const std::vector<Rec> r = wmf_records(b);
  std::vector<int> polygons;
  for (const Rec& x : r)
    if (x.kind == kPolygon) polygons.push_back(u16(x.data, 0));
  EXPECT_EQ(polygons, (std::vector<int>{4, 4}));  // closed: n points; open: n + 1
  ASSERT_NE(first(r, kSetPixel), nullptr);
  EXPECT_EQ(i16(first(r, kSetPixel)->data, 4), 5500 - 300);  // y flipped
  const Rec* e = first(r, kEllipse);
  ASSERT_NE(e, nullptr);
  // Bottom, right, top, left of (x - 2, y' - 2, x + 3, y' + 3).
  EXPECT_EQ(i16(e->data, 0), 5200 + 3);
  EXPECT_EQ(i16(e->data, 2), 203);
  EXPECT_EQ(i16(e->data, 4), 5200 - 2);
  EXPECT_EQ(i16(e->data, 6), 198);
  const Rec* dib = first(r, kStretchDib);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(u32(dib->data, 22 + 20), 12u * 2);  // two rows of 9 bytes padded to 12
  // The glyph row: one line from pixel 10 to pixel 13.
  ASSERT_NE(first(r, kMoveTo), nullptr);
  EXPECT_EQ(i16(first(r, kMoveTo)->data, 2), 10);
  EXPECT_EQ(i16(first(r, kLineTo)->data, 2), 13);
  EXPECT_EQ(count(r, kLineTo), 1);
  // Pens of width 3: the width once, then the same colour twice.
  int width3 = 0;
  for (const Rec& x : r) width3 += x.kind == kCreatePen && i16(x.data, 2) == 3;
  EXPECT_EQ(width3, 1 + 2);

  // Device 8: the frame after closing, at byte 24.
  const std::string emf = path("e.emf");
  ASSERT_EQ(wmf_open(emf.c_str(), 8, 500, 0, 0, 4000, 5500), 1);
  wmf_polyline(2, closed);
  ASSERT_EQ(wmf_close(emf.c_str(), "", 0), 1);
  const std::string eb = read_file(emf);
  ASSERT_GT(eb.size(), 108u);
  EXPECT_EQ(u32(eb, 40), 0x464D4520u);
  EXPECT_EQ(i32(eb, 24), 0);
  EXPECT_EQ(i32(eb, 28), 0);
  EXPECT_EQ(i32(eb, 32), 20320);
  EXPECT_EQ(i32(eb, 36), 27940);
}

TEST_F(WmfOutput, LongLinesAndPolygons) {
  const std::string scratch = path("l.tmp"), out = path("l.wmf");
  ASSERT_EQ(wmf_open(scratch.c_str(), 7, 500, 0, 0, 4000, 4000), 1);
  std::vector<std::int32_t> line;
  for (int i = 0; i < 1200; ++i) {
    line.push_back(i);
    line.push_back(i % 7);
  }
  wmf_polyline(1200, line.data());
  testing::internal::CaptureStderr();
  std::vector<std::int32_t> big(2 * 5011, 5);
  wmf_polygon(5011, big.data(), 0, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(wmf_close(out.c_str(), scratch.c_str(), 0), 1);
  EXPECT_NE(err.find("Assertion failed"), std::string::npos);
  const std::vector<Rec> r = wmf_records(read_file(out));
  // Pieces of at most 510 points share their end points.
  std::vector<int> pieces;
  int first_x = -1;
  for (const Rec& x : r)
    if (x.kind == kPolyline) {
      pieces.push_back(u16(x.data, 0));
      if (pieces.size() == 2) first_x = i16(x.data, 2);
    }
  EXPECT_EQ(pieces, (std::vector<int>{510, 510, 182}));
  EXPECT_EQ(first_x, 509);
  EXPECT_EQ(count(r, kPolygon), 0);
}

TEST_F(WmfOutput, DriverSizingAndPens) {
  // RESOLUTION 1200: 500 on device 7, 1200 on device 8.
  PGEEXT(0.0f, 0.0f, 8.5f, 11.0f);
  for (auto [code, want] : {std::pair{7, 500}, std::pair{8, 1200}}) {
    const PlotDevice d = open(code, path("r" + std::to_string(code)), {"RESOLUTION 1200"});
    EXPECT_EQ(d.units_per_inch, static_cast<float>(want)) << code;
    // Page mode: a device of 100 inches a side.
    EXPECT_EQ(d.width, want * 100);
    EXPECT_EQ(d.height, want * 100);
    UPDCLS();
  }
  // The page keeps its fractions: 8.5 x 11 inches at 500 is 4250 x 5500.
  open(7, path("page.wmf"));
  UPDCLS();
  std::string b = read_file(path("page.wmf"));
  EXPECT_EQ(u16(b, 10), 4250);
  EXPECT_EQ(u16(b, 12), 5500);
  // A page above 100 units falls back to 100 x 100 inches; device 7 then
  // lowers its resolution until the picture fits 16-bit coordinates.
  PGEEXT(0.0f, 0.0f, 120.0f, 11.0f);
  const PlotDevice big = open(7, path("big.wmf"));
  UPDCLS();
  b = read_file(path("big.wmf"));
  EXPECT_LE(u16(b, 10), 32767);
  EXPECT_EQ(u16(b, 10), u16(b, 12));
  EXPECT_EQ(u16(b, 14), static_cast<int>(big.units_per_inch));
  EXPECT_LT(big.units_per_inch, 500.0f);
  EXPECT_EQ(u16(b, 10), 100 * static_cast<int>(big.units_per_inch));
  // SLW 0 is width 1, CAP 3 flat, JON 7 miter (the pen of device 8).
  PGEEXT(0.0f, 0.0f, 8.5f, 11.0f);
  open(8, path("pen.emf"));
  UPDSLW(0);
  UPDCAP(3);
  UPDJON(7);
  UPDCAP(1);
  UPDCLS();
  const std::vector<Rec> r = emf_records(read_file(path("pen.emf")));
  std::vector<std::uint32_t> styles;
  std::vector<std::uint32_t> widths;
  for (const Rec& x : r)
    if (x.kind == kEmrExtCreatePen) {
      styles.push_back(u32(x.data, 20));
      widths.push_back(u32(x.data, 24));
    }
  // The first pen (width 1, square cap, miter), the flat cap, the round cap.
  ASSERT_EQ(styles.size(), 3u);
  EXPECT_EQ(styles[0], PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_JOIN_MITER);
  EXPECT_EQ(styles[1], PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER);
  EXPECT_EQ(styles[2], PS_GEOMETRIC | PS_ENDCAP_ROUND | PS_JOIN_MITER);
  EXPECT_EQ(widths, (std::vector<std::uint32_t>{1, 1, 1}));
}

TEST_F(WmfOutput, TilesAndFillModes) {
  PGEEXT(0.0f, 0.0f, 8.5f, 11.0f);
  pattab_init(16);
  const std::uint8_t rows[8 * 4] = {0xAA, 0, 0, 0, 0x55, 0, 0, 0, 0xAA, 0, 0, 0, 0x55, 0, 0, 0,
                                    0xAA, 0, 0, 0, 0x55, 0, 0, 0, 0xAA, 0, 0, 0, 0x55, 0, 0, 0};
  ASSERT_EQ(pattab_set(3, 8, 8, rows), 0);
  std::int32_t red[3], white[3];
  int status = 0;
  RGBCLR(255, 0, 0, 0, red, status);
  RGBCLR(255, 255, 255, 0, white, status);
  const std::int32_t square[] = {100, 100, 300, 100, 300, 300, 100, 300};
  for (int pass = 0; pass < 2; ++pass) {
    // A second output repeats the first's last tile: every open starts
    // afresh, so it builds its own brush.
    open(8, path("tile" + std::to_string(pass) + ".emf"));
    UPDSTL(3, 8, 8, red, white);
    UPDSTL(3, 8, 8, red, white);  // no new brush, colours and mode set again
    UPDPGN(4, square);
    UPDSTL(10003, 8, 8, red, white);  // pattern 3's brush, solid fills
    UPDPGN(4, square);
    UPDCLS();
    const std::vector<Rec> r = emf_records(read_file(path("tile" + std::to_string(pass) + ".emf")));
    // One pattern brush reaches the file (the tile-10003 polygon fills with
    // the solid brush), in the second output too.
    EXPECT_EQ(count(r, kEmrCreateMonoBrush), 1) << pass;
    EXPECT_EQ(count(r, kEmrPolygon), 2) << pass;
  }
  // Text goes through the kernel's emulated text; after CLS no glyph
  // bitmap reaches the driver.
  open(8, path("text.emf"));
  EXPECT_EQ(font_get_output(), 2);
  const float h = 100, zero = 0;
  UPDTXT("Hi", 2, 2, 2, h, h, zero, zero, zero, red, 10, 10);
  UPDCLS();
  EXPECT_EQ(font_get_output(), 0);
  IERRNM(1);  // the kernel is not opened here; plotdrive's label test draws the text
  const std::string before = read_file(path("text.emf"));
  const std::uint16_t bits[1] = {0xFFFF};
  WMFGBM(bits, 1, 1, red, 0, 0);
  EXPECT_EQ(read_file(path("text.emf")), before);
  pattab_free();
}

TEST_F(WmfOutput, ConversionToStandardOutputSizedFromTheInput) {
  // An EPS file of 5 x 3 inches as the input: the picture is its size plus
  // one unit at 500 units an inch.
  testsupport::write_file(path("in.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 360 216\nshowpage\n");
  testsupport::write_file(path("opts"), "INPUT " + path("in.eps") + "\n");
  const std::string plotdrive = testsupport::bin("plotdrive").string();
  const std::string card = testsupport::data("plot/card.txt").string();
  for (int code : {7, 8}) {
    const std::string out = path("std" + std::to_string(code));
    ASSERT_EQ(std::system((plotdrive + " " + std::to_string(code) + " - '" + card + "' '" + path("opts") + "' > '" + out +
                           "' 2>/dev/null")
                              .c_str()),
              0);
    const std::string b = read_file(out);
    ASSERT_GT(b.size(), 100u) << code;
    if (code == 7) {
      EXPECT_EQ(u32(b, 0), 0x9AC6CDD7u);
      EXPECT_EQ(u16(b, 10), 2501);
      EXPECT_EQ(u16(b, 12), 1501);
    } else {
      EXPECT_EQ(u32(b, 40), 0x464D4520u);
      EXPECT_EQ(i32(b, 32), 2501 * 2540 / 500);
    }
  }
}

TEST_F(WmfOutput, InputModeWithoutExtentWritesNothing) {
  // A plot input that cannot be measured: graext says why, no writer opens.
  PlotDevice d;
  std::string error;
  ASSERT_TRUE(plot_device_open(7, "-", "", d, error));
  UPDCLS();
  std::ofstream(path("opts")) << "INPUT " << path("missing.plt") << "\n";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(plot_device_open(7, "-", path("opts"), d, error));
  const std::int32_t line[] = {0, 0, 10, 10};
  UPDPLN(2, line);
  UPDCLS();
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(out.empty());
}

// The card's colours where the card puts them, relative to its frame, as an
// independent reader of each format draws them.
TEST_F(WmfOutput, SampleCardReadByOtherReaders) {
  const std::string plotdrive = testsupport::bin("plotdrive").string();
  const std::string card = testsupport::data("plot/card.txt").string();
  for (int code : {7, 8}) {
    const std::string out = path(code == 7 ? "card.wmf" : "card.emf");
    // The card draws quietly: no map is asked for, so none is warned of.
    const testsupport::RunResult drawn = testsupport::run({plotdrive, std::to_string(code), out, card}, dir.path());
    ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
    EXPECT_EQ(drawn.out + drawn.err, "") << code;
    const std::string svg = path(code == 7 ? "w.svg" : "e.svg");
    std::string command;
    if (code == 7) {
      if (!testsupport::have_tool("wmf2svg")) continue;
      command = "wmf2svg -o '" + svg + "' '" + out + "'";
    } else {
      if (!testsupport::have_tool("emf2svg-conv")) continue;
      command = "emf2svg-conv -i '" + out + "' -o '" + svg + "'";
    }
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    const std::string text = read_file(svg);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"re(<svg[^>]*width="([0-9.]+)"[^>]*height="([0-9.]+)")re")));
    const double width = std::stod(m[1]), height = std::stod(m[2]);
    EXPECT_NEAR(width / height, 5.0 / 3.0, 0.02);
    // The red band: x 0.25 to 4.75 of 5 inches, y 2.25 to 2.75 of 3 (from the
    // bottom); find the element painted red and its points.
    const std::regex red(code == 7 ? R"re(<polygon points="([^"]*)"\s*style="[^"]*fill:red)re"
                                   : R"re(<path d="([^"]*)"[^>]*fill="#FF0000")re");
    ASSERT_TRUE(std::regex_search(text, m, red)) << code;
    std::vector<double> v;
    const std::string pts = m[1];
    const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
    for (auto it = std::sregex_iterator(pts.begin(), pts.end(), number); it != std::sregex_iterator(); ++it)
      v.push_back(std::stod(it->str()));
    ASSERT_GE(v.size(), 8u);
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
      x0 = std::min(x0, v[i]);
      x1 = std::max(x1, v[i]);
      y0 = std::min(y0, v[i + 1]);
      y1 = std::max(y1, v[i + 1]);
    }
    EXPECT_NEAR(x0 / width, 0.25 / 5, 0.01) << code;
    EXPECT_NEAR(x1 / width, 4.75 / 5, 0.01) << code;
    EXPECT_NEAR(y0 / height, 0.25 / 3, 0.01) << code;
    EXPECT_NEAR(y1 / height, 0.75 / 3, 0.01) << code;
  }
  // LibreOffice imports both kinds at the card's true size (5 x 3 inches).
  if (!testsupport::have_tool("soffice") || !testsupport::have_tool("gs")) GTEST_SKIP() << "LibreOffice or Ghostscript absent";
  for (const char* name : {"card.wmf", "card.emf"}) {
    const std::string sub = path(std::string(name) + ".d");
    std::filesystem::create_directories(sub);
    std::filesystem::copy_file(path(name), sub + "/card." + std::string(name).substr(5));
    const std::string convert = "cd '" + sub + "' && soffice --headless -env:UserInstallation=file://" + sub +
                                "/profile --convert-to pdf card.* >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0) << name;
    const std::string box = path("box.txt");
    ASSERT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -sDEVICE=bbox '" + sub + "/card.pdf' 2> '" + box + "'").c_str()), 0);
    std::smatch m;
    const std::string text = read_file(box);
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(%%HiResBoundingBox: ([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+))")));
    EXPECT_NEAR(std::stod(m[3]) - std::stod(m[1]), 360, 3) << name;
    EXPECT_NEAR(std::stod(m[4]) - std::stod(m[2]), 216, 3) << name;
  }
  if (!testsupport::have_tool("wmf2svg") || !testsupport::have_tool("emf2svg-conv")) GTEST_SKIP() << "wmf2svg (libwmf-bin) or emf2svg-conv (emf2svg) is not installed: a picture was not read back";
}

}  // namespace

namespace {

// The window extents a metafile sets, as (width, height).
std::vector<std::pair<int, int>> window_extents(const std::string& b) {
  std::vector<std::pair<int, int>> out;
  for (const Rec& r : wmf_records(b))
    if (r.kind == 0x020C) out.push_back({i16(r.data, 2), i16(r.data, 0)});
  return out;
}

}  // namespace

// A map drawn to WMF or EMF from a fresh kernel is on its letter page
// (or the page PGESIZ then gives it): the placeable header, every window
// extent and the EMF frame give the same page.
TEST_F(WmfOutput, MapOnItsPageFromAFreshKernel) {
  struct Case {
    std::string page;
    double width, height;  // inches
  };
  const Case cases[] = {{"", 8.5, 11}, {"PGESIZ 8.5 11\n", 8.5, 11}, {"PGESIZ 5 4\n", 5, 4}};
  for (const Case& c : cases) {
    for (const char* kind : {"wmf", "emf"}) {
      SCOPED_TRACE(std::string(kind) + " " + c.page);
      const std::string out = path(std::string("m.") + kind);
      std::ofstream(path("m.txt")) << "device " << kind << " " << out << "\n"
                                   << c.page << "CUNITS 1\nLINE [1 1 3 1 3 3 1 3 1 1]\nclose\n";
      const testsupport::RunResult r =
          testsupport::run({testsupport::bin("mapdraw").string(), path("m.txt")}, dir.path());
      ASSERT_EQ(r.exit_code, 0) << r.err;
      const std::string b = read_file(out);
      if (std::string(kind) == "wmf") {
        const int inch = u16(b, 14);
        ASSERT_GT(inch, 0);
        EXPECT_EQ(i16(b, 6), 0);
        EXPECT_EQ(i16(b, 8), 0);
        EXPECT_NEAR(i16(b, 10), c.width * inch, 1);
        EXPECT_NEAR(i16(b, 12), c.height * inch, 1);
        const auto extents = window_extents(b);
        ASSERT_FALSE(extents.empty());
        EXPECT_EQ(extents.front(), extents.back());
        EXPECT_EQ(extents.front(), (std::pair<int, int>{i16(b, 10), i16(b, 12)}));
        for (auto [w, h] : extents) EXPECT_TRUE(w > 0 && h > 0) << w << " " << h;
      } else {
        // The frame, in hundredths of a millimetre.
        EXPECT_EQ(i32(b, 24), 0);
        EXPECT_NEAR(i32(b, 32), c.width * 2540, 2);
        EXPECT_NEAR(i32(b, 36), c.height * 2540, 2);
      }
    }
  }
}
