// Runs IMAGEGRID on an 8192 x 8192 NITF 2.0 image (by default), uncompressed
// and JPEG-coded ("C3") in 512 x 512 blocks, and prints megabytes of pixels
// per second next to gdal_translate -of EHdr reading the same file, as its
// bytes and as 32-bit cells (the bytes a grid holds); the fastest of three
// runs of each.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands.h"
#include "convert/imagegrid.h"
#include "nitf/fixture.h"
#include "vkgridio/gridio.h"

namespace fs = std::filesystem;
using bench::clock_type;
using bench::run;
using bench::seconds_of;

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 8192;
  const bool gdal = run("command -v gdal_translate");
  fs::path dir = fs::temp_directory_path() / ("nitf_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  nitffix::Image plain{n, n, 1, 8, 'B', 512, 512};
  plain.icords = 'G';
  nitffix::Image jpeg{n, n, 1, 8, 'B', 512, 512, "C3", "MONO", "00.0"};
  jpeg.icords = 'G';
  struct Case {
    const char* name;
    std::string image;
    bool made;
  } cases[] = {
      {"NC", (dir / "plain.ntf").string(), nitffix::write_image((dir / "plain.ntf").string(), plain)},
      {"C3 512", (dir / "jpeg.ntf").string(), nitffix::write_jpeg_image((dir / "jpeg.ntf").string(), jpeg, 75)},
  };
  std::printf("%d x %d pixels; megabytes of pixels per second\n", n, n);
  std::printf("%-10s %10s %14s %14s\n", "image", "kestrel", "gdal_translate", "gdal Int32");
  const double mb = double(n) * n / 1e6;
  for (Case& c : cases) {
    if (!c.made) {
      std::printf("%-10s cannot make the image\n", c.name);
      continue;
    }
    // Each program runs three times in turn and its fastest run counts, so
    // that a shared machine's passing load and the page cache's state after
    // the fixture was written weigh on all of them alike.
    const std::string grid = (dir / (std::string("g") + std::to_string(&c - cases))).string();
    const std::string to = " '" + c.image + "' '" + grid + "_gdal.bil'";
    int rc = 1;
    double ours = -1, theirs = -1, wide = -1;
    auto best = [](double& kept, double s) {
      if (s > 0 && (kept < 0 || s < kept)) kept = s;
    };
    for (int round = 0; round < 3 && rc > 0; ++round) {
      std::error_code ec;
      fs::remove_all(grid, ec);
      // In a child process, as the peer runs, and so that no run finds the
      // image library's decoded copy of a JPEG image made by the one before.
      auto t0 = clock_type::now();
      const pid_t child = fork();
      if (child == 0)
        _exit(ImageCellLayer(c.image.c_str(), 1, grid.c_str(), "", DefaultBlockXCells(), DefaultBlockYCells(), 1) > 0
                  ? 0
                  : 1);
      int status = 1;
      rc = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
      best(ours, std::chrono::duration<double>(clock_type::now() - t0).count());
      if (gdal) {
        best(theirs, seconds_of("gdal_translate -q -of EHdr" + to));
        best(wide, seconds_of("gdal_translate -q -of EHdr -ot Int32" + to));
      }
    }
    std::printf("%-10s %10.1f %14.1f %14.1f%s\n", c.name, rc > 0 ? mb / ours : 0.0, theirs > 0 ? mb / theirs : 0.0,
                wide > 0 ? mb / wide : 0.0, rc > 0 ? "" : "  (IMAGEGRID failed)");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
