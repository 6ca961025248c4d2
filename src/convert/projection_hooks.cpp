// Projection files of the commands' grids, read and written through the
// projection call slots (kestrel fills them; empty slots give no
// projection and write nothing).
#include "convert/projection_hooks.h"

#include <cstring>
#include <string>

#include "projection/projection_file.h"

namespace {
// Passed to all three hooks as the argument after the grid name (in the DTED call, after the
// name's length).
constexpr int kGridKind = 3;
}

int grid_projection_read(const char* grid, int& projection, int& zone, int& units, double params[15]) {
  // These locals receive the values the hook reports that the caller does not ask for; only
  // projection, zone, units and params reach it.
  int flip = 0, quadrant = 0, zunits = 0, spheroid = 0, densify = 0, generalize = 0, datum = 0;
  double xshift = 0, yshift = 0, units_factor = 0, zunits_factor = 0, dd = 0, gd = 0;
  char zunits_name[41] = "", format[81] = "";
  return prj_hook_call2(grid, kGridKind, &flip, &xshift, &yshift, &quadrant, &projection, &zone, &units,
                        &units_factor, &zunits, &zunits_factor, zunits_name, &spheroid, params, format, &densify,
                        &dd, &generalize, &gd, &datum);
}

int grid_projection_write(const char* grid, int projection, int zone, int units, const double params[15]) {
  const std::string zname(40, ' '), format(80, ' ');
  double p[15];
  // The hook gets this copy, not the caller's const array. The size must come from p: params is
  // only a pointer here, so its sizeof would not cover 15 doubles.
  std::memcpy(p, params, sizeof p);
  return prj_hook_call3(grid, kGridKind, 0, 0.0, 0.0, 1, projection, zone, units, 0.0, 0, 0.0, zname.c_str(), 0, p,
                        format.c_str(), 0, 0.0, 0, 0.0, 0);
}

int dted_projection_write(const char* grid) {
  const std::string zname(40, ' '), format(80, ' ');
  const double params[15] = {};
  int status = 0;
  // This slot takes text lengths explicitly, so 40 and 80 must match the blank strings above. Its
  // result comes back through the last argument, which starts at 0.
  prj_hook_call1(grid, static_cast<int>(std::strlen(grid)), kGridKind, 2, 0.0, 0.0, 1, 0, 0, 3, 1.0, 2, 1.0,
                 zname.c_str(), 40, 27, params, format.c_str(), 80, 0, 0.0, 0, 0.0, 8400, status);
  return status;
}
