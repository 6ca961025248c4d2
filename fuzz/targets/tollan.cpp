// Census record files read by tollan (polygon location, area boundaries,
// area codes, ranges, types 9, C, S, landmarks and their areas) and the
// template tables its tables are defined from. The input is a container
// (see harness.h) of files named "p", "i", "a", "r", "9", "c", "s", "7" and
// "8", and the templates under "share/templates/", the product home being
// the run's directory.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "census/census.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    if (fuzz::unpack(data, size).empty()) return;
    setenv("QORHOME", fuzz::here().c_str(), 1);
    // The command's eleven names: polygon cover, its files, landmark cover,
    // its files. A file the input does not hold is left blank.
    const char* parts[11] = {nullptr, "p", "i", "a", "r", "9", "c", "s", nullptr, "7", "8"};
    char names[11][128];
    std::memset(names, ' ', sizeof names);
    for (int k = 0; k < 11; ++k) {
      std::string name;
      if (k == 0) name = (fuzz::here() / "pcov").string();
      else if (k == 8) name = (fuzz::here() / "lcov").string();
      else if (std::filesystem::exists(fuzz::here() / parts[k])) name = (fuzz::here() / parts[k]).string();
      std::memcpy(names[k], name.data(), std::min<size_t>(name.size(), 128));
    }
    int status = 0;
    TGRPNT(&names[0][0], 128, status);
  });
  return 0;
}
