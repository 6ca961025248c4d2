// Page and map layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mapcomp/fixture.h"
#include "support/capture.h"

namespace {

// Checks how page size, page extent, map extent, limits and scale are stored, defaulted and turned
// into one another. A setter such as PGESIZ or MAPEXT records a request and a state, where 1
// stands for the default and 2 for a value given by the caller; the values that follow from it are
// read back through VALPGE and VALMAP. The expected numbers rest on the fixture's 10 by 8 inch
// device and on the current page and map slots.
std::vector<float> page_extent() { return {VALPGE(9), VALPGE(10), VALPGE(11), VALPGE(12)}; }
// Map coordinates are compared in double, page coordinates above in single precision, matching
// what each accessor returns.
std::vector<double> map_extent() { return {VALMAP(37), VALMAP(38), VALMAP(39), VALMAP(40)}; }

TEST_F(MapCompTest, PageSizeChecks) {
  Capture cap;
  PGESIZ(-1, 5);
  EXPECT_TRUE(cap.has("Page dimensions must be greater than zero."));
  EXPECT_EQ(VALPGE(15), 1);
  PGESIZ(0, 5);
  EXPECT_EQ(VALPGE(15), 2) << "a zero width is accepted";
  PGESIZ(0, 0);
  EXPECT_EQ(VALPGE(15), 1);
  int status = 1;
  // With no size given, the check takes the surface: 1000 by 800 dots at 100 an inch is 10 by 8.
  PGECHK(status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(VALPGE(2), 10);
  EXPECT_EQ(VALPGE(3), 8) << "the device surface";
  PGESIZ(12, 4);
  EXPECT_TRUE(cap.has("Warning: Pagesize exceeds device limits, scaling down"));
}

TEST_F(MapCompTest, PageExtentAndLimits) {
  struct Case {
    std::vector<float> in;
    int state;
    std::vector<float> after;  // the extent after the page check
  };
  // All zeros, or values as tiny as 1e-9, select the default extent. A side of no length is
  // widened by 1 each way, so 5 to 5 becomes 4 to 6, and reversed corners are put in order.
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, 1, {0, 0, 10, 8}},
      {{1e-9f, 0, 0, 0}, 1, {0, 0, 10, 8}},
      {{-10, -8, -2, -1}, 2, {-10, -8, -2, -1}},  // a wholly negative extent is kept
      {{-1, -1, -1, -1}, 2, {-2, -2, 0, 0}},
      {{5, 0, 5, 10}, 2, {4, 0, 6, 10}},
      {{8, 6, 2, 1}, 2, {2, 1, 8, 6}},
  };
  for (const Case& c : cases) {
    PGEEXT(c.in[0], c.in[1], c.in[2], c.in[3]);
    EXPECT_EQ(VALPGE(20), c.state) << c.in[0];
    EXPECT_EQ(page_extent(), c.after) << c.in[0];
  }
  PGEEXT(0, 0, 0, 0);
  EXPECT_EQ(VALPGE(1), 1.0f) << "default extent on a larger surface";
  // Item 1 is page inches per extent unit: a 5 by 4 extent on the 10 by 8 page gives 10 / 5 = 2.
  PGEEXT(0, 0, 5, 4);
  EXPECT_EQ(VALPGE(1), 2.0f);
  Capture cap;
  PGELMT(2, 2, 2, 2);
  EXPECT_TRUE(cap.has(" Zero area for PAGELIMITS"));
  EXPECT_EQ(VALPGE(16), 1);
  PGELMT(1, 1, 3, 3);
  EXPECT_EQ(VALPGE(16), 2);
  // The default is recognised by the sum of the four values, so -1 + 1 + 0 + 0 resets the limits
  // although not all of them are 0.
  PGELMT(-1, 1, 0, 0);
  EXPECT_EQ(VALPGE(16), 1) << "four values summing to 0";
}

TEST_F(MapCompTest, MapScaleFromExtentAndLimits) {
  mapcmn().cur().units_code = 4;  // metres
  MAPLMT(0, 0, 10, 10);
  MAPEXT(0, 0, 1000, 500);
  // The tighter direction sets the scale: the width gives 10 / 1000 = 0.01, while the height of
  // 500 would allow more.
  EXPECT_NEAR(VALMAP(1), 0.01, 1e-12);
  // A metre is 1 / 0.0254 = 39.37 inches; drawn at 0.01 inch a metre, that makes a scale of 1 to
  // 3937. The constant is widened from single precision to match the routine's.
  EXPECT_NEAR(VALMAP(13), 1 / double(0.0254f) / 0.01, 1e-6);
  EXPECT_NEAR(VALMAP(13), 3937, 1);
  MAPSCL(1000);
  EXPECT_EQ(VALMAP(35), 2);
  EXPECT_NEAR(VALMAP(1), 1 / double(0.0254f) / 1000, 1e-12);
  // A scale of 0 withdraws the fixed one, and the state returns to 1, the scale following from
  // extent and limits.
  MAPSCL(0);
  EXPECT_EQ(VALMAP(35), 1);
}

