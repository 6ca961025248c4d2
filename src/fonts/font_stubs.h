// STAND-IN until the font engine's resolution setting is built: the
// resolution the drivers give is kept and can be read back.
#pragma once

// Set the glyph resolution in device units per inch; status 0.
void font_set_resolution(const int& x_resolution, const int& y_resolution, int& status);
// The resolution last set (0, 0 before any).
void font_get_resolution(int& x_resolution, int& y_resolution);
