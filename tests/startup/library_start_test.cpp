// A program that links the library and registers nothing of its own: the
// start of run has filled the kernel's device table and the map libraries'
// listing and group-drawing slots, so the metafile device draws and a
// map-library layer's items are listed. A call table's slot that nothing
// filled stops the run by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/bridge/display_calls.h"
#include "featuredraw/library_drawing.h"
#include "graphics/devices.h"
#include "graphics/igl.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/core/libraries.h"
#include "maplib/library_fixture.h"
#include "maplib/library/text_calls.h"
#include "mapslots/slot_calls.h"
#include "vkfeat/annotation_links.h"
#include "support/plot_device.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

TEST(LibraryStart, MetafileDeviceDrawsWithoutRegistration) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("libstart");
  const std::string out = (dir.path() / "out.ps").string();
  std::string error;
  ASSERT_TRUE(plot_output_open(2, out, "", {"PAGX1 0", "PAGY1 0", "PAGX2 8.5", "PAGY2 11"}, error)) << error;
  int type = 1041;
  NEWDEV(type, 1);
  ASSERT_EQ(IERRNM(1), 0);
  ASSERT_EQ(iglcmn().device_type, 1041);
  INCHES();
  TRIDNT(1);
  MOVE(1.0f, 1.0f);
  DRAW(3.0f, 2.0f);
  int none[3] = {};
  DDCNTL(15, 0, none);
  // The line from (1, 1) to (3, 2) inches, widened a little by the pen.
  const std::vector<double> box = ghostscript_box(dir.path(), "out.ps");
  ASSERT_EQ(box.size(), 4u) << "no bounding box from gs: the device wrote no drawing";
  const double want[4] = {72, 72, 216, 144};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], want[k], 3) << k;
}

TEST(LibraryStart, MapLibraryLayerItemsAreListed) {
  libfix::Libraries libs;
  const auto lib = libs.plain({"lib1"}, "lib1", {"roads"});
  for (const auto& tile : {lib / "roads", lib / "t1" / "roads", lib / "t4" / "roads"}) {
    std::filesystem::remove_all(tile);
    libfix::load("COVERAGE DOUBLE\nARC 1 1 2 0 0\n10 10\n40 10\nEND\nTABLE .AAT\nITEM ID 4 5 5 0\nROW 10\n", tile);
  }
  LIBINI();
  lslinitC();
  int status = 0;
  LIBOPN("lib1", 4, 1, status);
  ASSERT_EQ(status, 0);
  testing::internal::CaptureStderr();
  LLISTI("lib1.roads", 10, 2, "", 0, "ID", 2, 0, 0, 0, 0, status);
  const std::string listed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << listed;
  EXPECT_EQ(listed.find("Feature-id scans of map-library layers are not available"), std::string::npos) << listed;
  EXPECT_NE(listed.find("    10\n"), std::string::npos) << listed;
  LIBCLS("", 0, 0, status);
}

// A slot that nothing filled ends the run with a fatal message naming its
// table and itself; filled, it calls the routine put in.
TEST(LibraryStartDeathTest, UnfilledSlotStopsTheRunNamingTableAndSlot) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    void (*call)();
    const char* message;
  };
  const Case cases[] = {
      {[] { SlotCalls{}.CMPPGE(); }, "Call table SlotCalls: slot CMPPGE was never filled"},
      {[] {
         annrec rec{};
         int n = 0;
         std::vector<double> points;
         double box[4] = {};
         MapTextCalls{}.ANNCPL(rec, 0.0, 1, n, points, box);
       },
       "Call table MapTextCalls: slot ANNCPL was never filled"},
      {[] { display::DisplayCalls{}.CMAP(); }, "Call table DisplayCalls: slot CMAP was never filled"},
  };
  for (const Case& c : cases) EXPECT_DEATH(c.call(), c.message) << c.message;
  SlotCalls filled;
  static int calls = 0;
  filled.CMPPGE = [] { ++calls; };
  ASSERT_TRUE(filled.CMPPGE);
  filled.CMPPGE();
  EXPECT_EQ(calls, 1);
}

}  // namespace
