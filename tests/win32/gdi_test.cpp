// Drawing on in-memory surfaces: raster operations, monochrome
// conversions, palettes of the 8-bit device, pens, clipping, scrolling and
// the stand-in's font.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win32/win32.h"
#include "win32/win32_testing.h"

namespace {

// Draws on a small window surface or on memory bitmaps and reads single pixels back to check the
// drawing calls. The fixture sets the colour depth, resets the simulated system and makes a white
// 32 x 16 window whose DC the tests share. Pixels are chosen next to an edge or a change of
// colour, where an error of one would show. A test that needs another depth resets again and must
// then use a window and DC of its own.
LRESULT plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

// Gives a test a fresh window and DC at 24 bits and puts that depth back afterwards, since the
// palette test changes it for the whole process.
class Gdi : public testing::Test {
 protected:
  void SetUp() override {
    win32_set_depth(24);
    win32_reset();
    WNDCLASS wc{};
    wc.lpszClassName = "Surface";
    wc.lpfnWndProc = plain;
    // The white background is relied on by tests that check for untouched or erased pixels.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClass(&wc);
    w = CreateWindow("Surface", "", WS_POPUP, 0, 0, 32, 16, nullptr, nullptr, nullptr, nullptr);
    dc = GetDC(w);
  }
  void TearDown() override {
    win32_set_depth(24);
    win32_reset();
  }
  HWND w = nullptr;
  HDC dc = nullptr;
};

// A memory DC holding a new bitmap of the window's format.
HDC memory_with(HDC dc, int width, int height, HBITMAP* out = nullptr) {
  HDC m = CreateCompatibleDC(dc);
  // The bitmap is made to match the window's DC and not the new one, which still holds a
  // monochrome bitmap and would give a monochrome result.
  HBITMAP b = CreateCompatibleBitmap(dc, width, height);
  SelectObject(m, b);
  if (out) *out = b;
  return m;
}

TEST_F(Gdi, TernaryRasterOperations) {
  // Destination 0x00F0F0F0 (the backdrop), source 0x00CCCCCC, pattern (the
  // brush) 0x00AAAAAA, each operation checked bit for bit.
  struct Case {
    DWORD rop;
    COLORREF want;
  } cases[] = {
      {SRCCOPY, 0xCCCCCC},   {SRCAND, 0xC0C0C0},  {SRCPAINT, 0xFCFCFC},
      {SRCINVERT, 0x3C3C3C}, {BLACKNESS, 0},      {WHITENESS, 0xFFFFFF},
      {PATCOPY, 0xAAAAAA},   {DSTINVERT, 0x0F0F0F},
      {0xB8074A, 0xE2E2E2},  // source 1 keeps the destination, 0 takes the pattern
  };
  HDC src = memory_with(dc, 1, 1);
  SetPixel(src, 0, 0, 0xCCCCCC);
  HBRUSH pat = CreateSolidBrush(0xAAAAAA);
  SelectObject(dc, pat);
  for (const Case& c : cases) {
    // Put back before each operation, as the one before has overwritten the destination. For the
    // last case the high four bits are source 1100, destination 1111 and pattern 1010, giving
    // 1110; the low four are 1100, 0000 and 1010, giving 0010, hence E2.
    SetPixel(dc, 3, 3, 0xF0F0F0);
    ASSERT_TRUE(BitBlt(dc, 3, 3, 1, 1, src, 0, 0, c.rop));
    EXPECT_EQ(GetPixel(dc, 3, 3), c.want) << std::hex << c.rop;
  }
}

TEST_F(Gdi, MonochromeConversionsOfBlits) {
  // Mono to colour: 0 takes the destination's text colour, 1 its background.
  const unsigned char rows[] = {0xA0, 0, 0xA0, 0};  // 1010 on both rows
  // Rows of such a bitmap are padded to 16 bits, which is why a zero byte follows each one, and
  // the highest bit is the leftmost pixel.
  HBITMAP mono = CreateBitmap(4, 2, 1, 1, rows);
  HDC m = CreateCompatibleDC(dc);
  SelectObject(m, mono);
  SetTextColor(dc, RGB(0, 0, 255));
  SetBkColor(dc, RGB(0, 255, 0));
  ASSERT_TRUE(BitBlt(dc, 0, 0, 4, 2, m, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255));

  // Colour to mono: 1 where the source equals its background colour.
  HDC colour = memory_with(dc, 2, 1);
  SetPixel(colour, 0, 0, RGB(9, 9, 9));
  SetPixel(colour, 1, 0, RGB(200, 0, 0));
  // Set on the source DC, whose background colour decides here; in the blit above it was the
  // destination's colours that counted.
  SetBkColor(colour, RGB(9, 9, 9));
  ASSERT_TRUE(BitBlt(m, 0, 0, 2, 1, colour, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(m, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(m, 1, 0), RGB(0, 0, 0));

  // A fresh memory DC holds a 1 x 1 monochrome bitmap, so its compatible
  // bitmaps are monochrome too.
  HDC fresh = CreateCompatibleDC(dc);
  HBITMAP b = CreateCompatibleBitmap(fresh, 4, 4);
  // GetObject shows the format chosen for the bitmap without drawing on it.
  BITMAP info{};
  GetObject(b, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 1);
}

TEST_F(Gdi, StretchAndPatternBrushes) {
  HDC src = memory_with(dc, 2, 1);
  SetPixel(src, 0, 0, RGB(255, 0, 0));
  SetPixel(src, 1, 0, RGB(0, 0, 255));
  // Two pixels stretched over eight give each source pixel four columns: 0 to 3 red and 4 to 7
  // blue. The checks sit on both sides of that change.
  ASSERT_TRUE(StretchBlt(dc, 0, 0, 8, 2, src, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(GetPixel(dc, 3, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 4, 0), RGB(0, 0, 255));

  // A 2 x 2 checker pattern from a monochrome bitmap, drawn in the DC's
  // text and background colours and aligned to the brush origin.
  const unsigned char checker[] = {0x40, 0, 0x80, 0};
  // The top two bits of the rows are 01 and 10. A 0 is drawn in the text colour, so with the
  // origin at (0, 0) the pixel (10, 10) is black and its neighbours to the right and below are
  // white.
  HBRUSH b = CreatePatternBrush(CreateBitmap(2, 2, 1, 1, checker));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  RECT r{10, 10, 14, 12};
  FillRect(dc, &r, b);
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 11, 10), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 10, 11), RGB(255, 255, 255));
  // The right edge of a rectangle is not painted. Column 14 would be black if the pattern ran on,
  // so white shows that it stopped.
  EXPECT_EQ(GetPixel(dc, 14, 10), RGB(255, 255, 255)) << "outside the rectangle";
}

TEST_F(Gdi, BinaryModesOfPens) {
  struct Case {
    int mode;
    COLORREF want;
  } cases[] = {{R2_COPYPEN, 0x0000FF}, {R2_XORPEN, 0x0000F0 ^ 0x0000FF},
               {R2_NOTXORPEN, ~(0x0000F0u ^ 0x0000FFu) & 0xFFFFFF}, {R2_NOT, 0xFFFF0F}};
  SelectObject(dc, CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
  for (const Case& c : cases) {
    // The pixel is reset each round, because these modes combine the pen with what is already
    // there: 0xF0 xor 0xFF is 0x0F, and R2_NOT ignores the pen and inverts 0x0000F0 to 0xFFFF0F.
    SetPixel(dc, 5, 5, 0x0000F0);
    SetROP2(dc, c.mode);
    // A line leaves out its last point, so this one sets the single pixel (5, 5).
    POINT p[2] = {{5, 5}, {6, 5}};
    Polyline(dc, p, 2);
    EXPECT_EQ(GetPixel(dc, 5, 5), c.want) << c.mode;
  }
}

TEST_F(Gdi, GeometricPenCaps) {
  // A horizontal 6-pixel-wide line from x 10 to 20: flat caps stop at the
  // end points, square caps reach half the width past them.
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  for (auto [cap, reaches] : {std::pair{PS_ENDCAP_FLAT, false}, std::pair{PS_ENDCAP_SQUARE, true}}) {
    // Wipes the line of the round before, whose cap could otherwise be taken for this one's.
    RECT all{0, 0, 32, 16};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | cap | PS_JOIN_MITER, 6, &lb, 0, nullptr);
    ASSERT_NE(pen, nullptr);
    HGDIOBJ old = SelectObject(dc, pen);
    POINT p[2] = {{10, 8}, {20, 8}};
    Polyline(dc, p, 2);
    EXPECT_EQ(GetPixel(dc, 15, 6), RGB(0, 0, 0));
    // Half the width is 3, so a square cap reaches back to x = 7 and covers x = 8, while a flat
    // one starts at 10.
    EXPECT_EQ(GetPixel(dc, 8, 8) == RGB(0, 0, 0), reaches) << cap;
    // The pen must be out of the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC, 3, &lb, 0, nullptr), nullptr) << "cosmetic pens are 1 wide";
}

TEST_F(Gdi, EllipsePolygonAndClip) {
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  // Without an outline the black pixels come from the fill alone.
  SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, 0, 0, 10, 10);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  // A bow tie filled by the alternate rule, clipped at x = 24.
  IntersectClipRect(dc, 0, 0, 24, 16);
  // The long edges cross at (21, 7.5). At x = 20 the upper one is at about y = 6.7, so (20, 2)
  // lies above the shape, and at x = 23 the right wing spans about 5.8 to 9.2, which takes in y =
  // 7.
  POINT tie[4] = {{12, 0}, {30, 15}, {30, 0}, {12, 15}};
  SetPolyFillMode(dc, ALTERNATE);
  Polygon(dc, tie, 4);
  EXPECT_EQ(GetPixel(dc, 14, 7), RGB(0, 0, 0)) << "left wing";
  EXPECT_EQ(GetPixel(dc, 20, 2), RGB(255, 255, 255)) << "between the wings";
  EXPECT_EQ(GetPixel(dc, 23, 7), RGB(0, 0, 0));
  // This point is inside the right wing, so white here is the work of the clip.
  EXPECT_EQ(GetPixel(dc, 27, 7), RGB(255, 255, 255)) << "outside the clip";
}

TEST_F(Gdi, PaletteDeviceColours) {
  win32_set_depth(8);
  // The fixture's window and DC belong to the state before this reset; from here on the test uses
  // win and d.
  win32_reset();
  WNDCLASS wc{};
  wc.lpszClassName = "Surface";
  wc.lpfnWndProc = plain;
  RegisterClass(&wc);
  HWND win = CreateWindow("Surface", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
  HDC d = GetDC(win);
  EXPECT_EQ(GetDeviceCaps(d, BITSPIXEL), 8);
  EXPECT_EQ(GetDeviceCaps(d, SIZEPALETTE), 256);
  // LOGPALETTE ends in an array of one entry, so further entries need room behind the structure.
  std::vector<unsigned char> raw(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(raw.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 2;
  lp->palPalEntry[0] = {100, 0, 0, 0};
  lp->palPalEntry[1] = {0, 0, 100, 0};
  HPALETTE pal = CreatePalette(lp);
  SelectPalette(d, pal, FALSE);
  EXPECT_EQ(RealizePalette(d), 2u);
  // The squared distance to entry 1 is 100 + 100 = 200, and to entry 0 it is 8100 + 8100 = 16200.
  EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(10, 0, 90)), 1u);
  // Three ways to name a colour: an entry by its index, the nearest entry of the selected palette,
  // and a plain RGB, which is matched to the static colours instead.
  SetPixel(d, 0, 0, PALETTEINDEX(0));
  SetPixel(d, 1, 0, PALETTERGB(0, 10, 110));
  SetPixel(d, 2, 0, RGB(250, 250, 250));
  EXPECT_EQ(win32_client_pixel(win, 0, 0), RGB(100, 0, 0));
  EXPECT_EQ(win32_client_pixel(win, 1, 0), RGB(0, 0, 100)) << "nearest entry of the palette";
  EXPECT_EQ(win32_client_pixel(win, 2, 0), RGB(255, 255, 255)) << "nearest static colour";
  // Inverting works on palette indices: white (255) becomes black (0).
  SetROP2(d, R2_NOT);
  POINT p[2] = {{2, 0}, {3, 0}};
  Polyline(d, p, 2);
  EXPECT_EQ(win32_client_pixel(win, 2, 0), RGB(0, 0, 0));
}

TEST_F(Gdi, ScrollWindowMovesTheImageAndReportsTheBareStrip) {
  SetPixel(dc, 2, 2, RGB(255, 0, 0));
  RECT bare{};
  // Moving the image right by 5 takes the red pixel from x = 2 to 7 and bares columns 0 to 4 over
  // the full height. That strip is one rectangle, hence SIMPLEREGION, and it is erased to the
  // white background.
  EXPECT_EQ(ScrollWindowEx(w, 5, 0, nullptr, nullptr, nullptr, &bare, SW_INVALIDATE | SW_ERASE),
            SIMPLEREGION);
  EXPECT_EQ(GetPixel(dc, 7, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255));
  EXPECT_EQ(bare.left, 0);
  EXPECT_EQ(bare.right, 5);
  EXPECT_EQ(bare.bottom, 16);
}

TEST_F(Gdi, FontFacesAndMetrics) {
  struct Case {
    const char* asked;
    const char* face;
    bool fixed;
  } cases[] = {{"Courier New", "Courier New", true}, {"courier", "Courier", true},
               {"System", "System", true},           {"MS Sans Serif", "MS Sans Serif", false},
               {"Helvetica", "MS Sans Serif", false}};
  for (const Case& c : cases) {
    // A negative height asks for the size of the characters themselves; the text extent below must
    // then be 16 high.
    HFONT f = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, c.asked);
    HGDIOBJ old = SelectObject(dc, f);
    char face[40];
    GetTextFace(dc, sizeof face, face);
    EXPECT_STREQ(face, c.face) << c.asked;
    SIZE i{}, m{};
    GetTextExtentPoint32(dc, "iii", 3, &i);
    GetTextExtentPoint32(dc, "MMM", 3, &m);
    // In a fixed-pitch font three narrow and three wide letters take the same width.
    EXPECT_EQ(i.cx == m.cx, c.fixed) << c.asked;
    EXPECT_EQ(i.cy, 16);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // The lowest bit of this field is set for variable pitch, the reverse of what its name
    // TMPF_FIXED_PITCH suggests.
    EXPECT_EQ(tm.tmPitchAndFamily & 1, c.fixed ? 0 : 1) << c.asked;
    SelectObject(dc, old);
    DeleteObject(f);
  }
  // Text draws its glyphs in the text colour on an opaque background.
  SetBkColor(dc, RGB(0, 255, 0));
  TextOut(dc, 0, 0, "A", 1);
  // The corner of the character cell is not part of the "A", so it shows the background colour
  // that opaque text lays down.
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0));
}

