// The metafile device: what reaches the metafile layer for each kernel
// operation (a recording writer in the PostScript slot), and the kernel's
// drawing through the real PostScript writer, read back by Ghostscript.
#include <cmath>
#include <cstdio>
#include <functional>

#include "graphics/devices.h"
#include "graphics/hardcopy_devices.h"
#include "graphics/kernel_fixture.h"
#include "graphics/text.h"
#include "fonts/font_interface.h"
#include "plot/metafile/metafile.h"
#include "plot/postscript/ps_driver.h"
#include "plot/shared/plot_file.h"
#include "support/pnm.h"
#include "drawing/colour.h"

using testsupport::have_tool;
using testsupport::read_file;
using testsupport::run;
using testsupport::tool_path;

namespace {

// What the recording writer received, one line a call, and the points of
// the last polygon and polyline.
std::vector<std::string> calls;
std::vector<int32_t> polygon, polyline;
std::string last_text;
int params[17] = {};
float per_inch = 0;
int font_answer = 0;

void note(const std::string& s) { calls.push_back(s); }

UpdDriver recording_writer() {
  UpdDriver d;
  d.ini = [](int& p1, int& p2, float& p3, int& p4, int& p5, int& p6, int& p7, int& p8, int& p9, int& p10,
             int& p11, int& p12, int& p13, int& p14, int& p15, int& p16, int& p17) {
    int* out[17] = {&p1, &p2, nullptr, &p4, &p5, &p6, &p7, &p8, &p9, &p10, &p11, &p12, &p13, &p14, &p15, &p16, &p17};
    for (int i = 0; i < 17; ++i)
      if (out[i]) *out[i] = params[i];
    p3 = per_inch;
    note("ini");
  };
  d.cls = [] { note("cls"); };
  d.npg = [] { note("npg"); };
  d.pln = [](const int& n, const int32_t* p) {
    polyline.assign(p, p + 2 * n);
    note("pln " + std::to_string(n));
  };
  d.pgn = [](const int& n, const int32_t* p) {
    polygon.assign(p, p + 2 * n);
    note("pgn " + std::to_string(n));
  };
  d.sfc = [](ClrRec c) { note("sfc " + std::to_string(c[0])); };
  d.ped = [](const int& f) { note("ped " + std::to_string(f)); };
  d.sfp = [](const int& f) { note("sfp " + std::to_string(f)); };
  d.mrk = [](const int& x, const int& y, const int& m, const float&, const float&) {
    note("mrk " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(m));
  };
  d.txt = [](const char* text, int length, const int& n, const int&, const float& height, const float&,
             const float&, const float&, const float&, ClrRec, const int& x, const int& y) {
    last_text.assign(text, static_cast<size_t>(std::max(0, std::min(n, length))));
    char line[96];
    std::snprintf(line, sizeof line, "txt %d %d %d %d %.4g", length, n, x, y, height);
    note(line);
  };
  d.fnt = [](const int&, int& answer) { answer = font_answer; };
  d.clp = [](const int& a, const int& b, const int& c, const int& e) {
    note("clp " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(e));
  };
  return d;
}

class MetafileDevice : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    calls.clear(), polygon.clear(), polyline.clear(), last_text.clear();
    // A 2400 x 3300 page at 300 points per inch, with panels, hardware
    // dashes, text, a multi-part polygon limit and tiles.
    const int p[17] = {2400, 3300, 0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1400, 1};
    std::copy(p, p + 17, params);
    per_inch = 300;
    font_answer = 0;
    writer_ = recording_writer();
    upd_set_driver(UpdKind::kPostScript, &writer_);
    igl_install_drivers();
    PLTRST();
  }
  void TearDown() override {
    PLTRST();
    upd_set_driver(UpdKind::kPostScript, nullptr);
    KernelTest::TearDown();
  }
  void open() {
    int status = 0;
    UPDMETA(2, " ", 1, status);
    ASSERT_EQ(status, 0);
    int type = 1041;
    NEWDEV(type, 1);
    ASSERT_EQ(type, 1041);
    GDUNIT();
    WINDOW(0, 100, 0, 100);
    VWPORT(0, 100, 0, 100);
    calls.clear();
  }
  const IglDriver& device() { return igl_driver(107); }
  // A panel step straight to the graphics entry.
  void step(int count, float x, float y, float pattern = 0) {
    float words[12] = {x, y, pattern, 1};
    device().graphics(10, count, words);
  }
  UpdDriver writer_;
};

