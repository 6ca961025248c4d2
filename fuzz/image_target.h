// The image readers' common entry for the targets: IMAGEGRID's converter on
// one image, its grid written beside the input.
#pragma once
#include <string>

#include "convert/imagegrid.h"
#include "harness.h"

namespace fuzz {

inline void image_to_grid(const std::string& image) {
  const std::string grid = (here() / "outgrid").string();
  ImageCellLayer(image.c_str(), 1, grid.c_str(), "", 256, 4, 1);
}

}  // namespace fuzz
