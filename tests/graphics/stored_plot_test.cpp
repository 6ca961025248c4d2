// Drawing stored plot files: the kernel calls each kind of record becomes
// (recorded into a graphics file while the plot is drawn), placement,
// refusals, user breaks, the kernel state kept, and a drawing that goes
// through the plot-file device and back.
#include <csignal>
#include <cmath>

#include "graphics/devices.h"
#include "graphics/hardcopy_devices.h"
#include "graphics/kernel_fixture.h"
#include "graphics/stored_plot.h"
#include "graphics/text.h"
#include "host/display_settings.h"
#include "host/graphics_files.h"
#include "plot/shared/plot_file.h"
#include "support/pnm.h"
#include "support/capture.h"
#include "drawing/colour.h"
#include "vkbase/plot_files.h"
#include "vkbase/user_break.h"

namespace {

struct PlotRec {
  int code;
  float x = 0, y = 0;
  int i = 0;
  std::string text = "";
};

// A plot file of the records given.
void write_plot(const std::string& path, const std::vector<PlotRec>& recs) {
  int unit = -1, status = 0;
  PTCREA(unit, path.data(), static_cast<int>(path.size()), status);
  ASSERT_EQ(status, 0);
  for (const PlotRec& r : recs) {
    const float xy[2] = {r.x, r.y};
    const int ij[2] = {r.i, 0};
    char text[8];
    std::fill(text, text + 8, ' ');
    std::copy(r.text.begin(), r.text.begin() + static_cast<long>(std::min<size_t>(8, r.text.size())), text);
    PTWRIT(unit, r.code, xy, ij, text, 8, status);
    ASSERT_EQ(status, 0);
  }
  PTCLOS(unit);
}

// One recorded kernel call.
struct Call {
  int op;
  std::vector<int32_t> ints;
  std::vector<float> reals;
};

class StoredPlot : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    fake_surface();
    PLTINI();
  }
  void TearDown() override {
    PLTCLS();
    KernelTest::TearDown();
  }
  // Draw the plot file while the kernel records; the calls of the kinds
  // asked for (all when none), in order.
  std::vector<Call> draw(const std::string& path, float scale = 1, float x = 0, float y = 0, float factor = 1,
                         int* status_out = nullptr, const std::vector<int>& ops = {}) {
    int status = 9;
    OPNCAP("cap", 3, status);
    EXPECT_EQ(status, 0);
    FDWPLT(path.data(), static_cast<int>(path.size()), scale, x, y, factor, status);
    if (status_out) *status_out = status;
    CPBNDN(0, 0, 1, 1);  // an extent, so the capture is kept
    CPCLOS(0);
    iglcmn().capture_on = iglcmn().capture_open = 0;
    std::vector<Call> calls;
    int channel = 0, st = 0;
    float header[CP_HEADER_REALS], state[CP_STATE_MAX];
    CPOPEN(channel, "cap.GRA", 7, 0, header, state, st);
    EXPECT_EQ(st, 0);
    std::vector<int32_t> data(20000);
    for (;;) {
      int op = 0, ni = 0, nr = 0;
      CPREAD(channel, op, ni, nr, data.data(), static_cast<int>(data.size()), st);
      if (st != 0 || op == -1) break;
      if (!ops.empty() && std::find(ops.begin(), ops.end(), op) == ops.end()) continue;
      Call c{op, std::vector<int32_t>(data.begin(), data.begin() + ni), {}};
      for (int k = 0; k < nr; ++k) {
        float f;
        std::memcpy(&f, &data[static_cast<size_t>(ni + k)], 4);
        c.reals.push_back(f);
      }
      calls.push_back(c);
    }
    CPCLOS(channel);
    std::filesystem::remove(dir / "cap.GRA");
    return calls;
  }
  std::string plot(const std::vector<PlotRec>& recs) {
    const std::string p = (dir / "in.plt").string();
    write_plot(p, recs);
    return p;
  }
  static std::string text_of(const Call& c) {
    std::string t;
    for (int32_t w : c.ints) t += static_cast<char>(w);
    return t;
  }
};

