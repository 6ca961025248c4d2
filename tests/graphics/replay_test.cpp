// Replay of graphics files: a captured drawing drawn again, placed at a
// scale and offset; extent records, nesting, the save stack, clipping
// records, the trace lines, records that end the replay, and records that
// would create files.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/kernel_fixture.h"
#include "graphics/replay.h"
#include "graphics/stroke_store.h"
#include "graphics/text.h"
#include "graphics/typeset.h"
#include "host/graphics_files.h"
#include "support/test_support.h"
#include "drawing/colour.h"

namespace {
// What reached the device: pen points (G 1 and 2) and texts (O 2).
struct Op {
  char kind;
  int op;
  float x, y;
  std::string text;
};
std::vector<Op>& ops() {
  static std::vector<Op> o;
  return o;
}
void watch(char kind, int op, int value, const void* data, const int* codes) {
  if (kind == 'G' && (op == 1 || op == 2) && data) {
    const float* p = static_cast<const float*>(data);
    ops().push_back({kind, op, p[0], p[1], {}});
  }
  if (kind == 'O' && op == 2 && codes) ops().push_back({kind, op, 0, 0, std::string(codes, codes + value)});
}
// The operations without moves to where the pen already is.
std::vector<Op> pen_ops(const std::vector<Op>& in) {
  std::vector<Op> out;
  float x = NAN, y = NAN;
  for (const Op& o : in) {
    if (o.kind == 'G' && o.op == 1 && std::fabs(o.x - x) < 1e-4f && std::fabs(o.y - y) < 1e-4f) continue;
    if (o.kind == 'G') x = o.x, y = o.y;
    out.push_back(o);
  }
  return out;
}
std::vector<std::string> trace_lines() {
  std::vector<std::string> out;
  for (const Op& o : ops())
    if (o.kind == 'O') out.push_back(o.text);
  return out;
}
int draws() {
  int n = 0;
  for (const Op& o : ops()) n += o.kind == 'G' && o.op == 2;
  return n;
}

// A graphics file made record by record: unplaced, no state, an extent.
struct Rec {
  int op;
  std::vector<int32_t> ints;
  std::vector<float> reals;
};
void craft(const std::string& name, const std::vector<Rec>& records, std::vector<float> box = {0, 0, 10, 10}) {
  const float placement[CP_HEADER_REALS] = {1, 0, 0, 0, 1, 0, 0, 0};
  const float state[2] = {0, 2};
  const float window[4] = {0, 0, 1000, 1000};
  int channel = 0, status = 0;
  CPCREA(channel, name.data(), static_cast<int>(name.size()), placement, state, status);
  ASSERT_EQ(status, 0) << name;
  for (const Rec& r : records) {
    std::vector<int32_t> data(r.ints);
    for (float f : r.reals) {
      int32_t w = 0;
      std::memcpy(&w, &f, 4);
      data.push_back(w);
    }
    CPWRIT(r.op, static_cast<int>(r.ints.size()), static_cast<int>(r.reals.size()), data.data(), window, status);
    ASSERT_EQ(status, 0) << r.op;
  }
  CPWRIT(-9999, 0, 4, reinterpret_cast<const int32_t*>(box.data()), window, status);
  CPCLOS(0);
}
std::vector<int32_t> name_ints(const std::string& name) {
  std::vector<int32_t> v(128, ' ');
  for (size_t k = 0; k < name.size(); ++k) v[k] = static_cast<unsigned char>(name[k]);
  return v;
}
// A stroke from (1, 1) to (2, 2).
const std::vector<Rec> kStroke = {{110, {}, {}}, {2, {}, {1, 1}}, {2, {}, {2, 2}}};
std::vector<Rec> with_stroke(std::vector<Rec> r) {
  r.insert(r.end(), kStroke.begin(), kStroke.end());
  return r;
}

void replay(const std::string& name, float scale = 1, float dx = 0, float dy = 0, int trace = 0) {
  REPLAY(name.data(), static_cast<int>(name.size()), scale, dx, dy, trace);
}

class ReplayTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    fake_surface();
    INIFNT();
    IglCmn& g = iglcmn();
    g.text_size[0] = 2, g.text_size[1] = 3;
    g.text_quality[0] = 1;
    g.text_dirty = 1;
    ops().clear();
    igl_set_dispatch_observer(watch);
  }
};
}  // namespace

