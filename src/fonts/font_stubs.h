// STAND-IN until the font engine's resolution setting and output mode are
// built: the resolution and the output mode the drivers give are kept and
// can be read back.
#pragma once

// Set the glyph resolution in device units per inch; status 0.
void font_set_resolution(const int& x_resolution, const int& y_resolution, int& status);
// The resolution last set (0, 0 before any).
void font_get_resolution(int& x_resolution, int& y_resolution);
// Which driver receives glyph bitmaps: 0 none, 1 PostScript, 2 WMF/EMF.
void font_set_output(const int& mode);
int font_get_output();
