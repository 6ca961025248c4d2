// Database locator files: "<home>/mirren/<name>", a keyword file.
#include "harness.h"
#include "host/mirren_locator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    fuzz::put(data, size, "mirren/db");
    mirren_db_locate_in("db", fuzz::here().c_str());
  });
  return 0;
}
