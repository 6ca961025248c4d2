// CGM interpreter frame: severities and texts, encoding detection,
// workstations, the font configuration, and the drawing bridge's callbacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgm/interp/interp.h"
#include "graphics/igl.h"
#include "support/capture.h"
#include "support/test_support.h"

namespace {
using testsupport::TempDir;

// Exercises the CGM interpreter from outside: requests go through cgx_call as an operation number
// with an array of cells, and the tests then read the context's own fields to see what was kept. A
// context is held by ContextPtr, whose deleter ends it with operation 6. The bridge tests call the
// device callbacks directly instead. Those callbacks work on one shared bridge state, so tests
// that depend on its scale, offsets or colours reset it first.
struct ContextDeleter {
  void operator()(CgxContext* cx) const {
    int st = 0;
    cgx_call(cx, 6, 0, nullptr, st);
  }
};
using ContextPtr = std::unique_ptr<CgxContext, ContextDeleter>;

// Operation 0 takes no context and hands the new one back in the second cell. The status starts at
// 1, so a call that never writes it fails the check. EXPECT is used because ASSERT cannot return
// from a function with a result.
ContextPtr create() {
  CgxCell cells[2] = {};
  int st = 1;
  cgx_call(nullptr, 0, 2, cells, st);
  EXPECT_EQ(st, 0);
  return ContextPtr(static_cast<CgxContext*>(cells[1].p));
}
}  // namespace

TEST(CgmInterp, SeveritiesAndMessageTexts) {
  struct Case {
    int code, severity;
  };
  // The cases bracket a range: -1001 and -2000 have severity 2, while -999 and -2001, just
  // outside, have 3.
  for (const Case& c : {Case{0, 0}, Case{-8, 1}, Case{-35, 1}, Case{-67, 1}, Case{-52, 2}, Case{-1001, 2},
                        Case{-2000, 2}, Case{-31, 4}, Case{-53, 4}, Case{-58, 4}, Case{-2, 3}, Case{-4, 3},
                        Case{-999, 3}, Case{-2001, 3}})
    EXPECT_EQ(cgx_severity(nullptr, c.code), c.severity) << c.code;

  ContextPtr cx = create();
  // A device may decide the severity of its own codes.
  cx->table[5] = reinterpret_cast<CgxSlot>(+[](void*, int) { return 1; });
  // The code lies between -1001 and -2000, both of severity 2 above, so the 1 shows the answer of
  // slot 5 being used.
  EXPECT_EQ(cgx_severity(cx.get(), -1500), 1);

  EXPECT_STREQ(cgx_message_text(cx.get(), -4), "Error in CGM: Incorrect metafile version.\n");
  // An empty text is still a string: EXPECT_STREQ tells a null pointer from "", so these codes
  // must not yield null.
  EXPECT_STREQ(cgx_message_text(cx.get(), -35), "");
  EXPECT_STREQ(cgx_message_text(cx.get(), -41), "");
  EXPECT_STREQ(cgx_message_text(cx.get(), -70), "Interpreter error: Error number -70 encountered.\n");

  std::string v;
  int st = 1;
  cgx_version(nullptr, v, st);
  EXPECT_EQ(v, "4.18");
  EXPECT_EQ(st, 0);
}

TEST(CgmInterp, EncodingDetection) {
  TempDir dir("cgx");
  struct Case {
    const char* name;
    std::string bytes;
    int result, encoding;
  };
  // Bytes with embedded NULs are built with explicit lengths, since a plain literal would end at
  // the first NUL. Literals are split after \x2A and \xBF because a following a, b, B or E would
  // be read as another hex digit. In the binary cases 0x002A and 0x0022 both carry class 0,
  // element 1, whereas 0x0040 carries element 2 and is refused.
  const Case cases[] = {
      {"clear", " \t\r\n" + std::string(1, '\0') + "BEGMF 'x';", 0, 3},
      {"lower", "begmf;", 0, 3},
      {"binary", std::string("\x00\x2A", 2) + "abc", 0, 1},
      {"character", "0 abc", 0, 2},
      {"nul run", std::string("\x00\x00\x00\x22xy", 6), 0, 1},
      {"not a header", std::string("\x00\x40\x00\x22xy", 6), -33, 0},
      {"bom", "\xEF\xBB\xBF" "BEGMF;", -33, 0},
      {"percent", "%BEGMF;", -33, 0},
      {"short", "B", -7, 0},
      {"blank", "   \n\t  ", -7, 0},
      {"empty", "", -7, 0},
      {"long blank", std::string(600, ' ') + "BEGMF;", -33, 0},
  };
  for (const Case& c : cases) {
    auto path = dir / c.name;
    testsupport::write_file(path, c.bytes);
    FILE* f = nullptr;
    int enc = -1;
    int r = cgx_detect_encoding(nullptr, path.c_str(), enc, f);
    EXPECT_EQ(r, c.result) << c.name;
    if (r == 0) {
      EXPECT_EQ(enc, c.encoding) << c.name;
      // The file comes back rewound, so a reader starts at the first byte and not after the bytes
      // that detection examined.
      EXPECT_EQ(std::ftell(f), 0) << c.name;
    }
    // The caller closes the file. The pointer is tested first because fclose must not be given
    // null.
    if (f) std::fclose(f);
  }
  FILE* f = nullptr;
  int enc = 0;
  EXPECT_EQ(cgx_detect_encoding(nullptr, (dir / "missing").c_str(), enc, f), -30);
}

