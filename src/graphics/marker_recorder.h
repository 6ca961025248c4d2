// The marker recorder: one drawing of a marker symbol, made once through
// the kernel's marker device, kept as items in page units relative to the
// marker's anchor with the box of everything recorded; a marker fill tests
// each grid position against the box and replays the items, clipped to the
// shaded polygon, where the marker touches the polygon's boundary. One
// recording at a time (static storage).
#pragma once
#include <cstdint>
#include <string>

// Start a recording with the anchor offset (dx, dy); the items of an
// earlier recording are released.
void mrkrec_reset(const double& dx, const double& dy);
// Release every item.
void mrkrec_clear();
// A dot of diameter `size` centred on the anchor, in colour `clr`.
void mrkrec_dot(const float& size, const int32_t* clr);
// A polyline and a filled polygon: n points, x and y interleaved.
void mrkrec_line(const int& n, const float* xy);
void mrkrec_polygon(const int& n, const float* xy);
void mrkrec_fill_colour(const int32_t* clr);
void mrkrec_line_colour(const int32_t* clr);
void mrkrec_fill_pattern(const int& pattern);
// The two pen-size values (second, first) and line join and cap.
void mrkrec_put6(const float& v);
void mrkrec_put7(const float& v);
void mrkrec_put8(const int& v);
void mrkrec_put9(const int& v);
// r = 0 when the marker's box placed at (xp, yp) may touch the boundary of
// the n-point polygon, 1 when it is clear of it and inside, -1 when clear
// and outside.
void mrkrec_test(const int& n, const float* x, const float* y, const float& xp, const float& yp, int& r);
// Draw every item at (xp, yp) clipped to the polygon (rings: the memory
// store of its {first, last} ring records, nring of them). status -1 when
// a recorded outline could not be clipped, else 0.
void mrkrec_replay(const int& n, const float* x, const float* y, const float& xp, const float& yp,
                   const int& rings, const int& nring, int& status);

// What is recorded (read by tests): the number of items, the box (xmin,
// ymin, width, height), and one item as text: its kind's name and values
// ("line 2 1 1 2 1", "put7 0.3", "dot 2 ...").
int mrkrec_count();
void mrkrec_box(float* box);
std::string mrkrec_describe(int item);
