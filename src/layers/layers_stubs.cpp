// STAND-IN until annotation can be stored into a layer being loaded.
#include "layers/layers_stubs.h"

void LYRANN(const char*, int, const annrec&, const int&, int& feature, int& status) {
  feature = 0;
  status = -1;
}
