// ADRG sets (general information file, image file, transmittal header),
// read by ADRGGRID. The input is a container (see harness.h) of the set's
// files; the first part names the image and every band goes to a stack.
#include "convert/adrggrid.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const double whole[4] = {0, 0, 1e9, 1e9};
  fuzz::run([&] {
    const std::string in = fuzz::unpack(data, size);
    if (!in.empty()) AdrgToGrid(in.c_str(), (fuzz::here() / "out").c_str(), 0, whole);
  });
  return 0;
}
