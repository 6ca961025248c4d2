// Runs GRIDIMAGE on a generated integer grid (4000 x 4000 by default) to
// TIFF, ERDAS and IMAGINE and prints megabytes of grid cells per second,
// next to gdal_translate converting the grid's cells file the same way
// when it is installed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/gridimage.h"
#include "vkgridio/gridio.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

double seconds(const std::function<int()>& f, int& rc) {
  auto t0 = clock_type::now();
  rc = f();
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Cells 0 .. 4999: a 16-bit image.
bool make_grid(const std::string& name, int n) {
  CellLyrDescription d = CellLyrDescriptionMake(1);
  double cs[2] = {10, 10}, box[4] = {0, 0, 10.0 * n, 10.0 * n};
  int h = CellLyrCreate(name.c_str(), 3, 1, &d, cs, box);
  if (h < 0 || PrivateWindowSet(h, box, cs, nullptr) != 0) return false;
  std::vector<uint32_t> row(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) row[static_cast<size_t>(c)] = static_cast<uint32_t>((r * 7 + c * 3) % 5000);
    if (PutWindowRow(h, r, row.data()) != 0) return false;
  }
  return CellLyrClose(h) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
  fs::path dir = fs::temp_directory_path() / ("gridimage_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const bool gdal = std::system("command -v gdal_translate >/dev/null 2>&1") == 0;
  const double megabytes = double(n) * n * 4 / 1e6;
  GridIOInit();
  const std::string g = (dir / "g").string();
  if (!make_grid(g, n)) return 1;
  std::printf("%d x %d integer cells (%.0f MB); megabytes of cells per second\n", n, n, megabytes);
  std::printf("%-8s %10s %14s\n", "output", "kestrel", "gdal_translate");
  struct Step {
    const char* name;
    int type;
    std::string out;
    std::string theirs;
  } steps[] = {
      {"TIFF", 7, (dir / "g.tif").string(),
       "gdal_translate -q -ot UInt16 -of GTiff " + g + "/value.bil " + (dir / "g_gdal.tif").string()},
      {"ERDAS", 3, (dir / "g.gis").string(),
       "gdal_translate -q -ot Int16 -of LAN " + g + "/value.bil " + (dir / "g_gdal.gis").string()},
      {"IMAGINE", 12, (dir / "g.img").string(),
       "gdal_translate -q -ot UInt16 -of HFA " + g + "/value.bil " + (dir / "g_gdal.img").string()},
  };
  for (auto& s : steps) {
    char out[512];
    std::snprintf(out, sizeof out, "%s", s.out.c_str());
    int rc = 0;
    const double t = seconds([&] { return CellLyrImage(g.c_str(), "", out, s.type, 0); }, rc);
    if (rc != 1) {
      std::printf("%s failed\n", s.name);
      return 1;
    }
    double tg = 0;
    if (gdal) tg = seconds([&] { return std::system(s.theirs.c_str()); }, rc);
    if (gdal && rc == 0)
      std::printf("%-8s %10.1f %14.1f\n", s.name, megabytes / t, megabytes / tg);
    else
      std::printf("%-8s %10.1f %14s\n", s.name, megabytes / t, "-");
  }
  fs::remove_all(dir);
  return 0;
}
