// Text drawing through the map drawing driver: strings written to a
// PostScript page, where each drawn string carries its origin and angle,
// read back by Ghostscript; and the canvas passes of the text drawers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../mapcomp/fixture.h"
#include "plot/shared/plot_file.h"
#include "support/pnm.h"
#include "support/ps_text.h"
#include "symbols/annotation.h"
#include "support/symbol_sets.h"
#include "support/test_support.h"
#include "symbols/pen.h"
#include "symbols/text_symbols.h"

namespace {

using namespace testsupport;

// Text symbols of the drawings: characters 0.4 wide (1 wide and 2 high
// scaled by 0.3 for symbol 2), directions 1 and 2.
const char kSymbols[] =
    "text 1 1 font=0 size=0.4,0.6 gaps=1,1 colour=pen:1\n"
    "text 2 1 font=0 size=0.3,0.6 gaps=1,1 colour=pen:1\n"
    "text 3 1 font=0 size=0.4,0.6 gaps=1,1.5 colour=pen:1 direction=2\n";

// Run a script on a PostScript page out.ps (or another device) with the
// symbols loaded.
RunResult mapdraw(const TempDir& dir, const std::string& script, const std::string& symbols = kSymbols,
                  const std::string& device = "ps out.ps") {
  return run_mapdraw(dir.path(), "device " + device + "\nsymbols set.txt\nCUNITS 1\n" + script + "close\n",
                     symbols);
}

std::vector<std::vector<double>> printed(const std::string& out, const std::string& routine);

// The widths of texts in a text symbol as the kernel measures them on the
// page (CTXENT): on PostScript font 0 is set in Times and measured by its
// widths, so characters are placed and labels aligned by them.
std::vector<double> widths(const TempDir& dir, int symbol, const std::vector<std::string>& texts) {
  std::string script = "CTXSYM " + std::to_string(symbol) + "\n";
  for (const std::string& t : texts) script += "CTXENT \"" + t + "\"\n";
  const RunResult r = mapdraw(dir, script);
  std::vector<double> out;
  for (const std::vector<double>& box : printed(r.out, "CTXENT")) out.push_back(box.size() == 4 ? box[2] - box[0] : 0);
  EXPECT_EQ(out.size(), texts.size()) << r.out << r.err;
  out.resize(texts.size());
  return out;
}

void expect_shown(const std::vector<Shown>& got, const std::vector<Shown>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(got[k].text, want[k].text) << what << " " << k;
    EXPECT_NEAR(got[k].x, want[k].x, 0.01) << what << " " << got[k].text;
    EXPECT_NEAR(got[k].y, want[k].y, 0.01) << what << " " << got[k].text;
    EXPECT_NEAR(std::fmod(got[k].angle, 360), std::fmod(want[k].angle, 360), 0.05) << what << " " << got[k].text;
  }
}

TEST(TextDrawing, CodedLinesAndBackwardTextReadByGhostscript) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("ctext");
  RunResult r = mapdraw(dir,
                        "CTXSYM 1\n"
                        "BTXPLT \"ABCD\" [6 9 4 9 2 9]\n"
                        "CMOVE 2 6\n"
                        "CTEXT \"A\\B\"\n"
                        "CMOVE 2 3\n"
                        "CTEXT \"A\\\\B\"\n",
                        kSymbols, "eps out.eps");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::istringstream text(page_text(dir, "out.eps"));
  std::vector<std::string> rows;
  for (std::string row; std::getline(text, row);)
    if (!without_blanks(row).empty()) rows.push_back(row);
  ASSERT_EQ(rows.size(), 4u) << text.str();
  EXPECT_EQ(without_blanks(rows[0]), "ABCD") << "a right-to-left line still reads left to right";
  EXPECT_EQ(without_blanks(rows[1]), "A");
  EXPECT_EQ(without_blanks(rows[2]), "B") << "a single backslash breaks the line";
  EXPECT_EQ(rows[1].find('A'), rows[2].find('B')) << "B under A";
  EXPECT_EQ(without_blanks(rows[3]), "A\\B") << "a doubled backslash is one backslash";
}

