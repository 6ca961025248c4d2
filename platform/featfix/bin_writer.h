// Bin index writer of the fixture tool: files every feature of a class of a
// coverage in the cell grid and partition tree the selection by box reads.
#pragma once
#include <string>

// Write the bin index of class 1 (label points), 2 (arcs) or 3 (polygons) of a coverage;
// 0 with the name of the file written in `written`, or -1 with a reason in
// `error`.
int write_bin_index(const std::string& cover, int cls, std::string& error, std::string& written);
