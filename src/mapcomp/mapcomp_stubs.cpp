// STAND-IN until route and section drawing is built: no line weeding.
#include "mapcomp/mapcomp_stubs.h"

void WEDPTS(double*, int&) {}
