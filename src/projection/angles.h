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

// Whether parameter `index` (0 to 14) of a projection of code 3 to 20 is an
// angle, held packed in projection files and in radians by image formats
// that carry projection parameters. Other codes answer false.
bool projection_parameter_is_angle(int code, int index);
// Radians to packed DMS with the seconds rounded to 1e-7 (so that an angle
// of whole degrees reads back as whole degrees).
double packed_from_radians(double radians);
