// Run-length (RLC) one-bit images.
// The input is converted to a grid as IMAGEGRID converts it: identify,
// open, every row, close.
#include "harness.h"
#include "image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] { fuzz::image_to_grid(fuzz::put(data, size, "in.rlc")); });
  return 0;
}
