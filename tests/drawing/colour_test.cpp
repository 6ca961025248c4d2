// Colour records and colour-model conversions.
#include <gtest/gtest.h>

#include "drawing/colour.h"

namespace {

// Packs the six values into clr, which must have room for three words, and also returns them
// unpacked.
clrvalues record_of(int16_t pen, int16_t c, int16_t m, int16_t y, int16_t k, int16_t pct, int32_t* clr) {
  clrvalues v{pen, c, m, y, k, pct};
  clr_pack(v, clr);
  return v;
}

TEST(ColourRecord, PackingPutsFirstValueOfEachPairHigh) {
  int32_t clr[3];
  record_of(-1, 100, 200, 300, 400, 500, clr);
  // Pen -1 is 0xFFFF in 16 bits and 100 is 0x64, so the first word is 0xFFFF0064.
  EXPECT_EQ(clr[0], static_cast<int32_t>(0xFFFF0064u));
  EXPECT_EQ(clr[1], 200 * 65536 + 300);
  EXPECT_EQ(clr[2], 400 * 65536 + 500);
  clrvalues v = clr_unpack(clr);
  EXPECT_EQ(v.pen, -1);
  EXPECT_EQ(v.c, 100);
  EXPECT_EQ(v.pct, 500);
  // Starting from 1 shows that the call itself stores the 0.
  int st = 1;
  HDWCLR(7, clr, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(clr[0], 7 * 65536);
  EXPECT_EQ(clr[1], 0);
  EXPECT_EQ(clr[2], 0);
}

TEST(ColourRecord, RgbBuilderRangesAndValues) {
  // Recognisable words show that a refused call leaves the record as it was.
  int32_t clr[3] = {11, 22, 33};
  int st = 0;
  RGBCLR(300.0f, 0.0f, -1.0f, 50.0f, clr, st);
  EXPECT_EQ(st, -3);  // blue overwrites the red failure
  EXPECT_EQ(clr[0], 11);
  EXPECT_EQ(clr[1], 22);
  EXPECT_EQ(clr[2], 33);
  // The last argument is a percentage, so 100.5 is just out of range and has its own status, -10.
  RGBCLR(10.0f, 10.0f, 10.0f, 100.5f, clr, st);
  EXPECT_EQ(st, -10);
  RGBCLR(0.0f, 300.0f, 0.0f, 1.0f, clr, st);
  EXPECT_EQ(st, -2);
  // RGB is stored as its complement: black becomes full ink, 32000, in c, m and y, while k stays
  // 0. A percentage is scaled by 320, so 100 also gives 32000.
  RGBCLR(0.0f, 0.0f, 0.0f, 100.0f, clr, st);
  ASSERT_EQ(st, 0);
  clrvalues v = clr_unpack(clr);
  EXPECT_EQ(v.pen, -1);
  EXPECT_EQ(v.c, 32000);
  EXPECT_EQ(v.m, 32000);
  EXPECT_EQ(v.y, 32000);
  EXPECT_EQ(v.k, 0);
  EXPECT_EQ(v.pct, 32000);
  RGBCLR(255.0f, 255.0f, 255.0f, 0.0f, clr, st);
  v = clr_unpack(clr);
  EXPECT_EQ(v.c, 0);
  EXPECT_EQ(v.m, 0);
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(v.pct, 0);
  CMYCLR(50.0f, 25.0f, 101.0f, 0.0f, clr, st);
  EXPECT_EQ(st, -3);
  // At 320 units per percent, 50, 25, 10 and 20 become 16000, 8000, 3200 and 6400.
  CMYCLR(50.0f, 25.0f, 10.0f, 20.0f, clr, st);
  v = clr_unpack(clr);
  EXPECT_EQ(v.c, 16000);
  EXPECT_EQ(v.m, 8000);
  EXPECT_EQ(v.y, 3200);
  EXPECT_EQ(v.pct, 6400);
}

TEST(ColourRecord, ReadersClipBlackAndRefuseHardwareColours) {
  int32_t clr[3];
  float r = -5, g = -5, b = -5, p = -5;
  int st = 0;
  // Cyan is already at 32000, which leaves no room for black, so the 5000 counts as 0 and green
  // and blue stay at 255.
  record_of(-1, 32000, 0, 0, 5000, 0, clr);
  CLRRGB(clr, r, g, b, p, st);
  EXPECT_EQ(st, 0);
  EXPECT_FLOAT_EQ(r, 0.0f);
  EXPECT_FLOAT_EQ(g, 255.0f);
  EXPECT_FLOAT_EQ(b, 255.0f);
  // The largest ink is 30000, leaving 32000 - 30000 = 2000 for black. Magenta then counts as 2000,
  // and the percentage is 3200 / 320 = 10.
  record_of(-1, 30000, 0, 0, 5000, 3200, clr);
  CLRRGB(clr, r, g, b, p, st);
  EXPECT_FLOAT_EQ(r, 0.0f);  // K taken as 2000
  EXPECT_NEAR(g, 255.0 * (1 - 2000.0 / 32000), 1e-3);
  EXPECT_FLOAT_EQ(p, 10.0f);
  float c, m, y, k;
  CLRCMY(clr, c, m, y, p, st);
  EXPECT_FLOAT_EQ(c, 100.0f);
  EXPECT_FLOAT_EQ(m, 6.25f);
  CLRCMYK(clr, c, m, y, k, p, st);
  EXPECT_FLOAT_EQ(k, 5000.0f / 320.0f);  // no clipping here

  int n = -1;
  HDWCLR(5, clr, st);
  CLRHDW(clr, n, st);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(st, 0);
  // The 77 must survive, since a record holding a pen number has no RGB value to give.
  r = 77;
  CLRRGB(clr, r, g, b, p, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(r, 77);
  CLRCMY(clr, c, m, y, p, st);
  EXPECT_EQ(st, -1);
  // Pen -1 marks a record without a hardware number, so the opposite reader refuses it and keeps
  // n.
  record_of(-1, 0, 0, 0, 0, 0, clr);
  n = 9;
  CLRHDW(clr, n, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(n, 9);
  // The terminated-string entry gives the same answer.
  record_of(-1, 32000, 0, 0, 0, 0, clr);
  int cst = 1;
  clrrgbC(clr, &r, &g, &b, &p, &cst);
  EXPECT_EQ(cst, 0);
  EXPECT_FLOAT_EQ(r, 0.0f);
  EXPECT_FLOAT_EQ(g, 255.0f);
}

// The hue is first brought into 0 to 360 and then falls into a sector of 60 degrees. At 30 the
// rising ramp gives 0.2 + 0.6 * 30 / 60 = 0.5; 210 lies halfway down the falling one.
TEST(ColourModels, HueValueSectors) {
  EXPECT_FLOAT_EQ(HUEVAL(0.2f, 0.8f, 420.0f), 0.8f);   // 60: sector 1
  EXPECT_FLOAT_EQ(HUEVAL(0.2f, 0.8f, -30.0f), 0.2f);   // 330: sector 5
  EXPECT_FLOAT_EQ(HUEVAL(0.2f, 0.8f, 30.0f), 0.5f);    // sector 0 ramp
  EXPECT_FLOAT_EQ(HUEVAL(0.2f, 0.8f, 210.0f), 0.5f);   // sector 3 ramp
}

TEST(ColourModels, GreysAndSpecialHues) {
  float h, l, s, r, g, b;
  RGBHLS(0.5f, 0.5f, 0.5f, h, l, s);
  EXPECT_EQ(s, 0.0f);
  // A grey has no hue, which is reported as -1; the way back accepts that value when the
  // saturation is 0.
  EXPECT_EQ(h, -1.0f);
  HLSRGB(-1.0f, 0.5f, 0.0f, r, g, b);
  EXPECT_EQ(r, 0.5f);
  EXPECT_EQ(g, 0.5f);
  EXPECT_EQ(b, 0.5f);
  float r0, g0, b0;
  HSVRGB(0.0f, 1.0f, 1.0f, r0, g0, b0);
  HSVRGB(360.0f, 1.0f, 1.0f, r, g, b);
  EXPECT_EQ(r, r0);
  EXPECT_EQ(g, g0);
  EXPECT_EQ(b, b0);
  // Unlike HUEVAL, this conversion does not wrap a hue above 360: it gives black.
  HSVRGB(400.0f, 1.0f, 1.0f, r, g, b);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(b, 0.0f);
  hsvrgbC(-1.0, 0.0, 0.3, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 0.3f);
  EXPECT_FLOAT_EQ(b, 0.3f);
}

TEST(ColourModels, RoundTripsOverATableOfColours) {
  const float colours[][3] = {{1, 0, 0},     {0, 1, 0},       {0, 0, 1},     {1, 1, 0},   {0, 1, 1},
                              {1, 0, 1},     {0.2f, 0.4f, 0.6f}, {0.9f, 0.1f, 0.3f}, {0.5f, 0.25f, 0.75f},
                              {0.1f, 0.1f, 0.1f}, {1, 1, 1}, {0.3f, 0.8f, 0.2f}};
  for (const auto& c : colours) {
    float h, s, v, r, g, b;
    RGBHSV(c[0], c[1], c[2], h, s, v);
    HSVRGB(h, s, v, r, g, b);
    EXPECT_NEAR(r, c[0], 1e-5) << c[0] << "," << c[1] << "," << c[2];
    EXPECT_NEAR(g, c[1], 1e-5);
    EXPECT_NEAR(b, c[2], 1e-5);
    float l;
    RGBHLS(c[0], c[1], c[2], h, l, s);
    HLSRGB(h, l, s, r, g, b);
    EXPECT_NEAR(r, c[0], 1e-5) << c[0] << "," << c[1] << "," << c[2];
    EXPECT_NEAR(g, c[1], 1e-5);
    EXPECT_NEAR(b, c[2], 1e-5);
    float cy, ma, ye;
    HLSCMY(h, l, s, cy, ma, ye);
    EXPECT_NEAR(cy, 1 - c[0], 1e-5);
    EXPECT_NEAR(ye, 1 - c[2], 1e-5);
    // h and s hold the HLS values by now, so the HSV set must be computed again before HSVCMY uses
    // it.
    RGBHSV(c[0], c[1], c[2], h, s, v);
    HSVCMY(h, s, v, cy, ma, ye);
    EXPECT_NEAR(ma, 1 - c[1], 1e-5);
  }
  float h, s, v;
  rgbhsvC(1.0, 0.0, 0.0, &h, &s, &v);
  EXPECT_EQ(h, 0.0f);
  rgbhsvC(0.0, 0.0, 1.0, &h, &s, &v);
  EXPECT_FLOAT_EQ(h, 240.0f);
}

}  // namespace