TEST_F(MapCompTest, MapExtentWideningAnchorsAndShifts) {
  MAPPOS(1, 0, 0, 1, 0, 0);
  MAPEXT(-100, 0, -100, 10);
  // The pad is taken from the size of the coordinate without its sign, so at x = -100 it is about
  // +5 and the minimum stays below the maximum.
  const double pad = 0.05f * 100.0;  // the single-precision 0.05
  EXPECT_EQ(map_extent(), (std::vector<double>{-100 - pad, 0, -100 + pad, 10}));
  // The map anchor is the centre of the extent: x -100, y (0 + 10) / 2 = 5.
  EXPECT_DOUBLE_EQ(VALMAP(14), -100);
  EXPECT_DOUBLE_EQ(VALMAP(15), 5);
  // Type 2 shifts in map units and type 1 on the page. They are kept apart: the map anchor moves
  // from -100 to -99 and stays there when the page shift follows.
  MAPSHT(2, 1, 2);
  MAPSHT(1, 0.5, 0.25);
  EXPECT_DOUBLE_EQ(VALMAP(14), -99);
  EXPECT_DOUBLE_EQ(VALMAP(33), 1);
  EXPECT_FLOAT_EQ(VALMAP(7), 5.5f) << "page anchor: centre of the 10 by 8 page, shifted";
  MAPSHT(0, 0, 0);
  EXPECT_EQ(VALMAP(41), 0);
  Capture cap;
  MAPPOS(6, 0, 0, 1, 0, 0);
  EXPECT_TRUE(cap.has("Illegal positioning flag"));
  MAPSHT(3, 1, 1);
  EXPECT_TRUE(cap.has("Illegal shift type"));
  MAPLMT(3, 3, 3, 3);
  EXPECT_TRUE(cap.has(" Zero area for MAPLIMITS"));
  MAPLMT(-1, 0, 4, 4);
  EXPECT_TRUE(cap.has("WARNING map limits exceeds pagesize, setting map limits to pagesize"));
  EXPECT_EQ(VALMAP(17), 0);
}

TEST_F(MapCompTest, UndefinedMapExtentWarnsOnceForMapOne) {
  auto count = [](const Capture& c) {
    int n = 0;
    for (const auto& l : c.lines) n += l.find("WARNING the Map extent is not defined") != std::string::npos;
    return n;
  };
  Capture cap;
  int status = 0;
  MAPSET(status);
  MAPSET(status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(count(cap), 1);
  // The page slot is switched together with the map slot, so that MAPSET works on a matching pair.
  MAPKUR(2);
  pgekur(2);
  MAPSET(status);
  EXPECT_EQ(count(cap), 1) << "never for another map";
  MAPKUR(1);
  pgekur(1);
  MAPEXT(0, 0, 1, 1);  // re-arms the warning
  // A fresh record holds the undefined extent. Copying it in directly makes the extent undefined
  // again without a MAPEXT call, which would re-arm the warning once more.
  MapSlot fresh;
  std::copy(fresh.extent, fresh.extent + 4, mapcmn().cur().extent);
  MAPSET(status);
  EXPECT_EQ(count(cap), 2);
}

TEST_F(MapCompTest, VisibleExtentWithoutClippingFollowsTheLimits) {
  MAPLMT(1, 1, 9, 7);
  MAPEXT(0, 0, 100, 100);
  // The limits are 8 by 6 inches and the scale is 6 / 100 = 0.06, so without clipping the view is
  // 8 / 0.06 = 133 map units wide, more than the extent's 100.
  MAPCLP(0);
  const MapSlot& m = mapcmn().cur();
  EXPECT_DOUBLE_EQ(VALMAP(9), (1 - m.origin[0]) / m.page_per_map);
  EXPECT_DOUBLE_EQ(VALMAP(12), (7 - m.origin[1]) / m.page_per_map);
  double x1, y1, x2, y2;
  // GETMAPE gives the map extent itself even while clipping is off, and must leave the flag as it
  // found it.
  GETMAPE(x1, y1, x2, y2);
  EXPECT_EQ((std::vector<double>{x1, y1, x2, y2}), (std::vector<double>{0, 0, 100, 100}));
  EXPECT_EQ(VALMAP(16), 0) << "clipping put back";
  MAPCLP(1);
  EXPECT_EQ(VALMAP(9), 0);
}

TEST_F(MapCompTest, NewSlotTakesTheHighestLinkedSlot) {
  for (int i : {2, 3, 4}) cancmn().cls[i] = 5;
  mapcmn().slot[2].scale = 200;
  mapcmn().slot[4].scale = 400;
  pgecmn().slot[4].size[0] = 6;
  // Slots 2 and 4 both share class 5 with slot 3; the values come from slot 4, hence 400 and not
  // 200.
  TRNCPY(3);
  EXPECT_EQ(mapcmn().slot[3].scale, 400);
  EXPECT_EQ(pgecmn().slot[3].size[0], 6);
  EXPECT_EQ(pgecmn().slot[3].size_state, 1) << "a map class keeps the size state";
}

TEST_F(MapCompTest, BoxVisibility) {
  MAPEXT(0, 0, 100, 100);
  int status = 0;
  // Units 3 are map units, so the boxes are compared with the 0 to 100 extent.
  CUNITS(3, status);
  int visible = -1;
  const double inside[4] = {10, 10, 20, 20}, outside[4] = {200, 200, 300, 300};
  CVIS(inside, visible);
  EXPECT_EQ(visible, 1);
  CVIS(outside, visible);
  EXPECT_EQ(visible, 0);
}

}  // namespace
