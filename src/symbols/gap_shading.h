// Line shading of layer polygons: the walker that hands out the interior
// segments of the polygon started in the gap structure, band by band; the
// band builder of layer features; and the interior point and the largest
// rectangle of a layer polygon, found with the same lines.
#pragma once

// Next interior segment (u1 .. u2 along the line v, in the line frame);
// status -1 when the polygon is exhausted (the lists are then freed).
void GAPNXT(const int& feature, double& u1, double& u2, double& v, int& status);
// Crossings of the lines of one band with the layer feature; status 0 with
// count > 0, -2 no crossing, -1 a list could not grow, or the shape
// reader's failure.
void LGPBLD(const int& feature, const double& band_start, const double& band_end, const double& separation,
            const double& width, const int& strokes, const double& step, const double& cos, const double& sin,
            int& count, int& status);
// Interior point of a layer polygon: the middle of its longest chord among
// horizontal lines a fifth of its height apart; status -1 and (0, 0) when
// there is none.
void LAYERGAP(const int& feature, double* point, int& status);
// Largest rectangle (x1, x2, top, bottom) of aspect width:height inside a
// layer polygon, from lines the separation apart; status -1 with
// (0, width, 0, height) when none is larger than width x height.
void LGPRCT(const int& feature, const double& width, const double& height, const double& separation,
            double* rectangle, int& status);
