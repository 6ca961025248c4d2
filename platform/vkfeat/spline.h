// A smooth curve through the points of a line.
#pragma once

// The cubic curve through the n points xy (interleaved x, y pairs), its
// tangent at each point taken from the neighbouring points,, as at most `room` points into out: every span
// between two input points is cut in halves until the polyline strays from
// the curve by at most `tolerance`. The input points are kept. status 0; -1
// when the curve needs more than `room` points or the input is unusable
// (count in m is then 0).
void SPLINE(const int& n, const double* xy, const double& tolerance, const int& room, int& m, double* out,
            int& status);
