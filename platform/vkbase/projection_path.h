// Path of a data set's projection file, from the data set's name and kind.
#pragma once

// A data set held as a directory (grids, coverages, stacks) keeps its
// projection file inside as "projection.prj"; a data set held as a file
// (an image, a shape file) has it beside, as the file's name plus ".prj".
// A name that does not exist yet is taken as a directory for kind 3 (grid).
// status 0, or -1 for a blank name.
void PRJPTH(const char* name, int length, const int& kind, char* path, int path_length, int& status);
