// ASCIIGRID: an ASCII grid file (keyword header, then the cell values row by
// row) read into a new integer or floating-point grid.
#include <cerrno>
#include <bit>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_common.h"
#include "convert/convert_util.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "host/run.h"
#include "vkgridio/environment.h"
#include "vkgridio/gridio.h"

namespace {
// Shared by the header functions: ascii_read_keywords refills it, and ascii_keyword_value and
// ascii_read_header look into it. It describes only the file read last, so two headers cannot be
// read side by side.
convert::KeywordTable ascii_table;

bool starts_value(int c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }
}  // namespace

// Collects keyword and value pairs until a word starts like a number, which marks the first cell
// value, or until the file ends or the table is full. Returns the number of pairs, or -1 when a
// keyword has no usable value.
int ascii_read_keywords(std::FILE* file) {
  ascii_table.clear();
  std::string word, value;
  int n = 0;
  while (n < convert::KeywordTable::kMax) {
    int c = convert::peek_after_space(file);
    if (c == EOF || starts_value(c)) break;
    convert::read_word(file, word);
    if (word.rfind("/*", 0) == 0) {
      convert::skip_line(file);
      continue;
    }
    word = convert::upper(word);
    double v;
    int p = convert::peek_after_space(file);
    // Testing the first character catches two keywords in a row: in "ncols nrows 5" the value of
    // ncols would start with a letter, so ncols is reported.
    if (p == EOF || !starts_value(p) || !convert::read_word(file, value) || !convert::parse_number(value, v)) {
      // ascii_read_header does not look at the return value; the emptied table is what keeps pairs
      // read before the error from being used.
      ascii_table.clear();
      meschrC(word.c_str(), 0);
      informC("Keyword %1% missing its value", 0);
      return -1;
    }
    ascii_table.keyword[n] = word;
    ascii_table.value[n] = v;
    ascii_table.count = ++n;
  }
  return n;
}

int ascii_keyword_value(const char* name, double& value) { return ascii_table.lookup(name, value); }

int ascii_read_header(std::FILE* file, int& cols, int& rows, double& nodata, double box[4], double cellsize[2]) {
  ascii_read_keywords(file);
  return convert::header_geometry(ascii_table, cols, rows, nodata, box, cellsize);
}

// Fills one row of 32-bit cells for either cell type; floats are stored by their bit pattern. The
// count of values ends a row, not a line break. Returns 0, or -1 on a missing or bad value.
int ascii_read_row(std::FILE* file, int cols, int celltype, double nodata, void* buffer) {
  auto* cells = static_cast<uint32_t*>(buffer);
  std::string word;
  for (int c = 0; c < cols; ++c) {
    double v;
    // Skips comments between values; any other word that is not a number fails the row.
    for (;;) {
      if (!convert::read_word(file, word)) return -1;
      if (convert::parse_number(word, v)) break;
      if (word.rfind("/*", 0) != 0) return -1;
      convert::skip_line(file);
    }
    if (celltype == 1) {
      int32_t i;
      // Compared before truncation, so a fractional nodata value still matches its cells.
      if (v == nodata) {
        i = GRID_NODATA_INT;
      } else {
        // Truncates toward zero, so 3.9 becomes 3 and -3.9 becomes -3. The range test follows it,
        // so 2147483647.5 still fits; its negated form also rejects NaN.
        double t = std::trunc(v);
        // Values that do not fit 32 bits are bad values, not wrapped ones.
        if (!(t >= -2147483648.0 && t <= 2147483647.0)) {
          meschrC(word.c_str(), 0);
          informC("Bad value %1% for an integer grid", 0);
          return -1;
        }
        i = static_cast<int32_t>(t);
      }
      cells[c] = static_cast<uint32_t>(i);
    } else if (v == nodata) {
      cells[c] = std::bit_cast<uint32_t>(MISSINGFLOAT);
    } else {
      // Tested only after the nodata match, so the marker itself is not judged as a cell value.
      if (convert::bad_cell_value(v, word)) return -1;
      cells[c] = std::bit_cast<uint32_t>(static_cast<float>(v));
    }
  }
  return 0;
}

