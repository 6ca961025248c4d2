// Outline text drawn through the kernel: filled panels, outlines in outline
// mode, the mask painted under the glyphs, and symbols kept upright under a
// bitmap mask. A fake device records what reaches the dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mapslots/records.h"
#include "fonts/font_interface.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "graphics/text.h"
#include "support/outline_fonts.h"
#include "support/pnm.h"
#include "support/test_support.h"

namespace {
// Graphics operations of the device: op, count word and the first two reals.
struct Op {
  int op, count;
  float x, y;
};
std::vector<Op>& ops() {
  static std::vector<Op> v;
  return v;
}
void record(const int& op, const int& count, void* data) {
  float xy[2] = {0, 0};
  if (data && (op == 10 || op == 42)) std::memcpy(xy, data, sizeof xy);
  ops().push_back({op, count, xy[0], xy[1]});
}

int count_op(int op) {
  int n = 0;
  for (const Op& o : ops()) n += o.op == op;
  return n;
}

// The vertices of the panels, in order.
std::vector<std::pair<float, float>> panel_points() {
  std::vector<std::pair<float, float>> v;
  for (const Op& o : ops())
    if (o.op == 10) v.push_back({o.x, o.y});
  return v;
}

class FontDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (dejavu_serif().empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    iglcmn() = IglCmn{};
    cancmn().current = 1;
    UIOINI();
    fonts = std::make_unique<OutlineFonts>(dir.path(), "TRUETYPE 101 " + dejavu_serif() + "\n");
    ASSERT_EQ(fonts->status, 0);
    IglCmn& g = iglcmn();
    IglDriver d;
    d.graphics = record;
    igl_set_driver(100, d);
    g.driver = 100;
    g.dev_width = g.dev_height = 100;
    g.dev_panels = 1;
    g.pen_quality = 1;
    GDUNIT();
    WINDOW(0, 100, 0, 100);
    VWPORT(0, 100, 0, 100);
    int st = 0;
    font_set_resolution(300, 300, st);
    font_select(101, st);
    const int32_t colour[3] = {0, 0, 0};
    font_set_raster(0, 0, 0, 0, colour, colour, 300.0f, 0.0f, 0.0f);
    font_set_outline_mode(0);
    ops().clear();
  }
  void TearDown() override {
    const int32_t colour[3] = {0, 0, 0};
    font_set_raster(0, 0, 0, 0, colour, colour, 0.0f, 0.0f, 0.0f);
    font_set_outline_mode(0);
    igl_set_driver(100, IglDriver{});
    iglcmn() = IglCmn{};
  }
  void draw(const char* text, int mode_outline = 0) {
    font_set_outline_mode(mode_outline);
    std::vector<int> codes;
    for (const char* p = text; *p; ++p) codes.push_back(static_cast<unsigned char>(*p));
    int st = -1;
    font_draw_text(codes.data(), static_cast<int>(codes.size()), 2, 20.0f, 20.0f, 0.0f, 0.0f, 0.0f, 10.0f, 10.0f,
                   300.0f, st, kernel_glyph_output());
    EXPECT_EQ(st, 0);
  }
  testsupport::TempDir dir{"fontdraw"};
  std::unique_ptr<OutlineFonts> fonts;
};

TEST_F(FontDrawing, FilledGlyphsOrOutlinesOnly) {
  draw("Ob");
  EXPECT_GT(count_op(10), 20);
  EXPECT_EQ(count_op(42), 0);
  // In caller units at the text's place: 20 high from (10, 10).
  for (const auto& [x, y] : panel_points()) {
    EXPECT_GE(x, 10.0f);
    EXPECT_LT(x, 40.0f);
    EXPECT_GT(y, 9.0f);
    EXPECT_LT(y, 30.0f);
  }
  ops().clear();
  draw("Ob", 1);
  EXPECT_EQ(count_op(10), 0);
  EXPECT_GT(ops().size(), 20u);  // lines
}

