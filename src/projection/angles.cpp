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
