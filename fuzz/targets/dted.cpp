// DTED cells, read by DTEDGRID.
#include "convert/dted.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    const std::string in = fuzz::put(data, size, "in.dt0");
    // The grid lands beside the input, so run removes both once the reader ends.
    DtedToGrid(in.c_str(), (fuzz::here() / "out").c_str());
  });
  return 0;
}
