// JFIF images.
// The input is converted to a grid as IMAGEGRID converts it: identify,
// open, every row of the chosen band, close.
//
// The work of a JPEG cannot be bounded by its size: an arithmetic-coded
// stream may end early and leave the rest of the image to zero data, which
// is how the coder terminates, so a flat image of 18000 x 18000 pixels is a
// genuine file of 125 bytes. Images above kMaxPixels are only identified
// and opened here, to keep each run short.
#include <cstdio>

#include "harness.h"
#include "image/jfif/jfif.h"
#include "image_target.h"

namespace {
constexpr long long kMaxPixels = 1 << 24;

bool small_enough(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  jfif_header h{};
  const bool ok = jfif_probe(f, h) < 0 || static_cast<long long>(h.width) * h.height <= kMaxPixels;
  std::fclose(f);
  return ok;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    const std::string path = fuzz::put(data, size, "in.jpg");
    if (small_enough(path)) {
      fuzz::image_to_grid(path);
    } else {
      img_handle h{};
      jfif_open(h, path.c_str(), 1, 1);
      jfif_close(h);
    }
  });
  return 0;
}
