// Colour records and colour models of the symbol library: the three-word
// colour record and conversions between hardware colours, RGB, CMY(K), HLS, HSV.
#pragma once
#include <cstdint>

// The colour record `clrrec`: three 32-bit words holding six signed 16-bit
// values in logical order pen, C, M, Y, K, percentage. Word 1 is
// pen * 65536 + (C & 0xFFFF), word 2 M and Y, word 3 K and percentage, the
// first value of each pair in the high half. C, M, Y, K and the percentage
// run 0..32000 (percentage = percent * 320); pen is a hardware colour
// number (>= 0) or -1 for a process colour.
constexpr int CLR_WORDS = 3;
constexpr int CLR_FULL = 32000;

// The six values of a record, in logical order.
struct clrvalues {
  int16_t pen = 0, c = 0, m = 0, y = 0, k = 0, pct = 0;
};
void clr_pack(const clrvalues& v, int32_t* clr);
clrvalues clr_unpack(const int32_t* clr);

// Routine style: arguments by reference, status last (0 = success).
void RGBCLR(const float& r, const float& g, const float& b, const float& p, int32_t* clr, int& status);
void CMYCLR(const float& c, const float& m, const float& y, const float& p, int32_t* clr, int& status);
void HDWCLR(const int& n, int32_t* clr, int& status);
void CLRHDW(const int32_t* clr, int& n, int& status);
void CLRCMY(const int32_t* clr, float& c, float& m, float& y, float& p, int& status);
void CLRCMYK(const int32_t* clr, float& c, float& m, float& y, float& k, float& p, int& status);
void CLRRGB(const int32_t* clr, float& r, float& g, float& b, float& p, int& status);
void HLSRGB(const float& h, const float& l, const float& s, float& r, float& g, float& b);
void RGBHLS(const float& r, const float& g, const float& b, float& h, float& l, float& s);
void HSVRGB(const float& h, const float& s, const float& v, float& r, float& g, float& b);
void RGBHSV(const float& r, const float& g, const float& b, float& h, float& s, float& v);
void HSVCMY(const float& h, const float& s, const float& v, float& c, float& m, float& y);
void HLSCMY(const float& h, const float& l, const float& s, float& c, float& m, float& y);
float HUEVAL(const float& lo, const float& hi, const float& hue);

// Terminated-string style: numbers by value (64-bit floats converted to
// 32-bit before the call), results through their addresses.
// HLS/HSV components are 0..1, hue in degrees (-1 = undefined).
void hlsrgbC(double h, double l, double s, float* r, float* g, float* b);
void rgbhlsC(double r, double g, double b, float* h, float* l, float* s);
void hsvrgbC(double h, double s, double v, float* r, float* g, float* b);
void hsvcmyC(double h, double s, double v, float* c, float* m, float* y);
void rgbhsvC(double r, double g, double b, float* h, float* s, float* v);
void rgbclrC(double r, double g, double b, double p, int32_t* clr, int* status);
void cmyclrC(double c, double m, double y, double p, int32_t* clr, int* status);
void clrcmyC(const int32_t* clr, float* c, float* m, float* y, float* p, int* status);
void clrcmykC(const int32_t* clr, float* c, float* m, float* y, float* k, float* p, int* status);
// Red, green and blue 0..255 and the percentage 0..100 of a process colour;
// status -1 (outputs untouched) for a hardware colour.
void clrrgbC(const int32_t* clr, float* r, float* g, float* b, float* p, int* status);
void hdwclrC(int n, int32_t* clr, int* status);

// Hue of the HLS/HSV colour forms from the three channels and their
// largest and smallest, in degrees 0..360 (the channels must not all be equal).
double hue_of(double r, double g, double b, double mx, double mn);
