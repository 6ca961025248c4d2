// Pieces shared by the grid conversion commands: the analysis environment,
// opening an input grid, the analysis window with its row buffer, finishing
// an output grid, the ASCII/float header and the status messages.
#pragma once
#include <cstdio>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "vkgridio/gridio.h"

namespace convert {

// The analysis environment the grid commands are given: mask name (blank
// padded, 128 characters), cell size and window (all zero when unset).
struct Environment {
  char mask[128];
  double cellsize = 0;
  double window[4] = {0, 0, 0, 0};
};
void read_environment(Environment& env);
// The arguments of the grid-to-file commands, the input grid and the output
// file (128 characters each), then the analysis environment.
void grid_to_file_arguments(char* input, char* output, Environment& env);

// The VALUE layer of a grid opened for reading, with its cell type, cell
// size, full name and bounding box.
struct InputGrid {
  int layer = -1;
  int type = 0;
  double cs[2] = {0, 0};
  double box[4] = {0, 0, 0, 0};
  std::string name;
};
// Open a grid's value layer and read its BND: 0, -1 (the grid does not
// open) or -3 (no BND; the layer is closed again).
int open_input_grid(const char* input, InputGrid& grid);

// Set the analysis window to a box and cell size (the box takes the
// window's own) and size a row buffer to its columns: 0, -4 (the window is
// refused) or -5 (no memory for the row).
template <class T>
int window_row_buffer(double box[4], const double cs[2], std::vector<T>& row, int& cols, int& rows) {
  cols = rows = 0;
  if (WindowSet(box, cs, box) != 0) return -4;
  cols = WindowCols();
  rows = WindowRows();
  try {
    row.resize(static_cast<size_t>(cols));
  } catch (const std::bad_alloc&) {
    return -5;
  }
  return 0;
}

// Close a grid being written. It stays when status is 0 and the close
// succeeds; otherwise its channel is closed and the grid deleted. Returns
// the status, or `failed` when the closing fails.
int finish_output_grid(int layer, const char* name, int status, int failed);

// Close a file being written under its staged name (`output_open`). It
// takes its final name when status is 0 and the close succeeds; otherwise
// it is removed and an older file of that name stays. Returns the status,
// or `failed` when the closing fails.
int finish_output_file(std::FILE* f, const std::string& staged, int status, int failed);

// The six header lines of ASCII and float grid files: size, lower-left
// corner, cell size and a NODATA value of -9999.
void write_grid_header(std::FILE* f, int cols, int rows, const double box[4], double cellsize);

// The system's reason why the command's output could not be made or
// written (an errno value; 0 when none was met).
int& output_error();

// The message of a command's failure status: a status with its message and
// the 128-character field pushed as %1% (or none); a message about the
// output (`output`) is followed by the system's reason when one was met
// ("...: Permission denied").
struct StatusMessage {
  int status;
  const char* message;
  const char* field;
  bool output = false;
};
void report_status(int status, std::initializer_list<StatusMessage> messages);

}  // namespace convert
