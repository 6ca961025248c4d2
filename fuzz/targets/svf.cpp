// SVF and lattice images, read through the grid library's record files and
// lattices. The input is a container (see harness.h): the image first
// ("in.svf" or "in.lat"), then any world file; it is converted to a grid as
// IMAGEGRID converts it.
#include "harness.h"
#include "image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    const std::string path = fuzz::unpack(data, size);
    if (!path.empty()) fuzz::image_to_grid(path);
  });
  return 0;
}