constexpr int kLine = 900, kPanel = 7, kText = 20, kDraw = 2, kFilpan = 173, kLinclr = 120, kMarker = 27,
              kTxsize = 141, kTxangl = 133;

TEST_F(StoredPlot, DrawsComeAsLinesOfAtMost500Points) {
  std::vector<PlotRec> recs = {{1, 5, 5}, {1, 0, 0}};
  for (int k = 1; k <= 1200; ++k) recs.push_back({2, static_cast<float>(k), static_cast<float>(k % 7)});
  recs.push_back({5});
  const auto calls = draw(plot(recs), 1, 0, 0, 1, nullptr, {kLine});
  ASSERT_EQ(calls.size(), 3u);
  const size_t sizes[3] = {500, 500, 203};
  float previous_last = 0;
  for (int k = 0; k < 3; ++k) {
    const Call& c = calls[static_cast<size_t>(k)];
    ASSERT_EQ(c.reals.size(), 2 * sizes[k]) << k;
    // The first piece starts at the second move; each later one where the
    // one before ended.
    EXPECT_EQ(c.reals[0], previous_last) << k;
    previous_last = c.reals[sizes[k] - 1];
  }
  EXPECT_EQ(previous_last, 1200);
}

TEST_F(StoredPlot, TextsPiecesAndPositions) {
  const std::string nine = "NINECHARS";
  std::vector<PlotRec> recs = {{1, 2, 3}, {-8, 0, 0, 0, "EIGHTCHR"}, {2, 4, 4},  // drawn at the draw
                               {1, 6, 7}, {-8, 0, 0, 0, "NINECHAR"}, {-1, 0, 0, 0, "S"},
                               {-20, 0, 0, 0, "LONGCODE"}, {5}};  // below -8: a piece of 8
  const auto calls = draw(plot(recs), 1, 0, 0, 1, nullptr, {kText, kDraw});
  // Each text with the last position the kernel was sent before it.
  std::vector<std::string> seen;
  std::string at;
  for (const Call& c : calls) {
    if (c.op == kDraw)
      at = std::to_string(static_cast<int>(c.reals[0])) + " " + std::to_string(static_cast<int>(c.reals[1]));
    else
      seen.push_back(at + " " + text_of(c));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"2 3 EIGHTCHR", "6 7 NINECHARS", "6 7 LONGCODE"}));
  // A text beyond the kernel's 320 characters is cut there.
  std::vector<PlotRec> longer = {{1, 0, 0}};
  for (int k = 0; k < 45; ++k) longer.push_back({-8, 0, 0, 0, "abcdefgh"});
  longer.push_back({5});
  const auto cut = draw(plot(longer), 1, 0, 0, 1, nullptr, {kText});
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].ints.size(), 320u);
}

TEST_F(StoredPlot, ScaleOriginAndFactorPlaceLaterRecords) {
  std::vector<PlotRec> recs = {{1, 1, 1}, {2, 2, 1},  {7, 2},    {6, 1, 1}, {1, 1, 1},
                               {2, 2, 1}, {4, 0.5, 30}, {3, 1, 2}, {5}};
  const auto calls = draw(plot(recs), 1, 0, 0, 3, nullptr, {kLine, kTxsize, kTxangl, kMarker});
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].reals, (std::vector<float>{3, 6, 3, 3}));
  // Scale 2, then the origin shifted by twice (1, 1): (x * 2 + 2) * 3.
  EXPECT_EQ(calls[1].reals, (std::vector<float>{12, 18, 12, 12}));
  EXPECT_EQ(calls[2].op, kTxsize);
  EXPECT_FLOAT_EQ(calls[2].reals[1], 0.5f * 3 * 2);
  EXPECT_EQ(calls[3].op, kTxangl);
  EXPECT_FLOAT_EQ(calls[3].reals[0], 30);
  EXPECT_EQ(calls[4].op, kMarker);
  EXPECT_EQ(calls[4].reals, (std::vector<float>{12, 18}));
  EXPECT_EQ(calls[4].ints, (std::vector<int32_t>{1}));
}

