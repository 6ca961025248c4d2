// GRIDASCII: the value layer of a grid, inside the analysis window and under
// the analysis mask, written as an ASCII grid file (six header lines, then a
// line per row).
#include <bit>
#include <charconv>
#include <cstdio>
#include <new>
#include <vector>

#include "convert/convert.h"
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
  int type = 0;
  CellLyrDescription desc;
  double cs[2];
  int layer = CellLyrOpen(input, "VALUE", 1, 1, &type, &desc, cs);
  if (layer < 0) return -1;
  std::string name(std::string(input).size() + 1, '\0');
  double box[4];
  if (CellLyrName(layer, name.data()) != 0 || BndCellRead(name.c_str(), box) != 0) {
    CellLyrClose(layer);
    return -3;
  }
  std::FILE* out = std::fopen(output, "w");
  if (!out) {
    CellLyrClose(layer);
    return -2;
  }
  int status = 0;
  convert::analysis_geometry(cellsize, window, box, cs);
  std::vector<uint32_t> row;
  if (WindowSet(box, cs, box) != 0) status = -4;
  const int cols = status == 0 ? WindowCols() : 0;
  const int rows = status == 0 ? WindowRows() : 0;
  if (status == 0) {
    try {
      row.resize(static_cast<size_t>(cols));
    } catch (const std::bad_alloc&) {
      status = -5;
    }
  }
  if (status == 0) {
    std::fprintf(out, "ncols         %-d\n", cols);
    std::fprintf(out, "nrows         %-d\n", rows);
    std::fprintf(out, "xllcorner     %-.14g\n", box[0]);
    std::fprintf(out, "yllcorner     %-.14g\n", box[1]);
    std::fprintf(out, "cellsize      %-.14g\n", cs[0]);
    std::fprintf(out, "NODATA_value  %-.14g\n", -9999.0);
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
  if (std::fclose(out) != 0 && status == 0) status = -2;
  if (status != 0) std::remove(output);
  CellLyrClose(layer);
  return status;
}

void gridasciiC(const char* input, int inlen, const char* output, int outlen, const double& cellsize,
                const double* window, const char* mask, int masklen, int& status) {
  std::string in = f772c(input, inlen), out = f772c(output, outlen), m = f772c(mask, masklen);
  status = GridToAscii(in.c_str(), out.c_str(), cellsize, window, m.c_str());
}

void GRIDASCII() {
  char input[128], output[128], mask[128];
  double cellsize = 0, window[4] = {0, 0, 0, 0};
  ARGRRE();
  ARGRCH(input, 128);
  ARGRCH(output, 128);
  ARGRGR();
  ARGEND();
  GRDMSK(mask, 128);
  GRDCSZ(cellsize);
  GRDWND(window);
  MESIAM("GRIDASCII", 9);
  int status = 0;
  gridasciiC(input, 128, output, 128, cellsize, window, mask, 128, status);
  switch (status) {
    case -1: convert::report("Unable to open input grid %1%", input); break;
    case -2: convert::report("Unable to create ASCII file %1%", output); break;
    case -3: convert::report("Unable to read BND from grid %1%", input); break;
    case -4: convert::report("Unable to set analysis window", nullptr); break;
    case -5: convert::report("Unable to allocate memory", nullptr); break;
    case -6: convert::report("GRID read error", nullptr); break;
    default: break;
  }
}
