// GRASS data sets: cell header, cell file, colour table, categories, range.
// The input is a container (see harness.h) of the files of location "loc";
// its map "m" of mapset PERMANENT is converted to a grid as IMAGEGRID
// converts it.
#include "harness.h"
#include "image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    if (!fuzz::unpack(data, size).empty()) fuzz::image_to_grid((fuzz::here() / "loc").string() + ":PERMANENT:m");
  });
  return 0;
}
