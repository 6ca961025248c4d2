// Graphics files (".GRA"): header, state list and every record, as a replay
// reads them, and the extent query.
#include <vector>

#include "harness.h"
#include "host/graphics_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    const std::string path = fuzz::put(data, size, "in.gra");
    const int length = static_cast<int>(path.size());
    float header[CP_HEADER_REALS], state[CP_STATE_MAX];
    int channel = 0, status = 0;
    CPOPEN(channel, path.c_str(), length, 0, header, state, status);
    if (status == 0) {
      std::vector<int32_t> record(4096);
      for (int n = 0; n < 100000; ++n) {
        int command = 0, ni = 0, nr = 0;
        CPREAD(channel, command, ni, nr, record.data(), static_cast<int>(record.size()), status);
        if (command == -1 || status != 0) break;
      }
      CPCLOS(channel);
    }
    float xmin, ymin, xmax, ymax, page[2];
    CPBNDR(path.c_str(), length, xmin, ymin, xmax, ymax, page, status);
  });
  return 0;
}
