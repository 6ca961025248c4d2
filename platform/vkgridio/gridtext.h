// Grids from text and back: small fixtures for tests and users.
// Text form: keyword lines "celltype 1|2", "xllcorner X", "yllcorner Y",
// "cellsize C" (any order, any case), then one line per row, top row first,
// values separated by blanks; "*" is a missing cell.
#pragma once
#include <string>
#include <vector>

struct GridData {
  int cell_type = 1;
  double xmin = 0, ymin = 0, cellsize = 1;
  int cols = 0, rows = 0;
  std::vector<double> cells;  // rows * cols, top row first; NaN = missing
};

// Create grid `name` (replacing an old one) from the data and close it, so
// that its statistics and value table exist. 0 or -1.
int grid_make(const std::string& name, const GridData& data);
// Read a whole grid at its own extent. 0 or -1.
int grid_read(const std::string& name, GridData& data);
// Parse the text form; 0 or -1.
int grid_parse_text(const std::string& text, GridData& data);
int grid_from_text(const std::string& name, const std::string& text);
// The text form of a grid ("*" for missing, "%.9g" values).
std::string grid_to_text(const GridData& data);