TEST(TextDrawing, BlockPlacedByItsPositionCode) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("ctxpos");
  std::vector<std::vector<double>> boxes;
  for (int code : {1, 9, 5}) {
    RunResult r = mapdraw(dir, "CTXSYM 1\nCTXPOS " + std::to_string(code) + "\nCMOVE 4 4\nCTEXT \"HH\\HH\"\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    boxes.push_back(ghostscript_box(dir.path(), "out.ps"));
    ASSERT_EQ(boxes.back().size(), 4u) << code;
  }
  // Code 1 starts the ink at the pen point (4, 4) inches; the block of two
  // lines is as wide as "HH" and 1.2 inches high, so code 9 moves it by all
  // of that and code 5 by half.
  const double wide = 72 * widths(dir, 1, {"HH"})[0];
  EXPECT_NEAR(boxes[0][0], 288, 2);
  EXPECT_NEAR(boxes[0][1], 288, 2);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(boxes[1][k], boxes[0][k] - (k % 2 == 0 ? wide : 86.4), 0.5) << k;
    EXPECT_NEAR(boxes[2][k], boxes[0][k] - (k % 2 == 0 ? wide / 2 : 43.2), 0.5) << k;
  }
}

// A block of text on a kernel as it starts, whose text cursor was never
// set: drawn at its pen point, lower left, without a kernel error, twice.
TEST(TextDrawing, ABlockOnAFreshKernel) {
  TempDir dir("ctextfresh");
  write_file(dir / "set.txt", kSymbols);
  write_file(dir / "text.txt",
             "INIFNT\nINCHES\nTRIDNT 1\nSYMBOLS \"set.txt\"\nCUNITS 1 ?\nCTXSYM 1\n"
             "CMOVE 2 3\nCTEXT \"HI\"\nCMOVE 2 5\nCTEXT \"HI\"\n");
  const RunResult r = run({bin("igl_run").string(), "--device", "meta:ps:text.ps", "text.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("ERR"), std::string::npos) << r.out;
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  // Ink from the first pen point (2, 3) to the second's capitals, 0.6
  // above (5): 72 points an inch.
  const std::vector<double> box = ghostscript_box(dir.path(), "text.ps");
  ASSERT_EQ(box.size(), 4u);
  EXPECT_NEAR(box[0], 144, 2);
  EXPECT_NEAR(box[1], 216, 1);
  EXPECT_NEAR(box[3], 403.2, 1);
}

TEST(TextDrawing, LineFollowersPlaceEveryCharacter) {
  TempDir dir("txtplt");
  struct Case {
    std::string what, call;
    std::vector<Shown> want;
  };
  // Each character starts where the one before it ends by the kernel's
  // measure of it alone.
  const std::vector<double> w = widths(dir, 1, {"A", "B", "C", "D"}), v = widths(dir, 2, {"A", "B"});
  const double a = w[0], b = w[1], c = w[2], d = w[3];
  const std::vector<Case> cases = {
      {"forward", "CTXSYM 1\nTXTPLT \"ABCD\" [1 1 3 1 5 1]",
       {{"A", 1, 1, 0}, {"B", 1 + a, 1, 0}, {"C", 1 + a + b, 1, 0}, {"D", 1 + a + b + c, 1, 0}}},
      {"backward", "CTXSYM 1\nBTXPLT \"ABCD\" [1 1 3 1 5 1]",
       {{"D", 1 + d, 1.6, 180}, {"C", 1 + d + c, 1.6, 180}, {"B", 1 + d + c + b, 1.6, 180},
        {"A", 1 + d + c + b + a, 1.6, 180}}},
      {"backward on a line running left", "CTXSYM 1\nBTXPLT \"ABCD\" [5 3 3 3 1 3]",
       {{"D", 5 - d, 2.4, 360}, {"C", 5 - d - c, 2.4, 360}, {"B", 5 - d - c - b, 2.4, 360},
        {"A", 5 - d - c - b - a, 2.4, 360}}},
      {"line shorter than the text", "CTXSYM 1\nTXTPLT \"ABCDEFGH\" [1 5 1.5 5 2 5]",
       {{"A", 1, 5, 0}, {"B", 1 + a, 5, 0}, {"CDEFGH", 1 + a + b, 5, 0}}},
      // Past the bend C aims from its start at the end of the line's next
      // leg; after a right turn it starts where B ends.
      {"right bend", "CTXSYM 2\nTXTPLT \"ABC\" [5 7 5.75 7 5.75 4]",
       {{"A", 5, 7, 0}, {"B", 5 + v[0], 7, 0},
        {"C", 5 + v[0] + v[1], 7, 360 + std::atan2(4 - 7, 5.75 - (5 + v[0] + v[1])) * 180 / M_PI}}},
      {"vertical", "CTXSYM 1\nTXTPLT \"ABC\" [7 1 7 2 7 5]",
       {{"A", 7, 1, 90}, {"B", 7, 1 + a, 90}, {"C", 7, 1 + a + b, 90}}},
      {"turned characters step by the line spacing", "CTXSYM 3\nTXTPLT \"ABC\" [1 9 4 9 7 9]",
       {{"A", 1, 9, 90}, {"B", 1.9, 9, 90}, {"C", 2.8, 9, 90}}},
  };
  for (const Case& c : cases) {
    RunResult r = mapdraw(dir, c.call + "\n");
    ASSERT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    expect_shown(shown(dir, "out.ps"), c.want, c.what);
  }
  // After a left turn C starts on its line from B's end to the leg's end
  // (1.75, 10), clear of B's upper corner, and aims at that end.
  RunResult r = mapdraw(dir, "CTXSYM 2\nTXTPLT \"ABC\" [1 7 1.75 7 1.75 10]\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<Shown> got = shown(dir, "out.ps");
  ASSERT_EQ(got.size(), 3u) << "left bend";
  expect_shown({got[0], got[1]}, {{"A", 1, 7, 0}, {"B", 1 + v[0], 7, 0}}, "left bend");
  const double ex = 1 + v[0] + v[1], ey = 7, cx = got[2].x, cy = got[2].y;
  EXPECT_NEAR((cx - ex) * (10 - ey) - (cy - ey) * (1.75 - ex), 0, 0.01) << "left bend: C off the line to the leg's end";
  EXPECT_GT(cy, 7.5) << "left bend: C below B's top";
  EXPECT_NEAR(got[2].angle, std::atan2(10 - cy, 1.75 - cx) * 180 / M_PI, 0.05) << "left bend: C's direction";
}

// Each character sits on the line whatever final cursor the kernel holds,
// and the caller's cursor comes back.
TEST(TextDrawing, LineFollowersKeepTheCallersFinalCursor) {
  TempDir dir("txtcursor");
  for (int cursor : {1, 3}) {
    const std::string set = "TXFCUR " + std::to_string(cursor) + "\n";
    const std::vector<double> w = widths(dir, 1, {"A", "AB", "ABC"});
    RunResult r = mapdraw(dir, set + "CTXSYM 1\nTXTPLT \"ABCD\" [1 1 3 1 5 1]\nVALOF 8\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_shown(shown(dir, "out.ps"), {{"A", 1, 1, 0}, {"B", 1 + w[0], 1, 0}, {"C", 1 + w[1], 1, 0}, {"D", 1 + w[2], 1, 0}},
                 "cursor " + std::to_string(cursor));
    EXPECT_NE(r.out.find("VALOF: " + std::to_string(cursor) + "\n"), std::string::npos) << r.out;
  }
}

// The values printed for each call of a routine, in order.
std::vector<std::vector<double>> printed(const std::string& out, const std::string& routine) {
  std::vector<std::vector<double>> calls;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(routine + ":", 0) != 0) continue;
    std::istringstream values(line.substr(routine.size() + 1));
    calls.emplace_back();
    for (double v; values >> v;) calls.back().push_back(v);
  }
  return calls;
}

void expect_values(const std::vector<std::vector<double>>& got, const std::vector<std::vector<double>>& want,
                   const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < want.size(); ++k) {
    ASSERT_EQ(got[k].size(), want[k].size()) << what << " " << k;
    for (size_t i = 0; i < want[k].size(); ++i) EXPECT_NEAR(got[k][i], want[k][i], 1e-4) << what << " " << k;
  }
}

