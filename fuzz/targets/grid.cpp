// Grid directories of the grid library (header, cells, statistics, value
// table, projection file), read by GRIDASCII: every row of the value
// layer. The input is a container (see harness.h) of the files of grid "g".
#include "convert/convert.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const double no_window[4] = {0, 0, 0, 0};
  fuzz::run([&] {
    if (fuzz::unpack(data, size).empty()) return;
    GridToAscii((fuzz::here() / "g").c_str(), (fuzz::here() / "out.asc").c_str(), 0, no_window, "");
  });
  return 0;
}
