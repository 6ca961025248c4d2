// Binary float files with their header, read by FLOATGRID. The input is a
// container (see harness.h): the float file first, then its .hdr.
#include "convert/convert.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const double no_window[4] = {0, 0, 0, 0};
  fuzz::run([&] {
    const std::string in = fuzz::unpack(data, size);
    if (!in.empty()) FloatToGrid(in.c_str(), (fuzz::here() / "out").c_str(), 0, no_window, "");
  });
  return 0;
}
