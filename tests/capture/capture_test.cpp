// Feature capture: cover list entries and their ids, command blocks and
// their sizes, longest segments, features outside the area, and the map
// and page laid out for capture and put back after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <unistd.h>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "display/bridge/display_calls.h"
#include "display/driver/drawing_entries.h"
#include "display/canvas/palette.h"
#include "capture/traversal.h"
#include "display/canvas/canvas_lines.h"
#include "display/canvas/canvas_records.h"
#include <cmath>
#include "display/driver/window_entries.h"
#include "mapcomp/layout.h"
#include "mapcomp/slot_setup.h"
#include "maplib/library/selection.h"
#include "mapslots/records.h"
#include "mapslots/slot_stores.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/bitsets.h"
#include "vkbase/stores.h"
#include "maplib/coverage_fixture.h"
#include "win32/win32_testing.h"

using namespace display;

namespace {



class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32_reset();
    set_up_palette(CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    display_calls() = default_display_calls();
    int code = 1, status = 0;
    VKWININIT(&code, &status);
    PGEINI();
    MAPINI();
    akacmn() = AkaCmn{};
  }
  void TearDown() override {
    cap_free_all();
    set_capture_active(0);
    int one = 1;
    VKWINCLOSE(&one);
    display_calls() = default_display_calls();
    win32_reset();
  }
  // A started capture of the map area 0..100 x 0..50 with one cover entry.
  void start(const char* cover = "roads", int feature_class = 2) {
    int factor = 1, cls = feature_class, code = feature_class, id = 0, status = -1;
    double extent[4] = {0, 0, 100, 50};
    cap_start(factor, extent);
    cap_clist_init(cover, static_cast<int>(std::strlen(cover)), cls, code, "", 0, id, status);
    ASSERT_EQ(status, 0);
    cap_cov_start(cover, static_cast<int>(std::strlen(cover)), "", 0, status);
    ASSERT_EQ(status, 0);
  }
  static DisplayList* list() { return capture_state().covers.back()->entries.back()->list.get(); }
  static int feature(int recno) {
    int mode = 0, status = -1;
    cap_feat_start(recno, mode, status);
    return status;
  }
  static int end() {
    int status = -1;
    cap_feat_end(status);
    return status;
  }
};

TEST_F(CaptureTest, IdsOfCoverListEntries) {
  int factor = 2, cls = 3, code = 3, id = 0, status = -1;
  double extent[4] = {0, 0, 100, 50};
  cap_clist_init("a", 1, cls, code, "", 0, id, status);
  EXPECT_EQ(status, -1) << "not started";
  cap_start(factor, extent);
  EXPECT_EQ(capture_state().width, 1280);
  EXPECT_EQ(capture_state().height, 998);
  cap_clist_init("a", 1, cls, code, "", 0, id, status);
  EXPECT_EQ(id, 1);
  cap_clist_init("b", 1, cls, code, "", 0, id, status);
  EXPECT_EQ(id, 2);
  cap_clist_drop();
  cap_clist_init("c", 1, cls, code, "", 0, id, status);
  EXPECT_EQ(id, 2) << "the dropped id is given again";
  // Texts longer than their fields are cut.
  const std::string long_name(200, 'n');
  cap_clist_init(long_name.c_str(), 200, cls, code, long_name.c_str(), 200, id, status);
  EXPECT_EQ(std::strlen(capture_state().covers.back()->cover), 128u);
  EXPECT_EQ(std::strlen(capture_state().covers.back()->subclass), 130u);
  cap_free_all();
  cap_clist_init("d", 1, cls, code, "", 0, id, status);
  EXPECT_EQ(status, -1) << "emptied: unstarted again";
}

