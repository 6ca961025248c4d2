// Draws a 4000 x 4000 8-bit colour-mapped TIFF (written by gdal_translate)
// on a 24-bit canvas at scales 1 and 0.25 and prints device pixels per
// second next to gdal_translate expanding the same file to RGB at the same
// size with nearest-neighbour resampling into raw ENVI.
//   image_rows [SIZE]
#include "display_bench.h"
#include "rasterdisplay/image_display.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  return display_bench::run(
      "image_rows", argc, argv, {1.0, 0.25}, [](const fs::path& dir, int n) { return display_bench::make_image(dir, n, false); },
      [](const fs::path& dir, int w, double scale) {
        const std::string tif = (dir / "pal.tif").string();
        return display_image_rows(tif.c_str(), IMG_TIFF, 0, 0, w, w, scale, scale, -0.5, -0.5, 0, 1, 0, 0, " ", " ");
      });
}
