// Line geometry of the feature library used by generated line symbols and
// by shape buffers: offset (parallel) lines with the map from input points
// to offset points, the distance of a point from a chord, and circular arcs
// through three points.
#pragma once

// Offset line: each of the n points of xy moved by `offset` to the right of
// the direction of travel (an open line), or outward for a closed ring (last
// point equal to the first), with mitred corners. `start` is accepted for
// the call's shape. `tol` bounds the mitre: a corner whose mitre is longer
// than max(4, |offset| / tol) times the offset (at most 1000 times) is
// squared off at that length by two points.
// out receives nout points (room for 2n needed); map (n integers) gives for
// input point i the 1-based index of its offset point, or minus the index of
// the first of the two points squaring off its corner (the input point then
// corresponds to their midpoint).
void OFFGEN(const int& n, const double* xy, const double& start, const double& offset, const double& tol,
            double* out, int& nout, int* map);

// Distance of point p2 from the chord p1-p3 (each an x, y pair).
double SDIST(const double* p1, const double* p3, const double* p2);

// The circular arc from p1 through p2 to p3 as a polyline of n points (at
// most maxpts, at least 3) whose chords lie within `tol` of the arc; a tol of
// 0 or less takes maxpts points. status 0, or -1 when the points lie on one
// line (or two coincide) or the arc needs more than maxpts points.
void A3PNT(const double* p1, const double* p2, const double* p3, const double& tol, const int& maxpts, int& n,
           double* out, int& status);