TEST_F(ReplayTest, CapturedDrawingComesBackAtItsPlace) {
  start_capture("a.GRA");
  MOVE(10, 10);
  DRAW(30, 40);
  float xs[3] = {5, 20, 35}, ys[3] = {30, 5, 30};
  int n = 3;
  LINE(n, xs, ys);
  TEXT(-1, "HI", 2);
  const std::string t = "AB!LIN;";
  TXESC("!", 1);
  MOVE(12, 20);
  MARGIN(30);
  TYPSET(-1, t.data(), static_cast<int>(t.size()));
  end_capture();
  ASSERT_EQ(IERRNM(1), 0);
  const std::vector<Op> drawn = pen_ops(ops());
  ASSERT_GE(draws(), 3);
  size_t first_text = 0;
  while (first_text < drawn.size() && drawn[first_text].kind == 'G') ++first_text;

  float before[IGL_SAVE_MAX] = {}, after[IGL_SAVE_MAX] = {};
  SVEALL(IGL_SAVE_MAX, before);
  struct Placement {
    float scale, dx, dy;
  } placements[] = {{1, 0, 0}, {2, 5, 7}, {0.5f, -3, 4}};
  for (const Placement& p : placements) {
    MOVE(80, 80);
    ops().clear();
    replay("a.GRA", p.scale, p.dx, p.dy);
    EXPECT_EQ(IERRNM(1), 0);
    ops() = pen_ops(ops());
    ASSERT_EQ(ops().size(), drawn.size()) << p.scale;
    for (size_t k = 0; k < drawn.size(); ++k) {
      EXPECT_EQ(ops()[k].kind, drawn[k].kind);
      EXPECT_EQ(ops()[k].op, drawn[k].op);
      EXPECT_EQ(ops()[k].text, drawn[k].text);
      // Text sizes are device units, not placed: beyond scale 1 only the
      // line work before the first text is compared point by point.
      if (drawn[k].kind != 'G' || (p.scale != 1 && k >= first_text)) continue;
      EXPECT_NEAR(ops()[k].x, p.scale * drawn[k].x + p.dx, 1e-3) << k;
      EXPECT_NEAR(ops()[k].y, p.scale * drawn[k].y + p.dy, 1e-3) << k;
    }
    SVEALL(IGL_SAVE_MAX, after);
    EXPECT_TRUE(std::equal(before, before + IGL_SAVE_MAX, after));
  }
}

TEST_F(ReplayTest, TransformationResetsKeepThePlacement) {
  // After TRIDNT, and MTRAN replacing the matrix, the page, the caller's
  // placement and the file's come back; a composed MTRAN keeps them anyway.
  const std::vector<float> identity = {1, 0, 0, 1, 0, 0}, shift = {1, 0, 0, 1, 1, 0};
  struct Case {
    const char* what;
    Rec reset;
    float x0, x1;
  } cases[] = {
      {"TRIDNT", {77, {0}, {}}, 7, 9},
      {"MTRAN replacing", {73, {0}, identity}, 7, 9},
      {"MTRAN composed", {73, {1}, shift}, 8, 10},
  };
  for (const Case& c : cases) {
    craft("t.GRA", with_stroke({c.reset}));
    driver_calls().clear();
    replay("t.GRA", 2, 5, 5);
    EXPECT_EQ(IERRNM(1), 0) << c.what;
    const std::vector<Stroke> s = device_strokes();
    ASSERT_EQ(s.size(), 1u) << c.what;
    EXPECT_NEAR(s[0].front().first, c.x0, 1e-4) << c.what;
    EXPECT_NEAR(s[0].back().first, c.x1, 1e-4) << c.what;
    EXPECT_NEAR(s[0].back().second, 9, 1e-4) << c.what;
  }
}

TEST_F(ReplayTest, ExtentRecordsWidenTheFileBeingWritten) {
  craft("e.GRA", {}, {1, 2, 3, 4});
  start_capture("out.GRA");
  replay("e.GRA", 2, 10, 20);
  EXPECT_EQ(IERRNM(1), 0);
  float b[4] = {};
  CPBNDC(b[0], b[1], b[2], b[3]);
  EXPECT_EQ(std::vector<float>(b, b + 4), (std::vector<float>{12, 24, 16, 28}));
  EXPECT_EQ(draws(), 0);
  end_capture();
}

