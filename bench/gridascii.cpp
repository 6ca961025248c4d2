// GRIDASCII throughput: a float grid of values over many magnitudes (with
// missing cells) and an integer grid, 4000 x 4000 by default, written as
// ASCII grids; best of R passes in cells per second, next to
// gdal_translate -of AAIGrid on the same grid when it is installed. Each
// output is checked byte for byte against the cells formatted one by one
// with the command's formats ("%.7g " and "%d ").
//
// usage: gridascii [N [R]]
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "vkgridio/gridio.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Cell r, c of the generated grid of the type (1 integer, 2 float).
uint32_t cell(int type, int r, int c) {
  uint64_t h = (static_cast<uint64_t>(r) << 32 | static_cast<uint32_t>(c)) * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 29;
  if (h % 97 == 0) return type == 1 ? static_cast<uint32_t>(GRID_NODATA_INT) : std::bit_cast<uint32_t>(MISSINGFLOAT);
  if (type == 1) return static_cast<uint32_t>(static_cast<int32_t>(h % 200001) - 100000);
  // Elevations with fractions, and a share of small and large magnitudes.
  double base = static_cast<double>(h % 1000000) / 97.0 - 2000.0;
  double scale = (h >> 40) % 8 == 0 ? std::pow(10.0, static_cast<double>((h >> 44) % 24) - 12.0) : 1.0;
  return std::bit_cast<uint32_t>(static_cast<float>(base * scale));
}

bool make_grid(const std::string& name, int type, int n) {
  CellLyrDescription d = CellLyrDescriptionMake(type);
  double cs[2] = {30, 30}, box[4] = {500000, 4000000, 500000 + 30.0 * n, 4000000 + 30.0 * n};
  int h = CellLyrCreate(name.c_str(), 3, 1, &d, cs, box);
  if (h < 0 || PrivateWindowSet(h, box, cs, nullptr) != 0) return false;
  std::vector<uint32_t> row(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) row[static_cast<size_t>(c)] = cell(type, r, c);
    if (PutWindowRow(h, r, row.data()) != 0) return false;
  }
  return CellLyrClose(h) == 0;
}

// The cell lines of the file (after its six header lines) as the command's
// formats give them, compared with the file.
bool cells_as_formatted(const std::string& file, int type, int n) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  size_t pos = 0;
  for (int i = 0; i < 6 && pos != std::string::npos; ++i) pos = text.find('\n', pos) + 1;
  std::string line;
  char buf[64];
  for (int r = 0; r < n; ++r) {
    line.clear();
    for (int c = 0; c < n; ++c) {
      uint32_t v = cell(type, r, c);
      if (type == 1) {
        int32_t i = static_cast<int32_t>(v);
        std::snprintf(buf, sizeof buf, "%d ", i == GRID_NODATA_INT ? -9999 : i);
      } else {
        float f = std::bit_cast<float>(v);
        if (f == MISSINGFLOAT) std::snprintf(buf, sizeof buf, "%d ", -9999);
        else std::snprintf(buf, sizeof buf, "%.7g ", static_cast<double>(f));
      }
      line += buf;
    }
    line += '\n';
    if (text.compare(pos, line.size(), line) != 0) {
      std::fprintf(stderr, "gridascii: row %d of %s differs from the formatted cells\n", r, file.c_str());
      return false;
    }
    pos += line.size();
  }
  return pos == text.size();
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
  const int repeat = argc > 2 ? std::atoi(argv[2]) : 3;
  if (n <= 0 || repeat <= 0) {
    std::fprintf(stderr, "usage: gridascii [N [R]]\n");
    return 2;
  }
  fs::path dir = fs::temp_directory_path() / ("gridascii_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const bool gdal = std::system("command -v gdal_translate >/dev/null 2>&1") == 0;
  const double cells = static_cast<double>(n) * n;
  const double none[4] = {0, 0, 0, 0};
  GridIOInit();
  std::printf("%d x %d cells, best of %d; million cells per second\n", n, n, repeat);
  std::printf("%-6s %10s %16s %8s\n", "grid", "GRIDASCII", "gdal AAIGrid", "ratio");
  int rc = 0;
  for (int type : {2, 1}) {
    const std::string tag = type == 1 ? "int" : "float";
    const std::string g = (dir / ("g" + tag)).string(), asc = g + ".asc";
    if (!make_grid(g, type, n)) {
      std::fprintf(stderr, "gridascii: cannot make the %s grid\n", tag.c_str());
      rc = 1;
      break;
    }
    double best = INFINITY, best_gdal = INFINITY;
    const std::string theirs = "gdal_translate -q -of AAIGrid " + g + "/value.bil " + g + "_gdal.asc";
    for (int i = 0; i < repeat; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      if (GridToAscii(g.c_str(), asc.c_str(), 0, none, "") != 0) {
        std::fprintf(stderr, "gridascii: GRIDASCII of the %s grid failed\n", tag.c_str());
        rc = 1;
        break;
      }
      best = std::min(best, seconds_since(t0));
      if (gdal) {
        t0 = std::chrono::steady_clock::now();
        if (std::system(theirs.c_str()) == 0) best_gdal = std::min(best_gdal, seconds_since(t0));
      }
    }
    if (rc != 0) break;
    if (!cells_as_formatted(asc, type, n)) {
      rc = 1;
      break;
    }
    if (std::isfinite(best_gdal))
      std::printf("%-6s %10.2f %16.2f %8.2f\n", tag.c_str(), cells / best / 1e6, cells / best_gdal / 1e6,
                  best_gdal / best);
    else
      std::printf("%-6s %10.2f %16s %8s\n", tag.c_str(), cells / best / 1e6, "-", "-");
  }
  if (rc == 0) std::printf("outputs identical to the cells formatted one by one\n");
  fs::remove_all(dir);
  return rc;
}
