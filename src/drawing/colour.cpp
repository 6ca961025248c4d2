// Colour records and colour-model conversions. Pure functions: all real
// arithmetic in double on single-precision inputs, results stored single.
#include "drawing/colour.h"

#include <algorithm>
#include <cmath>

namespace {

// Colour records and colour models meet here through one intermediate form. The writers check
// their ranges, scale into a clrvalues and let clr_pack lay it out as three words; the readers
// call clr_unpack and test the sign of pen before they touch an output. The HLS and HSV
// conversions work on plain channels and share hue_of for the hue and one sector table for the way
// back. The routines ending in C narrow their arguments to float and forward to the reference
// style. No state is kept, so calls may come in any order.
int32_t pair_word(int16_t high, int16_t low) {
  // Each half passes through uint16_t first. A low value of -1 would otherwise sign-extend and
  // overwrite the high half with ones.
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) |
                              static_cast<uint32_t>(static_cast<uint16_t>(low)));
}
// The casts back to int16_t restore the sign, so a pen stored as -1 reads back as -1 and not
// 65535.
int16_t high_half(int32_t w) { return static_cast<int16_t>(static_cast<uint32_t>(w) >> 16); }
int16_t low_half(int32_t w) { return static_cast<int16_t>(static_cast<uint32_t>(w) & 0xFFFFu); }

// Truncation toward zero into a 16-bit value.
int16_t trunc16(double v) { return static_cast<int16_t>(static_cast<int>(v)); }

bool in_range(float v, double lo, double hi) { return v >= lo && v <= hi; }  // false for NaN

// Black clipping of the readers CLRCMY and CLRRGB: the ink sum never passes full.
int clipped_black(const clrvalues& v) {
  // The largest ink decides how much black fits. With inks 20000, 5000, 0 and black 15000 the sum
  // would be 35000, so black drops to 12000.
  int mx = std::max({static_cast<int>(v.c), static_cast<int>(v.m), static_cast<int>(v.y)});
  int k = v.k;
  if (mx == CLR_FULL)
    k = 0;
  else if (k + mx > CLR_FULL)
    k = CLR_FULL - mx;
  return k;
}

// Hue sector table shared by HSVRGB and HSVCMY; any other sector gives 0, 0, 0.
void hsv_table(double h, double s, double v, double& r, double& g, double& b) {
  r = g = b = 0.0;
  // Truncation sends 360 up to just under 361 to hue 0; without it they would fall into sector 6
  // and come out black.
  if (static_cast<int>(h) == 360) h = 0.0;
  double hh = h / 60.0;
  // Sector i picks the channel order and f is the position inside it. Hue 90 with s = v = 1 gives
  // i = 1, f = 0.5, p = 0, q = 0.5, hence r 0.5, g 1, b 0.
  int i = static_cast<int>(hh);
  double f = hh - i;
  double p = v - v * s;
  double q = v - f * v * s;
  double t = f * v * s + p;
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    default: break;
  }
}

}  // namespace

// The channels' largest and smallest differ: the hue, 0..360.
double hue_of(double r, double g, double b, double mx, double mn) {
  // d must not be zero. RGBHLS and RGBHSV return early for gray, so they never divide by zero
  // here.
  double d = mx - mn;
  double rc = (mx - r) / d, gc = (mx - g) / d, bc = (mx - b) / d;
  double h;
  // Exact comparison works because mx is a copy of one of the channels. The offsets 0, 2 and 4
  // place the hue around red, green or blue: 1, 0.5, 0 gives 0.5, or 30 degrees.
  if (r == mx)
    h = bc - gc;
  else if (g == mx)
    h = 2.0 + rc - bc;
  else
    h = 4.0 + gc - rc;
  h *= 60.0;
  // Reds leaning to blue come out negative: 1, 0, 0.5 gives -30, which becomes 330.
  if (h < 0.0) h += 360.0;
  return h;
}

void clr_pack(const clrvalues& v, int32_t* clr) {
  clr[0] = pair_word(v.pen, v.c);
  clr[1] = pair_word(v.m, v.y);
  clr[2] = pair_word(v.k, v.pct);
}

