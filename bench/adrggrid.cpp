// Runs ADRGGRID (all three bands into a stack) on an ADRG set of 40 x 40
// tiles by default, written by gdal_translate, and prints megabytes of
// pixels per second next to gdal_translate writing the same set as 32-bit
// integer band-interleaved cells.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/adrggrid.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

// A 3-band byte raster in geographic degrees with its header.
bool make_raw(const std::string& bsq, int n) {
  std::FILE* f = std::fopen(bsq.c_str(), "wb");
  if (!f) return false;
  std::vector<unsigned char> row(static_cast<size_t>(n));
  for (int b = 0; b < 3; ++b)
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c)
        row[static_cast<size_t>(c)] = static_cast<unsigned char>((r / 7 + c / 5 + b * 40 + ((r * c) & 7)) & 0xFF);
      std::fwrite(row.data(), 1, row.size(), f);
    }
  std::fclose(f);
  const std::string hdr = bsq.substr(0, bsq.size() - 4) + ".hdr";
  std::FILE* h = std::fopen(hdr.c_str(), "w");
  if (!h) return false;
  const double d = 1.0 / 3600;
  std::fprintf(h, "nrows %d\nncols %d\nnbands 3\nnbits 8\nlayout bsq\nulxmap %.12f\nulymap %.12f\nxdim %.12f\nydim %.12f\n",
               n, n, 10 + d / 2, 50 - d / 2, d, d);
  std::fclose(h);
  return true;
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
  const int tiles = argc > 1 ? std::atoi(argv[1]) : 40;
  if (!run("command -v gdal_translate")) {
    std::printf("gdal_translate (gdal-bin) is needed to make the ADRG set\n");
    return 0;
  }
  const int n = tiles * 128;
  fs::path dir = fs::temp_directory_path() / ("adrggrid_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string raw = (dir / "src.bsq").string(), gen = (dir / "BENCHS01.GEN").string();
  if (!make_raw(raw, n) || !run("gdal_translate -q -a_srs EPSG:4326 -of ADRG '" + raw + "' '" + gen + "'")) return 1;
  const std::string img = (dir / "BENCHS01.IMG").string(), grid = (dir / "stack").string();
  const double mb = 3.0 * n * n / 1e6;
  const double box[4] = {-1e9, -1e9, 1e9, 1e9};
  auto t0 = clock_type::now();
  const int rc = AdrgToGrid(img.c_str(), grid.c_str(), 0, box);
  const double ours = std::chrono::duration<double>(clock_type::now() - t0).count();
  t0 = clock_type::now();
  const bool ok = run("gdal_translate -q -of EHdr -ot Int32 '" + gen + "' '" + grid + "_gdal.bil'");
  const double theirs = std::chrono::duration<double>(clock_type::now() - t0).count();
  std::printf("%d x %d tiles (%d x %d pixels, 3 bands); megabytes of pixels per second\n", tiles, tiles, n, n);
  std::printf("%-10s %10s %14s\n", "image", "kestrel", "gdal_translate");
  std::printf("%-10s %10.1f %14.1f%s\n", "ADRG", rc > 0 ? mb / ours : 0.0, ok ? mb / theirs : 0.0,
              rc > 0 ? "" : "  (ADRGGRID failed)");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
