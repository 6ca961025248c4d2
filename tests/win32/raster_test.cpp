// Pixel identity of the pen and brush rasteriser: thin lines against a
// plain per-pixel walk written here, and a table of scenes (ROPs, dashes,
// wide pens, polygons in both fill modes, clipping at every edge, the
// palette device) against digests of the pixels they set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "win32/win32.h"
#include "win32/win32_testing.h"

namespace {

// Draws lines, polygons and brushes over a patterned surface and judges the whole surface, so that
// a pixel set in the wrong place counts as much as one left out. Thin lines are drawn twice, once
// by the library and once by reference_line into a copy held in memory, and the two are compared
// at the end. The other shapes are drawn from a table of scenes, and a digest of the pixels is
// compared with a stored value. Both ways need open() first, which rebuilds the window and its
// backdrop at the wanted depth.
constexpr int kW = 96, kH = 64;

LRESULT plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

// Neighbouring pixels differ, so a shifted line or a wrong raster operation shows in the result;
// (1, 0) gives (37, 5, 13) and (0, 1) gives (11, 29, 13). The masks keep each part within a byte.
COLORREF backdrop(int x, int y) {
  return RGB((x * 37 + y * 11) & 0xFF, (x * 5 + y * 29) & 0xFF, ((x ^ y) * 13) & 0xFF);
}

class Raster : public testing::Test {
 protected:
  // Called by the tests and not from SetUp, because scenes differ in depth and each must start
  // from an untouched backdrop.
  void open(int depth) {
    win32_set_depth(depth);
    win32_reset();
    WNDCLASS wc{};
    wc.lpszClassName = "Raster";
    wc.lpfnWndProc = plain;
    RegisterClass(&wc);
    w = CreateWindow("Raster", "", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
    dc = GetDC(w);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) SetPixel(dc, x, y, backdrop(x, y));
  }
  void TearDown() override {
    win32_set_depth(24);
    win32_reset();
  }
  std::vector<COLORREF> pixels() const {
    std::vector<COLORREF> v;
    // Row by row, so the pixel (x, y) is at y * kW + x, the index reference_line uses. Tests call
    // this with a clip still set and expect the pixels outside it to be read as well.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) v.push_back(GetPixel(dc, x, y));
    return v;
  }
  HWND w = nullptr;
  HDC dc = nullptr;
};

// Binary raster operation by its truth table, as the R2_ codes define it.
COLORREF rop2_of(int mode, COLORREF p, COLORREF d) {
  // Modes run from 1 to 16. Less one, bit i of the code is the result for pen bit i / 2 and
  // destination bit i % 2. R2_XORPEN is 7, so the code is 6, binary 0110: the result is 1 where
  // just one of the two is 1.
  unsigned code = static_cast<unsigned>(mode - 1);
  COLORREF r = 0;
  for (unsigned i = 0; i < 4; ++i)
    if ((code >> i) & 1) r |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
  // The complements also set the top byte, which is no part of the colour.
  return r & 0xFFFFFF;
}

// Reference one-pixel line: every Bresenham step tested against the clip,
// the last point left out, the dash counter counting every step.
void reference_line(std::vector<COLORREF>& px, const RECT& clip, int mode, COLORREF v, int style,
                    int x0, int y0, int x1, int y1) {
  // dy is kept negative, as this form of the walk needs, and 64-bit numbers leave room for far end
  // points.
  long long dx = std::llabs(static_cast<long long>(x1) - x0), dy = -std::llabs(static_cast<long long>(y1) - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  long long err = dx + dy, n = 0;
  // Stops on reaching the end point, before drawing it, so a segment of no length sets nothing.
  while (x0 != x1 || y0 != y1) {
    // A dot is one step on and one off; a dash is 18 on and 6 off.
    bool on = style == PS_DOT ? (n % 2 == 0) : style == PS_DASH ? (n % 24 < 18) : true;
    // The clip is tested before the pixel is indexed, so it must already lie within the surface.
    if (on && x0 >= clip.left && x0 < clip.right && y0 >= clip.top && y0 < clip.bottom) {
      COLORREF& d = px[static_cast<size_t>(y0) * kW + x0];
      d = rop2_of(mode, v, d);
    }
    ++n;
    // Both tests use the error from before the step, so one step can move in x and y together.
    // From (0, 0) to (3, 1) the walk sets (0, 0), (1, 0) and (2, 1).
    long long e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

TEST_F(Raster, ThinLinesMatchThePlainWalkInEveryOctantAndClip) {
  // Random segments, many far outside the surface, through random clip
  // rectangles (some empty, some past the surface), each style and mode.
  open(24);
  // A fixed seed repeats the run. The expected pixels are worked out from the same draws, so the
  // test does not depend on which numbers a library's distributions yield.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> near(-20, kW + 20), far(-5000, 5000), pick(0, 3), mode(1, 16);
  // Taken after open(), so the copy starts as the same backdrop and then gathers the lines of
  // every round.
  std::vector<COLORREF> want = pixels();
  const int styles[] = {PS_SOLID, PS_DOT, PS_DASH};
  for (int round = 0; round < 60; ++round) {
    RECT clip{near(rng), near(rng), near(rng), near(rng)};
    if (round % 7 == 0) clip = RECT{0, 0, kW, kH};
    // Removes the clip of the round before; IntersectClipRect can only make a region smaller.
    SelectClipRgn(dc, nullptr);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    // The clip cut to the surface, which reference_line needs to stay within its array. Random
    // edges may be in reverse order, and then no pixel passes.
    RECT eff{std::max<LONG>(0, clip.left), std::max<LONG>(0, clip.top), std::min<LONG>(kW, clip.right),
             std::min<LONG>(kH, clip.bottom)};
    const int style = styles[round % 3];
    const COLORREF colour = RGB(rng() & 0xFF, rng() & 0xFF, rng() & 0xFF);
    HPEN pen = CreatePen(style, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    const int m = mode(rng);
    SetROP2(dc, m);
    for (int k = 0; k < 12; ++k) {
      // About one coordinate in four is taken far away, so that many segments cross the surface
      // with one or both ends outside it.
      auto coord = [&](int limit_far) { return pick(rng) == 0 ? limit_far : near(rng); };
      POINT pts[3] = {{coord(far(rng)), coord(far(rng))}, {coord(far(rng)), coord(far(rng))},
                      {near(rng), near(rng)}};
      if (k % 5 == 0) pts[1] = pts[0];  // a zero-length segment
      ASSERT_TRUE(Polyline(dc, pts, 3));
      // Three points make two segments. The reference starts its dash count at 0 in each call, so
      // the pattern is expected to begin again at the middle point.
      for (int i = 0; i < 2; ++i)
        reference_line(want, eff, m, colour, style, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  // Long lines crossing the surface from far away, whose walk is entered
  // part-way.
  SelectClipRgn(dc, nullptr);
  IntersectClipRect(dc, 3, 2, kW - 4, kH - 3);
  std::uniform_int_distribution<int> very_far(-300000, 300000);
  for (int style : styles) {
    HPEN pen = CreatePen(style, 1, RGB(10, 220, 120));
    HGDIOBJ old = SelectObject(dc, pen);
    // Under XOR a pixel drawn twice by one line would turn back to its old colour and so show as
    // an error.
    SetROP2(dc, R2_XORPEN);
    for (int k = 0; k < 8; ++k) {
      POINT a{very_far(rng), near(rng)}, b{very_far(rng), near(rng)};
      // Swapping x and y in every second round makes steep lines out of flat ones.
      if (k % 2) std::swap(a.x, a.y), std::swap(b.x, b.y);
      POINT pts[2] = {a, k % 4 == 3 ? POINT{near(rng), near(rng)} : b};
      ASSERT_TRUE(Polyline(dc, pts, 2));
      reference_line(want, RECT{3, 2, kW - 4, kH - 3}, R2_XORPEN, RGB(10, 220, 120), style, pts[0].x, pts[0].y,
                     pts[1].x, pts[1].y);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  SetROP2(dc, R2_COPYPEN);
  std::vector<COLORREF> got = pixels();
  int wrong = 0;
  // Counts each differing pixel but describes only the first five, to keep a broad failure
  // readable.
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i] && ++wrong <= 5)
      ADD_FAILURE() << "pixel (" << i % kW << ", " << i / kW << ") " << std::hex << got[i] << " want "
                    << want[i];
  EXPECT_EQ(wrong, 0);
}

// FNV-1a of the pixels shown.
std::uint64_t digest(const std::vector<COLORREF>& px) {
  // Four bytes of each colour are fed in from the lowest up, so the digest does not depend on the
  // byte order of the machine.
  std::uint64_t h = 1469598103934665603ull;
  for (COLORREF c : px)
    for (int b = 0; b < 4; ++b) h = (h ^ ((c >> (8 * b)) & 0xFF)) * 1099511628211ull;
  return h;
}

void star(HDC dc, int cx, int cy, int r) {
  // 32 spokes, 11.25 degrees apart, take in each octant as well as the level, upright and diagonal
  // directions. With a one-pixel pen the shared centre is drawn 32 times, an even number, so under
  // XOR it ends as it began.
  for (int a = 0; a < 32; ++a) {
    double t = a * 3.14159265358979 / 16;
    POINT p[2] = {{cx, cy}, {cx + static_cast<int>(r * std::cos(t)), cy + static_cast<int>(r * std::sin(t))}};
    Polyline(dc, p, 2);
  }
}

const POINT kConvex[] = {{10, 8}, {60, 4}, {88, 30}, {50, 58}, {6, 40}};
const POINT kConcave[] = {{4, 4}, {90, 6}, {50, 30}, {92, 60}, {8, 56}, {30, 30}};
// The middle is enclosed twice in the same direction, so ALTERNATE leaves it open and WINDING
// fills it.
const POINT kCrossed[] = {{48, 2}, {60, 62}, {2, 20}, {94, 22}, {30, 62}};  // a pentagram
const POINT kOutside[] = {{-400, -300}, {500, 20}, {40, 900}, {-50, 50}};

void polygon(HDC dc, const POINT* p, int n, int mode) {
  SetPolyFillMode(dc, mode);
  Polygon(dc, p, n);
}

// Takes over the pen: it is put out of the DC and deleted after drawing, so the caller must not
// use it again. with_brush does the same for brushes.
void with_pen(HDC dc, HPEN pen, const std::function<void()>& draw) {
  HGDIOBJ old = SelectObject(dc, pen);
  draw();
  SelectObject(dc, old);
  DeleteObject(pen);
}

void with_brush(HDC dc, HBRUSH brush, const std::function<void()>& draw) {
  HGDIOBJ old = SelectObject(dc, brush);
  draw();
  SelectObject(dc, old);
  DeleteObject(brush);
}

HBRUSH checker_brush() {
  const unsigned char bits[] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  HBITMAP b = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH br = CreatePatternBrush(b);
  // The brush keeps its own copy of the pattern, so the bitmap can go at once.
  DeleteObject(b);
  return br;
}

TEST_F(Raster, ScenesKeepTheirPixels) {
  struct Scene {
    const char* name;
    int depth;
    RECT clip;  // right <= left: none
    std::function<void(HDC)> draw;
    std::uint64_t want;
  };
  const RECT none{0, 0, 0, 0}, inner{13, 9, 81, 51};
  auto lines_in = [](int mode, int style) {
    // Captured by value, because the scene runs after the call that made it has returned.
    return [mode, style](HDC dc) {
      SetROP2(dc, mode);
      with_pen(dc, CreatePen(style, 1, RGB(200, 40, 90)), [&] {
        star(dc, 48, 32, 60);
        // Centred near the top left corner, this star runs over two edges of the surface.
        star(dc, 5, 5, 20);
      });
    };
  };
  auto wide = [](int style, int width) {
    return [style, width](HDC dc) {
      LOGBRUSH lb{BS_SOLID, RGB(20, 150, 220), 0};
      // A negative style picks the plain CreatePen call, whose result is compared with the
      // geometric pens.
      HPEN pen = style < 0 ? CreatePen(PS_SOLID, width, lb.lbColor)
                           : ExtCreatePen(PS_GEOMETRIC | style, width, &lb, 0, nullptr);
      SetROP2(dc, R2_XORPEN);
      with_pen(dc, pen, [&] {
        POINT zig[] = {{8, 8}, {40, 50}, {60, 10}, {90, 40}, {70, 60}, {-10, 70}};
        Polyline(dc, zig, 6);
        star(dc, 48, 32, 40);
      });
    };
  };
  auto fill = [](const POINT* p, int n, int mode, int rop, bool pattern, bool null_pen) {
    return [=](HDC dc) {
      SetROP2(dc, rop);
      // These two colours matter for the checker brush alone, whose 0 bits take the text colour
      // and 1 bits the background; the solid brush ignores them.
      SetTextColor(dc, RGB(250, 250, 0));
      SetBkColor(dc, RGB(0, 0, 120));
      HBRUSH brush = pattern ? checker_brush() : CreateSolidBrush(RGB(90, 200, 30));
      with_brush(dc, brush, [&] {
        with_pen(dc, CreatePen(null_pen ? PS_NULL : PS_SOLID, 1, RGB(255, 0, 0)),
                 [&] { polygon(dc, p, n, mode); });
      });
    };
  };
  const Scene scenes[] = {
      {"copy solid", 24, none, lines_in(R2_COPYPEN, PS_SOLID), 0xa6c0f6aed028a86dull},
      {"copy solid clipped", 24, inner, lines_in(R2_COPYPEN, PS_SOLID), 0x5446acbe350737ccull},
      {"xor dot clipped", 24, inner, lines_in(R2_XORPEN, PS_DOT), 0x4935cc6525d1748dull},
      {"not dash clipped", 24, inner, lines_in(R2_NOT, PS_DASH), 0xf4335e9ac6378752ull},
      {"merge solid", 24, none, lines_in(R2_MERGEPEN, PS_SOLID), 0x644ff48c216f84c9ull},
      {"mask solid clipped", 24, inner, lines_in(R2_MASKPEN, PS_SOLID), 0x12a9526f47f5bfc4ull},
      {"nop", 24, none, lines_in(R2_NOP, PS_SOLID), 0xe1e5049f5dbda183ull},
      {"black and white", 24, inner,
       [&](HDC dc) {
         lines_in(R2_BLACK, PS_SOLID)(dc);
         lines_in(R2_WHITE, PS_DASH)(dc);
       },
       0x1b988de29d16503dull},
      {"cosmetic width 3", 24, none, wide(-1, 3), 0xd15703f2d25e5f07ull},
      {"round width 5 clipped", 24, inner, wide(PS_ENDCAP_ROUND | PS_JOIN_ROUND, 5), 0xdd62d620c2d4f02full},
      {"square mitre width 4", 24, inner, wide(PS_ENDCAP_SQUARE | PS_JOIN_MITER, 4), 0xb37a8b49946d2d87ull},
      {"flat bevel width 2", 24, none, wide(PS_ENDCAP_FLAT | PS_JOIN_BEVEL, 2), 0x5444407d889e96e1ull},
      {"convex", 24, none, fill(kConvex, 5, ALTERNATE, R2_COPYPEN, false, false), 0x382315b30f76002bull},
      {"concave clipped", 24, inner, fill(kConcave, 6, ALTERNATE, R2_COPYPEN, false, false), 0x250cd0b5c524b933ull},
      {"crossed alternate", 24, none, fill(kCrossed, 5, ALTERNATE, R2_COPYPEN, false, false), 0x582c835f3f49d074ull},
      {"crossed winding", 24, none, fill(kCrossed, 5, WINDING, R2_COPYPEN, false, true), 0x1965e43ecb91ffa8ull},
      {"crossed winding xor clipped", 24, inner, fill(kCrossed, 5, WINDING, R2_XORPEN, false, false), 0x1bdbdb8f5108659bull},
      {"concave pattern", 24, none, fill(kConcave, 6, WINDING, R2_COPYPEN, true, false), 0x8c46659aa3788bebull},
      {"pattern xor clipped", 24, inner, fill(kConvex, 5, ALTERNATE, R2_XORPEN, true, true), 0x61cd25914450cf13ull},
      {"beyond the surface", 24, inner, fill(kOutside, 4, ALTERNATE, R2_COPYPEN, false, false), 0xd72213a7ba6df227ull},
      {"rectangles and ellipse", 24, inner,
       [&](HDC dc) {
         RECT r{-5, 20, 70, 80};
         HBRUSH pattern = checker_brush();
         FillRect(dc, &r, pattern);
         DeleteObject(pattern);
         HBRUSH solid = CreateSolidBrush(RGB(10, 20, 250));
         RECT r2{40, -10, 200, 30};
         FillRect(dc, &r2, solid);
         SetROP2(dc, R2_XORPEN);
         // The brush is handed over here and deleted at the end, so it has to come after the
         // FillRect that also uses it.
         with_brush(dc, solid, [&] {
           Rectangle(dc, 20, 5, 90, 45);
           Ellipse(dc, 5, 10, 60, 62);
         });
       },
       0xbc26e7e625b48cafull},
      {"palette lines", 8, inner, lines_in(R2_XORPEN, PS_SOLID), 0xebf20726e035520bull},
      {"palette fill", 8, none, fill(kCrossed, 5, WINDING, R2_COPYPEN, false, false), 0x48b031bc840a1b0full},
  };
  for (const Scene& s : scenes) {
    // Each scene gets a new surface, so its digest does not depend on the scenes before it.
    open(s.depth);
    // An empty rectangle means no clip here; passing it on would clip everything away.
    if (s.clip.right > s.clip.left) IntersectClipRect(dc, s.clip.left, s.clip.top, s.clip.right, s.clip.bottom);
    s.draw(dc);
    const std::uint64_t got = digest(pixels());
    char hex[24];
    // Written in the form of the table's entries, so a failure shows the value found in the same
    // notation as the one expected.
    std::snprintf(hex, sizeof hex, "0x%016llxull", static_cast<unsigned long long>(got));
    EXPECT_EQ(got, s.want) << s.name << ": " << hex;
  }
}

TEST_F(Raster, InjectedFailuresStillReachTheLineCalls) {
  open(24);
  const POINT pts[3] = {{1, 1}, {20, 9}, {4, 30}};
  for (const char* call : {"Polyline", "Polygon"}) {
    // Arms one failure for the named call: the first call below returns false with this error
    // code, and the second, with the same points, succeeds.
    win32_fail_next(call, ERROR_INVALID_PARAMETER);
    const bool polygon = std::string(call) == "Polygon";
    EXPECT_FALSE(polygon ? Polygon(dc, pts, 3) : Polyline(dc, pts, 3)) << call;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << call;
    EXPECT_TRUE(polygon ? Polygon(dc, pts, 3) : Polyline(dc, pts, 3)) << call << " fails once only";
  }
}

}  // namespace