clrvalues clr_unpack(const int32_t* clr) {
  clrvalues v;
  v.pen = high_half(clr[0]);
  v.c = low_half(clr[0]);
  v.m = high_half(clr[1]);
  v.y = low_half(clr[1]);
  v.k = high_half(clr[2]);
  v.pct = low_half(clr[2]);
  return v;
}

// Later checks overwrite earlier ones, so with several bad arguments the status names the last of
// them. The record is written only when all four pass.
void RGBCLR(const float& r, const float& g, const float& b, const float& p, int32_t* clr, int& status) {
  status = 0;
  if (!in_range(r, 0, 255)) status = -1;
  if (!in_range(g, 0, 255)) status = -2;
  if (!in_range(b, 0, 255)) status = -3;
  if (!in_range(p, 0, 100)) status = -10;
  if (status != 0) return;
  clrvalues v;
  v.pen = -1;
  // Ink is the complement of light: 255 gives 0, 127.5 gives 16000 and 0 gives 32000. Black stays
  // 0, so the three inks carry the whole colour.
  v.c = trunc16((1.0 - double(r) / 255.0) * 32000.0);
  v.m = trunc16((1.0 - double(g) / 255.0) * 32000.0);
  v.y = trunc16((1.0 - double(b) / 255.0) * 32000.0);
  v.k = 0;
  v.pct = trunc16(double(p) * 320.0);
  clr_pack(v, clr);
}

void CMYCLR(const float& c, const float& m, const float& y, const float& p, int32_t* clr, int& status) {
  status = 0;
  if (!in_range(c, 0, 100)) status = -1;
  if (!in_range(m, 0, 100)) status = -2;
  if (!in_range(y, 0, 100)) status = -3;
  if (!in_range(p, 0, 100)) status = -10;
  if (status != 0) return;
  clrvalues v;
  v.pen = -1;
  v.c = trunc16(double(c) * 320.0);
  v.m = trunc16(double(m) * 320.0);
  v.y = trunc16(double(y) * 320.0);
  v.k = 0;
  v.pct = trunc16(double(p) * 320.0);
  clr_pack(v, clr);
}

void HDWCLR(const int& n, int32_t* clr, int& status) {
  clrvalues v;
  v.pen = static_cast<int16_t>(n & 0xFFFF);
  clr_pack(v, clr);
  status = 0;
}

// A process colour has a negative pen; it returns status -1 and leaves n as it was.
void CLRHDW(const int32_t* clr, int& n, int& status) {
  clrvalues v = clr_unpack(clr);
  if (v.pen < 0) {
    status = -1;
    return;
  }
  n = v.pen;
  status = 0;
}

void CLRCMY(const int32_t* clr, float& c, float& m, float& y, float& p, int& status) {
  clrvalues v = clr_unpack(clr);
  if (v.pen >= 0) {
    status = -1;
    return;
  }
  // Black is folded into each ink after clipping. C 16000, M 0 and K 8000 read back as 75 and 25
  // percent.
  double k = clipped_black(v);
  c = static_cast<float>((v.c + k) / 320.0);
  m = static_cast<float>((v.m + k) / 320.0);
  y = static_cast<float>((v.y + k) / 320.0);
  p = static_cast<float>(v.pct / 320.0);
  status = 0;
}

void CLRCMYK(const int32_t* clr, float& c, float& m, float& y, float& k, float& p, int& status) {
  clrvalues v = clr_unpack(clr);
  if (v.pen >= 0) {
    status = -1;
    return;
  }
  // Black is returned separately here, so the inks need no clipping and keep their stored values.
  c = static_cast<float>(v.c / 320.0);
  m = static_cast<float>(v.m / 320.0);
  y = static_cast<float>(v.y / 320.0);
  k = static_cast<float>(v.k / 320.0);
  p = static_cast<float>(v.pct / 320.0);
  status = 0;
}

