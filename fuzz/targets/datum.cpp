// Datum-shift grid files (<set>.def area records, <set>.dat node shifts)
// of the four grid sets, opened and used for forward and inverse shifts.
// The input is a container (see harness.h) of "share/datumshift/SET.def"
// and ".dat" files, the product home being the run's directory, and a part
// "points" of longitude and latitude pairs (little-endian doubles, at most
// eight) to shift.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "harness.h"
#include "projection/datum_shift.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Shift = void (*)(const int&, double*, int&);
  using Inverse = void (*)(double*, int&);
  static const Shift forward[4] = {DTU, DTU2, DTU3, DTU4};
  static const Inverse inverse[4] = {DTUINV, DTUIN2, DTUIN3, DTUIN4};
  fuzz::run([&] {
    if (fuzz::unpack(data, size).empty()) return;
    setenv("QORHOME", fuzz::here().c_str(), 1);
    std::ifstream in(fuzz::here() / "points", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> points(std::min<size_t>(bytes.size() / 8, 16));
    if (!points.empty()) std::memcpy(points.data(), bytes.data(), points.size() * 8);
    for (int set = 0; set < 4; ++set) {
      double pair[2] = {0, 0};
      int status = 0;
      forward[set](0, pair, status);
      if (status != 0) continue;
      for (size_t i = 0; i + 1 < points.size(); i += 2) {
        double p[2] = {points[i], points[i + 1]}, q[2] = {points[i], points[i + 1]};
        forward[set](1, p, status);
        inverse[set](q, status);
        // A failed shift closes the set: open it again for the next point.
        if (status != 0) forward[set](0, pair, status);
      }
      forward[set](-1, pair, status);
    }
  });
  return 0;
}
