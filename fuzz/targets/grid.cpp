// Grid directories of the grid library (header, cells, statistics, value
// table, projection file) and grid stacks, read by GRIDASCII (every row of
// a grid's value layer) and by GRIDIMAGE to a TIFF (a grid, or every layer
// of a stack). The input is a container (see harness.h) of the files of
// grid or stack "g" and of the layer grids a stack lists.
#include <cstdio>
#include <filesystem>
#include <string>

#include "convert/convert.h"
#include "convert/gridimage.h"
#include "harness.h"
#include "image/image.h"

namespace {
// The working directory for one run, restored however the run ends.
struct InDirectory {
  std::filesystem::path back;
  explicit InDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    back = std::filesystem::current_path(ec);
    std::filesystem::current_path(dir, ec);
  }
  ~InDirectory() {
    std::error_code ec;
    std::filesystem::current_path(back, ec);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const double no_window[4] = {0, 0, 0, 0};
  fuzz::run([&] {
    if (fuzz::unpack(data, size).empty()) return;
    // A stack names its layers as the workspace holds them.
    const InDirectory workspace(fuzz::here());
    const std::string grid = (fuzz::here() / "g").string();
    GridToAscii(grid.c_str(), (fuzz::here() / "out.asc").c_str(), 0, no_window, "");
    char image[1024];
    std::snprintf(image, sizeof image - 8, "%s", (fuzz::here() / "out").c_str());
    CellLyrImage(grid.c_str(), "", image, IMG_TIFF, 0);
  });
  return 0;
}
