// Panels as the polygon store emits them: filled through the kernel's
// panel path, clipped edge by edge against the device window.
#pragma once
#include "drawing/polydice.h"

// Clip a closed polygon against the line where the second coordinate is
// `value`, keeping the side at or above it (keepbelow 0) or at or below it
// (keepbelow 1). The result may hold more points than the input (at most
// 5000).
void CLIPAN(int& n, float* a, float* b, const float& value, const int& keepbelow);
// Fill a closed GDU polygon with hatch lines of the current fill pattern;
// `capacity` crossings of one hatch line at most, in `crossings`.
void EMPANL(const int& n, float* x, float* y, const int& capacity, float* crossings);

// Fill the closed panel of n world points.
void vk_panel(const int& n, const float* x, const float* y);
// The polygon store's outlet into vk_panel.
const PolydicePanels& vk_panels();
// Clip the panel of n points in place against the line b = value, keeping
// b <= value (keepbelow != 0) or b >= value.
void vk_clipan(int& n, float* a, float* b, const float& value, const int& keepbelow);
