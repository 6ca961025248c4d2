// The spheroid table and SPHDZ0, which fills parameters 1 and 2 from it and
// makes a table spheroid the engine's current one.
#include "projection/spheroid.h"

#include <cmath>
#include <cstdlib>

#include "projection/conventions.h"

const double spheroid_axes[SPHEROID_COUNT][2] = {
    {6378206.4, 6356583.8},         {6378249.145, 6356514.86955},  {6377397.155, 6356078.96284},
    {6378157.5, 6356772.2},         {6378388.0, 6356911.94613},    {6378135.0, 6356750.519915},
    {6377276.3452, 6356075.4133},   {6378145.0, 6356759.769356},   {6378137.0, 6356752.31414},
    {6377563.396, 6356256.91},      {6377304.063, 6356103.039},    {6377340.189, 6356034.44793853},
    {6376896.0, 6355834.8467},      {6378155.0, 6356773.3205},     {6378160.0, 6356774.719},
    {6378245.0, 6356863.0188},      {6378270.0, 6356794.343479},   {6378166.0, 6356784.283666},
    {6378150.0, 6356768.337303},    {6370997.0, 6370997.0},        {6378206.4, 6356583.8},
    {6378206.4, 6356583.8},         {6378166.0, 6356784.28},       {6378150.0, 6356768.33},
    {6378200.0, 6356818.17},        {6378155.0, 6356773.32},       {6378160.0, 6356774.72},
    {6378137.0, 6356752.314245},
};

namespace {

// The current-spheroid record of every table row, computed once: the engine
// completes both sides' parameters on every call.
struct Derived {
  CurrentSpheroid rows[SPHEROID_COUNT];
  Derived() {
    for (int i = 0; i < SPHEROID_COUNT; ++i) {
      double a = spheroid_axes[i][0], b = spheroid_axes[i][1];
      double es = (a * a - b * b) / (a * a);
      rows[i] = CurrentSpheroid{a, std::sqrt(es), es, e0_coef(es), e1_coef(es), e2_coef(es), e3_coef(es),
                                es == 0.0 ? a : 6370997.0};
    }
  }
};

// Built on first use, out of the callers' way.
[[gnu::noinline]] const Derived& derived() {
  static const Derived d;
  return d;
}

}  // namespace

void SPHDZ0(int& spheroid_code, const int& /*projection_code*/, double* params) {
  if (spheroid_code >= 0 && params[0] != 0.0) return;
  int index = std::abs(spheroid_code);
  if (index > 27) {
    spheroid_code = 0;
    index = 0;
  }
  const CurrentSpheroid& row = derived().rows[index];
  if (spheroid_code <= 0) prj_spheroid = row;
  params[0] = row.a;
  params[1] = row.es;
}
