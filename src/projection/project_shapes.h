// Carrying drawing coordinates through the display projection: one point,
// the vertices of an arc (split into parts at seam crossings and at points
// that cannot be projected) and the projected extent of a box.
#pragma once

// Largest number of parts of a projected arc.
constexpr int PRJARC_MAXPARTS = 16;

// Apply the affine set of the current direction: stage 1 before the
// engine, stage 2 after it.
void PRJAFF(const int& stage, const double* in, double* out);
// Project one point in place; status 0 or the engine's status.
void PRJPNT(double* point, int& status);
// Project n points (x, y pairs) in place; parts receives up to 16 pairs
// (first point counted from 1, number of points). status: the first
// status of a point that could not be projected, else 0.
void PRJARC(double* points, const int& n, int& nparts, int* parts, int& status);
// Replace a box (xmin, ymin, xmax, ymax) by its projected extent;
// scale is the mean of the two size ratios.
void PRJBOX(double* box, double& scale, int& status);
// The side 1 extent of a box given in side 2 coordinates, and the ratio of
// the two sizes; leaves the direction at 1.
void PRJEXT(double* box, float& ratio);
// 1 when the engine's current crossing flag differs from the kept one.
void PRJCRQ(int& flag);
// Clear both crossing flags.
void PRJCRZ();

// The callers' message for an engine status of 1 to 8, issued non-fatal;
// `incompatable` selects the point routine's spelling of entries 5 and 6.
void prj_status_message(int status, bool incompatable);
// Run the engine on one pair in the current direction of the display
// projection (side 1 into side 2 with FLIP 1, the reverse with FLIP 2).
void prj_transform(const double* in, double* out, int& status);