// The glyphs go to the outlet passed with the call and nowhere else; an
// outlet without panels or lines draws nothing.
std::vector<int>& outlet_counts() {
  static std::vector<int> v;
  return v;
}
TEST_F(FontDrawing, GlyphsGoToTheOutletPassed) {
  GlyphOutput mine;
  mine.area = [](const int& n, const float*, const float*) { outlet_counts().push_back(n); };
  const int codes[] = {'O', 'b'};
  int st = -1;
  outlet_counts().clear();
  font_draw_text(codes, 2, 2, 20.0f, 20.0f, 0.0f, 0.0f, 0.0f, 10.0f, 10.0f, 300.0f, st, mine);
  EXPECT_EQ(st, 0);
  EXPECT_GE(outlet_counts().size(), 2u);
  EXPECT_TRUE(ops().empty()) << "nothing reaches the device";
  font_set_outline_mode(1);
  font_draw_text(codes, 2, 2, 20.0f, 20.0f, 0.0f, 0.0f, 0.0f, 10.0f, 10.0f, 300.0f, st, GlyphOutput{});
  font_draw_symbol('H', 10.0f, 10.0f, 0.0f, 50.0f, 50.0f, st, GlyphOutput{});
  EXPECT_EQ(st, 0);
  EXPECT_TRUE(ops().empty());
}

TEST_F(FontDrawing, TheMaskLiesUnderTheGlyphs) {
  const int32_t mask[3] = {1, 0, 0}, shade[3] = {0, 0, 0};
  font_set_raster(3, 1.0f, 0, 0, mask, shade, 300.0f, 0.0f, 0.0f);
  draw("Ob");
  // The first panel is the one box around the string: five corners.
  const std::vector<std::pair<float, float>> pts = panel_points();
  ASSERT_GT(pts.size(), 5u);
  int first_panel = 0;
  for (const Op& o : ops()) {
    if (o.op != 10) continue;
    ++first_panel;
    if (o.count == 3) break;
  }
  EXPECT_EQ(first_panel, 6);  // five points and the closing vertex
  EXPECT_LT(pts[0].first, 10.0f);  // widened by the margin
}

TEST_F(FontDrawing, SymbolsStayUprightUnderABitmapMask) {
  auto symbol = [](float angle, int mode) {
    const int32_t colour[3] = {0, 0, 0};
    font_set_raster(mode, 0.2f, 0, 0, colour, colour, 300.0f, 0.0f, 0.0f);
    ops().clear();
    int st = -1;
    font_draw_symbol('H', 10.0f, 10.0f, angle, 50.0f, 50.0f, st, kernel_glyph_output());
    EXPECT_EQ(st, 0);
    return panel_points();
  };
  const auto upright = symbol(0.0f, 1);
  ASSERT_FALSE(upright.empty());
  EXPECT_EQ(symbol(0.5f, 1), upright);
  // Without a mask the panels turn with the angle, about the symbol's centre.
  const auto turned = symbol(0.5f, 0);
  ASSERT_EQ(turned.size(), upright.size());
  EXPECT_NE(turned, upright);
  float lo = 1e9f, hi = -1e9f;
  for (const auto& p : upright) lo = std::min(lo, p.first), hi = std::max(hi, p.first);
  EXPECT_NEAR((lo + hi) / 2, 50.0f, 0.5f);
  // A box mask goes around the symbol where it is drawn, first.
  const auto boxed = symbol(0.0f, 3);
  ASSERT_GT(boxed.size(), upright.size());
  float bx0 = 1e9f, bx1 = -1e9f, by0 = 1e9f, by1 = -1e9f;
  for (size_t i = 0; i < 5; ++i) {
    bx0 = std::min(bx0, boxed[i].first), bx1 = std::max(bx1, boxed[i].first);
    by0 = std::min(by0, boxed[i].second), by1 = std::max(by1, boxed[i].second);
  }
  EXPECT_NEAR((bx0 + bx1) / 2, 50.0f, 1.0f);
  EXPECT_NEAR((by0 + by1) / 2, 50.0f, 1.5f);
  EXPECT_LT(bx0, lo);
}
}  // namespace