TEST_F(CaptureTest, CommandBlocksAndLongestSegments) {
  start();
  const std::int32_t none[1] = {0};
  struct Case {
    int recno;
    std::vector<std::vector<int>> commands;  // 2 words simple, 5 a line, else a polyline
    int bytes, longest;
  } cases[] = {
      {1, {{1, 255}, {6, 0, 0, 3, 4}}, 32, 5},
      {2, {{6, 0, 0, 1, 2}}, 24, 2},
      {3, {{6, 0, 0, 2, 3}}, 24, 4},
      {4, {{7}}, 12, 0},
      {5, {{10, 0, 0, 10, 0, 10, 10}}, 4 * (1 + 2 + 6), 10},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(feature(c.recno), 0);
    for (const auto& w : c.commands) {
      if (w.size() == 2) EXPECT_EQ(CaptureSimpleCommand(w[0], w[1]), 1);
      else if (w.size() == 5) EXPECT_EQ(CaptureTwoPointCommand(w[0], w[1], w[2], w[3], w[4]), 1);
      else if (w.size() == 1) EXPECT_EQ(CaptureMultiPointCommand(w[0], 0, none), 1);
      else EXPECT_EQ(CaptureMultiPointCommand(w[0], 3, w.data() + 1), 1);
    }
    ASSERT_EQ(end(), 0);
    gri_feature_entry* f = AVLfind(list()->index.get(), c.recno);
    ASSERT_NE(f, nullptr) << c.recno;
    EXPECT_EQ(f->commands.front(), c.bytes) << c.recno;
    EXPECT_EQ(static_cast<int>(f->commands.size()) * 4, c.bytes + 4) << c.recno;
    EXPECT_EQ(f->commands.back(), 0);
    EXPECT_EQ(f->longest, c.longest) << c.recno;
  }
  EXPECT_EQ(AVLfind(list()->index.get(), 1)->box.xmax, 3);
  EXPECT_EQ(AVLfind(list()->index.get(), 1)->box.ymax, 4);
  // Outside a feature nothing is recorded.
  EXPECT_EQ(CaptureSimpleCommand(1, 3), 0);
  // A feature without commands is dropped; one of attributes only is kept
  // by number but lies outside the area.
  ASSERT_EQ(feature(8), 0);
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(AVLfind(list()->index.get(), 8), nullptr);
  ASSERT_EQ(feature(9), 0);
  CaptureSimpleCommand(4, 2);
  EXPECT_EQ(end(), 0);
  gri_feature_entry* f = AVLfind(list()->index.get(), 9);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->box.ymin, 9999999);
  EXPECT_EQ(f->box.xmax, -9999999);
  const QBox area = capture_area();
  WindowQuery(list(), 1, &area);
  // Features 1, 2, 3 and 5: a polyline of no points has no box either.
  EXPECT_EQ(list()->window[0].tree.size(), 4u);
}

TEST_F(CaptureTest, DrawingEntriesRecordTheirAttributesFirst) {
  start();
  ASSERT_EQ(feature(12), 0);
  int x1 = 5, y1 = 6, x2 = 7, y2 = 8;
  DRAWLINE(&x1, &y1, &x2, &y2);
  EXPECT_EQ(get_capture_active(), 1);
  int width = 3;
  SETLINEWIDTH(&width);
  DRAWLINE(&x1, &y1, &x2, &y2);
  ASSERT_EQ(end(), 0);
  const std::vector<std::int32_t>& b = AVLfind(list()->index.get(), 12)->commands;
  ASSERT_EQ(b.size(), 22u);
  EXPECT_EQ(b[0], 4 * 21);
  EXPECT_EQ(b[1], 1);   // line colour
  EXPECT_EQ(b[3], 4);   // width
  EXPECT_EQ(b[5], 8);   // cap
  EXPECT_EQ(b[7], 9);   // join
  // The line, the new width, the second line (no attributes again), the end.
  const std::vector<std::int32_t> rest(b.begin() + 9, b.end());
  EXPECT_EQ(rest, (std::vector<std::int32_t>{6, 5, 6, 7, 8, 4, 3, 6, 5, 6, 7, 8, 0}));
}