TEST_F(ReplayTest, NestingStopsAtTheFreeChannels) {
  // The file names itself: every free channel opens a level; the next
  // nesting record is skipped with 16026 and every level goes on.
  craft("n.GRA", with_stroke({{160, name_ints("n.GRA"), {}}}));
  replay("n.GRA");
  EXPECT_EQ(draws(), 5);
  EXPECT_TRUE(trace_lines().empty());  // no trace without the flag

  ops().clear();
  replay("n.GRA", 1, 0, 0, 1);
  EXPECT_EQ(draws(), 5);
  char text[80];
  REPORT(16026, text, 80);
  std::vector<std::string> expected;
  for (int d = 0; d <= 4; ++d) expected.push_back(std::to_string(d) + " OPEN: n.GRA ");
  expected.push_back("4 ERROR #16026 OCCURRED     1 TIMES");
  expected.push_back(std::string(text, 80));
  for (int d = 4; d >= 0; --d) expected.push_back(std::to_string(d) + " CLOSE");
  EXPECT_EQ(trace_lines(), expected);
  // Every channel is free again.
  int channel = 0, status = 0;
  float header[8], state[CP_STATE_MAX];
  for (int k = 0; k < 5; ++k) {
    CPOPEN(channel, "n.GRA", 5, 1, header, state, status);
    EXPECT_EQ(status, 0);
  }
  for (int c = 1; c <= 5; ++c) CPCLOS(c);
}

TEST_F(ReplayTest, RecordsThatEndTheReplay) {
  struct Case {
    const char* what;
    Rec record;
    int error, fatal;
  } cases[] = {
      {"not replayed", {11, {}, {}}, 1148, 0},
      {"not replayed, fatal", {49, {}, {}}, 16048, 1},
      {"of no list", {12, {}, {}}, 1249, 0},
      {"too many integers", {2, std::vector<int32_t>(2053, 0), {1, 1}}, 16025, 0},
      {"more than the reader holds", {2, {}, std::vector<float>(10001, 0.0f)}, 16025, 0},
  };
  for (const Case& c : cases) {
    craft("x.GRA", with_stroke({c.record}));
    ops().clear();
    iglcmn().error_fatal = 0;
    replay("x.GRA");
    EXPECT_EQ(IERRNM(1), c.error) << c.what;
    EXPECT_EQ(iglcmn().error_fatal, c.fatal) << c.what;
    EXPECT_EQ(draws(), 0) << c.what;
  }
}

TEST_F(ReplayTest, OddRecordsAreBoundedAndCreateNoFiles) {
  std::vector<int32_t> font_name = {'E', 'V', 'I', 'L', 'F', 'N', 10, 1, 1};
  std::vector<int32_t> long_text(400, 'A');
  craft("o.GRA", with_stroke({{30, font_name, {}},
                              {176, {'E', 'V', 'I', 'L', 'F', 'L', 4, 4}, {}},
                              {20, long_text, {}},
                              {151, {}, {1, 2, 3}}}));
  replay("o.GRA");
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(draws(), 1);  // the records after them still replay
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find("EVIL"), std::string::npos) << e.path();
  // The text is cut to its 320-character field.
  ASSERT_EQ(trace_lines().size(), 1u);
  EXPECT_EQ(trace_lines()[0], std::string(320, 'A'));
}

TEST_F(ReplayTest, EdgeRecordsExceptOnThePictureDevice) {
  craft("c.GRA", {{53, {}, {}}, {52, {}, {0, 10, 0, 10}}, {110, {}, {}}, {2, {}, {5, 5}}, {2, {}, {50, 5}}});
  replay("c.GRA");
  std::vector<Stroke> s = device_strokes();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_NEAR(s[0].back().first, 10, 1e-4);  // clipped at the recorded edge
  iglcmn().device_type = 108;
  driver_calls().clear();
  replay("c.GRA");
  s = device_strokes();
  EXPECT_TRUE(s.empty() || std::fabs(s[0].back().first - 10) > 1e-3);
}

