// STAND-INS until the shade tiles and the dot symbols are built: what the
// graphics kernel calls of them, in their initial state.
#pragma once

// Empty the shade tile table and reset the bitmap pattern table (both are
// empty here).
void CSHTCL();
// Draw a filled dot of diameter `size` (world units) at (x, y) as a kernel
// panel; the size may be raised in place. Draws nothing here.
void GENDOT(const float& x, const float& y, float& size, const int& mode);