TEST(TextDrawing, RunsOfCharactersAndSymbolAngles) {
  TempDir dir("ctxpltv");
  RunResult r = mapdraw(dir,
                        "CTXSYM 1\n"
                        "CTXPLTV \"AB\" -90 2 8 0\n"
                        "CTXPLTV \"AB\" 270 2 8 0\n"
                        "CTXPLTV \"AB\" 450 2 8 1\n"
                        "CTXPLTV \"AB\" 90 2 8 1\n"
                        "CTXPOS 4\n"
                        "CTXANG 15\n"
                        "TXTPLT \"AB\" [1 1]\n"
                        "VALCTX 2\n"
                        "TXTPLT \"AB\" [1 1 2 2]\n"
                        "VALCTX 2\n"
                        "VALCTX 7\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Downwards the run steps by the line height, upwards by its measured width.
  const double ab = widths(dir, 1, {"AB"})[0];
  expect_values(printed(r.out, "CTXPLTV"), {{2, 6.8}, {2, 6.8}, {2, 8 + ab}, {2, 8 + ab}}, "-90 as 270, 450 as 90");
  expect_values(printed(r.out, "VALCTX"), {{15}, {45}, {4}},
                "one point keeps the angle, two turn it; the position code comes back");
}

TEST(TextDrawing, LinesOfABlockAlign) {
  TempDir dir("ctxaln");
  RunResult r = mapdraw(dir,
                        "CTXSYM 1\n"
                        "CTXPOS 5\n"
                        "CMOVE 4 4\n"
                        "CTEXT \"AB\\ABCD\"\n"
                        "CTXPOS 3\n"
                        "CMOVE 4 8\n"
                        "CTEXT \"AB\\ABCD\"\n"
                        "CTXALN 2\n"
                        "CMOVE 4 2\n"
                        "CTEXT \"AB\\ABCD\"\n"
                        "set text x_offset 0.5\n"
                        "set text y_offset -0.25\n"
                        "CTXPOS 1\n"
                        "CMOVE 6 6\n"
                        "CTEXT \"AB\"\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<Shown> got = shown(dir, "out.ps");
  const std::vector<double> w = widths(dir, 1, {"AB", "ABCD"});
  const double ab = w[0], abcd = w[1];
  expect_shown(got,
               {{"AB", 4 - ab / 2, 4, 0}, {"ABCD", 4 - abcd / 2, 3.4, 0}, {"AB", 4 - abcd, 8.6, 0},
                {"ABCD", 4 - abcd, 8, 0}, {"AB", 4 - ab, 2.6, 0}, {"ABCD", 4 - abcd, 2, 0}, {"AB", 6.5, 5.75, 0}},
               "centred for code 5, left for code 3, right for alignment 2, then offset");
}

TEST(TextDrawing, OverflowList) {
  TempDir dir("ovftxt");
  RunResult r = mapdraw(dir,
                        "CTXSYM 1\n"
                        "CTXPOS 0\n"
                        "set overflow mode 1\n"
                        "OVFTXT 7 2 2 \"OFF\"\n"
                        "set overflow mode 0\n"
                        "OVFTXT 7 2 2 \"LAB\"\n"
                        "VALCTX 5\n"
                        "VALCTX 7\n"
                        "set overflow column_width 2\n"
                        "set overflow list_height 1.5\n"
                        "set overflow list_top 10\n"
                        "set overflow number_gap 0.5\n"
                        "set overflow position 1 10\n"
                        "OVFTXT 8 3 3 \"ONE\"\n"
                        "OVFTXT 9 3 4 \"TWO\"\n"
                        "OVFTXT 1 3 5 \"THREE\"\n"
                        "set overflow listed [8]\n"
                        "OVFTXT 8 5 5 \"AGAIN\"\n"
                        "VALOVF 1\n"
                        "VALOVF 7\n"
                        "CTXSCR\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("VALCTX: 1\nVALCTX: 0\n"), std::string::npos) << "symbol and position code kept\n" << r.out;
  EXPECT_NE(r.out.find("VALOVF: 2\nVALOVF: 0\nCTXSCR: 0 1002\n"), std::string::npos) << "scratch symbol gone\n" << r.out;
  // Numbers centred on their features; entries 0.6 high from the list top,
  // the third in the next column.
  const std::vector<Shown> got = shown(dir, "out.ps");
  const double digit = widths(dir, 1, {"8"})[0] / 2;  // Times' digits are alike wide
  expect_shown(got,
               {{"LAB", 2, 2, 0},
                {"8", 3 - digit, 2.7, 0}, {"8", 1, 9.4, 0}, {"ONE", 1.5, 9.4, 0},
                {"9", 3 - digit, 3.7, 0}, {"9", 1, 8.8, 0}, {"TWO", 1.5, 8.8, 0},
                {"1", 3 - digit, 4.7, 0}, {"1", 3, 9.4, 0}, {"THREE", 3.5, 9.4, 0},
                {"8", 5 - digit, 4.7, 0}},
               "overflow");
}

TEST(TextDrawing, FatalMessagesLeaveNoOutput) {
  TempDir dir("ctxfatal");
  std::string scratch;
  for (int k = 1002; k <= 1010; ++k) scratch += "text " + std::to_string(k) + " 1 font=0 size=0.4,0.6\n";
  struct Case {
    std::string call, message, symbols;
  };
  const std::string all = kSymbols + scratch;
  for (const Case& c : {Case{"VALCTX 31", "(VALCTX) BAD ITYPE", kSymbols},
                        Case{"CTXALN 5", "Bad alignment option.", kSymbols},
                        Case{"VALOVF 8", "BAD KINFO (VALOVF)", kSymbols},
                        Case{"set overflow mode 2\nOVFTXT 3 1 1 \"X\"", "NO FREE SCRATCH TEXT SYMBOLS", all},
                        Case{"CTXSYM 77\nOVFTXT 3 1 1 \"X\"", "CANNOT COPY TEXT SYMBOL", kSymbols}}) {
    RunResult r = mapdraw(dir, "CTXSYM 1\n" + c.call + "\n", c.symbols);
    EXPECT_EQ(r.exit_code, 3) << c.call;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.call << "\n" << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.ps")) << c.call;
  }
}

// In-process: the text drawers repeat their drawing on every class-1 canvas
// while draw-through is on; only the first canvas reaches the plot file.
struct Drawn {
  int canvas;
  int suspended;
};
std::vector<Drawn> drawn;
// The strings the kernel hands to the device (output operation 1).
void watch(char kind, int op, int, const void*, const int*) {
  if (kind != 'O' || op != 1) return;
  int s = 0;
  drawn.push_back({VALCAN(2), PLTQSU(s)});
}

class TextCanvases : public MapCompTest {
 protected:
  void SetUp() override {
    MapCompTest::SetUp();
    ctxcmn() = CtxCmn{};
    ASSERT_EQ(load_symbol_set("text 1 1 font=0 size=0.4,0.6 gaps=1,1\n"), "");
    mapcmn().cur().units = 1;
    CMAP();
    int slot = 0, st = 0;
    CANCIN(501, 1, nullptr, &slot, st);
    CANCIN(502, 1, nullptr, &slot, st);
    CANKUR(2, st);
    CANDRW(1);
    CTXSYM(1);
  }
};

TEST_F(TextCanvases, DrawnOnEveryCanvasPlottedFromTheFirst) {
  const auto check = [](const char* what) {
    std::vector<int> canvases;
    for (const Drawn& d : drawn) {
      if (canvases.empty() || canvases.back() != d.canvas) canvases.push_back(d.canvas);
      EXPECT_EQ(d.suspended != 0, d.canvas != 1) << what << " on canvas " << d.canvas;
    }
    EXPECT_EQ(canvases, (std::vector<int>{1, 2, 3})) << what;
    EXPECT_EQ(VALCAN(2), 2) << what;
    EXPECT_EQ(VALCAN(3), 1) << what;
    EXPECT_EQ(ctxcmn().canvas_pass, 0) << what;
    int s = 0;
    EXPECT_EQ(PLTQSU(s), 0) << what;
  };
  igl_set_dispatch_observer(watch);
  drawn.clear();
  CMOVE(1, 1);
  CTEXT(5, "AB\\CD", 5);
  check("block");
  drawn.clear();
  const double line[6] = {1, 1, 3, 1, 5, 1};
  TXTPLT("ABCD", 4, 3, line);
  check("along a line");
  drawn.clear();
  annrec rec;
  rec.symbol = 1;
  rec.npts = 3;
  std::copy(line, line + 6, rec.xy);
  rec.nchars = 4;
  std::memcpy(rec.text, "ABCD", 4);
  const int32_t none[3] = {};
  ANNPLT(1, rec, ANN_HEADER_WORDS + 4 * rec.npts, 0, none);
  check("an annotation record, its line follower making no passes of its own");
  igl_set_dispatch_observer(nullptr);
}

}  // namespace

namespace {

// Texts beyond 320 characters and lines beyond 500 points are cut, never
// copied past their buffers.
TEST_F(TextCanvases, OverlongTextsAndLinesAreCut) {
  const std::string text(400, 'A');
  std::vector<double> line;
  for (int i = 0; i < 600; ++i) line.push_back(i * 0.01), line.push_back(1.0);
  igl_set_dispatch_observer(watch);
  for (auto follow : {TXTPLT, BTXPLT}) {
    drawn.clear();
    follow(text.data(), static_cast<int>(text.size()), 600, line.data());
    EXPECT_GT(drawn.size(), 3u * 2);
    EXPECT_LE(drawn.size(), 3u * 321) << "at most 320 characters and the rest, on each of three canvases";
  }
  igl_set_dispatch_observer(nullptr);
}

}  // namespace

namespace {

// A cut-out of ink: row-major, true where inked.
struct Ink {
  int w = 0, h = 0, x = 0, y = 0;  // size and top-left corner on the page
  std::vector<bool> on;
  bool at(int i, int j) const { return i >= 0 && j >= 0 && i < w && j < h && on[static_cast<size_t>(j) * w + i]; }
};

// The ink of a page in the box [x0, x1) x [y0, y1) of pixels, split into
// the runs of inked columns that blank columns separate; dark ink on a
// light page, or light ink on a dark one (the screen's).
std::vector<Ink> ink_runs(const PnmImage& img, int x0, int y0, int x1, int y1, bool dark = true) {
  const auto inked = [&](int x, int y) { return (img.at(x, y) < 128) == dark; };
  std::vector<Ink> runs;
  for (int x = x0; x < x1;) {
    bool any = false;
    for (int y = y0; y < y1 && !any; ++y) any = inked(x, y);
    if (!any) {
      ++x;
      continue;
    }
    int end = x;
    for (bool more = true; more && end < x1;) {
      more = false;
      for (int y = y0; y < y1 && !more; ++y) more = inked(end, y);
      if (more) ++end;
    }
    int top = y1, foot = y0 - 1;
    for (int xx = x; xx < end; ++xx)
      for (int y = y0; y < y1; ++y)
        if (inked(xx, y)) top = std::min(top, y), foot = std::max(foot, y);
    Ink r{end - x, foot - top + 1, x, top, {}};
    for (int y = top; y <= foot; ++y)
      for (int xx = x; xx < end; ++xx) r.on.push_back(inked(xx, y));
    runs.push_back(r);
    x = end;
  }
  return runs;
}

// The same ink turned a quarter counter-clockwise (its top to the left).
Ink turned(const Ink& a) {
  Ink r{a.h, a.w, 0, 0, std::vector<bool>(a.on.size())};
  for (int j = 0; j < a.h; ++j)
    for (int i = 0; i < a.w; ++i) r.on[static_cast<size_t>(a.w - 1 - i) * r.w + j] = a.at(i, j);
  return r;
}

// Shared over union of two cut-outs, the best over shifts of a pixel.
double likeness(const Ink& a, const Ink& b) {
  double best = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      int both = 0, either = 0;
      for (int j = -1; j <= std::max(a.h, b.h); ++j)
        for (int i = -1; i <= std::max(a.w, b.w); ++i) {
          const bool p = a.at(i, j), q = b.at(i + dx, j + dy);
          both += p && q;
          either += p || q;
        }
      if (either > 0) best = std::max(best, static_cast<double>(both) / either);
    }
  return best;
}

}  // namespace

// A text symbol's direction 1 sets the characters along the line, reading
// left to right from the pen; 2 and 3 turn each character a quarter, 4
// keeps it upright, all still reading A B C D from the pen on. Each run of
// ink is matched against the letter drawn alone in the same direction.
TEST(TextDrawing, DirectionsReadAlongTheLineFromThePen) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("direction");
  constexpr int kDpi = 144;
  const std::string letters = "ABCD";
  std::vector<Ink> upright;  // direction 1's letters
  for (int direction = 1; direction <= 4; ++direction) {
    const std::string what = "direction " + std::to_string(direction);
    std::string script = "CTXSYM 1\nCMOVE 3 9\nCTEXT \"ABCD\"\nTXTPLT \"ABCD\" [3 7.5 5 7.5 7 7.5]\n";
    for (size_t k = 0; k < letters.size(); ++k)
      script += "CMOVE 3 " + std::to_string(6 - 1.2 * k) + "\nCTEXT \"" + letters[k] + "\"\n";
    RunResult r = mapdraw(dir, script,
                          "text 1 1 font=101 size=0.3,0.3 gaps=1,1 colour=rgb:0,0,0 direction=" +
                              std::to_string(direction) + "\n");
    ASSERT_EQ(r.exit_code, 0) << what << "\n" << r.err;
    RunResult g = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-r" + std::to_string(kDpi),
                       "-sDEVICE=pgmraw", "-sOutputFile=-", "out.ps"},
                      dir.path());
    PnmImage img;
    ASSERT_TRUE(g.exit_code == 0 && pnm_read(g.out, img)) << what << "\n" << g.err;
    // A row of ink about the baseline at y inches (pixels from the top).
    const auto row = [&](double y) {
      const int base = img.height - static_cast<int>(y * kDpi);
      return ink_runs(img, 0, base - kDpi / 2, img.width, base + kDpi / 3);
    };
    std::vector<Ink> alone;
    for (size_t k = 0; k < letters.size(); ++k) {
      std::vector<Ink> one = row(6 - 1.2 * k);
      ASSERT_EQ(one.size(), 1u) << what << " " << letters[k] << " alone";
      alone.push_back(one[0]);
    }
    if (direction == 1) upright = alone;
    for (size_t k = 0; k < letters.size(); ++k) {
      // Turned a quarter counter-clockwise in 2 and 3, upright in 1 and 4.
      const Ink want = direction == 2 || direction == 3 ? turned(upright[k]) : upright[k];
      EXPECT_GT(likeness(alone[k], want), 0.8) << what << " " << letters[k] << " turned as the direction asks";
    }
    for (const auto& [name, y] : {std::pair<std::string, double>{"CTEXT", 9}, {"TXTPLT", 7.5}}) {
      const std::vector<Ink> runs = row(y);
      ASSERT_EQ(runs.size(), letters.size()) << what << " " << name;
      // From the pen (x = 3 inches) on, within a character's width.
      EXPECT_GE(runs[0].x, 3 * kDpi - 1) << what << " " << name << " starts before the pen";
      EXPECT_LE(runs[0].x, 3 * kDpi + 0.15 * kDpi) << what << " " << name;
      for (size_t k = 0; k < letters.size(); ++k)
        for (size_t m = 0; m < letters.size(); ++m) {
          const double l = likeness(runs[k], alone[m]);
          if (m == k) EXPECT_GT(l, 0.8) << what << " " << name << ": character " << k << " is not " << letters[k];
          else EXPECT_LT(l, likeness(runs[k], alone[k])) << what << " " << name << ": character " << k << " looks like " << letters[m];
        }
    }
  }
}

