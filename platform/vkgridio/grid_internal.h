// Pieces of the grid library shared between its source files (not part of
// the library's interface).
#pragma once
#include <cstdint>
#include <string>

#include "vkgridio/gridio.h"

namespace gridio {

// Note errno (EIO when it holds none) as the reason of a failed create,
// write or close, for CellLyrSystemError.
void note_system_error();

// Paths of a grid's files.
std::string cells_path(const std::string& grid);
std::string bil_header_path(const std::string& grid);
std::string header_path(const std::string& grid);
std::string statistics_path(const std::string& grid);
std::string vat_path(const std::string& grid);

// The library header of a grid.
struct GridHeader {
  int cell_type = 1;
  int cols = 0, rows = 0;
  double box[4] = {0, 0, 0, 0};
  double cs[2] = {0, 0};
  int block_x = 0, block_y = 0;
  CellLyrDescription desc{};
};
// Read the library header; false when it is missing or damaged, or (with
// `consistent`) inconsistent (see header_consistent).
bool read_header(const std::string& grid, GridHeader& h, bool consistent = true);
// A positive size and cell size, a finite box, and a box that spans exactly
// the columns and rows at the cell size.
bool header_consistent(const GridHeader& h);

// Set a layer's private window to exactly this box and cell size (no
// alignment); the window's size is rounded to whole cells. 0 or -1.
int private_window_exact(int layer, const double box[4], const double cellsize[2]);

// Value tables built at close: rebuild the table of `grid` from the value
// counts, keeping the items of an older table for the values still present.
struct ValueCount {
  int32_t value;
  int64_t count;
};
int vat_rebuild(const std::string& grid, const ValueCount* counts, size_t n);
void vat_remove(const std::string& grid);

}  // namespace gridio
