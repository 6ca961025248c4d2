// Routing of layer operations, the cursor table and V-file selections, with
// a scripted driver standing in for the coverage driver.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "layers/dispatch.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"

namespace {

using testsupport::TempDir;

// Hands out the features in `features`; `fail_after` > 0 makes the step
// after that many features fail with -5; `refuse_open` makes open fail.
struct ScriptedDriver : layer_driver {
  std::vector<int> features;
  int fail_after = 0;
  bool refuse_open = false;
  // Handles count up from 1 and are not reused after a close, so a cursor number in the dispatch
  // table and the driver handle behind it differ: the first cursor has handle 1.
  int opened = 0, closed = 0;
  // One read position per handle, with no bounds check in open or step. Since handles are not
  // reused and slot 0 stays unused, a test can open this driver at most 63 times.
  std::vector<size_t> pos = std::vector<size_t>(64, 0);
  int open(layer_record&, const std::vector<std::string>&, int& handle) override {
    if (refuse_open) return -6;
    handle = ++opened;
    pos[static_cast<size_t>(handle)] = 0;
    return 0;
  }
  int close(int) override {
    ++closed;
    return 0;
  }
  // The failure is checked before the end of the list, and p stands still on both. With three
  // features and fail_after 2, the calls give two features, then -5; with no features the first
  // call gives 1.
  int step(int h, int& f) {
    size_t& p = pos[static_cast<size_t>(h)];
    if (fail_after > 0 && p == static_cast<size_t>(fail_after)) return -5;
    if (p >= features.size()) return 1;
    f = features[p++];
    return 0;
  }
  int first(int h, int& f) override {
    pos[static_cast<size_t>(h)] = 0;
    return step(h, f);
  }
  int next(int h, int& f) override { return step(h, f); }
};

struct Dispatch : ::testing::Test {
  TempDir dir{"layers"};
  ScriptedDriver driver;
  void SetUp() override {
    std::string error;
    const std::string cov = (dir / "roads").string();
    ASSERT_EQ(feat_load_text("COVERAGE\nARC 1 1 2 0 0\n0 0\n10 10\nEND\nLAB 1 0 5 5\n", cov, error), 0) << error;
    lyr_init();
    ASSERT_EQ(lyr_define("Roads", 4, cov.c_str(), "", "LINE"), 0);
    ASSERT_EQ(lyr_define("Pts", 4, cov.c_str(), "", "POINT"), 0);
  }
  // The driver is a member of the fixture, so the pointer registered for source type 4 has to be
  // taken out before the fixture goes. lyr_term comes first, while the driver still exists.
  void TearDown() override {
    lyr_term();
    lyr_set_driver(4, nullptr);
  }
  std::string path(const char* name) { return (dir / name).string(); }
};

TEST_F(Dispatch, RoutesBySourceType) {
  std::vector<column_description> cols;
  int mode = 0;
  EXPECT_EQ(lyr_columns("Nowhere", cols), -1);
  EXPECT_EQ(lyr_columns("Roads", cols), -3);  // the coverage driver: no attribute table
  EXPECT_EQ(lyr_load_begin("Roads", 1), -10);
  EXPECT_EQ(lyr_set_mode("Roads", 1), -10);
  EXPECT_EQ(lyr_get_mode("Roads", mode), -10);
  // The record is built by hand and adopted, so the layer exists with a source type of the test's
  // choosing without passing through lyr_define.
  auto lib = std::make_unique<layer_record>();
  std::strcpy(lib->name, "Lib");
  lib->source_type = SOURCE_MIRREN;
  ASSERT_EQ(lyr_adopt(std::move(lib)), 0);
  EXPECT_EQ(lyr_columns("Lib", cols), -2);
  EXPECT_EQ(lyr_load_end("Lib"), -10);
  // Starts at 7 so that the -1 checked below shows that a failed open overwrites the caller's
  // variable.
  int cursor = 7;
  EXPECT_EQ(lyr_open("Lib", {}, cursor), -2);
  EXPECT_EQ(cursor, -1);
  // Nothing is open at this point, so 0 is refused just like the negative number and the numbers
  // further up.
  for (int bad : {-1, 0, 5, 99}) {
    int f = 0;
    EXPECT_EQ(lyr_first(bad, f), -1) << bad;
    EXPECT_EQ(lyr_cursor_source(bad), -1) << bad;
  }
}

TEST_F(Dispatch, CursorsGrowReuseAndCloseWithTheirLayer) {
  lyr_set_driver(4, &driver);
  driver.features = {3, 5, 8};
  // Six opens give the last cursor number 5 and leave a table of 10 slots, so the table holds
  // spare slots beyond those in use.
  std::vector<int> c(6);
  for (int& k : c) ASSERT_EQ(lyr_open("Roads", {}, k), 0);
  EXPECT_EQ(lyr_open_table_size(), 10);
  EXPECT_EQ(c[5], 5);
  EXPECT_EQ(lyr_close(2), 0);
  EXPECT_EQ(lyr_close(2), -1);
  int again = -1;
  // The slot freed by closing cursor 2 is taken again, even though the new cursor belongs to
  // another layer.
  ASSERT_EQ(lyr_open("Pts", {}, again), 0);
  EXPECT_EQ(again, 2);
  EXPECT_EQ(lyr_cursor_source(again), 4);
  int f = 0;
  EXPECT_EQ(lyr_first(again, f), 0);
  EXPECT_EQ(f, 3);

  // A driver that cannot open hands out no cursor and keeps no slot.
  driver.refuse_open = true;
  // Preset to 9, so the -1 afterwards must come from the refused open. The driver's own -6 is
  // passed through as the status.
  int none = 9;
  EXPECT_EQ(lyr_open("Pts", {}, none), -6);
  EXPECT_EQ(none, -1);
  EXPECT_EQ(lyr_open_table_size(), 10);

  // Deleting a layer closes its cursors first; their numbers answer -1.
  int closed_before = driver.closed;
  ASSERT_EQ(lyr_delete("Roads"), 0);
  // Six Roads cursors less the one closed by hand leave five. The Pts cursor now in slot 2 must
  // not be counted among them.
  EXPECT_EQ(driver.closed - closed_before, 5);
  EXPECT_EQ(lyr_first(c[0], f), -1);
  EXPECT_EQ(lyr_first(again, f), 0);  // the other layer's cursor stays
}

TEST_F(Dispatch, LoadAndEngineOperationsBySourceType) {
  auto shp = std::make_unique<layer_record>();
  std::strcpy(shp->name, "Shp");
  shp->source_type = SOURCE_SHAPE;
  ASSERT_EQ(lyr_adopt(std::move(shp)), 0);
  arcrec arc;
  annrec ann;
  const double box[4] = {0, 0, 1, 1};
  int st = 0;
  // Coverage layers load nothing; shape-file layers load (no load runs
  // here) but keep no annotation and no engine state.
  struct Case {
    const char* name;
    // The status expected from all the load calls, and the one expected from the annotation and
    // engine calls. An unknown layer name gives -1 in both groups, whatever the operation.
    int loads, engine;
  } cases[] = {{"Roads", -10, -10}, {"Shp", -3, -10}, {"Nowhere", -1, -1}};
  for (const Case& c : cases) {
    // The braced list runs all nine calls before the first status is compared, so a failing check
    // does not keep the later calls from being made.
    for (int rc : {lyr_load_map(c.name, 1, {"A"}, {"B"}), lyr_load_attributes(c.name, 1, 1),
                   lyr_load_label(c.name, 1, 1, st), lyr_load_arc(c.name, 1, 1, st),
                   lyr_load_polygon(c.name, 1, 2, 2, st), lyr_load_arc_record(c.name, arc, st),
                   lyr_load_arc_list(c.name, 1, 3, 2, st), lyr_load_node(c.name, 1, 2, 1, st),
                   lyr_load_tic(c.name, 1, 1, st)})
      EXPECT_EQ(rc, c.loads) << c.name;
    for (int rc : {lyr_load_annotation(c.name, 1, 1, st), lyr_engine_set(c.name, 2, box, 0),
                   lyr_log_attach(c.name, "log"), lyr_log_open(c.name, "TEXT"), lyr_log_close(c.name),
                   lyr_store_annotation(c.name, ann, 136, st)})
      EXPECT_EQ(rc, c.engine) << c.name;
  }
}

TEST_F(Dispatch, SelectionsInVFiles) {
  lyr_set_driver(4, &driver);
  int feature = -1, count = -1;
  // An empty selection leaves an empty V-file.
  ASSERT_EQ(lyr_save_selection("Roads", path("empty.sel").c_str()), 0);
  EXPECT_EQ(lyr_selection_count("Roads", path("empty.sel").c_str(), count), 0);
  EXPECT_EQ(count, 0);

  driver.features = {3, 5, 8};
  ASSERT_EQ(lyr_save_selection("Roads", path("three.sel").c_str()), 0);
  EXPECT_EQ(lyr_selection_count("Roads", path("three.sel").c_str(), count), 0);
  EXPECT_EQ(count, 3);
  // Entries are numbered from 1: entry 2 of {3, 5, 8} is 5. Entry 0 succeeds and gives feature 0,
  // while entry 4 is past the end.
  EXPECT_EQ(lyr_read_selection("Roads", path("three.sel").c_str(), 2, feature), 0);
  EXPECT_EQ(feature, 5);
  EXPECT_EQ(lyr_read_selection("Roads", path("three.sel").c_str(), 0, feature), 0);
  EXPECT_EQ(feature, 0);
  EXPECT_EQ(lyr_read_selection("Roads", path("three.sel").c_str(), 4, feature), -19);
  EXPECT_EQ(lyr_read_selection("Roads", path("none.sel").c_str(), 1, feature), -7);
  EXPECT_EQ(lyr_delete_selection("Roads", path("three.sel").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(path("three.sel")));

  // A driver failure part-way is reported, and no partial V-file is left.
  driver.fail_after = 2;
  // The driver hands out 3 and 5 and then fails, so the failure comes after features were already
  // delivered. Its -5 must reach the caller.
  EXPECT_EQ(lyr_save_selection("Roads", path("cut.sel").c_str()), -5);
  EXPECT_FALSE(std::filesystem::exists(path("cut.sel")));
  driver.refuse_open = true;
  // Here the driver's -6 does not come through: saving answers -1 when the selection cannot be
  // opened at all. The fail_after left over from above plays no part, as no step is reached.
  EXPECT_EQ(lyr_save_selection("Roads", path("cut.sel").c_str()), -1);
  EXPECT_FALSE(std::filesystem::exists(path("cut.sel")));
}

}  // namespace
