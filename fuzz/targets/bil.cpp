// Band-interleaved images (BIL, BIP, BSQ) with their .hdr, .clr and .stx files, and world files beside any image.
// The input is a container of the data set's files (see harness.h); the
// first part is converted to a grid as IMAGEGRID converts it.
#include "harness.h"
#include "image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    const std::string path = fuzz::unpack(data, size);
    if (!path.empty()) fuzz::image_to_grid(path);
  });
  return 0;
}
