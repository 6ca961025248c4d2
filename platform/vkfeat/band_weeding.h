// Banded line weeding: from each kept point the line runs on to the farthest
// point such that every point between lies within the tolerance of the
// chord to it. The kept points replace the first points in place.
#pragma once

void REDBND(double* xy, const int& n, const double& tolerance, int& nkept);
