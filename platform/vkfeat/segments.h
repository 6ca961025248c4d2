// Segment and ring geometry of the feature library used by the layer
// manager: segment contact, point in polygon, circle points, weeding by
// neighbour distance; offset lines come with offset_lines.h.
#pragma once
#include "vkfeat/offset_lines.h"  // OFFGEN

// Contact of segment (x1,y1)-(x2,y2) with segment (x3,y3)-(x4,y4) within
// tolerance `tol`. code 0 no contact; 1 the segments meet in the single
// point xa (x, y); -1 they overlap along xa..xb.
void DCROSS(const double& x1, const double& y1, const double& x2, const double& y2, const double& x3,
            const double& y3, const double& x4, const double& y4, const double& tol, double* xa, double* xb,
            int& code);
// Bit 0 set when (x, y) lies inside the polygon of n points xy (even-odd
// rule; the ring may be closed or not, several rings joined by repeated
// points count as one list of edges).
int PIPOLY(const double& x, const double& y, const int& n, const double* xy);
// Points of a circular arc of radius r about (cx, cy) from angle a0 to a1
// (radians), at most maxpts points (at least 2) into out; the number made.
int genarcC(double cx, double cy, double r, double a0, double a1, int maxpts, double* out);
// Drop, in place, every point closer than tol to the last point kept. With
// mode < 0 the last point always stays (so a closed ring stays closed).
// The new number of points.
int dweedC(double* xy, int n, double mode, double tol);
