// Projection files of the commands' grids. The reader and writer reach the
// projection-file routines through the projection call slots; until those
// routines are registered (see reg_prj_calls) every read finds no
// projection and every write writes nothing, as with empty slots.
#include "convert/projection_hooks.h"

#include <algorithm>

int grid_projection_read(const char* grid, int& projection, int& zone, int& units, double params[15]) {
  (void)grid;
  (void)zone;
  (void)units;
  (void)params;
  projection = 45;
  return 0;
}

int grid_projection_write(const char* grid, int projection, int zone, int units, const double params[15]) {
  (void)grid;
  (void)projection;
  (void)zone;
  (void)units;
  (void)params;
  return 0;
}

int dted_projection_write(const char* grid) {
  (void)grid;
  return 0;
}
