// GRIDASCII: the value layer of a grid, inside the analysis window and under
// the analysis mask, written as an ASCII grid file (six header lines, then a
// line per row).
#include <bit>
#include <charconv>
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

int GridToAscii(const char* input, const char* output, double cellsize, const double* window, const char* mask) {
  GridIOInit();
  int word = 0;
  MaskSet(mask, 1, &word);
  convert::InputGrid grid;
  if (int rc = convert::open_input_grid(input, grid); rc != 0) return rc;
  const int layer = grid.layer, type = grid.type;
  double* const box = grid.box;
  double* const cs = grid.cs;
  std::FILE* out = std::fopen(output, "w");
  if (!out) {
    CellLyrClose(layer);
    return -2;
  }
  convert::analysis_geometry(cellsize, window, box, cs);
  std::vector<uint32_t> row;
  int cols = 0, rows = 0;
  int status = convert::window_row_buffer(box, cs, row, cols, rows);
  if (status == 0) {
    convert::write_grid_header(out, cols, rows, box, cs[0]);
    std::string line;
    char buf[64];
    for (int r = 0; r < rows; ++r) {
      if (GetWindowRow(layer, r, row.data()) != 0) {
        status = -6;
        break;
      }
      line.clear();
      for (int c = 0; c < cols; ++c) {
        uint32_t v = row[static_cast<size_t>(c)];
        char* end;
        if (type == 1) {
          int32_t i = static_cast<int32_t>(v);
          end = std::to_chars(buf, buf + sizeof buf, i == GRID_NODATA_INT ? -9999 : i).ptr;
        } else {
          float f = std::bit_cast<float>(v);
          if (f == MISSINGFLOAT) end = std::to_chars(buf, buf + sizeof buf, -9999).ptr;
          else end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(f), std::chars_format::general, 7).ptr;
        }
        *end++ = ' ';
        line.append(buf, end);
      }
      line += '\n';
      if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
        status = -2;  // the file could not be written: no partial output stays
        break;
      }
    }
  }
  status = convert::finish_output_file(out, output, status, -2);
  CellLyrClose(layer);
  return status;
}

void gridasciiC(const char* input, int inlen, const char* output, int outlen, const double& cellsize,
                const double* window, const char* mask, int masklen, int& status) {
  std::string in = f772c(input, inlen), out = f772c(output, outlen), m = f772c(mask, masklen);
  status = GridToAscii(in.c_str(), out.c_str(), cellsize, window, m.c_str());
}

void GRIDASCII() {
  char input[128], output[128];
  convert::Environment env;
  convert::grid_to_file_arguments(input, output, env);
  MESIAM("GRIDASCII", 9);
  int status = 0;
  gridasciiC(input, 128, output, 128, env.cellsize, env.window, env.mask, 128, status);
  convert::report_status(status, {{-1, "Unable to open input grid %1%", input},
                                  {-2, "Unable to create ASCII file %1%", output},
                                  {-3, "Unable to read BND from grid %1%", input},
                                  {-4, "Unable to set analysis window", nullptr},
                                  {-5, "Unable to allocate memory", nullptr},
                                  {-6, "GRID read error", nullptr}});
}