TEST_F(StoredPlot, PanelsAndPens) {
  std::vector<PlotRec> recs = {{0, 0, 0, 5}, {10, 3, 1}, {11, 0, 0}, {11, 4, 0}, {11, 4, 3}, {12, 0, 0},
                               {10, 2, 0}};
  for (int k = 0; k < IGL_PANEL_POINTS + 1; ++k) recs.push_back({11, static_cast<float>(k % 9), static_cast<float>(k % 4)});
  recs.push_back({12});
  recs.push_back({5});
  const auto calls = draw(plot(recs), 1, 0, 0, 1, nullptr, {kPanel, kFilpan, kLinclr});
  ASSERT_EQ(calls.size(), 5u) << "the panel of 5001 vertices is not drawn";
  int32_t pen[3] = {};
  int status = 0;
  EXPECT_EQ(calls[0].op, kLinclr);
  HDWCLR(1, pen, status);
  EXPECT_EQ(calls[0].ints, std::vector<int32_t>(pen, pen + 3)) << "pen 1 to start";
  HDWCLR(5, pen, status);
  EXPECT_EQ(calls[1].ints, std::vector<int32_t>(pen, pen + 3));
  EXPECT_EQ(calls[2].op, kFilpan);
  EXPECT_EQ(calls[2].ints, (std::vector<int32_t>{3}));
  EXPECT_EQ(calls[3].op, kPanel);
  EXPECT_EQ(calls[3].reals, (std::vector<float>{0, 4, 4, 0, 0, 3}));
  EXPECT_EQ(calls[4].op, kFilpan);
}

TEST_F(StoredPlot, RefusalsBreaksAndTheKernelStateKept) {
  Capture messages;
  int status = 0;
  // The plot file being written, also when the name has trailing blanks.
  PLTOPN("open.plt", 8, status);
  ASSERT_EQ(status, 0);
  for (const char* name : {"open.plt", "open.plt     "}) {
    status = 0;
    FDWPLT(name, static_cast<int>(std::strlen(name)), 1, 0, 0, 1, status);
    EXPECT_EQ(status, -1) << '"' << name << '"';
  }
  EXPECT_TRUE(messages.has("Unable to plot an open plot file.")) << messages.all();
  PLTCLS();
  FDWPLT("absent.plt", 10, 1, 0, 0, 1, status);
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(messages.has("Error openning file absent.plt...")) << messages.all();

  // The state after a plot is the state before it.
  WINDOW(0, 50, 0, 50);
  int32_t pen4[3] = {};
  HDWCLR(4, pen4, status);
  LINCLR(pen4);
  std::vector<float> before(400), after(400);
  SVEALL(400, before.data());
  const std::string p =
      plot({{0, 0, 0, 6}, {7, 3}, {6, 2, 2}, {10, 5, 1}, {11, 1, 1}, {11, 2, 1}, {11, 2, 2}, {12}, {4, 1, 45}, {5}});
  FDWPLT(p.data(), static_cast<int>(p.size()), 2, 1, 1, 1, status);
  EXPECT_EQ(status, 0);
  SVEALL(400, after.data());
  EXPECT_EQ(before, after);

  // A cut record ends the plot like its end: what was drawn stays.
  std::filesystem::resize_file(p, std::filesystem::file_size(p) - 5);
  FDWPLT(p.data(), static_cast<int>(p.size()), 1, 0, 0, 1, status);
  EXPECT_EQ(status, 0);
}

// A driver that asks for a break at the first line it draws.
void breaking_graphics(const int& op, const int&, void*) {
  if (op == 2 || op == 42) std::raise(SIGINT);
}

TEST_F(StoredPlot, AUserBreakEndsThePlotAtTheNextRecord) {
  IglDriver d;
  d.graphics = breaking_graphics;
  igl_set_driver(100, d);
  const auto calls = draw(plot({{1, 0, 0}, {2, 1, 1}, {1, 5, 5}, {2, 6, 6}, {1, 8, 8}, {2, 9, 9}, {5}}), 1, 0, 0, 1,
                          nullptr, {kLine});
  // The first line is drawn when the second move arrives; the break it
  // raises stops the plot before the next record.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].reals, (std::vector<float>{0, 1, 0, 1}));
}

