// Sun raster images.
// The input is converted to a grid as IMAGEGRID converts it: identify,
// open, every row of the chosen band, close.
#include "harness.h"
#include "image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] { fuzz::image_to_grid(fuzz::put(data, size, "in.ras")); });
  return 0;
}