TEST_F(CaptureTest, FeaturesRenumberedThroughAnAliasChannelAndDeleted) {
  start();
  for (int recno = 1; recno <= 3; ++recno) {
    feature(recno);
    CaptureTwoPointCommand(6, recno, 1, recno + 5, 9);
    end();
  }
  cap_cov_end();
  // Alias channel 4: 1 becomes 10, 2 keeps its number, 3 is 3.
  int entries = 0, status = 0;
  MEMCRE(entries, 1, status);
  const std::int32_t to[3] = {10, 0, 3};
  for (int n = 1; n <= 3; ++n) MEMPUT(entries, n, &to[n - 1], status);
  akamgr(4, 1);
  akacmn().entries = entries;
  akacmn().count = 3;
  akamgr(4, 3);
  int code = 2, count = 3, channel = 4, recno = 2;
  cap_feat_renumber("roads", 5, code, "", 0, count, channel);
  EXPECT_EQ(AVLfind(list()->index.get(), 1), nullptr);
  EXPECT_NE(AVLfind(list()->index.get(), 10), nullptr);
  EXPECT_NE(AVLfind(list()->index.get(), 3), nullptr);
  cap_feat_delete("roads", 5, code, "", 0, recno);
  EXPECT_EQ(AVLfind(list()->index.get(), 2), nullptr);
  EXPECT_EQ(AVLcheck(list()->index.get()), 1);
}

TEST_F(CaptureTest, TheMapIsLaidOutForCaptureAndPutBack) {
  // A map of its own on a page of its own.
  PGESIZ(20.0f, 15.0f);
  PGEEXT(1.0f, 1.5f, 19.0f, 14.0f);
  MAPEXT(1, 2, 3, 4);
  MAPLMT(2.0f, 2.5f, 18.0f, 13.0f);
  MAPSHT(1, 0.25, 0.5);
  MAPSCL(2500.0);
  auto map_state = [] {
    std::vector<double> v;
    double e[4];
    GETMAPE(e[0], e[1], e[2], e[3]);
    v.insert(v.end(), e, e + 4);
    for (int item : {13, 17, 18, 19, 20, 32, 33, 34, 35, 36}) v.push_back(VALMAP(item));
    for (int item : {2, 3, 9, 10, 11, 12, 20, 21}) v.push_back(VALPGE(item));
    return v;
  };
  const std::vector<double> before = map_state();
  start();
  // The capture extent on a page of no size, limits and extent: at the
  // size of the capture surface, with the scale left to the extent.
  double e[4];
  GETMAPE(e[0], e[1], e[2], e[3]);
  EXPECT_EQ(std::vector<double>(e, e + 4), (std::vector<double>{0, 0, 100, 50}));
  EXPECT_EQ(VALMAP(35), 1.0) << "no scale";
  EXPECT_EQ(VALMAP(36), 1.0) << "no limits";
  EXPECT_EQ(VALPGE(20), 1.0f) << "no page extent";
  EXPECT_EQ(VALPGE(21), 1.0f) << "no page size";
  EXPECT_EQ(VALMAP(32), 0.0) << "no shift";
  cap_cov_end();
  EXPECT_EQ(get_capture_active(), 0);
  EXPECT_EQ(map_state(), before);
  // A cover entry is found again by its names and class code.
  int code = 2, status = -1;
  cap_cov_exists("roads", 5, code, "", 0, status);
  EXPECT_EQ(status, 0);
  cap_cov_exists("rivers", 6, code, "", 0, status);
  EXPECT_EQ(status, 1);
  cap_cov_resume("roads", 5, code, "", 0, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(get_capture_active(), 1);
}

}  // namespace

namespace {

std::string read_bytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::string s;
  if (!f) return s;
  char b[4096];
  std::size_t n;
  while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
  std::fclose(f);
  return s;
}
void write_bytes(const std::string& path, const std::string& s) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(s.data(), 1, s.size(), f);
  std::fclose(f);
}