namespace {
// The pixels of a PNG that are not black, through netpbm's reader; with
// `rgb` only those of that colour.
std::vector<std::pair<int, int>> ink(const testsupport::fs::path& dir, const std::string& png, int& w, int& h,
                                     const char* rgb = nullptr) {
  const auto r = testsupport::run({testsupport::tool_path("pngtopnm"), png}, dir);
  std::vector<std::pair<int, int>> out;
  size_t at = 0;
  if (pnm_token(r.out, at) != "P6") return out;
  w = std::stoi(pnm_token(r.out, at));
  h = std::stoi(pnm_token(r.out, at));
  pnm_token(r.out, at);
  ++at;
  for (int i = 0; i < w * h && at + 3 * static_cast<size_t>(i) + 2 < r.out.size(); ++i) {
    const char* p = r.out.data() + at + 3 * static_cast<size_t>(i);
    if (rgb ? std::memcmp(p, rgb, 3) == 0 : (p[0] || p[1] || p[2])) out.push_back({i % w, i / w});
  }
  return out;
}

// Outline text drawn by the script driver on the screen canvas with the
// shipped font configuration: filled letters where the text lies, fewer
// pixels as outlines.
TEST(OutlineTextOnScreen, FilledAndOutlined) {
  if (dejavu_serif().empty() || !testsupport::have_tool("pngtopnm")) GTEST_SKIP() << "fonts or netpbm missing";
  testsupport::TempDir dir{"outlinetext"};
  const std::string igl = testsupport::bin("igl_run").string();
  testsupport::write_file(dir / "res.txt", "GET dev_resolution\n");
  auto r = testsupport::run({igl, "--device", "screen:none.png", "res.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string res = r.out.substr(4, r.out.find('\n') - 4);
  auto draw = [&](int outline, const std::string& png, const std::string& mask = "") {
    testsupport::write_file(dir / "text.txt", "GDUNIT\nWINDOW 0 100 0 100\nVWPORT 0 100 0 100\n"
                                              "font_set_resolution 96 96 ?\nfont_select 105 ?\n"
                                              "font_set_outline_mode " + std::to_string(outline) + "\n" + mask +
                                              "font_draw_text [72, 73] 2 30 30 0 0 0 10 10 " + res + " ?\n");
    auto d = testsupport::run({igl, "--device", "screen:" + png, "text.txt"}, dir.path());
    EXPECT_EQ(d.exit_code, 0) << d.err;
    EXPECT_EQ(d.out, "OUT 0\nOUT 0\nOUT 0\n");
    int w = 0, h = 0;
    const auto px = ink(dir.path(), png, w, h);
    const double per = std::stod(res) / 100;  // pixels per GDU
    for (const auto& [x, y] : px) {
      EXPECT_GE(x, 10 * per - 2);
      EXPECT_LE(x, 50 * per);
      EXPECT_LE(y, h - 10 * per + 2);  // on and above the baseline
      EXPECT_GE(y, h - 40 * per);
    }
    return px.size();
  };
  const size_t filled = draw(0, "filled.png"), outlined = draw(1, "outlined.png");
  EXPECT_GT(filled, 1000u);
  EXPECT_GT(outlined, 100u);
  EXPECT_LT(outlined, filled / 2);
  // A mask of the glyph bitmaps grown by 3 pixels (0.03 units at 96 dots a
  // unit) in green on the canvas, painted before the letters: they stay
  // whole on top of it.
  draw(0, "masked.png",
       "font_set_raster 1 0.03 [-33536, 32000, 32000] [0, 0, 0] " + res + " " + res + " 9999\n");
  int w = 0, rows = 0;
  const char green[3] = {0, static_cast<char>(255), 0};
  const auto mask = ink(dir.path(), "masked.png", w, rows, green);
  const auto plain = ink(dir.path(), "filled.png", w, rows);
  const auto all = ink(dir.path(), "masked.png", w, rows);
  EXPECT_GT(mask.size(), 500u);
  EXPECT_EQ(all.size() - mask.size(), plain.size());
}
}  // namespace