// Returns a negative code for each kind of failure, which ASCIIGRID turns into a message. Size and
// position of the grid come from the file's header; the mask, cell size and window arguments go
// only to environment_ignored.
int AsciiToGrid(const char* input, const char* output, int celltype, double cellsize, const double* window,
                const char* mask) {
  GridIOInit();
  convert::environment_ignored(mask, cellsize, window);
  std::string path = convert::full_path(input);
  std::FILE* in = std::fopen(path.c_str(), "r");
  if (!in) return -1;
  int cols = 0, rows = 0;
  // This nodata value stands unless reading the header replaces it.
  double nodata = -9999, box[4], cs[2];
  if (ascii_read_header(in, cols, rows, nodata, box, cs) != 0) {
    std::fclose(in);
    return -3;
  }
  // Every cell takes a digit and a blank at least: a file too short for the
  // header's size is refused before a grid is made for it.
  if (!convert::cells_fit(cols, rows, 2, 1, convert::bytes_left(in))) {
    std::fclose(in);
    return -6;
  }
  CellLyrDescription desc = CellLyrDescriptionMake(celltype);
  int layer = CellLyrCreate(output, 2, 1, &desc, cs, box);
  if (layer < 0) {
    // Saved before fclose, which may change errno.
    convert::output_error() = errno;
    std::fclose(in);
    return -2;
  }
  std::vector<uint32_t> row;
  int wcols = 0, wrows = 0;
  int status = convert::window_row_buffer(box, cs, row, wcols, wrows);
  // A box that the doubles cannot tell apart at this cell size gives a window
  // of another size than the header's: the cells would land out of place.
  if (status == 0 && (wcols != cols || wrows != rows)) status = -4;
  // ascii_read_row tests for exact equality, so with this header value the cells written as
  // -2147483647 would otherwise not be recognized as nodata.
  if (nodata == -2147484000.0) nodata = -2147483647.0;
  // The first failure ends the loop through status, and the cells already written are left to
  // finish_output_grid.
  for (int r = 0; status == 0 && r < wrows; ++r) {
    if (ascii_read_row(in, wcols, celltype, nodata, row.data()) != 0) status = -6;
    else if (PutWindowRow(layer, r, row.data()) != 0) status = -7;
  }
  // Called on success and failure alike, because the layer is open in both cases; its result
  // replaces the status.
  status = convert::finish_output_grid(layer, output, status, -7);
  std::fclose(in);
  return status;
}

void asciigridC(const char* input, int inlen, const char* output, int outlen, const int& celltype,
                const double& cellsize, const double* window, const char* mask, int masklen, int& status) {
  std::string in = f772c(input, inlen), out = f772c(output, outlen), m = f772c(mask, masklen);
  status = AsciiToGrid(in.c_str(), out.c_str(), celltype, cellsize, window, m.c_str());
}

// Reads the command's arguments in their fixed order, then the environment, and passes both on.
void ASCIIGRID() {
  char input[128], output[128];
  int celltype = 1;
  convert::Environment env;
  ARGRCH(input, 128);
  ARGRCH(output, 128);
  ARGRIN(celltype);
  ARGRGR();
  ARGEND();
  convert::read_environment(env);
  MESIAM("ASCIIGRID", 9);
  int status = 0;
  asciigridC(input, 128, output, 128, celltype, env.cellsize, env.window, env.mask, 128, status);
  // These codes must stay in step with the returns of AsciiToGrid; a new code there needs its own
  // entry here.
  convert::report_status(status, {{-1, "Unable to open input ASCII file %1%", input},
                                  {-2, "Unable to create output grid %1%", output, true},
                                  {-3, "Unable to read header from ASCII file %1%", input},
                                  {-4, "Unable to set analysis window", nullptr},
                                  {-5, "Unable to allocate memory", nullptr},
                                  {-6, "Unable to read ASCII file %1%", input},
                                  {-7, "GRID write error", output, true}});
}
