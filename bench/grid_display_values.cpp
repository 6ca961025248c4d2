// Converts every row of a 4000 x 4000 integer grid to 8-bit display values
// (LINEAR remap, a 16-colour map) as the display reads it, and prints rows
// per second next to gdal_translate -ot Byte -scale MIN MAX 1 255 of the
// grid's cells file, when gdal_translate is installed. Arguments: [cells per
// side] [repetitions]; the best time of the repetitions counts.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image.h"
#include "vkgridio/gridio.h"

namespace fs = std::filesystem;

// Builds a synthetic integer grid in a per-process temporary folder and closes it, then times
// reading it back as display values. Each repetition opens a fresh image handle, sets its window,
// fills the handle's row buffer and column list, and calls row_transfer for each row. The external
// converter is then timed on the cells file of that grid, so the folder is removed only at the
// end.
int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (n <= 0) return 1;
  const fs::path dir = fs::temp_directory_path() / ("grid_display_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string name = (dir / "g").string();
  GridIOInit();
  CellLyrDescription desc = CellLyrDescriptionMake(1);
  double cs[2] = {1, 1}, box[4] = {0, 0, double(n), double(n)};
  int h = CellLyrCreate(name.c_str(), 3, 1, &desc, cs, box);
  if (h < 0 || WindowSet(box, cs, nullptr) != 0) return 1;
  std::vector<int32_t> row(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    // Integer division makes patches 7 rows by 13 columns: r = 7, c = 26 gives 1 + 2 = 3. The
    // remainder keeps values in 0..199, the range passed to -scale below.
    for (int c = 0; c < n; ++c) row[static_cast<size_t>(c)] = (r / 7 + c / 13) % 200;
    if (PutWindowRow(h, r, row.data()) != 0) return 1;
  }
  if (CellLyrClose(h) != 0) return 1;
  WindowClear();

  using clock = std::chrono::steady_clock;
  double best = 1e30;
  long checksum = 0;
  int bits = 0;
  for (int rep = 0; rep < reps; ++rep) {
    img_handle im;
    if (img_open(im, name.c_str(), IMG_GRID, 1, 1, "LINEAR", "NOMINAL") != 1) return 1;
    if (img_window_set(im, IMG_GRID, 0, n - 1, 0, n - 1) != 1) return 1;
    im.line1.assign(static_cast<size_t>(n), 0);
    // Taken after assign, which may move the buffer.
    im.line1_current = im.line1.data();
    im.col_list.resize(static_cast<size_t>(n));
    // An identity list: output column j reads grid column j.
    for (int j = 0; j < n; ++j) im.col_list[static_cast<size_t>(j)] = j;
    im.col_list_count = n;
    // Opening and window setup stay outside the timing.
    const auto t0 = clock::now();
    for (int r = 0; r < n; ++r)
      if (im.row_transfer(im, r) != 1) return 1;
    best = std::min(best, std::chrono::duration<double>(clock::now() - t0).count());
    checksum += im.line1[static_cast<size_t>(n / 2)];
    // Copied out before the handle is closed.
    bits = im.bits;
    img_close_free(im);
  }
  std::printf("display values: %d rows of %d cells, %.0f rows/s (bits %d, checksum %ld)\n", n, n, n / best, bits, checksum);

  if (std::system("command -v gdal_translate >/dev/null 2>&1") == 0) {
    double gbest = 1e30;
    const std::string cmd = "gdal_translate -q -ot Byte -scale 0 199 1 255 " + (dir / "g" / "value.bil").string() + " " +
                            (dir / "out.tif").string() + " 2>/dev/null";
    for (int rep = 0; rep < reps; ++rep) {
      const auto t0 = clock::now();
      // A failed first run leaves gbest at 1e30, which suppresses the result line below.
      if (std::system(cmd.c_str()) != 0) break;
      gbest = std::min(gbest, std::chrono::duration<double>(clock::now() - t0).count());
    }
    if (gbest < 1e30) std::printf("gdal_translate:  %d rows of %d cells, %.0f rows/s\n", n, n, n / gbest);
  } else {
    std::printf("gdal_translate is not installed: no comparison\n");
  }
  fs::remove_all(dir);
  return 0;
}
