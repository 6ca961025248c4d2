// Projection files of the commands' grids, read and written through the
// projection call slots (empty slots: no projection, nothing written).
#pragma once

// Projection code (45 when there is none), zone, units code and the 15
// parameters of a grid's projection file. The hook's status.
int grid_projection_read(const char* grid, int& projection, int& zone, int& units, double params[15]);
// Write a grid's projection file: flip 0, quadrant 1, no z-units, spheroid
// 0, datum 0, with the given projection, zone, units and parameters.
int grid_projection_write(const char* grid, int projection, int zone, int units, const double params[15]);
// The projection file of a DTED grid: GEOGRAPHIC, DS, METERS, WGS84.
int dted_projection_write(const char* grid);
