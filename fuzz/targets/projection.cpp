// Projection files, read through the projection-file reader the grid
// library calls for a data set's projection.
#include "harness.h"
#include "projection/projection_file.h"
#include "vkbase/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    fuzz::put(data, size, "in.prj");
    char name[128], zname[40], format[80];
    c2f77((fuzz::here() / "in").string(), name, 128);
    int flip = 0, quadrant = 0, projection = 0, zone = 0, units = 0, zunits = 0, spheroid = 0, densify = 0;
    int generalize = 0, datum = 0, status = 0;
    double xshift = 0, yshift = 0, ufactor = 0, zfactor = 0, ddist = 0, gdist = 0, params[15] = {};
    // The data set "in" has its projection in "in.prj".
    PRJGET(name, 128, 1, flip, xshift, yshift, quadrant, projection, zone, units, ufactor, zunits, zfactor, zname,
           40, spheroid, params, format, 80, densify, ddist, generalize, gdist, datum, status);
  });
  return 0;
}
