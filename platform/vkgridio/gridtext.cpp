// Grids made from a small text form and read back whole: fixtures for tests
// and users.
#include "vkgridio/gridtext.h"

#include <strings.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "vkgridio/gridio.h"

// Turns grids into in-memory cells and text, and back. The text path parses into a GridData and
// hands it to the writer, which creates the grid, writes it row by row and closes it; the reader
// opens a grid and fills a GridData from it. Both sides set a private window over the grid's own
// box before touching rows, so an analysis window set elsewhere cannot shift or crop them. In
// memory a missing cell is NaN; on disk it is the missing value of the cell type.
int grid_make(const std::string& name, const GridData& d) {
  if (d.cols <= 0 || d.rows <= 0 || !(d.cellsize > 0) ||
      d.cells.size() != static_cast<size_t>(d.cols) * static_cast<size_t>(d.rows))
    return -1;
  CellLyrDescription desc = CellLyrDescriptionMake(d.cell_type == 2 ? 2 : 1);
  double cs[2] = {d.cellsize, d.cellsize};
  double box[4] = {d.xmin, d.ymin, d.xmin + d.cols * d.cellsize, d.ymin + d.rows * d.cellsize};
  int h = CellLyrCreate(name.c_str(), 3, 1, &desc, cs, box);
  if (h < 0) return -1;
  if (PrivateWindowSet(h, box, cs, nullptr) != 0 || PrivateWindowCols(h) != d.cols ||
      PrivateWindowRows(h) != d.rows) {
    // Closing without writing comes first, then the delete, so a failed call leaves no partial
    // grid under the name.
    CellLyrChannelClose(h);
    CellLyrDelete(name.c_str());
    return -1;
  }
  // One buffer serves both cell types: each 32-bit word holds either an integer or the bits of a
  // float, as the layer's type demands.
  std::vector<uint32_t> row(static_cast<size_t>(d.cols));
  for (int r = 0; r < d.rows; ++r) {
    for (int c = 0; c < d.cols; ++c) {
      // Integer grids drop the fraction, so 2.7 is stored as 2.
      double v = d.cells[static_cast<size_t>(r) * d.cols + c];
      if (d.cell_type == 2)
        row[static_cast<size_t>(c)] = std::bit_cast<uint32_t>(std::isnan(v) ? MISSINGFLOAT : static_cast<float>(v));
      else
        row[static_cast<size_t>(c)] = static_cast<uint32_t>(std::isnan(v) ? GRID_NODATA_INT : static_cast<int32_t>(v));
    }
    if (PutWindowRow(h, r, row.data()) != 0) {
      CellLyrChannelClose(h);
      CellLyrDelete(name.c_str());
      return -1;
    }
  }
  // This close writes the statistics and the value table, so its failure counts as failure of the
  // whole call.
  return CellLyrClose(h) == 0 ? 0 : -1;
}

// The output is untouched when opening or setting the window fails, but partly filled when a row
// read fails.
int grid_read(const std::string& name, GridData& d) {
  int type = 0;
  CellLyrDescription desc;
  double cs[2], box[4];
  if (BndCellRead(name.c_str(), box) != 0) return -1;
  int h = CellLyrOpen(name.c_str(), "VALUE", 1, 1, &type, &desc, cs);
  if (h < 0) return -1;
  if (PrivateWindowSet(h, box, cs, nullptr) != 0) {
    CellLyrClose(h);
    return -1;
  }
  d.cell_type = type;
  d.xmin = box[0];
  d.ymin = box[1];
  // GridData has one cell size, so only the x size is kept.
  d.cellsize = cs[0];
  d.cols = PrivateWindowCols(h);
  d.rows = PrivateWindowRows(h);
  d.cells.assign(static_cast<size_t>(d.cols) * static_cast<size_t>(d.rows), 0);
  std::vector<uint32_t> row(static_cast<size_t>(d.cols));
  for (int r = 0; r < d.rows; ++r) {
    if (GetWindowRow(h, r, row.data()) != 0) {
      CellLyrClose(h);
      return -1;
    }
    for (int c = 0; c < d.cols; ++c) {
      uint32_t v = row[static_cast<size_t>(c)];
      double x;
      if (type == 2) {
        float f = std::bit_cast<float>(v);
        x = f == MISSINGFLOAT ? std::nan("") : f;
      } else {
        int32_t i = static_cast<int32_t>(v);
        x = i == GRID_NODATA_INT ? std::nan("") : i;
      }
      d.cells[static_cast<size_t>(r) * d.cols + c] = x;
    }
  }
  CellLyrClose(h);
  return 0;
}

int grid_parse_text(const std::string& text, GridData& d) {
  // Starting from defaults keeps cells of an earlier parse out; keywords absent from the text keep
  // these values.
  d = GridData{};
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string first;
    if (!(ls >> first)) continue;
    char c0 = first[0];
    // The first character decides the kind of line: a digit, sign, dot or star starts a row,
    // anything else must be a known keyword followed by a number.
    bool number = (c0 >= '0' && c0 <= '9') || c0 == '-' || c0 == '+' || c0 == '.' || c0 == '*';
    if (!number) {
      double v;
      if (!(ls >> v)) return -1;
      if (strcasecmp(first.c_str(), "celltype") == 0) d.cell_type = static_cast<int>(v);
      else if (strcasecmp(first.c_str(), "xllcorner") == 0) d.xmin = v;
      else if (strcasecmp(first.c_str(), "yllcorner") == 0) d.ymin = v;
      else if (strcasecmp(first.c_str(), "cellsize") == 0) d.cellsize = v;
      else return -1;
      continue;
    }
    std::vector<double> row;
    std::istringstream rs(line);
    std::string word;
    while (rs >> word) {
      if (word == "*") {
        row.push_back(std::nan(""));
        continue;
      }
      char* end = nullptr;
      double v = std::strtod(word.c_str(), &end);
      if (!end || *end) return -1;
      row.push_back(v);
    }
    // The first row fixes the width and later rows must match it. "1 2 *" then "4 5 6" gives 3
    // columns, 2 rows and the cells 1, 2, NaN, 4, 5, 6.
    if (d.rows == 0) d.cols = static_cast<int>(row.size());
    else if (static_cast<int>(row.size()) != d.cols) return -1;
    d.cells.insert(d.cells.end(), row.begin(), row.end());
    ++d.rows;
  }
  return d.rows > 0 && d.cols > 0 ? 0 : -1;
}

int grid_from_text(const std::string& name, const std::string& text) {
  GridData d;
  if (grid_parse_text(text, d) != 0) return -1;
  return grid_make(name, d);
}

// Writes rows only, without keyword lines; parsing the result therefore yields the default type,
// origin and cell size.
std::string grid_to_text(const GridData& d) {
  std::string s;
  char buf[64];
  for (int r = 0; r < d.rows; ++r) {
    for (int c = 0; c < d.cols; ++c) {
      double v = d.cells[static_cast<size_t>(r) * d.cols + c];
      // Nine significant digits are enough to restore a 32-bit float exactly.
      if (std::isnan(v)) std::snprintf(buf, sizeof buf, "*");
      else if (d.cell_type == 1) std::snprintf(buf, sizeof buf, "%.0f", v);
      else std::snprintf(buf, sizeof buf, "%.9g", v);
      if (c) s += ' ';
      s += buf;
    }
    s += '\n';
  }
  return s;
}
