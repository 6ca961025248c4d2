// The screen driver and the Tektronix drivers, in the process and through
// igl_run's screen and terminal devices with outside readers.
#include <cmath>
#include <regex>

#include "graphics/devices.h"
#include "graphics/kernel_fixture.h"
#include "drawing/patterns.h"
#include "support/pnm.h"

namespace {

const char* kGduSetUp = "GDUNIT\nWINDOW 0 100 0 100\nVWPORT 0 100 0 100\n";

class ScreenTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    igl_install_drivers();
  }
  const IglDriver& screen() { return igl_driver(100); }
};

TEST_F(ScreenTest, ResizeSetsTheSurfaceAndCharacterMetrics) {
  float size[2] = {1000, 500};
  DXXXX(35, 0, size);
  const IglCmn& g = iglcmn();
  EXPECT_FLOAT_EQ(g.dev_resolution, 500);
  EXPECT_FLOAT_EQ(g.dev_width, 200);
  EXPECT_FLOAT_EQ(g.dev_max_width, 200);
  EXPECT_FLOAT_EQ(g.dev_height, 100);
  const float metrics[4] = {1.2f, 2.0f, 0.8f, 0.8f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(g.hw_char_default[k], metrics[k]);
  EXPECT_FLOAT_EQ(g.dev_height_cm, 15.625f);
  // dumtrm leaves the resolution of a device it knows.
  iglcmn().device_type = 9999;
  dumtrm();
  EXPECT_FLOAT_EQ(g.dev_resolution, 500);
  EXPECT_EQ(g.dev_dashes, -1);
}

TEST_F(ScreenTest, RefusesWhatTheCanvasCannotDoAndOverlongPanels) {
  for (int op : {6, 8, 9, 11, 25, 39}) {
    float none[12] = {};
    screen().graphics(op, 0, none);
    EXPECT_EQ(IERRNM(1), 22021) << op;
  }
  // A panel start, then more vertices than the canvas takes: refused, never
  // stored past the buffer; the next start accepts a panel again.
  iglcmn().dev_resolution = 100;
  float v[12] = {1, 2};
  screen().graphics(10, 0, v);
  for (int k = 0; k < SCREEN_PANEL_POINTS + 3; ++k) screen().graphics(10, 2, v);
  EXPECT_EQ(IERRNM(1), 22021);
  screen().graphics(10, 3, v);
  EXPECT_EQ(IERRNM(1), 22021) << "the closing vertex of a refused panel";
}

TEST_F(ScreenTest, TilePatternNumbersAndBounds) {
  ASSERT_EQ(pattab_init(16), 0);
  for (float number : {10007.0f, -7.0f}) {
    pattab_set(7, 1, 1, std::vector<uint8_t>(4, 0).data());
    // Pattern, height 2, width 8, 2 words of data.
    int32_t op[6] = {};
    const float head[4] = {number, 2, 8, 2};
    std::memcpy(op, head, sizeof head);
    op[4] = 0x000000A5;
    op[5] = 0x0000005A;
    screen().graphics(56, 6, op);
    int w = 0, h = 0;
    std::vector<uint8_t> rows(64);
    ASSERT_EQ(pattab_get(7, 0, w, h, rows), 0) << number;
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(rows[0], 0xA5);
  }
  // A word count beyond what the operation carries stores nothing.
  int32_t op[4] = {};
  const float head[4] = {9, 2, 8, 100};
  std::memcpy(op, head, sizeof head);
  screen().graphics(56, 4, op);
  EXPECT_EQ(IERRNM(1), 22021);
  pattab_free();
}

// Red is a process colour of full magenta and yellow.
const char* kRed = "[-65536, 2097184000, 32000]";

TEST_F(ScreenTest, DrawingReachesTheCanvasWhereGdalReadsIt) {
  if (!testsupport::have_tool("gdallocationinfo")) GTEST_SKIP() << "gdallocationinfo (gdal-bin) not installed";
  auto r = run_script(std::string(kGduSetUp) + "LINCLR " + kRed +
                          "\nMOVE 50 50\nDRAW 90 50\nMOVE 20 80\nDRAW 20 80\nPANEL 4 [10, 40, 40, 10] [10, 10, 40, 40]\n"
                          "GET dev_resolution\nGET dev_height\n",
                      {"--device", "screen:out.png"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("OUT ([0-9.]+)\nOUT 100\n"))) << r.out;
  const double res = std::stod(m[1]);
  const int rows = static_cast<int>(res);  // the short side spans 100 GDU
  auto pixel = [&](int x, int y_up) {
    auto p = testsupport::run({testsupport::tool_path("gdallocationinfo"), "-valonly", "out.png", std::to_string(x),
                               std::to_string(rows - y_up)},
                              dir.path());
    return p.out;
  };
  const int y = static_cast<int>(50 * res / 100);
  EXPECT_EQ(pixel(static_cast<int>(70 * res / 100), y), "255\n0\n0\n");
  EXPECT_EQ(pixel(static_cast<int>(70 * res / 100), y + 3), "0\n0\n0\n");
  EXPECT_EQ(pixel(static_cast<int>(45 * res / 100), y), "0\n0\n0\n") << "left of the line";
  EXPECT_EQ(pixel(static_cast<int>(20 * res / 100), static_cast<int>(80 * res / 100)), "255\n0\n0\n")
      << "a zero-length draw still draws";
  // The panel's pattern marks pixels inside it and none outside.
  int inside = 0;
  for (int k = 12; k < 38; k += 6)
    inside += pixel(static_cast<int>(k * res / 100), static_cast<int>(k * res / 100)) != "0\n0\n0\n";
  EXPECT_GT(inside, 0);
  EXPECT_EQ(pixel(static_cast<int>(45 * res / 100), static_cast<int>(25 * res / 100)), "0\n0\n0\n");
}

// Dashed, clipped lines break into many short polylines, so small buffer
// limits flush a full buffer again and again; what reaches the window must
// not depend on it. The reference draws every polyline at once, unbuffered.
TEST_F(ScreenTest, DashedLinesLookTheSameHoweverTheyAreBuffered) {
  std::string script = std::string(kGduSetUp) + "LINCLR " + kRed + "\nEDGE 5 95 8 92\nCLIP\nDASHPT 2\n";
  for (int k = 0; k < 12; ++k) {
    std::string xs, ys;
    for (int i = 0; i <= 20; ++i) {
      xs += (i ? ", " : "") + std::to_string(i * 5);
      ys += (i ? ", " : "") + std::to_string(4 + 7 * k + (i % 2) * (3 + k % 4));
    }
    script += "LINE 21 [" + xs + "] [" + ys + "] ?\n";
    if (k == 5) script += "PANEL 3 [60, 90, 75] [20, 20, 50]\n";  // an outside flush midway
  }
  struct Case {
    const char* png;
    std::vector<std::string> env;
  } cases[] = {{"direct.png", {"QORUSEDRAWBUFFER=off"}},
               {"buffered.png", {}},
               {"small.png", {"QORMAXBUFARCS=3", "QORMAXBUFPOINTS=7"}}};
  for (const Case& c : cases) {
    auto r = run_script(script, {"--device", std::string("screen:") + c.png}, c.env);
    ASSERT_EQ(r.exit_code, 0) << c.png << "\n" << r.err;
  }
  // Same encoder, so equal pixels give equal files.
  const std::string direct = testsupport::read_file(dir / "direct.png");
  ASSERT_FALSE(direct.empty());
  EXPECT_TRUE(testsupport::read_file(dir / "buffered.png") == direct) << "default buffer";
  EXPECT_TRUE(testsupport::read_file(dir / "small.png") == direct) << "3 polylines, 7 points";
  // The dashes are there: the same lines solid draw another picture.
  auto solid = script;
  solid.replace(solid.find("DASHPT 2"), 8, "DASHPT 0");
  ASSERT_EQ(run_script(solid, {"--device", "screen:solid.png"}).exit_code, 0);
  EXPECT_FALSE(testsupport::read_file(dir / "solid.png") == direct);
}

// Fills reaching past the clipping window: a panel, a polygon through the
// polygon store and a dot, with the kernel's clipping on and, as map
// composition draws, off. On the screen no ink lies outside the window and
// inside it the same places are inked as on the PostScript page of the
// same script, read back through netpbm and Ghostscript.
TEST_F(ScreenTest, PanelsAreClippedAsOnThePage) {
  if (!testsupport::have_tool("pngtopnm") || !testsupport::have_tool("gs")) GTEST_SKIP() << "netpbm or gs missing";
  for (const char* clip : {"CLIP\n", "NOCLIP\n"}) {
    SCOPED_TRACE(clip);
    const std::string script = std::string(kGduSetUp) + "EDGE 20 60 20 60\n" + clip + "FILPAN 0 0\nSHDCLR " + kRed +
                               "\nPANEL 3 [10, 75, 10] [10, 30, 50]\n"
                               "POLSTR\nPOLEDG 40 45\nPOLEDG 90 45\nPOLEDG 90 90\nPOLEDG 40 90\nPOLCHK\nPOLEND\n"
                               "DRWDOT 20 58 10 " + kRed + "\nGET dev_resolution\n";
    auto r = run_script(script, {"--device", "screen:clip.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("OUT ([0-9.]+)\n"))) << r.out;
    const double res = std::stod(m[1]) / 100;  // pixels a GDU
    ASSERT_EQ(run_script(script, {"--device", "meta:ps:clip.ps"}).exit_code, 0);
    PnmImage screen, page;
    auto p = testsupport::run({testsupport::tool_path("pngtopnm"), "clip.png"}, dir.path());
    ASSERT_TRUE(pnm_read(p.out, screen)) << p.err;
    auto g = testsupport::run({testsupport::tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r100",
                               "-sDEVICE=ppmraw", "-sOutputFile=clip.ppm", "clip.ps"},
                              dir.path());
    ASSERT_EQ(g.exit_code, 0) << g.err;
    ASSERT_TRUE(pnm_read(testsupport::read_file(dir / "clip.ppm"), page));
    auto red = [](const PnmImage& im, int x, int y) {
      return im.at(x, y, 0) > 200 && im.at(x, y, 1) < 60 && im.at(x, y, 2) < 60;
    };
    int outside = 0, inside = 0, differ = 0;
    for (int y = 0; y < screen.height; ++y)
      for (int x = 0; x < screen.width; ++x) {
        const double gx = x / res, gy = (screen.height - 1 - y) / res;
        const bool in = gx >= 19.5 && gx <= 60.5 && gy >= 19.5 && gy <= 60.5;
        if (!in) {
          outside += red(screen, x, y);
          continue;
        }
        if (gx < 21 || gx > 59 || gy < 21 || gy > 59) continue;  // edges may round either way
        // A letter page: 100 GDU are 8.5 inches, 850 pixels.
        const bool on_page = red(page, static_cast<int>(gx * 8.5), page.height - 1 - static_cast<int>(gy * 8.5));
        inside += on_page;
        differ += red(screen, x, y) != on_page;
      }
    EXPECT_EQ(outside, 0) << "ink outside the clipping window";
    EXPECT_GT(inside, 1000);
    // Pixels along the shapes' edges may round either way.
    EXPECT_LE(differ, inside / 20) << "the screen and the page differ inside the window";
  }
}

TEST_F(ScreenTest, TektronixCodesOfMovesDrawsAndPages) {
  auto r = run_script(std::string(kGduSetUp) + "MOVE 50 50\nDRAW 60 50\nDRAW 60.5 50\nNEWPAG\n",
                      {"--device", "tek4010:out.tek"});
  ASSERT_TRUE(ran_to_end(r)) << r.err;
  const std::string codes = testsupport::read_file(dir / "out.tek");
  std::vector<int> v(codes.begin(), codes.end());
  // (50, 50) at 780 per 100 GDU is X = Y = 390: GS 44 102 44 70.
  ASSERT_GE(v.size(), 5u);
  EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 5), (std::vector<int>{29, 44, 102, 44, 70}));
  // To X = 468 (high-x changes): low-y, high-x, low-x, after one fill code;
  // to X = 472 (high-x stays): low-x alone.
  std::vector<int> rest(v.begin() + 5, v.end());
  rest.erase(std::remove(rest.begin(), rest.end(), 22), rest.end());
  ASSERT_GE(rest.size(), 4u);
  EXPECT_EQ(std::vector<int>(rest.begin(), rest.begin() + 4), (std::vector<int>{102, 46, 84, 88}));
  // A new page at 960 characters a second: US, ESC FF and 958 SYN.
  const size_t page = codes.find("\x1b\x0c");
  ASSERT_NE(page, std::string::npos);
  EXPECT_EQ(codes.substr(page + 2, 958), std::string(958, '\x16'));
  EXPECT_NE(codes[page + 2 + 958], '\x16');
}

// The lines a plot reader draws from the terminal codes, as x1 y1 x2 y2 ...
std::vector<std::vector<int>> svg_lines(const std::string& svg) {
  std::vector<std::vector<int>> lines;
  const std::regex element(R"(<(polyline points|line x1)="([^/]*)/>)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
    std::vector<int> nums;
    const std::string body = (*it)[2];
    const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
    // The quoted coordinates before the stroke attributes.
    std::string coords = "\"" + body.substr(0, body.find("stroke"));
    const std::regex quoted("\"([^\"]*)\"");
    for (auto q = std::sregex_iterator(coords.begin(), coords.end(), quoted); q != std::sregex_iterator(); ++q) {
      const std::string text = (*q)[1];
      for (auto n = std::sregex_iterator(text.begin(), text.end(), number); n != std::sregex_iterator(); ++n)
        nums.push_back(static_cast<int>(std::lround(std::stod((*n)[0]))));
    }
    lines.push_back(nums);
  }
  return lines;
}