void CLRRGB(const int32_t* clr, float& r, float& g, float& b, float& p, int& status) {
  clrvalues v = clr_unpack(clr);
  if (v.pen >= 0) {
    status = -1;
    return;
  }
  double k = clipped_black(v);
  // Reverses the scaling of RGBCLR with black added: no ink and K 16000 give 127.5 in each
  // channel.
  r = static_cast<float>((1.0 - (v.c + k) / 32000.0) * 255.0);
  g = static_cast<float>((1.0 - (v.m + k) / 32000.0) * 255.0);
  b = static_cast<float>((1.0 - (v.y + k) / 32000.0) * 255.0);
  p = static_cast<float>(v.pct / 320.0);
  status = 0;
}

float HUEVAL(const float& lo, const float& hi, const float& hue) {
  double h = hue;
  // One turn either way is enough for the callers' shifts of 120 degrees on a hue of 0..360.
  if (h > 360.0) h -= 360.0;
  if (h < 0.0) h += 360.0;
  int sector = static_cast<int>(h / 60.0);
  double l = lo, u = hi;
  // The channel climbs from lo to hi over 0..60, holds hi up to 180, falls back by 240 and stays
  // at lo. A hue of exactly 360 lands in the default, which equals the value at 0.
  switch (sector) {
    case 0: return static_cast<float>(l + (u - l) * h / 60.0);
    case 1:
    case 2: return hi;
    case 3: return static_cast<float>(l + (u - l) * (240.0 - h) / 60.0);
    default: return lo;
  }
}

namespace {
// The two HLS parameters m1, m2 of a lightness and saturation.
void hls_params(double l, double s, float& m1, float& m2) {
  // m2 is the highest channel and m1 the lowest, with the lightness midway. Lightness 0.75 at
  // saturation 1 gives 1 and 0.5.
  double hi = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
  m2 = static_cast<float>(hi);
  m1 = static_cast<float>(2.0 * l - hi);
}
float shifted(float h, double by) { return static_cast<float>(double(h) + by); }
}  // namespace

// Gray skips the hue, so the -1 from RGBHLS is harmless. Otherwise one curve is read at three
// places 120 degrees apart. Results are stored while h is still needed, so an output must not
// share a variable with h.
void HLSRGB(const float& h, const float& l, const float& s, float& r, float& g, float& b) {
  if (s == 0.0f) {
    r = g = b = l;
    return;
  }
  float m1, m2;
  hls_params(l, s, m1, m2);
  r = HUEVAL(m1, m2, shifted(h, 120.0));
  g = HUEVAL(m1, m2, h);
  b = HUEVAL(m1, m2, shifted(h, -120.0));
}

void HLSCMY(const float& h, const float& l, const float& s, float& c, float& m, float& y) {
  if (s == 0.0f) {
    c = m = y = static_cast<float>(1.0 - l);
    return;
  }
  float m1, m2;
  hls_params(l, s, m1, m2);
  c = static_cast<float>(1.0 - HUEVAL(m1, m2, shifted(h, 120.0)));
  m = static_cast<float>(1.0 - HUEVAL(m1, m2, h));
  y = static_cast<float>(1.0 - HUEVAL(m1, m2, shifted(h, -120.0)));
}

void RGBHLS(const float& r, const float& g, const float& b, float& h, float& l, float& s) {
  double rr = r, gg = g, bb = b;
  double mx = std::max({rr, gg, bb}), mn = std::min({rr, gg, bb});
  double ll = (mx + mn) / 2.0;
  l = static_cast<float>(ll);
  if (mx == mn) {
    s = 0.0f;
    h = -1.0f;
    return;
  }
  // The divisor is the widest channel spread possible at this lightness, which keeps s within 0..1
  // for channels in that range: 1, 0.5, 0.5 gives 0.5 / 0.5 = 1.
  s = static_cast<float>(ll <= 0.5 ? (mx - mn) / (mx + mn) : (mx - mn) / (2.0 - mx - mn));
  h = static_cast<float>(hue_of(rr, gg, bb, mx, mn));
}

