// The polygon fill store: collects one multi-part polygon (rings joined
// through its first point) and fills it as panels, cutting it into pieces
// that fit the device's point limit.
#pragma once
#include <cstdint>
#include <vector>

// A polygon or a piece of one: count points, x and y interleaved.
struct DicePolygon {
  int count = 0;
  std::vector<float> points;
};

struct DiceBox {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// Clip a piece (joined-ring stream) to a box. Result: kDiceClipped (the
// clipped piece is in out, which may be the piece itself), kDiceInside
// (the piece lies wholly inside; out is untouched) or kDiceFailed (the
// crossings did not pair up).
constexpr int kDiceClipped = 0, kDiceInside = 1, kDiceFailed = -1;
int dice_clip_polygon(const DicePolygon& piece, const DiceBox& box, DicePolygon& out);

// A copy of the points and their bounding box, grown on each side by
// 0.0012781 of its width and height (left unchanged for an empty copy).
DicePolygon dice_copy_bounds(const DicePolygon& from, DiceBox& box);

void polydice_begin(int& status);
void polydice_point(const float& x, const float& y, int& status);
void polydice_close(int& status);
// Where the stored polygon's panels go: the caller's panel routine, given
// the caller's context with each panel. Without a routine they are dropped.
struct PolydicePanels {
  void (*panel)(void* context, const int& n, const float* x, const float* y) = nullptr;
  void* context = nullptr;
};
// Fill the stored polygon as panels of at most maxpts points.
void polydice_end(const int& maxpts, int& status, const PolydicePanels& out);
void polydice_hook();
// Shade the stored polygon with the 27-word shade layer record through the
// caller's shade routine (none: nothing is drawn).
using PolydiceShader = void (*)(const int& n, float* x, float* y, int32_t* layer, int& status);
void polydice_shade(int32_t* layer, int& status, PolydiceShader shade);
// One trapezoid of micro-units (at most 10 points) as a panel.
int polydice_trapezoid(const int& n, const int32_t* ixs, const int32_t* iys, const PolydicePanels& out);
// The store's points (read by tests and the shading).
const DicePolygon& polydice_store();
