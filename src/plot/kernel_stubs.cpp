// STAND-IN until the picture routines of the plot-file drivers are built.
#include "plot/kernel_stubs.h"

void PIESTA(int& named, int& used) { named = used = 0; }