// Direction 4 at the pen keeps every character upright on the pen's line,
// as direction 1 does: the ink of "Hxy" rises and drops exactly as far in
// both, in the stroke font and in the outline fonts (which the kernel sets
// on a downward path in direction 4).
TEST(TextDrawing, UprightDirectionStandsOnThePensLine) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("upright");
  for (const int font : {0, 101, 116}) {
    std::vector<double> boxes[2];
    for (const int direction : {1, 4}) {
      RunResult r = mapdraw(dir, "CTXSYM 1\nCMOVE 1 5\nCTEXT \"Hxy\"\n",
                            "text 1 1 font=" + std::to_string(font) +
                                " size=0.2,0.2 gaps=1,1 colour=rgb:0,0,0 direction=" + std::to_string(direction) + "\n");
      ASSERT_EQ(r.exit_code, 0) << r.err;
      boxes[direction == 4] = ghostscript_box(dir.path(), "out.ps");
      ASSERT_EQ(boxes[direction == 4].size(), 4u) << "font " << font << " direction " << direction;
    }
    // The pen at 5 inches, 360 points.
    EXPECT_LT(boxes[0][1], 360) << "font " << font << ": the descenders";
    EXPECT_NEAR(boxes[1][1], boxes[0][1], 0.5) << "font " << font << ": the foot in direction 4";
    EXPECT_NEAR(boxes[1][3], boxes[0][3], 0.5) << "font " << font << ": the top in direction 4";
    EXPECT_NEAR(boxes[1][0], 72, 0.15 * 72) << "font " << font << ": from the pen";
  }
}

