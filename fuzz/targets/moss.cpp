// MOSS export files, read by MOSSGRID. The input is a container (see
// harness.h): the description file (.dat) first, then the cell file (.ex).
#include "convert/moss.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    const std::string in = fuzz::unpack(data, size);
    if (!in.empty()) MossToGrid(in.c_str(), (fuzz::here() / "out").c_str());
  });
  return 0;
}