TEST_F(MetafileDevice, OpenTakesTheLayersPage) {
  open();
  const IglCmn& g = iglcmn();
  EXPECT_FLOAT_EQ(g.dev_resolution, 2400);
  EXPECT_FLOAT_EQ(g.dev_width, 100);
  EXPECT_FLOAT_EQ(g.dev_max_height, 137.5);
  EXPECT_NEAR(g.dev_height_cm, 20.32, 1e-4);
  EXPECT_NEAR(g.hw_char[0], 0.875, 1e-5);
  EXPECT_NEAR(g.hw_char_width, 0.525, 1e-5);
  EXPECT_EQ(g.dev_dashes, 999999999);
  EXPECT_EQ(g.dev_polyparts, 1400);
  EXPECT_EQ(g.text_quality[4], 3);
  int32_t pen0[3] = {}, pen1[3] = {};
  int status = 0;
  HDWCLR(0, pen0, status);
  HDWCLR(1, pen1, status);
  // Lines, fills, text and markers start in the drawing colour: hardcopy
  // colour 0 is the paper's, the tile background's.
  EXPECT_TRUE(std::equal(pen0, pen0 + 3, g.tile_bg_colour));
  for (const int32_t* c : {g.line_colour, g.shade_colour, g.text_colour, g.marker_colour})
    EXPECT_TRUE(std::equal(pen1, pen1 + 3, c));
  // A panel fills solid in the shade colour; pen quality still selects
  // pattern 24.
  EXPECT_EQ(g.fill_mode, 0);
  EXPECT_EQ(g.dev_fill_mode, 24);
  // Without text and dashes the kernel draws text itself and emulates dashes.
  params[5] = params[7] = 0;
  open();
  EXPECT_EQ(g.dev_dashes, 0);
  EXPECT_EQ(g.text_quality[2], 4);
  EXPECT_EQ(g.dev_text_caps[0], 0);
  // A layer with nothing opened has no page: the open fails.
  params[0] = 0;
  int type = 1041;
  NEWDEV(type, 1);
  EXPECT_EQ(IERRNM(1), 22399);
}

// The PostScript writer paints a text mask's box with what the kernel
// hands it when its metafile device opens: the kernel's panels, fill and
// shade colour. Until then a mask's box has no painting.
TEST_F(MetafileDevice, OpenHandsThePostScriptWriterTheKernelsPanels) {
  ps_set_mask_painting(GlyphOutput{});
  EXPECT_EQ(ps_glyph_output().area, nullptr);
  open();
  const GlyphOutput& o = ps_glyph_output();
  EXPECT_EQ(o.area, &PANEL);
  EXPECT_EQ(o.fill_pattern, &FILPAN);
  EXPECT_EQ(o.shade_colour, &SHDCLR);
  EXPECT_EQ(o.outline_path, &PSTGOL) << "the writer's own paths stay";
  EXPECT_EQ(o.bitmap, &PSTGBM);
}

TEST_F(MetafileDevice, PanelsArriveWholeAndOverlongOnesAreRefused) {
  open();
  const int k = 6;
  step(0, 1, 1);
  for (int i = 1; i < k - 1; ++i) step(2, 1 + i, 2 * i);
  step(3, 10, 20);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "pgn 6");
  ASSERT_EQ(polygon.size(), 2u * k);
  EXPECT_EQ(polygon[2], 48);   // 2 GDU at 2400 points per 100 GDU
  EXPECT_EQ(polygon[11], 480);
  // Through the kernel: the ring comes closed, in device points.
  calls.clear();
  const float x[4] = {10, 50, 50, 10}, y[4] = {10, 10, 30, 30};
  PANEL(4, x, y);
  EXPECT_EQ(IERRNM(1), 0);
  ASSERT_EQ(polygon.size(), 10u);
  EXPECT_EQ(polygon[4], 1200);
  EXPECT_EQ(polygon[5], 720);
  EXPECT_EQ(polygon[8], polygon[0]);
  // The buffer's length is accepted, one vertex more is refused whole.
  for (int n : {METAFILE_PANEL_POINTS, METAFILE_PANEL_POINTS + 1}) {
    calls.clear();
    step(1, 0, 0, 3);
    for (int i = 1; i < n - 1; ++i) step(2, 1, 1);
    step(3, 2, 2);
    const bool drawn = !calls.empty() && calls.back() == "pgn " + std::to_string(n);
    EXPECT_EQ(drawn, n == METAFILE_PANEL_POINTS) << n;
    EXPECT_EQ(IERRNM(1), n == METAFILE_PANEL_POINTS ? 0 : 22021) << n;
  }
  step(0, 1, 1), step(2, 2, 2), step(3, 3, 1);
  EXPECT_EQ(calls.back(), "pgn 3") << "a refused panel does not stop the next";
}

