// GRIDIMAGE writes missing cells as 0. Where the output's header has a place
// for a no-data value, 0 is declared as that value, unless a real cell is
// written as 0 as well: readers could not tell the two apart, so nothing is
// declared then and a warning says so.
#pragma once

#include "convert/gridimage.h"

namespace gridimage {

struct MissingCells {
  bool missing = false;  // a cell is missing
  bool zero = false;     // a real cell is written as 0 (a float cell above -1 and below 1 too)
};
// One pass over the rows of every input layer in the analysis window of the
// input's box; 0, or -1 when a row cannot be read (reported).
int missing_cells_find(const GridInput& in, MissingCells& out);
// True when 0 can be declared as the no-data value: the input has missing
// cells and no real cell written as 0. Warns when both are written alike.
bool missing_value_declarable(const char* input, const MissingCells& cells);

}  // namespace gridimage