TEST(CgmInterp, WorkstationsAndTheirDefaults) {
  ContextPtr cx = create();
  struct Case {
    int count, opened, status;
  };
  // The count is in cell 3 and the identifiers follow from cell 4. Asking for none is an error,
  // while asking for nine opens six and still reports success.
  for (const Case& c : {Case{0, 0, -26}, Case{1, 1, 0}, Case{9, 6, 0}}) {
    std::vector<CgxCell> cells(4 + 9);
    cells[3].i = c.count;
    for (int k = 0; k < 9; ++k) cells[4 + k].i = k + 1;
    int st = 1;
    cgx_call(cx.get(), 2, static_cast<int>(cells.size()), cells.data(), st);
    EXPECT_EQ(st, c.status) << c.count;
    EXPECT_EQ(static_cast<int>(cx->workstations.size()), c.opened) << c.count;
  }
  EXPECT_EQ(cx->primary, 0);
  EXPECT_EQ(cx->colour_caps.colours, 256);
  // The nominal line width is a thousandth of the maximum and the nominal marker size a hundredth:
  // 1024 gives 1.024 and 10.24. The device of width 2000 below gives 2.0 in the same way.
  EXPECT_FLOAT_EQ(cx->line_widths.nominal, 1.024f);
  EXPECT_FLOAT_EQ(cx->line_widths.maximum, 1024);
  EXPECT_FLOAT_EQ(cx->line_widths.minimum, 1.0f);
  EXPECT_FLOAT_EQ(cx->marker_sizes.nominal, 10.24f);
  EXPECT_FLOAT_EQ(cx->marker_sizes.maximum, 1024);
  EXPECT_FLOAT_EQ(cx->marker_sizes.minimum, 1.024f);
  EXPECT_EQ(cx->interior.flags[0], 0);  // no fill callback

  // A device that describes a wider surface and draws fills.
  CgxTable table{};
  table[43] = reinterpret_cast<CgxSlot>(+[](void*, int, void* b, int&) {
    static_cast<CgxWorkstation*>(b)->width = 2000;
    static_cast<CgxWorkstation*>(b)->category = 2;
  });
  table[23] = reinterpret_cast<CgxSlot>(cgx_dev_fill);
  CgxCell cells[5] = {};
  cells[1].p = &table;
  cells[3].i = 1;
  cells[4].i = 7;
  int st = 1;
  cgx_call(cx.get(), 2, 5, cells, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(cx->primary, -1);
  EXPECT_FLOAT_EQ(cx->line_widths.nominal, 2.0f);
  EXPECT_EQ(cx->interior.flags[5], 1);
  EXPECT_EQ(cx->interior.counts[1], 256);
}

// Points QORHOME at a temporary directory so that the default font configuration is the one a test
// writes. The variable belongs to the whole process, so TearDown puts it back for later tests.
class CgmFontConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "share" / "cgm");
    const char* old = std::getenv("QORHOME");
    // The value is copied because setenv may invalidate the pointer from getenv; had_ keeps an
    // unset variable distinct from an empty one.
    saved_ = old ? old : "";
    had_ = old != nullptr;
    setenv("QORHOME", dir.path().c_str(), 1);
    cx = create();
  }
  void TearDown() override {
    if (had_)
      setenv("QORHOME", saved_.c_str(), 1);
    else
      unsetenv("QORHOME");
  }
  void config(const std::string& text) { testsupport::write_file(dir / "share" / "cgm" / "fonts.cfg", text); }
  std::string name(int index, float& f1, float& f2) { return cgx_font_name(*cx, index, f1, f2); }
  TempDir dir{"cgxfont"};
  ContextPtr cx;

 private:
  std::string saved_;
  bool had_ = false;
};