// A primitive with a point that is not a number never reaches the writer
// (as a point at the page's corner, say) and sets the kernel's warning; one
// with an infinite point is drawn to the edge of the layer's range, as a
// large finite one is, the other coordinate kept.
TEST_F(MetafileDevice, PointsThatAreNotNumbersAreNotDrawnAndInfiniteOnesAreHeld) {
  const float nan = std::nanf(""), inf = INFINITY;
  const struct {
    const char* what;
    std::function<void()> draw;
    const char* call;  // what reaches the writer from finite points
  } cases[] = {
      {"line", [&] { MOVE(10, 10), DRAW(nan, 20); }, "pln 2"},
      {"polyline", [&] { const float x[3] = {1, 2, 3}, y[3] = {1, nan, 3}; int n = 3; LINE(n, x, y); }, "pln 3"},
      {"panel", [&] { const float x[4] = {10, 50, 50, 10}, y[4] = {10, 10, nan, 30}; PANEL(4, x, y); }, "pgn 5"},
  };
  for (const auto& c : cases) {
    open();
    c.draw();
    EXPECT_EQ(IERRNM(1), 22022) << c.what;
    for (const std::string& s : calls) EXPECT_NE(s.substr(0, 3), std::string(c.call).substr(0, 3)) << c.what;
  }
  open();
  MOVE(10, 10);
  DRAW(inf, 20);
  EXPECT_EQ(IERRNM(1), 0);
  ASSERT_EQ(calls.back(), "pln 2");
  EXPECT_EQ(polyline, (std::vector<int32_t>{240, 240, 2000000000, 480}));
  DRAW(30, -inf);
  EXPECT_EQ(polyline, (std::vector<int32_t>{2000000000, 480, 720, -2000000000}));
}

TEST_F(MetafileDevice, TextsBlanksAndSilentOperations) {
  open();
  auto text = [this](const std::vector<int>& codes) {
    std::vector<int> c = codes;
    device().output(1, static_cast<int>(c.size()), c.data(), nullptr);
  };
  iglcmn().dev_x = 10, iglcmn().dev_y = 20;
  text({' '});
  text({});
  EXPECT_TRUE(calls.empty());
  text({'A', ' '});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "txt 320 2 240 480 21");
  EXPECT_EQ(last_text, "A ");
  // A text longer than the kernel's 320 characters is cut.
  text(std::vector<int>(400, 'x'));
  EXPECT_EQ(calls.back(), "txt 320 320 240 480 21");
  // Operations the device has not are accepted silently.
  calls.clear();
  for (int op : {3, 6, 8, 9, 11, 39, 43}) {
    float none[12] = {};
    device().graphics(op, 0, none);
    EXPECT_EQ(IERRNM(1), 0) << op;
  }
  EXPECT_TRUE(calls.empty());
  // A font the writer refuses sets the error word.
  font_answer = 1;
  device().output(6, 3, nullptr, nullptr);
  EXPECT_EQ(IERRNM(1), 1);
}

TEST_F(MetafileDevice, OnlyDrawsReachTheWriterWhileOutputIsSuspended) {
  open();
  PLTSUS(1);
  float seg[2] = {10, 10};
  device().graphics(2, 2, seg);
  float line[4] = {0, 0, 5, 5};
  device().graphics(42, 4, line);
  float mark[2] = {3, 3};
  device().graphics(5, 2, mark);
  step(0, 1, 1), step(2, 2, 2), step(3, 3, 1);
  std::vector<std::string> drawn;  // the fill attributes still go out
  for (const std::string& c : calls)
    if (c.rfind("sfc", 0) != 0 && c.rfind("ped", 0) != 0) drawn.push_back(c);
  EXPECT_EQ(drawn, std::vector<std::string>{"pln 2"});
  EXPECT_FLOAT_EQ(iglcmn().dev_x, 3) << "positions still follow the drawing";
  PLTRST();
  calls.clear();
  device().graphics(42, 4, line);
  device().graphics(5, 2, mark);
  EXPECT_EQ(calls, (std::vector<std::string>{"pln 2", "mrk 72 72 2"}));
  // Clip edges go out as left, bottom, right, top.
  float edges[4] = {1, 2, 3, 4};
  device().graphics(54, 4, edges);
  EXPECT_EQ(calls.back(), "clp 24 72 48 96");
}

