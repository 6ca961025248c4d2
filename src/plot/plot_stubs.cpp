// STAND-IN until the plot-file drivers are built: plotting is never
// suspended.
#include "plot/plot_stubs.h"

int PLTQSU(int& flag) {
  flag = 0;
  return 0;
}
