// The image-to-map transformation of a geographic grid in degrees.
#include <cmath>

#include "convert/gridimage.h"
#include "image/grass/grass.h"
#include "projection/projection_file.h"

namespace gridimage {

double angle_in_degrees(int units, double v) {
  switch (units) {
    case 0: return v * (180.0 / M_PI);
    case 3: return v / 3600.0;
    case 5: return v / 60.0;
    case 6: return img_packed_degrees(v);
    default: return v;
  }
}

void world_in_degrees(const char* grid, int rows, int cols, double world[6]) {
  int flip = 0, quadrant = 0, projection = 45, zone = 0, units = 4, zunits = 0, spheroid = 0, densify = 0,
      generalize = 0, datum = 0;
  double xshift = 0, yshift = 0, uf = 0, zf = 0, dd = 0, gd = 0, params[15] = {};
  char zname[41] = "", format[81] = "";
  if (prj_hook_call2(grid, 3, &flip, &xshift, &yshift, &quadrant, &projection, &zone, &units, &uf, &zunits, &zf,
                     zname, &spheroid, params, format, &densify, &dd, &generalize, &gd, &datum) < 0)
    return;
  if (projection != 0 || units == 4 || rows <= 0 || cols <= 0) return;
  // The corners of the upper-left cell's centre and the far cell's centre,
  // so that packed degrees-minutes-seconds (no linear unit) convert too.
  const double x0 = world[4], y0 = world[5];
  const double x1 = x0 + world[0] * cols + world[2] * rows, y1 = y0 + world[1] * cols + world[3] * rows;
  const double dx0 = angle_in_degrees(units, x0), dy0 = angle_in_degrees(units, y0);
  const double sx = x1 != x0 ? (angle_in_degrees(units, x1) - dx0) / (x1 - x0) : 0;
  const double sy = y1 != y0 ? (angle_in_degrees(units, y1) - dy0) / (y1 - y0) : 0;
  world[0] *= sx;
  world[2] *= sx;
  world[1] *= sy;
  world[3] *= sy;
  world[4] = dx0;
  world[5] = dy0;
}

}  // namespace gridimage
