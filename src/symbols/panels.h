// Panels as the polygon store emits them: filled through the kernel's
// panel path, clipped edge by edge against the device window.
#pragma once

// Fill the closed panel of n world points.
void vk_panel(const int& n, const float* x, const float* y);
// Clip the panel of n points in place against the line b = value, keeping
// b <= value (keepbelow != 0) or b >= value.
void vk_clipan(int& n, float* a, float* b, const float& value, const int& keepbelow);
