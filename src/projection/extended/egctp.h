// The extended projection package (codes 22 to 37, geographic = 21): its
// single entry EGCTP, used by the projection engine for both directions.
#pragma once

// key: in/out initialisation key (the engine's DIRTY value of the projected
// side). in/out: coordinate pairs (geographic: longitude, latitude in
// radians; projected: x, y in metres). params: the 15 parameters of a side.
// The source zone is replaced by its magnitude. status: 0 success, 1/2 bad
// source/target code, 3/4 bad source/target unit, 11 projection failed,
// 12 initialisation failed, 50 two-point equidistant flagged case (valid).
void EGCTP(int& key, const double* in, const int& source_code, int& source_zone,
           const double* source_params, const int& source_unit, const int& source_spheroid,
           double* out, const int& target_code, const int& target_zone,
           const double* target_params, const int& target_unit, const int& target_spheroid,
           int& status);