// A drawing written by the plot-file device and drawn again from the file
// gives the calls it was made of, in inches.
TEST_F(StoredPlot, ADrawingThroughThePlotFileDeviceAndBack) {
  const DviSys saved = dvisys();
  for (int w = 23; w <= 28; ++w) dvisys().words[w] = 0;
  plot_colour_reset();
  igl_install_drivers();
  int status = 0;
  PLTOPN("round.plt", 9, status);
  ASSERT_EQ(status, 0);
  int type = 1039;
  NEWDEV(type, 2);  // panels
  INIFNT();
  GDUNIT();
  WINDOW(0, 100, 0, 100);
  VWPORT(0, 100, 0, 100);
  IERRNM(1);
  int32_t pen3[3] = {}, pen6[3] = {};
  HDWCLR(3, pen3, status);
  HDWCLR(6, pen6, status);
  LINCLR(pen3);
  float lx[4] = {10, 20, 35, 50}, ly[4] = {10, 40, 15, 60};
  int n = 4;
  LINE(n, lx, ly);
  FILPAN(0, 0);
  SHDCLR(pen6);
  float px[3] = {60, 90, 75}, py[3] = {10, 10, 40};
  PANEL(3, px, py);
  TXTCLR(pen6);
  MOVE(20, 80);
  TEXT(5, "Hello", 5);
  MARKER(70, 70, 2);
  const float inch = iglcmn().dev_height_cm / 254.0f;
  int none[3] = {};
  DDCNTL(15, 0, none);
  iglcmn() = IglCmn{};
  UIOINI();
  fake_surface();
  dvisys() = saved;

  const auto calls = draw((dir / "round.plt").string(), 1, 0, 0, 1, nullptr, {kLine, kPanel, kText, kLinclr, kDraw});
  auto near = [&](const std::vector<float>& got, const float* x, const float* y, int count) {
    if (got.size() != 2u * count) return false;
    for (int k = 0; k < count; ++k)
      if (std::fabs(got[k] - x[k] * inch) > 1e-4 || std::fabs(got[count + k] - y[k] * inch) > 1e-4) return false;
    return true;
  };
  bool line = false, panel = false, text = false, pen = false;
  std::string written;
  size_t marker_lines = 0;
  for (const Call& c : calls) {
    if (c.op == kLinclr && c.ints == std::vector<int32_t>(pen3, pen3 + 3)) pen = true;
    if (c.op == kLine && near(c.reals, lx, ly, 4)) line = true;
    if (c.op == kLine && c.reals.size() >= 4) {
      const float mx = c.reals[0] / inch, my = c.reals[c.reals.size() / 2] / inch;
      if (std::hypot(mx - 70, my - 70) < 3) ++marker_lines;
    }
    if (c.op == kPanel && near(c.reals, px, py, 3)) panel = true;
    if (c.op == kText) written += text_of(c);
  }
  // The kernel's quality 3 (no TXQUAL called) gives the plot file's own
  // characters one at a time, spaced by the kernel.
  text = written == "Hello";
  EXPECT_TRUE(pen && line && panel && text) << pen << line << panel << text;
  EXPECT_GE(marker_lines, 1u) << "the marker's strokes";
}

}  // namespace

