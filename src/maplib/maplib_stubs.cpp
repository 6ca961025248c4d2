// STAND-INS of routines built later.
#include "maplib/maplib_stubs.h"

#include "vkfeat/annotation_links.h"
#include "vkfeat/coverage.h"

void ANNCPL(const annrec& rec, const double&, const int&, int& n, double* points, double* extent) {
  n = annglnC(&rec, points, ANNCPL_MAX_POINTS);
  BOXFD2(points, n, extent);
}
