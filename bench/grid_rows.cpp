// Writes and reads a 4000 x 4000 float grid row by row through the grid
// library and prints megabytes per second, next to a plain file copy of the
// cells file for comparison.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vkgridio/gridio.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
  fs::path dir = fs::temp_directory_path() / ("grid_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string name = (dir / "g").string();
  GridIOInit();
  CellLyrDescription d = CellLyrDescriptionMake(2);
  double cs[2] = {1, 1}, box[4] = {0, 0, double(n), double(n)};
  std::vector<float> row(static_cast<size_t>(n));
  const double mb = double(n) * n * 4 / 1e6;
  using clock = std::chrono::steady_clock;

  auto t0 = clock::now();
  int h = CellLyrCreate(name.c_str(), 3, 1, &d, cs, box);
  if (h < 0 || WindowSet(box, cs, nullptr) != 0) return 1;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) row[static_cast<size_t>(c)] = float(r + c);
    if (PutWindowRow(h, r, row.data()) != 0) return 1;
  }
  if (CellLyrClose(h) != 0) return 1;
  double tw = std::chrono::duration<double>(clock::now() - t0).count();

  t0 = clock::now();
  int type;
  double gcs[2];
  h = CellLyrOpen(name.c_str(), "VALUE", 1, 1, &type, &d, gcs);
  double sum = 0;
  for (int r = 0; r < n; ++r) {
    if (GetWindowRowFloat(h, r, row.data()) != 0) return 1;
    sum += row[0];
  }
  CellLyrClose(h);
  double tr = std::chrono::duration<double>(clock::now() - t0).count();

  t0 = clock::now();
  fs::copy_file(dir / "g" / "value.bil", dir / "copy.bil");
  double tc = std::chrono::duration<double>(clock::now() - t0).count();

  std::printf("grid %dx%d float (%.0f MB)\n", n, n, mb);
  std::printf("write rows (with statistics at close): %8.1f MB/s\n", mb / tw);
  std::printf("read rows:                             %8.1f MB/s\n", mb / tr);
  std::printf("copy of the cells file:                %8.1f MB/s\n", mb / tc);
  std::printf("(checksum %g)\n", sum);
  fs::remove_all(dir);
  return 0;
}
