// STAND-INS of routines built later.
#pragma once

// The selection calls that callers of this header use (selmemC, selnxtC).
#include "maplib/selection.h"

// STAND-IN until annotation placement is built: the outline of an
// annotation's placed text is its placement points (at most
// ANNCPL_MAX_POINTS) and their extent; offset and option are not used.
struct annrec;
constexpr int ANNCPL_MAX_POINTS = 500;
void ANNCPL(const annrec& rec, const double& offset, const int& option, int& n, double* points, double* extent);
