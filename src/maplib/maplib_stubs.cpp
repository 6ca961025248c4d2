// STAND-INS until the selection sets' traversal calls are built.
#include "maplib/maplib_stubs.h"

void selmemC(const char*, int, const char*, int* s, int* t) {
  if (s) *s = 0;
  if (t) *t = 0;
}

void selnxtC(int* record) {
  if (record) *record = 0;
}
