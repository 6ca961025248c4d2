// Inside the extended projection package: the shared record compro (earth
// model, projection values, spheroid table), the dispatcher's helpers and
// the initialisation, forward and inverse routine of every code 22 to 37.
#pragma once
#include <cstdint>

struct Compro {
  int32_t ellipsoid;     // 1 ellipsoid, 0 sphere
  int32_t gauss_switch;  // Gaussian-radius switch (always 0)
  double a;              // semi-major axis (sphere radius), metres
  double es;             // eccentricity squared
  double e;              // eccentricity
  double e_half;         // e / 2
  double c1, c2, c3, c4; // conformal-to-geodetic latitude series
  double scale;          // projection constant (scale factor k0)
  double false_easting;
  double false_northing;
  int32_t spheroid;        // spheroid code in force
  int32_t system;          // extended projection last initialised (0: none)
  int32_t gauss_spheroid;  // spheroid code of gauss_radius (always 0)
  double sphrds[56];       // 28 semi-major axes, then 28 semi-minor axes
};
extern Compro compro;

// Status 0 to 4 of the two system and unit codes.
int check_systems(const int& source_code, const int& source_unit, const int& target_code,
                  const int& target_unit);
// Earth model from a spheroid code and parameters 1 and 2; always 1.
int spheroid_setup(const int& code, const double* params);

// Projection routines: initialisation (source code, target code, parameters)
// returns 1 ready / 0 rejected (after its message); forward (geographic
// pair, projected pair) and inverse (projected pair, geographic pair) return
// 1 with the output written, 0 with the output untouched.
#define EXT_DECLARE(name)                                         \
  int I##name(const int& source_code, const int& target_code, const double* params); \
  int F##name(const double* geographic, double* projected);       \
  int R##name(const double* projected, double* geographic);

EXT_DECLARE(OBLME)  // 22 oblique Mercator
EXT_DECLARE(CHAMB)  // 23 Chamberlin trimetric
EXT_DECLARE(ECKE4)  // 26 Eckert IV
EXT_DECLARE(GNOMO)  // 27 gnomonic
EXT_DECLARE(MOLLW)  // 28 Mollweide
EXT_DECLARE(ROBIN)  // 29 Robinson
EXT_DECLARE(CYLIN)  // 30 cylindrical family
EXT_DECLARE(ECKE6)  // 31 Eckert VI
EXT_DECLARE(STERO)  // 32 stereographic
EXT_DECLARE(CRAST)  // 33 Craster parabolic
EXT_DECLARE(HAMME)  // 34 Hammer-Aitoff
EXT_DECLARE(GALLS)  // 35 Gall stereographic
EXT_DECLARE(SCONI)  // 36 simple conic
EXT_DECLARE(FLATP)  // 37 flat-polar quartic
#undef EXT_DECLARE

// 24 bipolar oblique conic: fixed constants, the parameters are not read.
int IBIPOL(const double* params);
int FBIPOL(const double* geographic, double* projected);
int RBIPOL(const double* projected, double* geographic);

// 25 two-point equidistant; the forward writes its case flag (1, or 2 for a
// point whose distances to A and B and the base line close a great circle).
int I2POIN(const int& source_code, const int& target_code, const double* params);
int F2POIN(const double* geographic, double* projected, int& case_flag);
int R2POIN(const double* projected, double* geographic);

// Reject a projection's parameters: name the routine, issue the text at the
// non-fatal level and give 0 for the initialisation to return.
int ext_reject(const char* routine, const char* text);

// Newton iteration whose tolerance widens after every 26 unsuccessful
// steps (the world projections' auxiliary angle). step(theta) gives the
// correction; widen(tolerance) the next tolerance. Returns false when a
// correction is not a number; steps and tolerance report how it ended.
bool widening_newton(double& theta, double (*step)(double theta, double k), double k,
                     double tolerance, double (*widen)(double tolerance), int& steps,
                     double& final_tolerance);
