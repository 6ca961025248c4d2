// STAND-IN until the picture routines of the plot-file drivers are built:
// the picture state the graphics kernel asks for (no picture in use).
#pragma once

// 1 in `named` when a picture name is set, 1 in `used` when it also has a
// table entry in use; both 0 here.
void PIESTA(int& named, int& used);
