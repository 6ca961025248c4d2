// Shading of polygons with the current shade symbol (in the current drawing
// units, on every canvas drawing goes through to), of rectangles, and of one
// coverage polygon with one shade layer.
#pragma once
#include <cstdint>

#include "symbols/shade.h"

// The 27 words the shade drawing takes for a layer record: lengths times
// the shade scale's page size, a pen width of 0 or less made the current
// pen, the tile name packed four characters a word.
void csh_layer_parameters(const cshlayer& layer, int32_t* words);

// Shade polygon x(n), y(n) with every layer of the current shade symbol;
// x and y may come back projected.
void CPOLY(const int& n, double* x, double* y);
void CPOLY2(const int& n, double* x, double* y);
// Shade the rectangle box (x1, y1, x2, y2) through CPOLY.
void CPATCH(const double* box);

void cpolyC(int n, double* x, double* y);
void cpatchC(const double* box);

// Shade polygon `polygon` of a coverage (its polygon and arc files open as
// pal_file and arc_file) with shade table record `record`. status 0; -1 the
// polygon or a part of its arc list cannot be read; -2 an arc cannot be
// read; -3 no such table record; -4 the polygon has no arcs; -5 it is not
// visible on the current map; else the fill store's or the shading's status.
void cshspt(const int& pal_file, const int& arc_file, const int& polygon, const int& unused, const int& record,
            int& status);
