// The grid analysis environment: receive, send and the three accessors.
#include "vkgridio/environment.h"

#include <cstdint>
#include <vector>

#include "vkbase/text.h"
#include "vkbase/wordfile.h"

namespace {
constexpr int kEnvWords = 42;
}

// One instance shared by receive, send and the accessors, built on the first call with an empty
// mask and zeros, which count as not set.
GridEnvironment& grid_environment() {
  static GridEnvironment e;
  return e;
}

void GRDSND(int& status) {
  const GridEnvironment& e = grid_environment();
  std::vector<int32_t> w;
  // The order of these appends must match the offsets GRDRCV reads: mask at word 0, cell size at
  // 32, window from 34.
  words_put_field(w, e.mask, 32);
  words_put_double(w, e.cellsize);
  for (double v : e.window) words_put_double(w, v);
  word_part_send(w, status);
}

void GRDRCV(int& status) {
  std::vector<int32_t> w;
  word_part_receive(w, kEnvWords, kEnvWords, status);
  // A failed receive leaves the environment held before unchanged.
  if (status != 0) return;
  GridEnvironment& e = grid_environment();
  e.mask = words_get_field(w.data(), 32);
  e.cellsize = words_get_double(&w[32]);
  // Two words a double: ymax (i = 3) takes words 40 and 41, the last of the 42.
  for (int i = 0; i < 4; ++i) e.window[i] = words_get_double(&w[34 + 2 * i]);
}

void GRDMSK(char* mask, int length) { c2f77(grid_environment().mask, mask, length); }
void GRDCSZ(double& cellsize) { cellsize = grid_environment().cellsize; }
void GRDWND(double* box) {
  for (int i = 0; i < 4; ++i) box[i] = grid_environment().window[i];
}