void RGBHSV(const float& r, const float& g, const float& b, float& h, float& s, float& v) {
  double rr = r, gg = g, bb = b;
  double mx = std::max({rr, gg, bb}), mn = std::min({rr, gg, bb});
  v = static_cast<float>(mx);
  // The threshold avoids dividing by zero for black, and the one on ss keeps hue_of away from
  // equal channels.
  double ss = mx > 1e-6 ? (mx - mn) / mx : 0.0;
  s = static_cast<float>(ss);
  if (ss <= 1e-6) {
    h = -1.0f;
    return;
  }
  h = static_cast<float>(hue_of(rr, gg, bb, mx, mn));
}

void HSVRGB(const float& h, const float& s, const float& v, float& r, float& g, float& b) {
  // The outputs are cleared before the inputs are read, so they must not be the same variables as
  // h, s or v.
  r = g = b = 0.0f;
  // A negative hue counts as gray, so the undefined hue from RGBHSV converts back to three
  // channels equal to v.
  if (s <= 1e-6 || h < 0.0f) {
    r = g = b = v;
    return;
  }
  double rr, gg, bb;
  hsv_table(h, s, v, rr, gg, bb);
  r = static_cast<float>(rr);
  g = static_cast<float>(gg);
  b = static_cast<float>(bb);
}

void HSVCMY(const float& h, const float& s, const float& v, float& c, float& m, float& y) {
  double rr, gg, bb;
  if (s == 0.0f)
    rr = gg = bb = v;
  else
    hsv_table(h, s, v, rr, gg, bb);
  c = static_cast<float>(1.0 - rr);
  m = static_cast<float>(1.0 - gg);
  y = static_cast<float>(1.0 - bb);
}

// The output addresses of these forwarding routines are dereferenced unchecked and must be valid.
void hlsrgbC(double h, double l, double s, float* r, float* g, float* b) {
  float hf = float(h), lf = float(l), sf = float(s);
  HLSRGB(hf, lf, sf, *r, *g, *b);
}
void rgbhlsC(double r, double g, double b, float* h, float* l, float* s) {
  float rf = float(r), gf = float(g), bf = float(b);
  RGBHLS(rf, gf, bf, *h, *l, *s);
}
void hsvrgbC(double h, double s, double v, float* r, float* g, float* b) {
  float hf = float(h), sf = float(s), vf = float(v);
  HSVRGB(hf, sf, vf, *r, *g, *b);
}
void hsvcmyC(double h, double s, double v, float* c, float* m, float* y) {
  float hf = float(h), sf = float(s), vf = float(v);
  HSVCMY(hf, sf, vf, *c, *m, *y);
}
void rgbhsvC(double r, double g, double b, float* h, float* s, float* v) {
  float rf = float(r), gf = float(g), bf = float(b);
  RGBHSV(rf, gf, bf, *h, *s, *v);
}
// The range checks see the narrowed values: 255.000001 becomes 255 as a float and passes.
void rgbclrC(double r, double g, double b, double p, int32_t* clr, int* status) {
  float rf = float(r), gf = float(g), bf = float(b), pf = float(p);
  RGBCLR(rf, gf, bf, pf, clr, *status);
}
void cmyclrC(double c, double m, double y, double p, int32_t* clr, int* status) {
  float cf = float(c), mf = float(m), yf = float(y), pf = float(p);
  CMYCLR(cf, mf, yf, pf, clr, *status);
}
void clrcmyC(const int32_t* clr, float* c, float* m, float* y, float* p, int* status) {
  CLRCMY(clr, *c, *m, *y, *p, *status);
}
void clrcmykC(const int32_t* clr, float* c, float* m, float* y, float* k, float* p, int* status) {
  CLRCMYK(clr, *c, *m, *y, *k, *p, *status);
}
void clrrgbC(const int32_t* clr, float* r, float* g, float* b, float* p, int* status) {
  CLRRGB(clr, *r, *g, *b, *p, *status);
}
void hdwclrC(int n, int32_t* clr, int* status) { HDWCLR(n, clr, *status); }
