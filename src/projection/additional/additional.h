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

#define ADDITIONAL_DECLARE(name)                                                         \
  void name(int& key, const int& direction, const double* params, const double* in, double* out, \
            int& status);
ADDITIONAL_DECLARE(PRJSOM)  // 39 space oblique Mercator (Landsat)
ADDITIONAL_DECLARE(PRJTIM)  // 40 Times
ADDITIONAL_DECLARE(PRJBON)  // 41 Bonne
ADDITIONAL_DECLARE(PRJNZG)  // 42 New Zealand map grid
ADDITIONAL_DECLARE(PRJASK)  // 44 Alaska grid (modified stereographic)
ADDITIONAL_DECLARE(PRJCAS)  // 46 Cassini
ADDITIONAL_DECLARE(PRJRSO)  // 47 rectified skew orthomorphic (Brunei, Malaysia)
ADDITIONAL_DECLARE(PRJAKE)  // 48 Alaska E
ADDITIONAL_DECLARE(PRJGCN)  // 49 geocentric
ADDITIONAL_DECLARE(PRJLOC)  // 50 local tangent plane
ADDITIONAL_DECLARE(PRJVG1)  // 51 Van der Grinten I
ADDITIONAL_DECLARE(PRJHA)   // 52 Hammer-Aitoff
ADDITIONAL_DECLARE(PRJHOT)  // 53 Hotine oblique Mercator
ADDITIONAL_DECLARE(PRJEQC)  // 54, 55 equidistant conic
#undef ADDITIONAL_DECLARE

// Series between geodetic and conformal latitude (four terms in e^2).
double conformal_lat(const double& es, const double& phi);
double geodetic_lat(const double& es, const double& chi);

// Earth of the additional projections: position 2 below 1 is e^2, 1 or
// more the semi-minor axis.
double additional_es(const double* params);

// Normalised meridian distance of the equidistant conic.
double eqc_mdist(const double& es, const double& phi);

// ln((1 + x)/(1 - x))/2 of the skew orthomorphic grids.
double rso_atanh(const double& x);

// Bring a longitude into [-pi, pi] by whole turns.
double reduce_lon(double lon);
