// TrueType point instructions: glyph programs on a small square, at a size
// where one font unit is one pixel, and their effect on the fitted points
// (26.6) and on the cvt.
#include <gtest/gtest.h>

#include "fonts/truetype/tt_instance.h"
#include "sfnt_writer.h"

namespace {

enum : int {
  PUSHB1 = 0xB0, PUSHB2 = 0xB1, PUSHB3 = 0xB2, PUSHB5 = 0xB4, SVTCA_X = 0x01,
  SPVTCA_X = 0x03, SFVTCA_Y = 0x04, SHPIX = 0x38, IUP_X = 0x31, MDAP0 = 0x2E, ALIGNPTS = 0x27, ISECT = 0x0F,
  MSIRP0 = 0x3A, SRP0 = 0x10, DELTAP1 = 0x5D, ROFF = 0x7A, MIRP_ROUND = 0xE4, MD0 = 0x49, MD1 = 0x4A, GC0 = 0x46,
  GC1 = 0x47, SCFS = 0x48
};

const std::vector<std::pair<int, int>> kSquare = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};

struct Fitted {
  int status;
  std::vector<std::pair<int32_t, int32_t>> points;  // 26.6, phantoms excluded
};

// cvt: its entries in font units.
Fitted run(const std::vector<int>& program, int ppem = 2048, const std::vector<int>& cvt = {}) {
  sfnt::Bytes table;
  for (int v : cvt) table.u16(v);
  std::string font = sfnt::glyph_font({sfnt::simple_glyph(kSquare, 1, program)}, 0,
                                      cvt.empty() ? std::vector<std::pair<std::string, std::string>>{}
                                                  : std::vector<std::pair<std::string, std::string>>{{"cvt ", table.b}});
  TtMemoryInstance f(font);
  Fitted r{f.open_font(0xFFFF, 0), {}};
  if (r.status == 0) r.status = f.set_ppem(ppem);
  if (r.status == 0) r.status = f.fit(0, true);
  if (r.status) return r;
  const TtOutput& o = f.output();
  for (int i = 0; i < 4; ++i) r.points.emplace_back(o.x[i], o.y[i]);
  return r;
}

}  // namespace

TEST(TtPoints, MovesAndInterpolation) {
  constexpr int U = 64 * 200;  // the square's side in 26.6 at 2048 ppem
  struct Case {
    std::vector<int> program;
    std::vector<std::pair<int32_t, int32_t>> points;
  } cases[] = {
      // IUP[1] with one touched point shifts the whole contour.
      {{SVTCA_X, PUSHB2, 0, 64, SHPIX, IUP_X}, {{64, 0}, {U + 64, 0}, {U + 64, U}, {64, U}}},
      // MDAP[0] marks the point touched without moving it.
      {{SVTCA_X, PUSHB1, 0, MDAP0, PUSHB2, 2, 64, SHPIX, IUP_X}, {{0, 0}, {U + 64, 0}, {U + 64, U}, {0, U}}},
      // ALIGNPTS: the first-popped point 10 further on meets the other halfway.
      {{SVTCA_X, PUSHB2, 3, 10, SHPIX, PUSHB2, 0, 3, ALIGNPTS}, {{5, 0}, {U, 0}, {U, U}, {5, U}}},
      // Perpendicular vectors: the dot product is taken as 1.0, so MSIRP
      // moves along y by the x distance asked for minus the x distance.
      {{SPVTCA_X, SFVTCA_Y, PUSHB1, 0, SRP0, PUSHB2, 1, 0, MSIRP0}, {{0, 0}, {U, -U}, {U, U}, {0, U}}},
      // ISECT of two parallel lines: midway between their midpoints.
      {{PUSHB5, 0, 0, 1, 3, 2, ISECT}, {{U / 2, U / 2}, {U, 0}, {U, U}, {0, U}}},
      // DELTAP1 at ppem = delta base + 3 (here 2048 is far off: nothing).
      {{PUSHB3, 0, 0x38, 1, DELTAP1}, {{0, 0}, {U, 0}, {U, U}, {0, U}}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Fitted r = run(cases[i].program);
    ASSERT_EQ(r.status, 0) << i;
    EXPECT_EQ(r.points, cases[i].points) << i;
  }
}

TEST(TtPoints, DeltaPairsInEitherOrder) {
  // ppem 12, delta base 9: the pair of ppem nibble 3 and step 9 (+2) moves
  // its point 2/8 pixel with delta shift 3; the pair of nibble 2 is for
  // ppem 11. Each pair is pushed as its argument, then its point. The
  // matching pair applies whichever way the pairs are ordered: fonts put
  // the lowest ppem on top of the stack.
  const int arg3 = 0x39, arg2 = 0x29;
  const Fitted up = run({SVTCA_X, PUSHB5, arg2, 1, arg3, 2, 2, DELTAP1}, 12);
  const Fitted down = run({SVTCA_X, PUSHB5, arg3, 2, arg2, 1, 2, DELTAP1}, 12);
  const Fitted none = run({SVTCA_X}, 12);
  ASSERT_EQ(up.status, 0);
  ASSERT_EQ(down.status, 0);
  ASSERT_EQ(none.status, 0);
  for (const Fitted* f : {&up, &down}) {
    EXPECT_EQ(f->points[2].first, none.points[2].first + 16);
    EXPECT_EQ(f->points[1].first, none.points[1].first);
  }
}

TEST(TtPoints, MeasuresAndControlValues) {
  // At 64 ppem one font unit is 2/64 pixel: the square's side is 400 in
  // 26.6. Each program ends by writing what it measured into point 3's x
  // (SCFS), or moves point 1 itself.
  struct Case {
    const char* what;
    std::vector<int> program;
    std::vector<int> cvt;
    int32_t point, x;
  } cases[] = {
      // MIRP with rounding off: a cvt value 40 from the original distance
      // (within the cut-in of 68) is used, one 70 away is not.
      {"MIRP cvt 40 away", {SVTCA_X, ROFF, PUSHB1, 0, SRP0, PUSHB2, 1, 0, MIRP_ROUND}, {180}, 1, 360},
      {"MIRP cvt 70 away", {SVTCA_X, ROFF, PUSHB1, 0, SRP0, PUSHB2, 1, 0, MIRP_ROUND}, {165}, 1, 400},
      // After point 1 moved one pixel: MD[0] and GC[0] see the grid-fitted
      // outline, MD[1] and GC[1] the original one.
      {"MD[0]", {SVTCA_X, PUSHB2, 1, 64, SHPIX, PUSHB3, 3, 1, 0, MD0, SCFS}, {}, 3, 464},
      {"MD[1]", {SVTCA_X, PUSHB2, 1, 64, SHPIX, PUSHB3, 3, 1, 0, MD1, SCFS}, {}, 3, 400},
      {"GC[0]", {SVTCA_X, PUSHB2, 1, 64, SHPIX, PUSHB2, 3, 1, GC0, SCFS}, {}, 3, 464},
      {"GC[1]", {SVTCA_X, PUSHB2, 1, 64, SHPIX, PUSHB2, 3, 1, GC1, SCFS}, {}, 3, 400},
  };
  for (const Case& c : cases) {
    const Fitted r = run(c.program, 64, c.cvt);
    ASSERT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.points[c.point].first, c.x) << c.what;
  }
}