namespace {

// A plot file written through igl_run's plot-file device and drawn by
// FDWPLT onto its metafile device: Ghostscript finds the drawing where the
// plot file put it, in inches on the page.
TEST_F(KernelTest, APlotFileDrawnOntoPostScriptLiesWhereItWasPlotted) {
  if (!testsupport::have_tool("gs")) GTEST_SKIP() << "gs not installed";
  // The panel's pen becomes its fill index there.
  auto r = run_script("GDUNIT\nWINDOW 0 100 0 100\nVWPORT 0 100 0 100\nFILPAN 0 0\nSHDCLR [131072, 0, 0]\n"
                      "PANEL 4 [5, 15, 15, 5] [5, 5, 20, 20]\nMOVE 10 2\nDRAW 20 12\n",
                      {"--device", "plt2:a.plt"});
  // The plot-file device takes the viewport's clip edges without an error.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The world in inches on a letter page.
  r = run_script("GDUNIT\nWINDOW 0 8.5 0 11\nVWPORT 0 100 0 129.41176\nFDWPLT \"a.plt\" 1 0.5 0.25 1 ?\n",
                 {"--device", "meta:ps:out.ps"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("OUT 0"), std::string::npos) << r.out;
  const std::vector<double> box = painted_box(dir.path(), "out.ps");
  ASSERT_EQ(box.size(), 4u);
  // 88.392 cm per 100 GDU on the plotter: 0.348 inch a GDU, then the offset.
  const double inch = 88.392 / 254 / 100 * 100, want[4] = {0.5 + 5 * inch, 0.25 + 2 * inch, 0.5 + 20 * inch,
                                                           0.25 + 20 * inch};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[static_cast<size_t>(i)], want[i] * 72, 1.0) << i;
}

}  // namespace

namespace {

// A page rendered by Ghostscript at 40 dots per inch.
PnmImage render_page(const std::filesystem::path& dir, const std::string& ps) {
  PnmImage im;
  const auto r = testsupport::run({testsupport::tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                   "-dUseFastColor", "-r40", "-sDEVICE=ppmraw", "-sOutputFile=page.ppm", ps},
                                  dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(pnm_read(testsupport::read_file(dir / "page.ppm"), im));
  return im;
}

bool inked(const PnmImage& im, int x, int y) {
  return im.at(x, y, 0) < 200 || im.at(x, y, 1) < 200 || im.at(x, y, 2) < 200;
}

// Inked pixels of `a` without ink of a like colour within a pixel in `b`.
int unmatched(const PnmImage& a, const PnmImage& b) {
  int misses = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (!inked(a, x, y)) continue;
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          if (!inked(b, x + dx, y + dy)) continue;
          found = true;
          for (int c = 0; c < 3; ++c) found = found && std::abs(a.at(x, y, c) - b.at(x + dx, y + dy, c)) < 80;
        }
      if (!found) ++misses;
    }
  return misses;
}

}  // namespace

