// ASCII grid files, read by ASCIIGRID into an integer and a float grid.
#include "convert/convert.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const double no_window[4] = {0, 0, 0, 0};
  for (int celltype : {1, 2})
    fuzz::run([&] {
      const std::string in = fuzz::put(data, size, "in.asc");
      AsciiToGrid(in.c_str(), (fuzz::here() / "out").c_str(), celltype, 0, no_window, "");
    });
  return 0;
}
