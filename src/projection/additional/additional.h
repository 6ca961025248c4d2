// The additional projections, codes 38 to 55: the dispatcher's inverse and
// forward routine, and the routine of each code (one serves both
// directions, told by a flag: 1 inverse, 0 forward).
#pragma once

// key, input pair, code, zone, unit code, spheroid code (not used),
// parameters, output pair, status.
void ADDPRJ_inverse(int& key, const double* in, const int& code, int& zone, const int& unit,
                    const int& spheroid, const double* params, double* out, int& status);
void ADDPRJ_forward(int& key, const double* in, const int& code, int& zone, const int& unit,
                    const int& spheroid, const double* params, double* out, int& status);

// Routines of codes 39 to 55: key, direction flag, parameters, input pair,
// output pair, status.
using AdditionalProjection = void (*)(int& key, const int& direction, const double* params,
                                      const double* in, double* out, int& status);
