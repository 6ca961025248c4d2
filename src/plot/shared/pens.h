// Pen definition files (colours for numbered pens) and CMYKB calibration
// files (transfer curves for C, M, Y and K).
#pragma once

#include <cstdint>

constexpr int kPenCount = 8192;

// A pen of the pending table: defined, sent, and its colour.
struct PendingPen {
  int defined = 0, sent = 0;
  int r = 0, g = 0, b = 0;
};

// Read a pen file (both tables are cleared first; a file that does not open
// leaves every pen undefined). Bare names are looked up in the current
// directory, then among the product's plot files.
void pen_read(const char* name, int length);
void pen_read_named(const char* name);
// Store a pen: kind 1 C, M, Y percentages, kind 0 R, G, B. Status 0, 1 pen
// outside 0..8191, 3 a value out of range; the pending form gives 2 for a
// pen already defined there.
void pen_store(int kind, int pen, int a, int b, int c, int& status);
void pen_store_pending(int kind, int pen, int a, int b, int c, int& status);
// Send pending pens once each through the colour callback.
using PenColourFn = void (*)(int pen, int r, int g, int b);
using PenFinishFn = void (*)(int pen, const PendingPen& entry);
void pen_send_one(int pen, PenColourFn colour, PenFinishFn finish);
void pen_send_list(int n, const int* pens, PenColourFn colour);
// Resolve a colour record through the pen table: pens become CMYK records
// (undefined pens black); CMYK records, or a negative `first`, pass
// unchanged. The keeping form passes pens 0 to 7 unchanged too.
void pen_lookup(int first, const std::int32_t* in, std::int32_t* out);
void pen_lookup_keep(int first, const std::int32_t* in, std::int32_t* out);
// True when the pen table defines the pen.
bool pen_defined(int pen);

// Read a calibration file: 0, or 1 when it cannot be opened (curves kept).
int cmykb_read(const char* name);
// C, M, Y, K percentages through their curves.
void cmykb_apply(const float in[4], float out[4]);
// One curve (count points as x, y pairs) at x.
float cmykb_curve(const float* points, int count, float x);
