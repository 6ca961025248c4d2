// The key protocol every core routine shares: initialise its cache when the
// key is 0 or names another zone, then refuse a zone of 0.
#pragma once
#include <cmath>

#include "projection/conventions.h"

namespace core {

// Runs `setup(params, cache, status)` when the cache is not current for the
// zone; false (with the status set) when the point must not be computed.
template <class Cache, class Setup>
bool ready(int& key, int zone, const double* params, Cache& cache, Setup setup, const char* routine,
           const char* uninit_text, int uninit_status, int& status) {
  status = 0;
  if (key == 0 || key != zone) {
    if (!setup(params, cache, status)) return false;
    key = zone;
  }
  if (key == 0) {
    prj_report(routine, uninit_text);
    status = uninit_status;
    return false;
  }
  return true;
}

// Sphere radius of the spherical projections: parameter 1 when positive,
// else the current spheroid record's sphere radius.
inline double sphere_radius(const double* params) {
  return params[0] > 0.0 ? params[0] : prj_spheroid.radius;
}

// A computed pair is stored only when both values are finite; a division
// the formulas leave unguarded then fails instead of passing inf or NaN.
inline bool store(double* out, double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  out[0] = a;
  out[1] = b;
  return true;
}

}  // namespace core
