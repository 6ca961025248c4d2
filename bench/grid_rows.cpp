// Writes and reads a 4000 x 4000 float grid row by row through the grid
// library and prints megabytes per second, next to a plain file copy of the
// cells file for comparison. Arguments: [cells per side] [repetitions]; the
// best time of the repetitions counts.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vkgridio/gridio.h"

namespace fs = std::filesystem;

namespace {

// Times three passes per repetition over one temporary grid: writing rows, reading them back, and
// copying the cells file. The copy is the yardstick for the other two, and the best time of each
// pass is kept separately. Peak memory is sampled before the loop and again when printing, so the
// growth covers all repetitions together.
long peak_kilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // On Linux this is in kilobytes and is a high-water mark, so it does not fall when memory is
  // freed.
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (n <= 0) return 1;
  fs::path dir = fs::temp_directory_path() / ("grid_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string name = (dir / "g").string();
  GridIOInit();
  CellLyrDescription d = CellLyrDescriptionMake(2);
  double cs[2] = {1, 1}, box[4] = {0, 0, double(n), double(n)};
  std::vector<float> row(static_cast<size_t>(n));
  // Four bytes per float, in decimal megabytes: n = 4000 gives 64.
  const double mb = double(n) * n * 4 / 1e6;
  using clock = std::chrono::steady_clock;
  const long rss_start = peak_kilobytes();
  double tw = 1e30, tr = 1e30, tc = 1e30, sum = 0;

  for (int rep = 0; rep < reps; ++rep) {
    auto t0 = clock::now();
    int h = CellLyrCreate(name.c_str(), 3, 1, &d, cs, box);
    if (h < 0 || WindowSet(box, cs, nullptr) != 0) return 1;
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) row[static_cast<size_t>(c)] = float(r + c);
      if (PutWindowRow(h, r, row.data()) != 0) return 1;
    }
    // Closing is inside the timed span, so its work counts as writing.
    if (CellLyrClose(h) != 0) return 1;
    tw = std::min(tw, std::chrono::duration<double>(clock::now() - t0).count());

    t0 = clock::now();
    int type;
    double gcs[2];
    h = CellLyrOpen(name.c_str(), "VALUE", 1, 1, &type, &d, gcs);
    if (h < 0) return 1;
    sum = 0;
    for (int r = 0; r < n; ++r) {
      // No window is set after the open; the read relies on the one set before writing.
      if (GetWindowRowFloat(h, r, row.data()) != 0) return 1;
      // Column 0 holds r, so the sum is n(n - 1)/2: 7998000 for n = 4000.
      sum += row[0];
    }
    CellLyrClose(h);
    tr = std::min(tr, std::chrono::duration<double>(clock::now() - t0).count());

    // copy_file throws if the target exists, so the previous repetition's copy must go first.
    fs::remove(dir / "copy.bil");
    t0 = clock::now();
    fs::copy_file(dir / "g" / "value.bil", dir / "copy.bil");
    tc = std::min(tc, std::chrono::duration<double>(clock::now() - t0).count());
  }

  std::printf("grid %dx%d float (%.0f MB), best of %d\n", n, n, mb, reps);
  std::printf("write rows (with statistics at close): %8.1f MB/s\n", mb / tw);
  std::printf("read rows:                             %8.1f MB/s\n", mb / tr);
  std::printf("copy of the cells file:                %8.1f MB/s\n", mb / tc);
  // A ratio of speeds, hence the inverted times: tc = 0.05 and tw = 0.2 give 0.25.
  std::printf("write / copy:                          %8.2f\n", tc / tw);
  std::printf("peak memory growth:                    %8.1f MB\n", double(peak_kilobytes() - rss_start) / 1024);
  std::printf("(checksum %g)\n", sum);
  fs::remove_all(dir);
  return 0;
}