// Text in an outline font from a kernel as it starts (the default colour)
// on a plotter that fills panels, replayed onto PostScript: its glyphs are
// ink where the same text stands on PostScript itself, while a panel
// filled in the paper's colour (hardware colour 0) still clears the black
// panel under it.
TEST_F(KernelTest, OutlineTextInTheDefaultColourShowsOnAReplayedPlot) {
  if (!testsupport::have_tool("gs")) GTEST_SKIP() << "gs not installed";
  const std::string body =
      "INIFNT\nINCHES\nTRIDNT 1\nTXFONT 101\nTXSIZE 0 0.5 0.5\nMOVE 1 2\nTEXT \"Hamburg\"\n"
      "FILPAN 0 0\nSHDCLR [65536, 0, 0]\nPANEL 4 [1, 4, 4, 1] [4, 4, 5, 5]\n"
      "SHDCLR [0, 0, 0]\nPANEL 4 [2, 3, 3, 2] [4.25, 4.25, 4.75, 4.75]\n";
  auto r = run_script(body, {"--device", "plt2:a.plt"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  r = run_script("INIFNT\nINCHES\nTRIDNT 1\nFDWPLT \"a.plt\" 1 0 0 1 ?\n", {"--device", "meta:ps:replayed.ps"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("OUT 0"), std::string::npos) << r.out;
  r = run_script(body, {"--device", "meta:ps:direct.ps"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const PnmImage replayed = render_page(dir.path(), "replayed.ps"), direct = render_page(dir.path(), "direct.ps");
  ASSERT_GT(replayed.width, 0);
  ASSERT_EQ(replayed.width, direct.width);
  ASSERT_EQ(replayed.height, direct.height);
  // Pixels at 40 an inch, rows from the page's top (11 inches).
  const auto px = [](double inch) { return static_cast<int>(inch * 40); };
  const auto py = [&](double inch) { return replayed.height - 1 - static_cast<int>(inch * 40); };
  int letters = 0, shown = 0;
  for (int y = py(2.5); y <= py(1.8); ++y)
    for (int x = px(0.9); x <= px(4.0); ++x) {
      if (!inked(direct, x, y)) continue;
      ++letters;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = inked(replayed, x + dx, y + dy);
      shown += near ? 1 : 0;
    }
  ASSERT_GT(letters, 100) << "no text on the PostScript page";
  EXPECT_GT(shown, 0.9 * letters) << shown << " of " << letters << " pixels of the letters inked";
  // The black band, and the paper-coloured panel's hole in it.
  EXPECT_TRUE(inked(replayed, px(1.5), py(4.5)));
  EXPECT_TRUE(inked(replayed, px(3.5), py(4.5)));
  EXPECT_FALSE(inked(replayed, px(2.5), py(4.5)));
}

// A drawing with a viewport, a clipping window, pen size, cap and join,
// through the plot-file device raises no kernel error; the plot file drawn
// onto PostScript looks, under Ghostscript, as the same drawing made on the
// metafile device: the same lines, clipped to the window.
TEST_F(KernelTest, AViewportDrawingThroughThePlotFileMatchesTheMetafileDevice) {
  if (!testsupport::have_tool("gs")) GTEST_SKIP() << "gs not installed";
  // Lines reaching past the world's edges, in red and blue.
  const std::string body =
      "EDGE 10 50 10 50\nCLIP\nPENSIZ 0 0\nPENCAP 1\nPENLJN 1\n"
      "LINCLR [131072, 0, 0]\nMOVE -20 10\nDRAW 120 60\nMOVE 10 90\nDRAW 90 90\nDRAW 50 130\n"
      "LINCLR [262144, 0, 0]\nLINE 3 [60, 130, 130] [5, 5, 40] ?\n";
  // The plotter's surface: 0.348 inch a unit.
  auto r = run_script("GDUNIT\nWINDOW 0 100 0 100\nVWPORT 0 100 0 100\n" + body, {"--device", "plt2:a.plt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find("ERR"), std::string::npos) << r.out;
  // Drawn at a quarter of its size on a letter page, the world in inches.
  r = run_script("GDUNIT\nWINDOW 0 8.5 0 11\nVWPORT 0 100 0 129.41176\nFDWPLT \"a.plt\" 0.25 0 0 1 ?\n",
                 {"--device", "meta:ps:replayed.ps"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("OUT 0"), std::string::npos) << r.out;
  // The same drawing on the metafile device, where 100 units are 8.5
  // inches: the world scaled to the quarter of the plotter's.
  const double world = 100 / (88.392 / 254 * 0.25 / 8.5 * 100);
  char window[96];
  std::snprintf(window, sizeof window, "WINDOW 0 %.6f 0 %.6f\n", world, world);
  r = run_script("GDUNIT\n" + std::string(window) + "VWPORT 0 100 0 100\n" + body, {"--device", "meta:ps:direct.ps"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find("ERR"), std::string::npos) << r.out;

  const PnmImage replayed = render_page(dir.path(), "replayed.ps"), direct = render_page(dir.path(), "direct.ps");
  ASSERT_GT(replayed.width, 0);
  ASSERT_EQ(replayed.width, direct.width);
  ASSERT_EQ(replayed.height, direct.height);
  int ink = 0, outside = 0;
  // The clipping window on the page: 10 to 50 units of 0.087 inch.
  const double lo = 10 * 0.087 * 40, hi = 50 * 0.087 * 40;
  for (int y = 0; y < direct.height; ++y)
    for (int x = 0; x < direct.width; ++x) {
      const int row = direct.height - 1 - y;
      for (const PnmImage* im : {&direct, &replayed}) {
        if (!inked(*im, x, y)) continue;
        ++ink;
        if (x < lo - 2 || x > hi + 2 || row < lo - 2 || row > hi + 2) ++outside;
      }
    }
  EXPECT_GT(ink, 100) << "something was drawn";
  EXPECT_EQ(outside, 0) << "ink outside the clipping window";
  EXPECT_LE(unmatched(direct, replayed), ink / 100);
  EXPECT_LE(unmatched(replayed, direct), ink / 100);
}
