// Polylines point by point, panels and multi-part polygons.
#include "graphics/kernel_fixture.h"
#include "drawing/colour.h"
#include "drawing/polydice.h"

namespace {
void fill_device() {
  fake_surface();
  EDGE(10, 90, 20, 80);
  driver_calls().clear();
}

// The panel vertices sent: "count:x,y" each.
std::string vertices() {
  std::string s;
  char buf[64];
  for (const DriverCall& c : driver_calls())
    if (c.kind == 'G' && c.op == 10) {
      std::snprintf(buf, sizeof buf, "%d:%g,%g ", c.count, c.reals[0], c.reals[1]);
      s += buf;
    }
  return s;
}

std::string ops() {
  std::string s;
  for (const DriverCall& c : driver_calls())
    if (c.kind == 'G') s += std::to_string(c.op) + " ";
  driver_calls().clear();
  return s;
}

const float kx[3] = {20, 60, 40}, ky[3] = {30, 30, 70};
}  // namespace

TEST_F(KernelTest, PanelsGoToAFillingDeviceVertexByVertex) {
  fill_device();
  IglCmn& g = iglcmn();
  g.dev_panels = 1;
  g.pen_quality = 1;
  iglcmn().cur_x = 5, iglcmn().cur_y = 6;
  PANEL(3, kx, ky);
  EXPECT_EQ(vertices(), "0:20,30 2:60,30 2:40,70 3:20,30 ");  // solid, the first repeated
  EXPECT_EQ(g.cur_x, 5);  // back at the point before
  driver_calls().clear();
  // Relative: two offsets make a triangle from the current point.
  MOVE(20, 30);
  VECREL();
  const float dx[2] = {40, -20}, dy[2] = {0, 40};
  driver_calls().clear();
  PANEL(2, dx, dy);
  EXPECT_EQ(vertices(), "0:20,30 2:60,30 2:40,70 3:20,30 ");
  EXPECT_EQ(g.vec_relative, 1);
  VECABS();
  // The fill kinds of the first vertex and their boundary flags.
  struct {
    int fill, tile, tiles, tile_on, flag;
    int kind;
    float third, boundary;
  } kinds[] = {{5, 0, 0, 0, 1, 1, 5, 1}, {0, 0, 0, 1, 0, 0, 0, 0}, {0, 3, 1, 1, 0, -1, 3, 1},
               {0, 3, 0, 1, 0, 0, 0, 1}};
  for (const auto& k : kinds) {
    g.fill_mode = k.fill, g.tile_number = k.tile, g.dev_tiles = k.tiles, g.tile_on = k.tile_on;
    g.fill_flag = k.flag;
    driver_calls().clear();
    PANEL(3, kx, ky);
    ASSERT_FALSE(driver_calls().empty());
    const DriverCall& first = driver_calls()[1];  // after the move
    EXPECT_EQ(first.count, k.kind) << k.fill << " " << k.tile;
    EXPECT_EQ(first.reals[3], k.boundary) << k.fill << " " << k.tile;
    if (k.kind) {
      EXPECT_EQ(first.reals[2], k.third);
    }
  }
}

TEST_F(KernelTest, PanelsAreClippedAndEmulated) {
  fill_device();
  IglCmn& g = iglcmn();
  CLIP();
  PANEL(3, kx, ky);
  // Clipped edge by edge: bottom, left, top, right; then hatched with
  // pattern 24 (no spacing yet: no strokes) in the shade colour on a device
  // without fill.
  EXPECT_EQ(ops(), "7 ");  // the moves to the current point (0, 0) lie outside the window
  // Horizontal hatch lines 10 apart from y = 30 (which meets nothing), the
  // direction alternating line by line; the apex line meets one point only.
  PATERN(24, 0, 10);
  PANEL(3, kx, ky);
  EXPECT_EQ(device_strokes(), (std::vector<Stroke>{{{25, 40}, {55, 40}}, {{50, 50}, {30, 50}}, {{35, 60}, {45, 60}}}));
  driver_calls().clear();
  // A window edge across the panel: the strokes stop at it.
  EDGE(10, 90, 20, 45);
  PANEL(3, kx, ky);
  EXPECT_EQ(device_strokes(), (std::vector<Stroke>{{{25, 40}, {55, 40}}}));
  EDGE(10, 90, 20, 80);
  g.pattern_b[24] = 0;
  driver_calls().clear();
  EXPECT_EQ(g.fill_mode, 0);
  g.fill_mode = 7;
  g.dev_panels = 1;  // a filling device without pen quality: hatched, colour kept
  NOCLIP();
  PANEL(3, kx, ky);
  EXPECT_EQ(ops(), "1 1 ");
  // Counts out of range.
  for (int n : {2, 5001, 0}) {
    PANEL(n, kx, ky);
    EXPECT_EQ(IERRNM(1), 701) << n;
  }
  EXPECT_EQ(ops(), "");
  PATERN(25, 45, 1);
  EXPECT_EQ(IERRNM(1), 28801);
  PATERN(3, 45, 0);
  EXPECT_EQ(IERRNM(1), 28803);
  DEGREE();
  PATERN(3, 90, 2);
  EXPECT_FLOAT_EQ(g.pattern_a[3], g.pi / 2);
  EXPECT_FLOAT_EQ(g.pattern_b[3], 2);
}

TEST_F(KernelTest, PolyDrawsPointByPoint) {
  fill_device();
  POLY(1, kx, ky);
  EXPECT_EQ(IERRNM(1), 301);  // one point with the pen down
  POLY(5001, kx, ky);
  EXPECT_EQ(IERRNM(1), 301);
  SKIP();
  POLY(1, kx, ky);  // a move
  EXPECT_EQ(IERRNM(1), 0);
  POLY(3, kx, ky);
  EXPECT_EQ(ops(), "1 2 2 2 ");
  EXPECT_EQ(iglcmn().cur_x, 40);  // not closed
  VECREL();
  const float dx[2] = {10, 10}, dy[2] = {0, 0};
  POLY(2, dx, dy);
  EXPECT_EQ(iglcmn().cur_x, 60);
  EXPECT_EQ(iglcmn().vec_relative, 1);
}

TEST_F(KernelTest, MultiPartPolygons) {
  fill_device();
  IglCmn& g = iglcmn();
  g.dev_polyparts = 300;
  POLSTR();
  for (int i = 0; i < 3; ++i) POLEDG(kx[i], ky[i]);
  POLCHK();
  POLEND();
  // The store holds the closed ring and fills it as one panel.
  EXPECT_EQ(polydice_store().count, 4);
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(ops(), "1 7 1 ");  // to the current point, the shade colour, back
  // A failed start makes the rest a no-operation (without a new error).
  g.error_word = 60051;
  POLEDG(1, 2);
  POLEND();
  EXPECT_EQ(IERRNM(1), 60051);
  // A device that takes them gets the four operations.
  g.dev_panels = 1;
  g.dev_polyparts = -1;
  POLSTR();
  POLEDG(1, 2);
  POLCHK();
  POLEND();
  EXPECT_EQ(ops(), "46 47 55 48 ");
}