TEST_F(ReplayTest, EmptySaveStackEndsTheRun) {
  std::vector<Rec> five, six;
  for (int k = 0; k < 6; ++k) six.push_back({k % 2 ? 164 : 163, {}, {}});
  for (int k = 0; k < 5; ++k) six.push_back({151, {}, {}});
  five = six;
  six.push_back({151, {}, {}});
  craft("five.GRA", with_stroke(five));
  craft("six.GRA", with_stroke(six));
  const std::string setup = "FAKE 100\nSET driver 100\nSET dev_width 100\nSET dev_height 100\nGDUNIT\n";
  testsupport::RunResult r = run_script(setup + "REPLAY \"five.GRA\" 1 0 0 1\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("EMPTY STACK"), std::string::npos);
  r = run_script(setup + "REPLAY \"six.GRA\" 1 0 0 1\nGDUNIT\n");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.err.find("EMPTY STACK"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("REPLAY"), std::string::npos) << r.err;
}

// A drawing captured by one run and replayed by another onto the metafile
// device: Ghostscript finds the drawing where the placement puts it.
TEST_F(KernelTest, ReplayedOntoPostScriptLandsWherePlaced) {
  if (!testsupport::have_tool("gs")) GTEST_SKIP() << "gs not installed";
  // Black lines: the state stored in the file carries the line colour.
  int32_t black[3] = {};
  int status = 0;
  RGBCLR(0, 0, 0, 0, black, status);
  const std::string page = "GDUNIT\nWINDOW 0 100 0 129\nVWPORT 0 100 0 129\nLINCLR [" + std::to_string(black[0]) + ", " +
                           std::to_string(black[1]) + ", " + std::to_string(black[2]) + "]\n";
  auto r = run_script(page + "OPNCAP \"a.GRA\" ?\nMOVE 10 10\nDRAW 40 60\nDRAW 90 10\nclocap\n",
                      {"--device", "meta:ps:direct.ps"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run_script(page + "REPLAY \"a.GRA\" 0.5 20 30 0\n", {"--device", "meta:ps:replayed.ps"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto bbox = [&](const std::string& file) {
    std::vector<double> box = testsupport::ghostscript_box(dir.path(), file);
    if (box.empty()) box.assign(4, -1);
    return box;
  };
  const double pt = 612.0 / 100.0;  // points per GDU on a letter page
  const std::vector<double> direct = bbox("direct.ps"), replayed = bbox("replayed.ps");
  const double want_direct[4] = {10, 10, 90, 60}, want_replayed[4] = {25, 35, 65, 60};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(direct[i], want_direct[i] * pt, 1.5) << i;
    EXPECT_NEAR(replayed[i], want_replayed[i] * pt, 1.5) << i;
  }
}

// On the screen, the replayed drawing gives the same image as drawing it,
// read back through netpbm.
TEST_F(KernelTest, ReplayedOntoTheScreenMatchesTheDrawing) {
  if (!testsupport::have_tool("pngtopnm")) GTEST_SKIP() << "netpbm not installed";
  auto r = run_script("GDUNIT\nTRIDNT 1\nOPNCAP \"a.GRA\" ?\nMOVE 10 10\nDRAW 40 60\nDRAW 90 10\nclocap\n",
                      {"--device", "screen:direct.png"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run_script("GDUNIT\nTRIDNT 1\nREPLAY \"a.GRA\" 1 0 0 0\n", {"--device", "screen:replayed.png"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto pixels = [&](const std::string& png) {
    auto p = testsupport::run({"/bin/sh", "-c", testsupport::tool_path("pngtopnm") + " " + png}, dir.path());
    EXPECT_EQ(p.exit_code, 0) << p.err;
    return p.out;
  };
  const std::string direct = pixels("direct.png");
  EXPECT_GT(direct.size(), 1000u);
  EXPECT_EQ(pixels("replayed.png"), direct);
  EXPECT_NE(direct.find(std::string(3, '\xff')), std::string::npos);  // the lines are there
}

// Every replayed opcode with no operands at all: the routines get zeros,
// never words beyond the record.
TEST_F(ReplayTest, EmptyRecordsOfEveryOpcode) {
  const int opcodes[] = {2,   3,   4,   6,   7,   15,  16,  19,  20,  26,  27,  28,  29,  37,  39,  40,  41,  42,
                         43,  48,  50,  51,  52,  53,  54,  68,  69,  73,  74,  75,  76,  77,  78,  87,  91,  92,
                         93,  94,  95,  96,  110, 113, 114, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126,
                         127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 141, 142, 143, 144, 145, 147, 151,
                         152, 154, 163, 164, 173, 177, 288, 345, 361, 551, 557, 561, 562, 563, 608, 626, 627, 628,
                         900, 910, 911, 912, 913, 914, 915, 916, 917, 918, 919, 920, 921, 922, 923, 924, 925, 926,
                         927, 928, 929, 931, 932, 933, 935, 936, 937, 940, 941, 942, 943, 946, 947, 949};
  for (int op : opcodes) {
    if (op == 151) continue;  // without a saved state it ends the run
    craft("z.GRA", with_stroke({{op, {}, {}}}));
    fake_surface();
    replay("z.GRA");
    const int error = IERRNM(1);
    EXPECT_TRUE(error == 0 || error / 100 != 160) << op << " " << error;
  }
}
