// Layer drawing over map-library tiles: every tile drawn in every canvas,
// regions passed over where a tile lacks them, route drawing failures,
// and the state left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "mapcomp/fixture.h"
#include "graphics/igl.h"
#include "featuredraw/library_drawing.h"
#include "mapslots/records.h"
#include "mapcomp/canvases.h"
#include "mapcomp/transform.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/core/libraries.h"
#include "maplib/library_fixture.h"
#include "maplib/library/selection.h"
#include "support/capture.h"
#include "symbols/line_symbols.h"
#include "symbols/overflow_text.h"

namespace {

namespace fs = std::filesystem;

// The first device point of every polyline drawn.
std::vector<std::pair<float, float>> starts;
// The callback gets no context argument, so it collects into the file-level starts. A polyline
// adds one entry however many points it has, which lets the tests count strokes by the size of the
// list.
void watch(char kind, int op, int, const void* data, const int*) {
  if (kind == 'G' && op == 1 && data) {
    const float* p = static_cast<const float*>(data);
    starts.emplace_back(p[0], p[1]);
  }
}
// Expected points go through the current map transform in float, so they can be compared exactly
// with what was drawn. Call it while the map set up by the fixture is still in force.
std::pair<float, float> device(double x, double y) {
  float gx = 0, gy = 0;
  TRAN2(static_cast<float>(x), static_cast<float>(y), gx, gy);
  return {gx, gy};
}
// The arc runs one unit along y = 0 and its ID is x cut to a whole number: arc_at(20) goes from 20
// to 21 with ID 20.
std::string arc_at(double x) {
  const std::string a = std::to_string(x), b = std::to_string(x + 1);
  return "COVERAGE DOUBLE\nARC 1 1 0 0 0\n" + a + " 0\n" + b + " 0\nEND\nTABLE .AAT\nITEM ID 4 5 5 0\nROW " +
         std::to_string(static_cast<int>(x)) + "\n";
}

// Three unit squares, with the region subclass "parcels" when asked.
std::string squares(bool regions) {
  std::string s = kSquares;
  // The region's boundary names four arcs, which is the count the region test expects from one
  // tile.
  if (regions) s += "REGION parcels\nPAL 0 0 2 1\n-1 1 1\n3 1 1\n-4 2 1\n2 1 2\nEND\n";
  return s;
}

// Passing no new action makes sigaction report the current handler without changing it.
bool sigint_default() {
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  return now.sa_handler == SIG_DFL;
}

class LibraryDrawing : public MapCompTest {
 protected:
  libfix::Libraries libs;
  fs::path lib;
  void SetUp() override {
    MapCompTest::SetUp();
    // The symbol table is process-wide, so it is emptied to keep symbols of earlier tests out.
    clncmn() = clncmn_t{};
    clncmn_t& t = clncmn();
    // The count is raised before it is used as the slot, and the same number goes into the index,
    // so symbol 1000 leads to this record.
    clnrec& r = t.rec[++t.count];
    r = clnrec{};
    r.owner = 1000;
    r.type = 8;
    r.width = 0.01f;
    r.cap = 1;
    t.index[1000] = t.count;
    CLNSYM(1000);
    MapSlot& m = mapcmn().cur();
    m.units = 1;
    CMAP();
    // The window reaches 100 units each way from the origin, so the arcs at x 10 and 20 lie well
    // inside it.
    m.window[0] = m.window[1] = -100;
    m.window[2] = m.window[3] = 100;
    SELINI();
    LIBINI();
    lslinitC();
    lib = libs.plain({"lib1"}, "lib1", {"roads", "parcels"});
    replace(lib / "t4" / "roads", arc_at(10));
    replace(lib / "t1" / "roads", arc_at(20));
    replace(lib / "parcels", squares(true));
    // This tile alone lacks the region subclass; the region test depends on that difference.
    replace(lib / "t4" / "parcels", squares(false));
    replace(lib / "t1" / "parcels", squares(true));
    int st = 0;
    LIBOPN("lib1", 4, 1, st);
    ASSERT_EQ(st, 0);
    // Clearing the list and installing the observer come last, so nothing that set-up might draw
    // is counted.
    starts.clear();
    igl_set_dispatch_observer(watch);
  }
  void TearDown() override {
    // The observer goes first, then the library is closed while the scan and library state still
    // exist. The shutdown calls undo the set-up calls in reverse order.
    igl_set_dispatch_observer(nullptr);
    int st = 0;
    LIBCLS("", 0, 0, st);
    lslfinC();
    LIBFIN();
    SELEND();
  }
  static void replace(const fs::path& cover, const std::string& text) {
    // The old coverage is deleted first so that none of its files remain beside the new ones.
    fs::remove_all(cover);
    libfix::load(text, cover);
  }
  // Checks every routine makes: scan ended, batch drawing and breaks off.
  void expect_clean() {
    EXPECT_FALSE(lsl_scan().open);
    EXPECT_EQ(clncmn().batch, 0);
    EXPECT_TRUE(sigint_default());
  }
};

TEST_F(LibraryDrawing, ArcsOfEveryTileInEveryCanvas) {
  const std::string layer = "lib1.roads";
  // The status starts at 9, so a routine that forgets to set it fails the check for 0.
  int st = 9;
  LDWARC(layer.data(), int(layer.size()), 0, st);
  EXPECT_EQ(st, 0);
  // The order is part of the check: tile t4 with the arc at 10 is visited before t1 with the arc
  // at 20.
  EXPECT_EQ(starts, (std::vector<std::pair<float, float>>{device(10, 0), device(20, 0)}));
  expect_clean();

  // A plain coverage is a scan of one tile.
  starts.clear();
  const std::string cover = (lib / "t1" / "roads").string();
  LDWARC(cover.data(), int(cover.size()), 0, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(starts, (std::vector<std::pair<float, float>>{device(20, 0)}));

  // Two canvases of the looping class: the layer is drawn in each.
  starts.clear();
  ovfcmn().mode = 1;
  int slot = 0;
  CANCIN(501, 1, nullptr, &slot, st);
  ASSERT_EQ(st, 0);
  CANKUR(1, st);
  LDWARC(layer.data(), int(layer.size()), 0, st);
  ovfcmn().mode = 0;
  EXPECT_EQ(st, 0);
  // Two tiles with one arc each, drawn in two canvases, make four strokes.
  EXPECT_EQ(starts.size(), 4u);
  expect_clean();
}

TEST_F(LibraryDrawing, RegionsPassOverTilesWithoutTheSubclass) {
  Capture cap;
  const std::string layer = "lib1.parcels";
  int st = 9;
  LDWREG(layer.data(), int(layer.size()), "parcels", 7, st);
  // All four strokes come from t1, as t4 has no such region and must pass without a message.
  EXPECT_EQ(starts.size(), 4u) << "the region's arcs of the tile that has it";
  EXPECT_FALSE(cap.has("Region subclass")) << cap.all();
  expect_clean();

  // A plain coverage without the subclass is refused by the scan itself.
  starts.clear();
  const std::string cover = (lib / "t4" / "parcels").string();
  LDWREG(cover.data(), int(cover.size()), "parcels", 7, st);
  EXPECT_NE(st, 0);
  EXPECT_TRUE(starts.empty());
  EXPECT_TRUE(cap.has("does not have REGION.parcels feature class")) << cap.all();
  // Nothing is drawn for a layer whose kind cannot be told.
  LDWREG("nolib.parcels", 13, "parcels", 7, st);
  EXPECT_TRUE(starts.empty());
  expect_clean();
}

TEST_F(LibraryDrawing, SelectionByExpressionOverTiles) {
  Capture cap;
  struct Case {
    std::string layer, expression;
    int mode, status;
    std::string message;
  };
  const std::string t4 = (lib / "t4" / "roads").string();
  // The cases run in order on one selection: the first leaves one arc, the second adds ID 10 to
  // make two, and the third brings it back to one. Reordering them changes the expected counts.
  const std::vector<Case> cases = {
      {"lib1.roads", "ID = 20", 2, 0, "lib1.roads arcs : 1 selected."},
      {"lib1.roads", "ID = 10", 1, 0, "lib1.roads arcs : 2 selected."},
      {"lib1.roads", "ID = 10", 4, 0, "lib1.roads arcs : 1 selected."},
      {"lib1.roads", "NOPE = 1", 2, -3, "Error selecting against coverage " + t4 + " - tile scan terminated."},
      {"nolib.roads", "ID = 1", 1, -6, ""},
  };
  for (const Case& c : cases) {
    cap.lines.clear();
    int st = 9;
    LEQSEL(c.layer.data(), int(c.layer.size()), 2, "", 0, c.mode, c.expression.data(), int(c.expression.size()), st);
    EXPECT_EQ(st, c.status) << c.expression;
    if (!c.message.empty()) {
      EXPECT_TRUE(cap.has(c.message)) << c.expression << cap.all();
    }
    // The scan must be closed after the failing cases too, or the next case would start with it
    // still open.
    EXPECT_FALSE(lsl_scan().open);
  }
}

TEST_F(LibraryDrawing, RouteDrawingEndsOnAFailingSystem) {
  Capture cap;
  const std::string layer = "lib1.roads";
  int st = 0;
  LDWRLN(layer.data(), int(layer.size()), "nosys", 5, " ", 1, " ", 1, " ", 1, " ", 1, st);
  EXPECT_NE(st, 0);
  EXPECT_FALSE(cap.has("Error initializing drawing system")) << cap.all();
  EXPECT_TRUE(starts.empty());
  // Checked apart from the status because a failure in the middle of the canvas loop must still
  // end the loop.
  EXPECT_EQ(cancmn().loop[0], -1) << "the canvas loop is closed";
  expect_clean();
}

}  // namespace
