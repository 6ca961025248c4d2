// The engine's spheroid table and the step that completes a parameter list
// with a spheroid's axes (and sets the engine's current spheroid).
#pragma once

constexpr int SPHEROID_COUNT = 28;
// Semi-major and semi-minor axes (metres) of spheroid codes 0 to 27.
extern const double spheroid_axes[SPHEROID_COUNT][2];

// Complete parameters 1 and 2 (a and e^2) from the table when the code is
// negative or parameter 1 is 0; a code beyond 27 becomes 0.
void SPHDZ0(int& spheroid_code, const int& projection_code, double* params);