TEST_F(Gdi, DeviceIndependentBitmapsWithPaletteIndices) {
  // A 2 x 1 DIB of 8 bits whose colour table holds indices into the DC's
  // palette (DIB_PAL_COLORS).
  std::vector<unsigned char> raw(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(raw.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 2;
  lp->palPalEntry[0] = {10, 20, 30, 0};
  lp->palPalEntry[1] = {40, 50, 60, 0};
  // Selected before the bitmap is made, since the colour table is looked up in the palette of this
  // DC.
  SelectPalette(dc, CreatePalette(lp), FALSE);
  // With DIB_PAL_COLORS the table holds 16-bit indices, so two colours take 4 bytes and not 8.
  std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + 4);
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 1, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
  // The order is swapped on purpose to show both lookups: pixel 0 uses table slot 0, which names
  // palette entry 1, and so comes out as (40, 50, 60).
  const WORD indices[2] = {1, 0};
  std::memcpy(bi->bmiColors, indices, sizeof indices);
  // Two pixels padded to the 4 bytes that a row of a DIB must fill.
  const unsigned char pixels[4] = {0, 1, 0, 0};
  HBITMAP b = CreateDIBitmap(dc, &bi->bmiHeader, CBM_INIT, pixels, bi, DIB_PAL_COLORS);
  ASSERT_NE(b, nullptr);
  HDC m = CreateCompatibleDC(dc);
  SelectObject(m, b);
  EXPECT_EQ(GetPixel(m, 0, 0), RGB(40, 50, 60));
  EXPECT_EQ(GetPixel(m, 1, 0), RGB(10, 20, 30));
  bi->bmiHeader.biBitCount = 7;
  // A depth of 7 bits is no valid DIB format, and the call returns null although the rest of the
  // header is unchanged.
  EXPECT_EQ(CreateDIBitmap(dc, &bi->bmiHeader, CBM_INIT, pixels, bi, DIB_PAL_COLORS), nullptr);
}

}  // namespace