// With a stroke font and the default gaps, the line followers space the
// characters as a string of them is spaced: by the character's width and
// one character gap (on the screen, where font 0 is stroked).
TEST(TextDrawing, LineFollowersStepAsTheStringDoes) {
  if (!have_tool("pngtopnm")) GTEST_SKIP() << "pngtopnm (netpbm) is not installed";
  TempDir dir("followgap");
  RunResult r = run_mapdraw(dir.path(),
                            "device screen 900 700\nsymbols set.txt\nCUNITS 1\nCTXSYM 1\n"
                            "CMOVE 1 5\nCTEXT \"HHHH\"\n"
                            "TXTPLT \"HHHH\" [1 3 4 3 8 3]\n"
                            "BTXPLT \"HHHH\" [8 1 4 1 1 1]\n"
                            "save out.png\nclose\n",
                            "text 1 1 font=0 size=0.25,0.25 colour=rgb:255,255,255\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  RunResult grey = run({tool_path("pngtopnm"), "out.png"}, dir.path());
  PnmImage img;
  ASSERT_TRUE(grey.exit_code == 0 && pnm_read(grey.out, img)) << grey.err;
  const double ppi = img.width / 11.07283;  // the window's width in inches
  const auto steps = [&](double y) {
    const int base = img.height - static_cast<int>(y * ppi);
    // Forward text stands on its line, backward text hangs below it.
    const int reach = static_cast<int>(0.45 * ppi);
    std::vector<Ink> runs = ink_runs(img, 0, base - reach, img.width, base + reach, false);
    std::vector<int> d;
    for (size_t k = 1; k < runs.size(); ++k) d.push_back(runs[k].x - runs[k - 1].x);
    return d;
  };
  const std::vector<int> string = steps(5), forward = steps(3), backward = steps(1);
  ASSERT_EQ(string.size(), 3u);
  for (int d : string) EXPECT_NEAR(d, 0.4167 * ppi, 1.5) << "width 0.25 and gap 0.1667";
  ASSERT_EQ(forward.size(), 3u);
  ASSERT_EQ(backward.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(forward[k], string[k], 1) << "TXTPLT " << k;
    EXPECT_NEAR(backward[k], string[k], 1) << "BTXPLT " << k;
  }
}

// A graphics file recorded while the line followers draw replays as the
// live run drew: the same strings at the same places, also for text the
// caller draws from where the followers left the pen, whatever final cursor
// the caller holds (none set, 1 or 3).
TEST(TextDrawing, LineFollowersReplayAsTheyDrew) {
  TempDir dir("txtreplay");
  for (const std::string set : {"", "TXFCUR 1\n", "TXFCUR 3\n"}) {
    RunResult live = mapdraw(dir,
                             set + "OPNCAP \"cap\"\nCTXSYM 1\nTXTPLT \"ABCD\" [1 1 3 1 5 1]\n"
                                   "BTXPLT \"EF\" [5 3 3 3 1 3]\nTEXT \"X\"\nTEXT \"Y\"\nVALOF 8\nclocap\n");
    ASSERT_EQ(live.exit_code, 0) << live.err;
    RunResult replayed = mapdraw(dir, "REPLAY \"cap\" 1 0 0 0\nVALOF 8\n", kSymbols, "ps again.ps");
    ASSERT_EQ(replayed.exit_code, 0) << replayed.err;
    const std::vector<Shown> want = shown(dir, "out.ps"), got = shown(dir, "again.ps");
    ASSERT_EQ(want.size(), 8u) << set;
    expect_shown(got, want, "replay after " + (set.empty() ? std::string("no cursor") : set));
  }
}
