// Packed degrees-minutes-seconds conversions and the double comparison used
// by the spheroid recognition and the engine.
#include "projection/angles.h"

#include <algorithm>
#include <cmath>

void DMSRAD(double& angle) {
  const double v = angle;
  const double d = std::trunc(v / 10000.0);
  const double m = std::trunc((v - d * 10000.0) / 100.0);
  const double s = v - d * 10000.0 - m * 100.0;
  // The shortened constant is deliberate: stored values were made with it.
  angle = (s / 3600.0 + m / 60.0 + d) * 0.017453292519943;
}

void RADDMS(double& angle) {
  const double g = angle * 57.29577951308;
  const double t = g * 3600.0;
  double d = std::trunc(g);
  double m = std::trunc((t - d * 3600.0) / 60.0);
  double s = t - d * 3600.0 - m * 60.0;
  if (s < 60.0 && s > 59.999999) {
    s = 0.0;
    m += 1.0;
    if (m == 60.0) {
      m = 0.0;
      d += 1.0;
    }
  }
  angle = m * 100.0 + d * 10000.0 + s;
}

void RADDEG(double& angle) { angle *= 57.29577951308232; }
void DEGRAD(double& angle) { angle *= 0.017453292519943295; }

int DBLEQL(const double& a, const double& b) {
  if (a == b) return 1;
  if ((a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0)) {
    const double big = std::max(std::fabs(a), std::fabs(b));
    if (std::fabs(a - b) <= big * 2.220446049250313e-16) return 1;
  }
  return 0;
}

bool projection_parameter_is_angle(int code, int index) {
  if (code < 3 || code > 20 || index < 0 || index > 14) return false;
  switch (code) {
    case 3:  // Albers and Lambert conformal conic: both parallels, meridian, origin
    case 4:
    case 8:  // equidistant conic
      return index >= 2 && index <= 5;
    case 20:  // oblique Mercator: azimuth, centre, and the two points of the other form
      return (index >= 3 && index <= 5) || (index >= 8 && index <= 11);
    default:  // central meridian and latitude of origin (or of true scale)
      return index == 4 || index == 5;
  }
}

double packed_from_radians(double radians) {
  double deg = std::fabs(radians) * 180.0 / M_PI;
  double d = std::floor(deg);
  double m = std::floor((deg - d) * 60.0);
  double s = std::round(((deg - d) * 60.0 - m) * 60.0 * 1e7) / 1e7;
  if (s >= 60.0) {
    s -= 60.0;
    m += 1.0;
  }
  if (m >= 60.0) {
    m -= 60.0;
    d += 1.0;
  }
  double packed = d * 10000.0 + m * 100.0 + s;
  return radians < 0 ? -packed : packed;
}
