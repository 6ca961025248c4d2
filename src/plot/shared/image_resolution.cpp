// The image resolution factor.
#include "plot/shared/image_resolution.h"

namespace {
int g_factor = 1;
}

int get_imgres(int n) {
  if (n > 0) g_factor = n;
  return g_factor;
}

void SETIMR(const int& n) { get_imgres(n); }