// The kernel's lines and panels through the real PostScript writer.
class MetafilePostScript : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    if (!have_tool("gs")) GTEST_SKIP() << "gs not installed";
  }
  // A colour record of R, G, B as the script writes it.
  static std::string colour(float r, float g, float b) {
    int32_t rec[3] = {};
    int status = 0;
    RGBCLR(r, g, b, 0.0f, rec, status);
    return "[" + std::to_string(rec[0]) + ", " + std::to_string(rec[1]) + ", " + std::to_string(rec[2]) + "]";
  }
  void gs(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run(argv, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  }
};

TEST_F(MetafilePostScript, GhostscriptRendersTheDrawingWhereItWasDrawn) {
  // A letter page: 100 GDU span its 8.5-inch width, 612 points.
  const std::string script = std::string("GDUNIT\nWINDOW 0 100 0 129\nVWPORT 0 100 0 129\nFILPAN 0 0\n") +
                             "MOVE 10 10\nDRAW 40 60\nDRAW 90 10\n"
                             "SHDCLR " + colour(255, 0, 0) + "\nPANEL 4 [20, 50, 50, 20] [80, 80, 100, 100]\n"
                             "SHDCLR " + colour(0, 0, 255) + "\nPANEL 3 [60, 90, 75] [80, 80, 120]\n";
  auto r = run_script(script, {"--device", "meta:ps:out.ps"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<double> box = painted_box(dir.path(), "out.ps");
  ASSERT_EQ(box.size(), 4u);
  const double pt = 612.0 / 100.0;  // points per GDU
  const double want[4] = {10 * pt, 10 * pt, 90 * pt, 120 * pt};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[static_cast<size_t>(i)], want[i], 1.0) << i;

  gs({"-dUseFastColor", "-r10", "-sDEVICE=ppmraw", "-sOutputFile=out.ppm", "out.ps"});
  PnmImage image;
  ASSERT_TRUE(pnm_read(read_file(dir / "out.ppm"), image));
  auto pixel = [&](double gx, double gy) {
    const int col = static_cast<int>(gx * 8.5 / 100 * 10), row = image.height - 1 - static_cast<int>(gy * 8.5 / 100 * 10);
    return std::vector<int>{image.at(col, row, 0), image.at(col, row, 1), image.at(col, row, 2)};
  };
  EXPECT_EQ(pixel(35, 90), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel(75, 95), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(pixel(35, 40), (std::vector<int>{255, 255, 255}));
}

TEST_F(MetafilePostScript, KernelTextReachesThePageAsText) {
  auto r = run_script("INIFNT\nGDUNIT\nWINDOW 0 100 0 129\nVWPORT 0 100 0 129\nMOVE 20 50\nTEXT 11 \"Hello world\"\n",
                      {"--device", "meta:ps:out.ps"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto g = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", "-sOutputFile=-",
                "out.ps"},
               dir.path());
  ASSERT_EQ(g.exit_code, 0) << g.err;
  EXPECT_NE(g.out.find("Hello world"), std::string::npos) << g.out;
}

TEST_F(MetafilePostScript, DeviceTextTakesTheKernelsSize) {
  // Quality 2 sends the size (two words) to the device: 7.5 GDU of a 612-point
  // page width over 100 GDU is 45.9 points of capital height, Times at
  // 45.9 / 0.662 points.
  auto r = run_script("INIFNT\nGDUNIT\nWINDOW 0 100 0 129\nVWPORT 0 100 0 129\nTXQUAL 2\nTXSIZE 0 5 7.5\n"
                      "MOVE 20 50\nTEXT 5 \"Hello\"\n",
                      {"--device", "meta:ps:out.ps"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(read_file(dir / "out.ps").find("/Times-Roman 69.3353 0 0 0 z"), std::string::npos);
}

}  // namespace