class CaptureFiles : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("gri." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    CaptureTest::TearDown();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Features 1 (a colour with bytes 10, 13, 26 and a line) and 2 (far out
  // of window 1's query box).
  void capture_two() {
    start();
    feature(1);
    CaptureSimpleCommand(1, 0x1A0D0A);
    CaptureTwoPointCommand(6, 10, 13, 26, 30);
    end();
    feature(2);
    CaptureTwoPointCommand(6, 400, 400, 410, 410);
    end();
    cap_cov_end();
    const QBox q{0, 0, 100, 100};
    WindowQuery(list(), 1, &q);
  }
  static int read(const std::string& name, int* factor = nullptr) {
    int f = -7, status = -7;
    cap_read(name.c_str(), static_cast<int>(name.size()), f, status);
    if (factor) *factor = f;
    return status;
  }
  std::filesystem::path dir_;
};

TEST_F(CaptureFiles, WrittenAndReadBack) {
  capture_two();
  Capture messages;
  const std::string name = path("roads");
  cap_write(name.c_str(), static_cast<int>(name.size()));
  EXPECT_TRUE(messages.has("Writing 1 roads ARC"));
  const std::string bytes = read_bytes(name + ".gri");
  // Header, cover list record, cover entry, feature 1 with its block of
  // 8 words, feature end, cover entry end: feature 2 is not in window 1.
  EXPECT_EQ(bytes.size(), 156u + 548 + 268 + 36 + 4 * 9 + 36 + 268);
  cap_free_all();
  int factor = 0;
  EXPECT_EQ(read(name, &factor), 0);
  EXPECT_EQ(factor, 1);
  EXPECT_TRUE(messages.has("Reading 1 roads ARC"));
  ASSERT_EQ(capture_state().covers.size(), 1u);
  EXPECT_EQ(capture_state().width, 640);
  gri_feature_entry* f = AVLfind(list()->index.get(), 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->commands, (std::vector<std::int32_t>{32, 1, 0x1A0D0A, 6, 10, 13, 26, 30, 0}));
  EXPECT_EQ(f->longest, 23);
  EXPECT_EQ(AVLfind(list()->index.get(), 2), nullptr);
  // The read capture goes on where it ended.
  int status = -1;
  cap_cov_start("more", 4, "", 0, status);
  EXPECT_EQ(status, 0);
}

TEST_F(CaptureFiles, NamesAndDamagedFiles) {
  capture_two();
  const std::string grid = path("a.grid");
  cap_write(grid.c_str(), static_cast<int>(grid.size()));
  EXPECT_TRUE(std::filesystem::exists(grid)) << "a name holding .gri gets no extension";
  const std::string whole = read_bytes(grid);
  Capture messages;
  const std::string long_name(129, 'x');
  int factor = 0, status = 0;
  cap_read(long_name.c_str(), 129, factor, status);
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(messages.has("File name too long"));
  EXPECT_EQ(read(path("none")), -1);
  EXPECT_TRUE(messages.has("Could not open file"));
  // The bare header: an empty capture.
  write_bytes(path("bare.gri"), whole.substr(0, 156));
  EXPECT_EQ(read(path("bare.gri")), 0);
  EXPECT_TRUE(capture_state().covers.empty());
  // Width 0: refused, the capture kept.
  read(grid);
  std::string bad = whole;
  bad[132] = bad[133] = bad[134] = bad[135] = 0;
  write_bytes(path("w0.gri"), bad);
  EXPECT_EQ(read(path("w0.gri")), -1);
  EXPECT_TRUE(messages.has("File not in graphic image format"));
  EXPECT_EQ(capture_state().covers.size(), 1u);
  // Cut in the command words, a byte count past the end, a block without its
  // final 0, a polyline longer than its block: each empties the capture.
  const std::size_t block = 156 + 548 + 268 + 36;
  std::string no_end = whole;
  no_end[block + 32] = 5;
  std::string long_line = whole;
  long_line[block + 4] = 7;  // a polyline of 6 points in a block of 8 words
  std::string past = whole;
  past[block + 1] = 0x7F;
  for (const std::string& broken : {whole.substr(0, block + 20), past, no_end, long_line}) {
    write_bytes(path("cut.gri"), broken);
    messages.lines.clear();
    EXPECT_EQ(read(path("cut.gri")), 1);
    EXPECT_TRUE(messages.has("Error reading command entry")) << messages.all();
    EXPECT_TRUE(capture_state().covers.empty());
    EXPECT_FALSE(capture_state().started);
  }
}

}  // namespace

