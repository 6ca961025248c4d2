// Numeric helpers of the extended projections: conformal and authalic
// latitude functions on the package's earth model, distances and triangle
// angles, clamped inverse trigonometry, angle reduction and geocentric
// conversion.
#pragma once
#include <numbers>

constexpr double EXT_PI = std::numbers::pi;
constexpr double EXT_HALF_PI = std::numbers::pi / 2;
constexpr double EXT_TWO_PI = 2 * std::numbers::pi;

// Angle reduced to [-pi, pi] by whole turns (not-a-number for infinity).
double REDANG(const double& angle);

// Conformal function t of a latitude on the earth model in force; ends the
// run (" .BT0.E0") at the north pole, where t is 0.
double BT0(const double& latitude);
double lat_from_t_series(const double& t);
// Authalic q of a latitude (2 sin(latitude) on a model without eccentricity).
double authalic_q(const double& latitude);
// Authalic latitude asin(q(latitude) / d); ends the run (" COMBET.E1") when
// the ratio's magnitude exceeds 1.
double COMBET(const double& d, const double& latitude);
double lat_from_authalic(const double& beta);
double sphere_distance(const double& lon1, const double& lat1, const double& lon2,
                       const double& lat2);
// Angles opposite the three sides; 1, or 0 (angles zero) when degenerate.
int plane_triangle_angles(const double* sides, const double& tolerance, double* angles);
int sphere_triangle_angles(const double* sides, const double& tolerance, double* angles);
double arccos_clamped(const double& x);
double arcsin_clamped(const double& x);
void gauss_radius(const double& latitude);

// Helpers with the eccentricity or axes passed in (no package state).
double t_of_latitude(const double& e, const double& latitude);
double reduce_angle(const double& angle);
// direction 0: geodetic longitude/latitude to geocentric X, Y, Z on the
// surface; otherwise geocentric to geodetic (closed form, no height).
void GEOCEN(const int& direction, double& longitude, double& latitude, double& x, double& y,
            double& z, const double& a, const double& es);
int nearly_equal(const double& a, const double& b);
