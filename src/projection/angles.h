// Angle conversions between packed degrees-minutes-seconds (DDDMMSS.SS) and
// radians, and the tolerant comparison of two doubles.
#pragma once

// Packed DMS to radians, in place.
void DMSRAD(double& angle);
// Radians to packed DMS, in place.
void RADDMS(double& angle);
// Radians to degrees and degrees to radians, in place.
void RADDEG(double& angle);
void DEGRAD(double& angle);
// 1 when a and b count as equal (same sign, within one unit of the last
// place of the larger), else 0.
int DBLEQL(const double& a, const double& b);
