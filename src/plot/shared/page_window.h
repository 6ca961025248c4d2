// The page window: the PAGX1, PAGY1, PAGX2, PAGY2 options (inches) that
// size a driver's page and clip a plot input's extent. It is present only
// when all four are given.
#pragma once

// The window's size, times the scale when the scale is not 0; 99999 by
// 99999 without a window.
void GRPPGS(const float& scale, float& width, float& height, const float& units_per_inch);
// Clip an extent to the window and place the size at the origin; the
// extent is left alone without a window.
void GRPPGC(float& x1, float& y1, float& x2, float& y2, const float& units_per_inch);
// Set the page limits from (x, y) to the window's size there and return
// in (x, y) the shift that brings the window's corner to the origin; (0, 0)
// and no limits without a window.
void GRPPGW(const float& scale, float& x, float& y, const float& units_per_inch);