namespace {


class Traversal : public CaptureTest {
 protected:
  // A feature with a line colour and one line from (x1, y1) to (x2, y2).
  static std::unique_ptr<gri_feature_entry> line(int recno, COLORREF colour, int x1, int y1, int x2,
                                                 int y2) {
    auto f = std::make_unique<gri_feature_entry>();
    f->recno = recno;
    f->selected = 1;
    f->box = QBox{std::min(y1, y2), std::min(x1, x2), std::max(y1, y2), std::max(x1, x2)};
    f->longest = static_cast<std::int32_t>(std::hypot(x2 - x1, y2 - y1) + 0.5);
    f->commands = {4 * 8, 1, static_cast<std::int32_t>(colour), 6, x1, y1, x2, y2, 0};
    return f;
  }
  static HWND canvas_window() {
    HWND w = nullptr;
    canvas_window_of(0, &w);
    return w;
  }
  static COLORREF at(int x, int y_up) {
    flush_line_buffer();
    HWND w = canvas_window();
    RECT c{};
    GetClientRect(w, &c);
    return win32_client_pixel(w, x, c.bottom - y_up);
  }
};

TEST_F(Traversal, SmallFeaturesAreSkippedAtSmallScales) {
  featureTree tree;
  // A box of 2 x 2 capture units holding a longer line.
  auto arc = line(1, RGB(255, 0, 0), 100, 100, 140, 100);
  arc->box = QBox{100, 100, 102, 102};
  tree.insert(arc.get());
  int canvas = 9999, status = 0;
  SELECTCANVAS(&canvas, &status);
  // S = 0.25: p = 4, q = 2.83; the 2 x 2 feature is left out.
  DrawTraversedFeatures(tree, 0.25, 1.0, 0, 0, 0, 0, 2);
  EXPECT_NE(at(25, 25), RGB(255, 0, 0));
  // Points never are.
  DrawTraversedFeatures(tree, 0.25, 1.0, 0, 0, 0, 0, 1);
  EXPECT_EQ(at(25, 25), RGB(255, 0, 0));
  // At S >= 0.5 nothing is filtered.
  auto other = line(2, RGB(0, 0, 255), 100, 100, 102, 102);
  featureTree second;
  second.insert(other.get());
  DrawTraversedFeatures(second, 0.5, 1.0, 0, 0, 0, 0, 2);
  EXPECT_EQ(at(50, 50), RGB(0, 0, 255));
  // Features are drawn in ascending number; hidden ones not at all.
  auto low = line(3, RGB(0, 255, 0), 200, 40, 240, 40);
  auto high = line(9, RGB(255, 0, 255), 200, 40, 240, 40);
  featureTree order;
  order.insert(high.get());
  order.insert(low.get());
  DrawTraversedFeatures(order, 1.0, 1.0, 0, 0, 0, 0, 2);
  EXPECT_EQ(at(220, 40), RGB(255, 0, 255));
  high->selected = 0;
  DrawTraversedFeatures(order, 1.0, 1.0, 0, 0, 0, 0, 2);
  EXPECT_EQ(at(220, 40), RGB(0, 255, 0));
}

TEST_F(Traversal, CoverEntriesListedReportedAndSwitched) {
  int factor = 1, arc = 2, poly = 3, id = 0, status = 0;
  double extent[4] = {0, 0, 100, 50};
  cap_start(factor, extent);
  cap_clist_init("roads", 5, arc, arc, "", 0, id, status);
  cap_clist_init("parcels", 7, poly, poly, "blocks", 6, id, status);
  int two = 2, off = 0;
  SetCoverEntryActive(&two, &off, &status);
  EXPECT_EQ(status, 0);
  char text[100] = "untouched";
  ListCoverEntries(text, sizeof text);
  EXPECT_STREQ(text, "1 roads ARC ON,2 parcels POLY.blocks OFF,");
  ListActiveCoverEntries(text, sizeof text);
  EXPECT_STREQ(text, "1 roads ARC,");
  char small[8];
  ListCoverEntries(small, sizeof small);
  EXPECT_STREQ(small, "1 roads") << "cut to the buffer";
  char field[20];
  std::memset(field, 'x', sizeof field);
  f77_ListCoverEntries(field, sizeof field);
  EXPECT_EQ(std::string(field, sizeof field), "1 roads ARC ON,2 par");
  Capture messages;
  ReportCoverEntries();
  EXPECT_TRUE(messages.has("2 parcels POLY.blocks OFF"));
  int missing = 7;
  FindCoverEntry(&missing, &status);
  EXPECT_EQ(status, -1);
  SetCoverEntryActive(&missing, &off, &status);
  EXPECT_EQ(status, -1);
  // Window 0 is out of bounds once an active cover entry exists.
  int window = 0, ignored = 0, clear = 0;
  double x1 = 0, y1 = 0, x2 = 100, y2 = 50;
  InitTraverseFeatures(&window, &x1, &y1, &x2, &y2, &ignored, &clear);
  EXPECT_FALSE(messages.has("displayWindow out of bounds"));
  cap_cov_start("parcels", 7, "blocks", 6, status);  // into entry 2, which is OFF
  cap_cov_end();
  InitTraverseFeatures(&window, &x1, &y1, &x2, &y2, &ignored, &clear);
  EXPECT_FALSE(messages.has("InitTraverseFeatures: displayWindow out of bounds"));
  int on = 1;
  SetAllCoverEntriesActive(&on);
  InitTraverseFeatures(&window, &x1, &y1, &x2, &y2, &ignored, &clear);
  EXPECT_TRUE(messages.has("InitTraverseFeatures: displayWindow out of bounds")) << messages.all();
  int tolerance = 250, got = 0;
  SetCaptureFlag(&tolerance);
  GetCaptureFlag(&got);
  EXPECT_EQ(got, 250);
  tolerance = 100;
  SetCaptureFlag(&tolerance);
}

TEST_F(Traversal, SelectionsFollowTheSelectedSets) {
  testsupport::TempDir dir{"capsel"};
  const std::string c = covfix::load(dir, "pts",
                                     "COVERAGE\nLAB 1 0 0 0\nLAB 2 0 5 5\nLAB 3 0 9 9\nLAB 4 0 3 7\n"
                                     "LAB 5 0 7 3\nBND 0 0 10 10\n",
                                     0);
  SELINI();
  // The stored set of these points among the five.
  auto make = [&](const std::set<int>& bits) {
    selcmn().state = 0;
    int st = 0;
    SELRD2(c.data(), static_cast<int>(c.size()), 1, " ", 1, 5, st);
    ASSERT_EQ(st, 0);
    BITCLR(selcmn().bits);
    for (int b : bits) BITSET(selcmn().bits, b, 1);
    selcmn().selected = static_cast<int>(bits.size());
    SELWRT();
  };
  start(c.c_str(), 1);
  for (int recno = 1; recno <= 5; ++recno) {
    feature(recno);
    CaptureTwoPointCommand(6, recno, 1, recno + 10, 20);
    end();
  }
  cap_cov_end();
  auto selected = [&]() {
    std::vector<int> s;
    for (int n = 1; n <= 5; ++n)
      if (AVLfind(list()->index.get(), n)->selected) s.push_back(n);
    return s;
  };
  const std::vector<int> all{1, 2, 3, 4, 5};
  make({2, 4});
  SyncAllSelections();
  EXPECT_EQ(selected(), (std::vector<int>{2, 4}));
  // An empty set of a cover that has features: shown whole, or hidden whole.
  make({});
  SyncAllSelections();
  EXPECT_EQ(selected(), all);
  int code = 1;
  SyncCoverSelection(c.c_str(), "", &code);
  EXPECT_TRUE(selected().empty());
  SelectAllOfCover(c.c_str(), "", &code);
  EXPECT_EQ(selected(), all);
  make({1, 2, 3, 4, 5});
  SyncCoverSelection(c.c_str(), "", &code);
  EXPECT_EQ(selected(), all);
  SELEND();
}

}  // namespace
