// Nearest-neighbour resampling of one grid into a new grid at another cell
// size, clipped to a box.
#include <vector>

#include "vkgridio/grid_internal.h"
#include "vkgridio/gridio.h"

// Copies the input to a new grid by setting one window, the output's own lattice, on both channels
// and handing rows from one to the other, so the resampling itself happens in the input's window
// reads.
int ResampleAndClipGrid(const double cellsize[2], const double box[4], const char* input, const char* output) {
  if (!cellsize || !input || !output || !(cellsize[0] > 0) || !(cellsize[1] > 0)) return -1;
  int type = 0;
  CellLyrDescription desc;
  double incs[2], inbox[4];
  if (BndCellRead(input, inbox) != 0) return -1;
  // A missing box, or one without positive width and height, selects the input's whole extent.
  const double* clip = (box && box[2] > box[0] && box[3] > box[1]) ? box : inbox;
  int in = CellLyrOpen(input, "VALUE", 1, 1, &type, &desc, incs);
  if (in < 0) return -1;
  CellLyrDescription od = CellLyrDescriptionMake(type);
  int out = CellLyrCreate(output, 3, 1, &od, cellsize, clip);
  if (out < 0) {
    CellLyrClose(in);
    return -1;
  }
  double obox[4];
  int cols = 0, rows = 0;
  int rc = BoxAdjust(clip, cellsize, &cols, &rows, obox);
  // The input is read on exactly the output's lattice.
  if (rc == 0) rc = gridio::private_window_exact(in, obox, cellsize);
  if (rc == 0) rc = gridio::private_window_exact(out, obox, cellsize);
  std::vector<int32_t> row(static_cast<size_t>(cols > 0 ? cols : 1));
  for (int r = 0; rc == 0 && r < rows; ++r)
    if (GetWindowRow(in, r, row.data()) != 0 || PutWindowRow(out, r, row.data()) != 0) rc = -1;
  CellLyrClose(in);
  // After a failed copy the output is closed and then deleted, so no half-written grid is left
  // under its name.
  if (rc != 0) {
    CellLyrChannelClose(out);
    CellLyrDelete(output);
    return -1;
  }
  return CellLyrClose(out) == 0 ? 0 : -1;
}
