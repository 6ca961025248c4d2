// Random numbers of the base library: one sequence per process.
#pragma once

// With a positive seed: start the sequence from it (the same seed gives the
// same sequence) and return its first value. With 0 or a negative seed:
// the next value of the sequence. Values lie in [0, 1).
float ERAND(const int& seed);
