// Datum shifts between the engine's two sides: the grid shifts of the North
// American datums (tabulated node shifts, interpolated) and the
// seven-parameter geocentric transformation between described datums.
#pragma once
#include <string>

// Move a geographic pair (longitude, latitude in radians) from the source
// datum to the target datum in place; status 0, or 1 when a grid shift failed.
void DATSHT(const int& source_datum, const int& target_datum, double* pair, int& status);
// Whether DATSHT carries a position between the two datums: the same datum,
// NONE on either side, described datums on both sides, or a pair of North
// American datums with a grid shift between them. Other pairs pass
// unshifted.
bool datums_share_a_method(int source_datum, int target_datum);

// Seven-parameter steps: nudge off the poles and the antimeridian,
// geographic to geocentric, one Helmert step, geocentric to geographic.
void DT7ADJ(double& lon, double& lat);
void DT7XYZ(const double* ab, const double* llh, double* xyz);
void DT7TRN(const double* seven, double* xyz);
void DT7LPH(const double* ab, const double* xyz, double* llh);

// Grid shift sets, pairs in degrees (longitude east positive, latitude).
// Forward: mode 0 opens the set, -1 closes it, 1 shifts the pair.
void DTU(const int& mode, double* pair, int& status);
void DTU2(const int& mode, double* pair, int& status);
void DTU3(const int& mode, double* pair, int& status);
void DTU4(const int& mode, double* pair, int& status);
void DTUINV(double* pair, int& status);
void DTUIN2(double* pair, int& status);
void DTUIN3(double* pair, int& status);
void DTUIN4(double* pair, int& status);

// Bilinear interpolation of four node values (south-west, north-west,
// north-east, south-east) at the cell fractions tx, ty.
double DTUINT(const double* nodes, const double& tx, const double& ty);

// The directory that holds the grid files (<set>.def, <set>.dat):
// share/datumshift under the product home.
std::string datum_shift_directory();
