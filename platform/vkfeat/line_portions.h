// Boxes and arc portions of the feature library's geometry helpers.
#pragma once

// Relation of box b to box a (each xmin, ymin, xmax, ymax): 0 b lies inside
// a (edges may touch), 1 they overlap, 2 they are apart (no common point).
void BOXCMP(const double* a, const double* b, int& relation);
// Widen box a to hold box b as well.
void boxmaxC(double* a, const double* b);
// 1 when a box holds no point (xmin > xmax or ymin > ymax), else 0.
int boxempC(const double* box);
// The portion of a line of n points (x, y pairs) between two positions,
// given as percentages of the line's length (clamped to 0..100), in the
// order from `from` to `to` (reversed when to < from). The output holds at
// most maxout points; length gets the portion's length. When the two
// positions are equal the portion is the one point there (nout 1, length 0)
// and `work` receives the two ends of the segment holding it (4 values).
// status 0; 1 no portion (fewer than 2 points or a line of length 0); -1
// more points than maxout (nout 0).
void APORTN(const double* xy, const int& n, const double& from, const double& to, const int& maxout,
            double* out, int& nout, double& length, double* work, int& status);