TEST_F(ScreenTest, PlotReaderDrawsTheTerminalsLines) {
  if (!testsupport::have_tool("tek2plot")) GTEST_SKIP() << "tek2plot (plotutils) not installed";
  const std::string script = std::string(kGduSetUp) + "MOVE 50 50\nDRAW 90 50\nDRAW 90 90\nMOVE 10 10\nDRAW 10 90\n";
  struct Case {
    const char* device;
    int factor;  // reader units per device address
    float resolution;
  } cases[] = {{"tek4010:out.tek", 4, 780}, {"tek:out.tek", 1, 3120}};
  for (const Case& c : cases) {
    auto r = run_script(script, {"--device", c.device});
    ASSERT_TRUE(ran_to_end(r)) << r.err;
    auto plot = testsupport::run({testsupport::tool_path("tek2plot"), "-T", "svg", "out.tek"}, dir.path());
    ASSERT_EQ(plot.exit_code, 0) << plot.err;
    auto u = [&](float gdu) { return static_cast<int>(c.resolution * gdu / 100 + 0.5f) * c.factor; };
    // The reader centres the 3120-high screen in its 4096 square.
    auto v = [&](float gdu) { return u(gdu) + (4096 - 3120) / 2; };
    const std::vector<std::vector<int>> expected = {{u(50), v(50), u(90), v(50), u(90), v(90)},
                                                    {u(10), v(10), u(10), v(90)}};
    EXPECT_EQ(svg_lines(plot.out), expected) << c.device << "\n" << plot.out;
  }
}

}  // namespace
