// The missing cells of a GRIDIMAGE input and whether the value they are
// written as can be declared in the output's header.
#include "convert/gridimage_nodata.h"

#include <cstring>
#include <new>
#include <vector>

#include "vkbase/messages.h"
#include "vkgridio/gridio.h"

namespace gridimage {

// Starts from cleared flags, so nothing carries over from an earlier call, and sets the window
// before asking for its row and column counts, which depend on it.
int missing_cells_find(const GridInput& in, MissingCells& out) {
  out = MissingCells{};
  double window_box[4];
  if (WindowSet(in.box, in.cellsize, window_box) < 0) {
    fail("Unable to set GRID window");
    return -1;
  }
  const int rows = WindowRows(), cols = WindowCols();
  std::vector<int32_t> row;
  try {
    // A negative column count is taken as 0, since casting it to size_t would ask for a huge
    // buffer.
    row.assign(static_cast<size_t>(cols > 0 ? cols : 0) + 8, 0);
  } catch (const std::bad_alloc&) {
    fail("Unable to allocate memory");
    return -1;
  }
  for (size_t l = 0; l < in.layers.size(); ++l) {
    const bool is_float = in.cell_types[l] == 2;
    for (int r = 0; r < rows; ++r) {
      if (GetWindowRow(in.layers[l], r, row.data()) < 0) {
        fail("Error in reading input row");
        return -1;
      }
      for (int c = 0; c < cols; ++c) {
        if (is_float) {
          float f;
          // The buffer is declared as integers but holds a float layer's raw bits, so the four
          // bytes are copied, not converted.
          std::memcpy(&f, &row[static_cast<size_t>(c)], 4);
          if (f == MISSINGFLOAT)
            out.missing = true;
          else if (float_cell_truncated(f) == 0)
            out.zero = true;
        } else if (row[static_cast<size_t>(c)] == GRID_NODATA_INT) {
          out.missing = true;
        } else if (row[static_cast<size_t>(c)] == 0) {
          out.zero = true;
        }
      }
      // Once both flags are set no later cell can change the answer, so the remaining rows and
      // layers are skipped.
      if (out.missing && out.zero) return 0;
    }
  }
  return 0;
}

bool missing_value_declarable(const char* input, const MissingCells& cells) {
  if (!cells.missing) return false;
  if (cells.zero) {
    // Supplies the grid name for %1%, so it has to come before the warning.
    meschrC(input, 0);
    warnC("Grid %1% has missing cells and cells of 0: both are written as 0, and the image declares no "
          "no-data value",
          0);
    return false;
  }
  return true;
}

}  // namespace gridimage
