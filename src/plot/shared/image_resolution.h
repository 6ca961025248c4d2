// The image resolution factor: how much the image display lowers the
// resolution of raster rows sent to a hardcopy output. One process-wide
// value, 1 at start, set by the drivers at their start and never reset.
#pragma once

// Set the factor when n is above 0; return the factor.
int get_imgres(int n);
// Set the factor when n is above 0.
void SETIMR(const int& n);
