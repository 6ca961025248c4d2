// STAND-INS until the shade tiles and the dot symbols are built: what the graphics kernel calls of
// them, in their initial state. Each call is noted in a log that tests of
// the kernel read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Empty the shade tile table and reset the bitmap pattern table (both are
// empty here).
void CSHTCL();
// Draw a filled dot of diameter `size` (world units) at (x, y) as a kernel
// panel; the size may be raised in place. Draws nothing here.
void GENDOT(const float& x, const float& y, float& size, const int& mode);
// STAND-IN until shade drawing is built: fill n points with a 27-word
// shade layer record; draws nothing (status 0), noted as "CSHDRW 5".
void CSHDRW(const int& n, float* x, float* y, int32_t* layer, int& status);
// The calls made so far, one line each ("CSHDRW 5" ...).
std::vector<std::string>& kernel_stub_log();
// STAND-IN until the shade tiles are built: a tile bitmap handed to the
// device is noted in the log ("TILDLD 1 8 8 2").
void TILDLD(const int& tile, const int& height, const int& width, const int& n, const int32_t* words);