TEST_F(CgmFontConfig, IndexKeywordMatchAndDefaultLines) {
  config(
      "# fonts of the plots\n"
      "\n"
      "index 2 \"Courier\"\n"
      "keyword SANS,BOLD \"Helvetica-Bold\" 1.1 0.9\n"
      "match \"times\" \"*\"\n");
  int st = 1;
  cgx_read_font_config(*cx, nullptr, st);
  ASSERT_EQ(st, 0);
  // Font indexes count from 1, so index 3 is "sans Serif BOLD", which contains both keywords once
  // case is ignored. The "*" of the match line keeps the font's own name, hence "Times" and
  // "TIMES" each come back as spelled.
  cx->font_list = {"Anything", "Other", "sans Serif BOLD", "Times", "TIMES", "Gothic", ""};
  struct Case {
    int index;
    const char* font;
    float f1, f2;
  } cases[] = {{2, "Courier", 1, 1},        {3, "Helvetica-Bold", 1.1f, 0.9f}, {4, "Times", 1, 1},
               {5, "TIMES", 1, 1},          {6, "DefaultFont", 1, 1},          {0, "DefaultFont", 1, 1},
               {3, "Helvetica-Bold", 1.1f, 0.9f}};
  for (const Case& c : cases) {
    // Starting from 0 shows that the factors are written even when a line gives none and they are
    // 1. Index 3 is asked twice, so its factors must also survive a repeated lookup.
    float f1 = 0, f2 = 0;
    EXPECT_EQ(name(c.index, f1, f2), c.font) << c.index;
    EXPECT_FLOAT_EQ(f1, c.f1) << c.index;
    EXPECT_FLOAT_EQ(f2, c.f2) << c.index;
  }

  config("default \"Fallback\" 2 3\nindex 0 \"Empty\"\n");
  // Index 0 was answered with DefaultFont before the close and must give "Empty" afterwards, so no
  // earlier answer may outlive the metafile.
  cgx_close_metafile(*cx);
  cgx_read_font_config(*cx, nullptr, st);
  ASSERT_EQ(st, 0);
  float f1, f2;
  EXPECT_EQ(name(1, f1, f2), "Fallback");
  // The numbers on the default line are not taken as factors: the line says 2, the result is 1.
  EXPECT_FLOAT_EQ(f1, 1);
  EXPECT_EQ(name(0, f1, f2), "Empty");
}

TEST_F(CgmFontConfig, FailuresAndBounds) {
  int st = 1;
  cgx_read_font_config(*cx, nullptr, st);  // no default file: no entries
  EXPECT_EQ(st, 0);
  // A missing file is an error when it was named, unlike the missing default file.
  cgx_read_font_config(*cx, "mine.cfg", st);
  EXPECT_EQ(st, -59);

  // Comment lines count towards the reported line number, which makes the bad line the third.
  config("index 1 \"A\"\n# note\nbold \"B\"\nindex 3 \"C\"\n");
  testing::internal::CaptureStdout();
  cgx_read_font_config(*cx, nullptr, st);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(st, -44);
  EXPECT_NE(out.find("Syntax error in font configuration file"), std::string::npos) << out;
  EXPECT_NE(out.find("fonts.cfg at line 3"), std::string::npos) << out;
  EXPECT_EQ(cx->fonts.size(), 1u);  // the line before the bad one stays

  // Over-long lines and fields are cut, not overrun; a keyword line keeps 32 words.
  std::string words;
  for (int k = 0; k < 40; ++k) words += "W" + std::to_string(k) + " ";
  config("index 1 \"" + std::string(2000, 'x') + "\"\nkeyword " + words + "\"K\"\n");
  cgx_read_font_config(*cx, nullptr, st);
  EXPECT_EQ(st, 0);
  // Two entries and not three: a new read replaces the entry kept from the failed one.
  ASSERT_EQ(cx->fonts.size(), 2u);
  EXPECT_LE(cx->fonts[0].font.size(), 255u);
  EXPECT_EQ(cx->fonts[1].keywords.size(), 32u);

  int n = 0;
  std::vector<std::string> list;
  cgx_split_keywords(" ,\t", n, list, st);
  EXPECT_EQ(st, -44);
  cgx_split_keywords("a,b c", n, list, st);
  EXPECT_EQ(n, 3);
  // Words are stored in upper case.
  EXPECT_EQ(list[2], "C");
}

