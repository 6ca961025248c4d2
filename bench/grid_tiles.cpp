// Draws a 4000 x 4000 integer grid with 256 x 256 blocks and its colour
// file (IMAGEGRID of a colour-mapped TIFF written by gdal_translate) by
// tiles on a 24-bit canvas at scales 1, 0.5 and 0.125 and prints device
// pixels per second next to gdal_translate expanding the TIFF to RGB at the
// same size with nearest-neighbour resampling into raw ENVI.
//   grid_tiles [SIZE]
#include "display_bench.h"
#include "rasterdisplay/image_display.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  auto make = [](const fs::path& dir, int n) {
    if (!display_bench::make_image(dir, n, true)) return false;
    // qor beside this program.
    const fs::path qor = fs::read_symlink("/proc/self/exe").parent_path() / "qor";
    const std::string grid = "cd '" + dir.string() + "' && '" + qor.string() +
                             "' kestrel imagegrid pal.tif g col.clr 0 1 >/dev/null 2>&1";
    return std::system(grid.c_str()) == 0;
  };
  return display_bench::run("grid_tiles", argc, argv, {1.0, 0.5, 0.125}, make,
                            [](const fs::path& dir, int w, double scale) {
                              const std::string grid = (dir / "g").string(), colours = (dir / "col.clr").string();
                              return display_grid_tiles(grid.c_str(), IMG_GRID, 0, 0, w, w, scale, scale, -0.5, -0.5,
                                                        0, 1, 0, 0, " ", colours.c_str());
                            });
}
