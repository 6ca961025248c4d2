// Drawing of one shade layer into one polygon in page units: fills by fill
// value or colour, tile fills, hatch lines (solid, dashed, thick as several
// strokes) and dots or markers on a rotated grid, regular or jittered.
#pragma once
#include <cstdint>

// Draw layer record `rec` (27 words, the layer parameters of the polygon
// shading) into the polygon x(n), y(n) (rings joined through point 1). For
// the dot and marker kinds the points are rewritten in place (repeated
// points dropped, twists corrected); n itself is not changed. status -1
// when a marker could not be clipped, else 0.
void CSHDRW(const int& n, float* x, float* y, int32_t* rec, int& status);
