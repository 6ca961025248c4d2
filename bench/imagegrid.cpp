// Runs IMAGEGRID on a single-band TIFF (uncompressed and LZW) and a 3-band
// IMAGINE file (4000 x 4000 by default, made with gdal_translate) and prints
// megabytes of pixels per second, next to gdal_translate writing the same
// file as 32-bit integer band-interleaved cells.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "convert/imagegrid.h"
#include "vkgridio/gridio.h"

namespace fs = std::filesystem;
using bench::clock_type;
using bench::run;
using bench::seconds_of;

namespace {

// A raw byte image with its band-interleaved header: smooth ramps with some
// texture, different in each band.
bool make_raw(const std::string& bil, int n, int bands) {
  // The header path is made by swapping the last four characters of bil, so the name must end in a
  // dot and three letters: one.bil gives one.hdr.
  std::FILE* f = std::fopen(bil.c_str(), "wb");
  if (!f) return false;
  std::vector<unsigned char> row(static_cast<size_t>(n));
  // Bands sit inside the row loop, so the file holds row 0 of every band, then row 1, which is the
  // order the header declares as bil.
  for (int r = 0; r < n; ++r)
    for (int b = 0; b < bands; ++b) {
      // For example, row 7, column 10, band 1 gives 1 + 2 + 40 + (70 & 7 = 6) = 49; the final mask
      // wraps larger sums into a byte.
      for (int c = 0; c < n; ++c)
        row[static_cast<size_t>(c)] = static_cast<unsigned char>((r / 7 + c / 5 + b * 40 + ((r * c) & 7)) & 0xFF);
      std::fwrite(row.data(), 1, row.size(), f);
    }
  std::fclose(f);
  const std::string hdr = bil.substr(0, bil.size() - 4) + ".hdr";
  std::FILE* h = std::fopen(hdr.c_str(), "w");
  if (!h) return false;
  // ulxmap and ulymap give the centre of the upper left pixel. With 10-unit pixels and n = 4000,
  // ulymap is 39995, so the top edge is at 40000 and the lower left corner falls on 0,0.
  std::fprintf(h, "nrows %d\nncols %d\nnbands %d\nnbits 8\nlayout bil\nulxmap 5\nulymap %d\nxdim 10\nydim 10\n", n, n,
               bands, 10 * n - 5);
  std::fclose(h);
  return true;
}


}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
  // A missing gdal_translate ends the run with status 0, so it does not count as a failure.
  if (!run("command -v gdal_translate")) {
    std::printf("gdal_translate (gdal-bin) is needed to make the images\n");
    return 0;
  }
  // The process id keeps runs going on at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("imagegrid_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string one = (dir / "one.bil").string(), three = (dir / "three.bil").string();
  if (!make_raw(one, n, 1) || !make_raw(three, n, 3)) return 1;
  struct Case {
    const char* name;
    std::string source, options, image;
    int bands;
  } cases[] = {
      {"TIFF", one, "-co COMPRESS=NONE", (dir / "plain.tif").string(), 1},
      {"TIFF LZW", one, "-co COMPRESS=LZW", (dir / "lzw.tif").string(), 1},
      {"IMAGINE 3", three, "-of HFA", (dir / "three.img").string(), 3},
  };
  std::printf("%d x %d pixels; megabytes of pixels per second\n", n, n);
  std::printf("%-10s %10s %14s\n", "image", "kestrel", "gdal_translate");
  for (Case& c : cases) {
    // Making the image stays outside both timings.
    if (!run("gdal_translate -q " + c.options + " '" + c.source + "' '" + c.image + "'")) return 1;
    // Counts source bytes, not the 32-bit cells written: 4000 x 4000 x 3 bands is 48 MB.
    // Converting n to double first keeps the product from overflowing int.
    const double mb = double(n) * n * c.bands / 1e6;
    // The case's index in the array names its grid, g0 to g2, so no case writes over another's
    // output.
    const std::string grid = (dir / (std::string("g") + std::to_string(&c - cases))).string();
    auto t0 = clock_type::now();
    const int rc = ImageCellLayer(c.image.c_str(), 0, grid.c_str(), "", DefaultBlockXCells(), DefaultBlockYCells(), 1);
    const double ours = std::chrono::duration<double>(clock_type::now() - t0).count();
    const double theirs = seconds_of("gdal_translate -q -of EHdr -ot Int32 '" + c.image + "' '" + grid + "_gdal.bil'");
    std::printf("%-10s %10.1f %14.1f%s\n", c.name, rc > 0 ? mb / ours : 0.0, theirs > 0 ? mb / theirs : 0.0,
                rc > 0 ? "" : "  (IMAGEGRID failed)");
  }
  // With an error_code, a failed clean-up does not throw and the results stand.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
