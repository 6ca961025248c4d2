// NITF 2.0 images (and CADRG and CIB frames) through the table-driven
// formats. The input is converted to a grid as IMAGEGRID converts it:
// identify, the size and world queries, open, every row, close.
#include "harness.h"
#include "image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] { fuzz::image_to_grid(fuzz::put(data, size, "in.ntf")); });
  return 0;
}
