// STAND-IN until route and section drawing is built: line weeding switched
// off.
#pragma once

// Weed a route or section line in place when weeding is on; it is off here,
// so the points and the count stay.
void WEDPTS(double* xy, int& count);
