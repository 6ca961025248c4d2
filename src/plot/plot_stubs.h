// STAND-IN until the plot-file drivers are built: the plot-suspended query
// with the drivers' start state (plotting not suspended).
#pragma once

// The plot-suspended flag, returned and stored in `flag` (always 0 here).
int PLTQSU(int& flag);
