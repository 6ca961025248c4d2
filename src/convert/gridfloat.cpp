// GRIDFLOAT: the value layer of a grid, inside the analysis window and under
// the analysis mask, written as a binary file of little-endian 32-bit floats
// with a text header file beside it.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_util.h"
#include "vkbase/byteorder.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "host/run.h"
#include "vkgridio/environment.h"
#include "vkgridio/gridio.h"

std::string float_header_name(const char* name) {
  std::string s(name ? name : "");
  // The extension is looked for among the last four characters, but never
  // before the last directory separator: "/data/v.1/z" keeps its folder.
  const long len = static_cast<long>(s.size());
  const long sep = static_cast<long>(s.find_last_of('/') == std::string::npos ? -1 : s.find_last_of('/'));
  const long at[4] = {len - 4, len - 3, len - 2, len - 1};
  for (long p : at) {
    if (p >= 0 && p > sep && s[static_cast<size_t>(p)] == '.') {
      s.resize(static_cast<size_t>(p));
      break;
    }
  }
  s += ".hdr";
  return convert::full_path(s.c_str());
}

int GridToFloat(const char* input, const char* output, double cellsize, const double* window, const char* mask) {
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
  convert::analysis_geometry(cellsize, window, box, cs);
  if (WindowSet(box, cs, box) != 0) {
    CellLyrClose(layer);
    return -4;
  }
  const int cols = WindowCols(), rows = WindowRows();
  std::vector<float> row;
  try {
    row.resize(static_cast<size_t>(cols));
  } catch (const std::bad_alloc&) {
    CellLyrClose(layer);
    return -5;
  }
  std::string header = float_header_name(output);
  std::FILE* hf = std::fopen(header.c_str(), "w");
  if (!hf) {
    CellLyrClose(layer);
    return -11;
  }
  std::fprintf(hf, "ncols         %-d\n", cols);
  std::fprintf(hf, "nrows         %-d\n", rows);
  std::fprintf(hf, "xllcorner     %-.14g\n", box[0]);
  std::fprintf(hf, "yllcorner     %-.14g\n", box[1]);
  std::fprintf(hf, "cellsize      %-.14g\n", cs[0]);
  std::fprintf(hf, "NODATA_value  %-.14g\n", -9999.0);
  std::fprintf(hf, "byteorder     LSBFIRST\n");
  if (std::fclose(hf) != 0) {
    std::remove(header.c_str());
    CellLyrClose(layer);
    return -11;
  }
  std::FILE* out = std::fopen(output, "wb");
  if (!out) {
    CellLyrClose(layer);
    return -2;
  }
  informC("Converting grid to floating point file ....", 0);
  int status = 0;
  for (int r = 0; r < rows; ++r) {
    if (GetWindowRowFloat(layer, r, row.data()) != 0) {
      status = -6;
      break;
    }
    for (float& v : row)
      if (v == MISSINGFLOAT) v = -9999.0f;
    SWR4NL(row.data(), cols);
    if (std::fwrite(row.data(), 4, static_cast<size_t>(cols), out) != static_cast<size_t>(cols)) {
      status = -7;
      break;
    }
  }
  if (std::fclose(out) != 0 && status == 0) status = -7;
  if (status != 0) std::remove(output);
  CellLyrClose(layer);
  return status;
}

void gridfloatC(const char* input, int inlen, const char* output, int outlen, const double& cellsize,
                const double* window, const char* mask, int masklen, int& status) {
  std::string in = f772c(input, inlen), out = f772c(output, outlen), m = f772c(mask, masklen);
  status = GridToFloat(in.c_str(), out.c_str(), cellsize, window, m.c_str());
}

void GRIDFLOAT() {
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
  MESIAM("GRIDFLOAT", 9);
  int status = 0;
  gridfloatC(input, 128, output, 128, cellsize, window, mask, 128, status);
  switch (status) {
    case -1: convert::report("Unable to open input grid %1%", input); break;
    case -11: convert::report("Unable to create header file for %1%", output); break;
    case -2: convert::report("Unable to create floating point file %1%", output); break;
    case -3: convert::report("Unable to read BND from grid %1%", input); break;
    case -4: convert::report("Unable to set analysis window", nullptr); break;
    case -5: convert::report("Unable to allocate memory", nullptr); break;
    case -6: convert::report("GRID read error", nullptr); break;
    case -7: convert::report("Output file write error", nullptr); break;
    default: break;
  }
}
