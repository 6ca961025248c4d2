// FLOATGRID: a binary float file and its header file read into a new
// floating-point grid; cells in LSBFIRST, MSBFIRST or VAX F-floating order.
#include <cerrno>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_common.h"
#include "convert/convert_util.h"
#include "vkbase/byteorder.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "host/run.h"
#include "vkgridio/environment.h"
#include "vkgridio/gridio.h"

namespace {
// Builds a grid from a text header and a raw file of 4-byte floats. The header's words go into
// this one table, which gives the geometry and byte order; the cells are then read row by row,
// reordered, checked and written. The table is shared by the functions below, so
// float_keyword_value answers for the header read last. FloatToGrid returns its failures as
// negative codes, and FLOATGRID turns them into messages.
convert::KeywordTable float_table;
}  // namespace

// Reads keyword and value pairs until the table is full, the file ends or a word does not start
// with a letter. Returns the number of entries, which may be 0, or -1 with the table emptied.
int float_read_keywords(std::FILE* file) {
  float_table.clear();
  std::string word, value;
  int n = 0;
  auto missing = [&](const std::string& k) {
    float_table.clear();
    meschrC(k.c_str(), 0);
    informC("Keyword %1% missing its value", 0);
    return -1;
  };
  while (n < convert::KeywordTable::kMax) {
    int c = convert::peek_after_space(file);
    if (c == EOF || !std::isalpha(c)) break;
    convert::read_word(file, word);
    word = convert::upper(word);
    double v;
    // Only the start of the word is compared, here and for the three values below. The order is
    // stored as 1, 2 or 3 so that it fits the table of doubles.
    if (word.rfind("BYTEORDER", 0) == 0) {
      if (!convert::read_word(file, value)) return missing(word);
      std::string u = convert::upper(value);
      if (u.compare(0, 8, "LSBFIRST") == 0) v = 1;
      else if (u.compare(0, 8, "MSBFIRST") == 0) v = 2;
      else if (u.compare(0, 10, "VMS_FFLOAT") == 0) v = 3;
      else {
        float_table.clear();
        meschrC(word.c_str(), 0);
        informC("Keyword %1% has incorrect value", 0);
        informC("Acceptable values are MSBFIRST, LSBFIRST or VMS_FFLOAT", 0);
        return -1;
      }
    } else {
      int p = convert::peek_after_space(file);
      // Looking at the first character refuses a word such as "nan", which parse_number would
      // otherwise accept as a number.
      bool starts = (p >= '0' && p <= '9') || p == '+' || p == '-' || p == '.';
      if (!starts || !convert::read_word(file, value) || !convert::parse_number(value, v)) return missing(word);
    }
    float_table.keyword[n] = word;
    float_table.value[n] = v;
    // The count grows only after both the keyword and its value are stored, so a lookup never
    // meets half an entry.
    float_table.count = ++n;
  }
  return n;
}

int float_keyword_value(const char* name, double& value) { return float_table.lookup(name, value); }

int float_read_header(std::FILE* file, int& cols, int& rows, double& nodata, double box[4], double cellsize[2],
                      int& byteorder) {
  // The result needs no test: after a failure the table is empty, so header_geometry finds no
  // NCOLS and returns -1.
  float_read_keywords(file);
  if (convert::header_geometry(float_table, cols, rows, nodata, box, cellsize) != 0) return -1;
  double b;
  // Without a BYTEORDER entry the cells are taken as LSBFIRST.
  byteorder = 1;
  if (float_table.lookup("BYTEORDER", b) == 0) {
    // Only the three byte orders are values; another number (a keyword the
    // name abbreviates) is refused before it is taken as one.
    if (!(b >= 1 && b <= 3)) {
      // A header pair "BYTE 7" is stored under BYTE, which the lookup accepts as the start of
      // BYTEORDER; b is then 7 and ends here.
      informC("Keyword BYTEORDER has incorrect value", 0);
      return -1;
    }
    byteorder = static_cast<int>(b);
  }
  return 0;
}

