// STAND-INS until the selection sets' traversal calls are built.
#include "maplib/maplib_stubs.h"

#include "vkfeat/annotation_links.h"
#include "vkfeat/coverage.h"

void selmemC(const char*, int, const char*, int* s, int* t) {
  if (s) *s = 0;
  if (t) *t = 0;
}

void selnxtC(int* record) {
  if (record) *record = 0;
}

void ANNCPL(const annrec& rec, const double&, const int&, int& n, double* points, double* extent) {
  n = annglnC(&rec, points, ANNCPL_MAX_POINTS);
  BOXFD2(points, n, extent);
}
