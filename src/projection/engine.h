// The projection engine's single entry: carries one coordinate pair from a
// source reference system to a target one (units, inverse, datum, seam,
// forward, units).
#pragma once
#include <cstdint>

// Crossing flags: set by the engine when it wraps or clamps a longitude or
// wraps a latitude; the arc routine keeps the previous point's flag.
struct CrsChk {
  int32_t current;
  int32_t previous;
};
extern CrsChk crschk;

// Status 9: the datum shift between the two sides failed (the grid shift
// reported its cause); the output pair is then not a result.
constexpr int GTRNZ0_DATUM_FAILED = 9;

void GTRNZ0(const double* in, const int& source_code, const int& source_zone, double* source_params,
            const int& source_unit, const double& source_factor, const int& source_spheroid,
            double* out, const int& target_code, const int& target_zone, double* target_params,
            const int& target_unit, const double& target_factor, const int& target_spheroid,
            const int& source_datum, const int& target_datum, int& status);