// The grid's geometry comes from the header alone; cellsize, window and mask serve only for the
// notices that they are ignored. Once the layer exists, failures no longer return directly but set
// status, so that the grid and the input file are both closed at the end.
int FloatToGrid(const char* input, const char* output, double cellsize, const double* window, const char* mask) {
  GridIOInit();
  convert::environment_ignored(mask, cellsize, window);
  std::string path = convert::full_path(input);
  std::string header = float_header_name(path.c_str());
  std::FILE* hf = std::fopen(header.c_str(), "r");
  if (!hf) return -11;
  int cols = 0, rows = 0, order = 1;
  double nodata = -9999, box[4], cs[2];
  int rc = float_read_header(hf, cols, rows, nodata, box, cs, order);
  std::fclose(hf);
  if (rc != 0) return -3;
  // Cells are compared as floats, so NODATA is rounded the same way. A value of 0.1 kept as a
  // double would never equal a cell holding 0.1 in single precision.
  const float nodata_f = static_cast<float>(nodata);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return -1;
  // The file must hold the header's cells before a grid is made for them.
  if (!convert::cells_fit(cols, rows, 4, 0, convert::bytes_left(in))) {
    // At 4 bytes a cell with no separators, 10 columns by 5 rows need 200 bytes. A longer file
    // passes and its remainder is not read; a size that cannot be found counts as too short.
    std::fclose(in);
    return -6;
  }
  CellLyrDescription desc = CellLyrDescriptionMake(2);
  int layer = CellLyrCreate(output, 2, 1, &desc, cs, box);
  if (layer < 0) {
    // errno is saved before fclose can change it.
    convert::output_error() = errno;
    std::fclose(in);
    return -2;
  }
  std::vector<float> row;
  int wcols = 0, wrows = 0;
  int status = convert::window_row_buffer(box, cs, row, wcols, wrows);
  // A box that the doubles cannot tell apart at this cell size gives a window
  // of another size than the header's: the cells would land out of place.
  if (status == 0 && (wcols != cols || wrows != rows)) status = -4;
  if (status == 0) informC("Converting floating point file to grid ... ", 0);
  for (int r = 0; status == 0 && r < wrows; ++r) {
    if (std::fread(row.data(), 4, static_cast<size_t>(wcols), in) != static_cast<size_t>(wcols)) {
      status = -6;
      break;
    }
    // Reordering comes before the tests below, which need the cells' real values.
    if (order == 1) SWR4LN(row.data(), wcols);
    else if (order == 2) SWR4BN(row.data(), wcols);
    else SWR4VN(row.data(), wcols);
    for (float& v : row) {
      // NODATA is tested first, so an infinite NODATA value still marks missing cells. A NaN
      // equals nothing and falls through to the finite check.
      if (v == nodata_f) {
        v = MISSINGFLOAT;
      } else if (!std::isfinite(v)) {
        convert::bad_cell_value(v, std::to_string(v));
        status = -6;
        // This leaves only the loop over the cells; the status then skips the write and ends the
        // loop over the rows.
        break;
      }
    }
    if (status == 0 && PutWindowRow(layer, r, row.data()) != 0) status = -7;
  }
  // Any failure above deletes the partly written grid, and a failed close turns 0 into -7.
  status = convert::finish_output_grid(layer, output, status, -7);
  std::fclose(in);
  return status;
}

void floatgridC(const char* input, int inlen, const char* output, int outlen, const double& cellsize,
                const double* window, const char* mask, int masklen, int& status) {
  std::string in = f772c(input, inlen), out = f772c(output, outlen), m = f772c(mask, masklen);
  status = FloatToGrid(in.c_str(), out.c_str(), cellsize, window, m.c_str());
}

void FLOATGRID() {
  char input[128], output[128];
  convert::Environment env;
  ARGRCH(input, 128);
  ARGRCH(output, 128);
  ARGRGR();
  ARGEND();
  convert::read_environment(env);
  MESIAM("FLOATGRID", 9);
  int status = 0;
  floatgridC(input, 128, output, 128, env.cellsize, env.window, env.mask, 128, status);
  // A status of 0 matches no entry and prints nothing. Entries ending in true get the system's
  // reason added, and as the -7 text has no %1%, the output name is then added as well.
  convert::report_status(status, {{-11, "Unable to open header for Floating Point file %1%", input},
                                  {-1, "Unable to open input floating point file %1%", input},
                                  {-2, "Unable to create output grid %1%", output, true},
                                  {-3, "Unable to read header for Floating Point file %1%", input},
                                  {-4, "Unable to set analysis window", nullptr},
                                  {-5, "Unable to allocate memory", nullptr},
                                  {-6, "Unable to read Floating Point file %1%", input},
                                  {-7, "Error in writing output grid", output, true}});
}
