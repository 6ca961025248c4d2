// Export of the features a layer selects into a new shape file, with the
// chosen columns as its attribute table.
#pragma once
#include <string>
#include <vector>

// 0 on success, else the code of the step that failed (-1 layer unknown or
// no exportable feature type; 5 no memory; 21 a column that cannot be
// written; the cursor's and the shape library's own codes). No columns
// means every column of the layer. A failed export leaves no file behind.
int lyr_export(const char* layer, const char* file, const std::vector<std::string>& columns);
