// STAND-INS until map composition is built: the current page's values as
// the page record starts, and line weeding switched off.
#pragma once

// One value of the current page for kinds 1 to 21 (page scale 1, units
// factor 1, units code 1 inches, everything else 0); any other kind is fatal
// "BAD KINFO (VALPGE)".
float VALPGE(const int& kind);
// Weed a route or section line in place when weeding is on; it is off here,
// so the points and the count stay.
void WEDPTS(double* xy, int& count);
