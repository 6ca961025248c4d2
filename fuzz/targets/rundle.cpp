// Coverages and their attribute tables (arcs, label points, tics, boundary,
// item definitions, rows and item indexes) as rundle reads them to write
// census files. The input is a container (see harness.h) of the files of
// the coverages "lines", "polygons" and "landmarks"; the last two are read
// when the input holds them.
#include <cstring>
#include <filesystem>
#include <string>

#include "census/census.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    if (fuzz::unpack(data, size).empty()) return;
    auto field = [](const std::string& cover, char* out) {
      std::memset(out, ' ', 128);
      const std::filesystem::path p = fuzz::here() / cover;
      if (!std::filesystem::exists(p)) return;
      const std::string s = p.string();
      std::memcpy(out, s.data(), std::min<size_t>(s.size(), 128));
    };
    char base[128], lines[128], polys[128], marks[128];
    std::memset(base, ' ', 128);
    const std::string b = (fuzz::here() / "out").string();
    std::memcpy(base, b.data(), std::min<size_t>(b.size(), 128));
    field("lines", lines);
    field("polygons", polys);
    field("landmarks", marks);
    RUNDLE(base, 128, lines, 128, polys, 128, marks, 128);
  });
  return 0;
}
