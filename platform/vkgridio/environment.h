// The grid analysis environment received with a command's arguments: mask
// name, cell size and window. In the word file it is one part: its word
// count (42), the mask name packed into 32 words (128 characters), the cell
// size (one double, 2 words) and the window xmin, ymin, xmax, ymax (four
// doubles, 8 words). A cell size not above 1.0E-12 means "not set"; a window
// is "not set" unless xmax > xmin and ymax > ymin.
#pragma once
#include <string>

// Receive the environment; status 0, or -1 when it cannot be read.
void GRDRCV(int& status);
// Send the environment held now (the host uses it to write the argument).
void GRDSND(int& status);
// The mask name into a field (blank when none), the cell size, the window.
void GRDMSK(char* mask, int length);
void GRDCSZ(double& cellsize);
void GRDWND(double* box);

struct GridEnvironment {
  std::string mask;
  double cellsize = 0.0;
  double window[4] = {0.0, 0.0, 0.0, 0.0};
};
GridEnvironment& grid_environment();