TEST_F(CgmFontConfig, CacheHoldsTheFirst128Indexes) {
  config("index 129 \"First\"\n");
  int st = 1;
  cgx_read_font_config(*cx, nullptr, st);
  float f1, f2;
  // Fills the cache, leaving 129 as the first index that finds no room.
  for (int k = 1; k <= 128; ++k) name(k, f1, f2);
  EXPECT_EQ(name(129, f1, f2), "First");
  cx->fonts[0].font = "Second";  // not cached: looked up again
  EXPECT_EQ(name(129, f1, f2), "Second");
  // The entry now fits index 1, yet the answer remembered from the loop must win.
  cx->fonts[0].index = 1;
  EXPECT_EQ(name(1, f1, f2), "DefaultFont");  // cached
}

TEST(CgmBridge, ColourRecords) {
  cgx_bridge_reset(1, 0, 0, false);
  int st = 0;
  const float red[3] = {1, 0, 0};
  cgx_dev_colour(nullptr, 7, 1, red, st);
  // Splits each word into its high and low signed halves, so 0xFFFF0000 reads as -1, 0.
  auto halves = [](const int32_t r[3]) {
    std::vector<int> w;
    for (int k = 0; k < 3; ++k) {
      w.push_back(static_cast<int16_t>(static_cast<uint32_t>(r[k]) >> 16));
      w.push_back(static_cast<int16_t>(r[k] & 0xFFFF));
    }
    return w;
  };
  // The words are a marker, cyan, magenta, yellow, black and 0, with 32000 as full strength. For
  // (0.5, 0.25, 0.75) the complements are 0.5, 0.75 and 0.25; black takes 0.25, leaving 8000,
  // 16000, 0 and 8000. Index 7 with negative components uses the red defined above.
  struct Case {
    int index;
    float rgb[3];
    std::vector<int> words;
  } cases[] = {
      {1, {0, 0, 0}, {-1, 0, 0, 0, 32000, 0}},
      {0, {1, 1, 1}, {-1, 0, 0, 0, 0, 0}},
      {1, {0.5f, 0.25f, 1}, {-1, 16000, 24000, 0, 0, 0}},
      {1, {0.5f, 0.25f, 0.75f}, {-1, 8000, 16000, 0, 8000, 0}},
      {5, {0.2f, 0.2f, 0.2f}, {5, 0, 0, 0, 0, 0}},
      {7, {-1, -1, -1}, {-1, 0, 32000, 32000, 0, 0}},
      {300, {-1, -1, -1}, {300, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    int32_t rec[3];
    cgx_colour_record(c.index, c.rgb, rec);
    std::vector<int> w = halves(rec);
    // Black takes the common part of cyan, magenta and yellow.
    EXPECT_EQ(w, c.words) << c.index;
  }
}

TEST(CgmBridge, PolylineRunsShareTheirJoints) {
  using Runs = std::vector<std::pair<int, int>>;
  // Each run starts on the last point of the one before, at 255 and 510, so the line has no gap.
  // With 257 points the second run still has two points to draw.
  EXPECT_EQ(cgx_polyline_runs(600), (Runs{{0, 256}, {255, 256}, {510, 90}}));
  EXPECT_EQ(cgx_polyline_runs(256), (Runs{{0, 256}}));
  EXPECT_EQ(cgx_polyline_runs(257), (Runs{{0, 256}, {255, 2}}));
  EXPECT_EQ(cgx_polyline_runs(1), (Runs{{0, 1}}));
  EXPECT_EQ(cgx_polyline_runs(0), (Runs{{0, 0}}));
}

TEST(CgmBridge, PictureExtentPlacesEachPictureFromTheCaller) {
  cgx_bridge_reset(2, 1, 3, false);
  int st = 1;
  const float ext[4] = {0, 0, 2540, 1270};
  EXPECT_EQ(cgx_dev_picture_extent(nullptr, 1, 0.1, ext, st), 1);
  EXPECT_EQ(st, 0);
  CgxBridgeState& b = cgx_bridge();
  // 2540 units of 0.1 mm are 254 mm, or 10 inches, times the caller's 2. The longer side counts:
  // the tall picture's 508 mm give 20 inches.
  EXPECT_FLOAT_EQ(b.scale, 2 * 10.0f);
  EXPECT_NEAR(b.x_offset, 1 + 2 * 0.00001, 1e-6);
  EXPECT_NEAR(b.y_offset, 3 + 2 * 0.00001, 1e-6);
  // A second picture is placed as the first, not from what the first left.
  EXPECT_EQ(cgx_dev_picture_extent(nullptr, 1, 0.1, ext, st), 1);
  EXPECT_FLOAT_EQ(b.scale, 20.0f);
  const float tall[4] = {0, 0, 254, 508};
  cgx_dev_picture_extent(nullptr, 1, 1, tall, st);
  EXPECT_FLOAT_EQ(b.scale, 2 * 20.0f);
  // Abstract pictures span an 8-inch square; measuring stops with -1001.
  cgx_bridge_reset(1, 0, 0, true);
  cgx_dev_picture_extent(nullptr, 0, 0, ext, st);
  EXPECT_EQ(st, -1001);
  EXPECT_FLOAT_EQ(b.scale, 8);

  CgxBridgeDevice dev;
  // The high bits must survive both calls, while the second call clears the low bits that the
  // first one set.
  dev.flags = 0xF0;
  cgx_dev_flags(&dev, 1 | 8, 42, st);
  EXPECT_EQ(dev.flags, 0xF0u | 1u | 2u);
  cgx_dev_flags(&dev, 2 | 4, 7, st);
  EXPECT_EQ(dev.flags, 0xF0u | 4u | 8u);
  EXPECT_EQ(dev.value, 7);
}

TEST(CgmBridge, DrawFileFailuresLeaveNothingBehind) {
  TempDir dir("cgxdraw");
  testsupport::write_file(dir / "bad.cgm", "%!PS\n");
  struct Case {
    std::string path;
    int step;
  } cases[] = {{(dir / "missing.cgm").string(), 8}, {(dir / "bad.cgm").string(), 8}};
  for (const Case& c : cases) {
    // Nonzero starting values show that a failed draw clears the extents.
    double x1 = 9, y1 = 9, x2 = 9, y2 = 9;
    EXPECT_EQ(cgx_draw_file(c.path.c_str(), 1, 0, 0, x1, y1, x2, y2, 1), c.step) << c.path;
    EXPECT_EQ(x1 + y1 + x2 + y2, 0) << c.path;
  }
}

TEST(CgmBridge, ErrorReportIssuesTheFirstErrorOnce) {
  cgx_bridge_reset(1, 0, 0, false);
  Capture cap;
  cgx_dev_error(nullptr, -37, 8, 5, 0, 1);  // a warning: drawing goes on unreported
  cgx_dev_error(nullptr, -1001, 0, 0, 0, 1);
  EXPECT_TRUE(cap.lines.empty()) << cap.all();
  cgx_dev_error(nullptr, -4, 0, 3, 10, 2);
  // This code also has severity 3, but an error has already been issued, so the captured lines
  // stay at one.
  cgx_dev_error(nullptr, -2, 1, 17, 20, 3);
  ASSERT_EQ(cap.lines.size(), 1u) << cap.all();
  EXPECT_TRUE(cap.has("Error in CGM: Incorrect metafile version.")) << cap.all();
  EXPECT_EQ(message_settings().nonfatal_count > 0, true);
}

namespace {
// The observer is a plain function pointer and cannot capture, so its counts live in a static.
std::vector<int>& kernel_lines() {
  static std::vector<int> counts;
  return counts;
}
}  // namespace

TEST(CgmBridge, PolylineReachesTheKernelInRuns) {
  IglCmn& g = iglcmn();
  g = IglCmn{};
  IglDriver d;
  igl_set_driver(100, d);
  igl_set_dispatch_observer(+[](char kind, int op, int value, const void*, const int*) {
    // The value counts coordinates, two to a point: 512 means 256 points.
    if (kind == 'G' && op == 42) kernel_lines().push_back(value / 2);
  });
  g.driver = 100;
  g.dev_width = g.dev_height = 100;
  GDUNIT();
  WINDOW(0, 100, 0, 100);
  VWPORT(0, 100, 0, 100);
  NOCLIP();
  g.dev_polylines = 1;  // the device takes whole polylines
  cgx_bridge_reset(50, 10, 10, false);
  std::vector<float> pts;
  for (int k = 0; k < 600; ++k) {
    pts.push_back(k / 600.0f);
    pts.push_back(0.5f);
  }
  CgxLineAttr line;
  line.colour_index = 1;
  line.rgb[0] = line.rgb[1] = line.rgb[2] = 0;
  int st = 1;
  kernel_lines().clear();
  EXPECT_EQ(cgx_dev_polyline(nullptr, &line, 600, pts.data(), st), 0);
  EXPECT_EQ(st, 0);
  int32_t expect[3];
  cgx_colour_record(1, line.rgb, expect);
  EXPECT_EQ(std::memcmp(g.line_colour, expect, sizeof expect), 0);
  // Flushing comes before the observer is removed, so output still held back is counted too.
  GFLUSH();
  igl_set_dispatch_observer(nullptr);
  // The sum is 602, the 600 points plus two shared joints.
  EXPECT_EQ(kernel_lines(), (std::vector<int>{256, 256, 90}));
  // The driver table outlives the test, so entry 100 is put back to a default driver.
  igl_set_driver(100, IglDriver{});
}
