// GRIDFLOAT: the value layer of a grid, inside the analysis window and under
// the analysis mask, written as a binary file of little-endian 32-bit floats
// with a text header file beside it.
#include <cstdio>
#include <cstring>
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
#include "vkbase/run_outputs.h"

// Replaces a short extension with .hdr, or appends it when there is none: "dem.flt" becomes
// "dem.hdr", while "dem.float" becomes "dem.float.hdr" because its dot lies too far back. A null
// name is treated as empty.
std::string float_header_name(const char* name) {
  std::string s(name ? name : "");
  // The extension is looked for among the last four characters, but never
  // before the last directory separator: "/data/v.1/z" keeps its folder.
  const long len = static_cast<long>(s.size());
  // Without a separator this is -1, so every valid position passes the test below.
  const long sep = static_cast<long>(s.find_last_of('/') == std::string::npos ? -1 : s.find_last_of('/'));
  // Positions run left to right and the first dot wins, so "a.b.c" is cut to "a". Names shorter
  // than four characters give negative positions, which are skipped.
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

// Sets up the window first, then writes the header, then the cells, and commits the header last.
// Each early return closes the layer and abandons the staged header if it exists; the code
// returned selects the message in GRIDFLOAT.
int GridToFloat(const char* input, const char* output, double cellsize, const double* window, const char* mask) {
  GridIOInit();
  int word = 0;
  MaskSet(mask, 1, &word);
  convert::InputGrid grid;
  if (int rc = convert::open_input_grid(input, grid); rc != 0) return rc;
  const int layer = grid.layer;
  double* const box = grid.box;
  double* const cs = grid.cs;
  convert::analysis_geometry(cellsize, window, box, cs);
  std::vector<float> row;
  int cols = 0, rows = 0;
  // Done before any file is opened, so a failure here has only the layer to release. It also
  // supplies the cols and rows that the header needs.
  if (int rc = convert::window_row_buffer(box, cs, row, cols, rows); rc != 0) {
    CellLyrClose(layer);
    return rc;
  }
  // Both files are written under temporary names and take theirs together
  // once the cells are whole; older files of those names stay till then.
  const std::string header = float_header_name(output);
  std::string header_staged, staged;
  std::FILE* hf = output_open(header, header_staged, "w");
  if (!hf) {
    // errno is saved before the cleanup calls, which could change it.
    convert::output_error() = errno;
    CellLyrClose(layer);
    return -11;
  }
  convert::write_grid_header(hf, cols, rows, box, cs[0]);
  std::fprintf(hf, "byteorder     LSBFIRST\n");
  // Buffered text may reach the disk only at the close, so a full disk can first show up here.
  if (std::fclose(hf) != 0) {
    convert::output_error() = errno;
    output_abandon(header_staged);
    CellLyrClose(layer);
    return -11;
  }
  std::FILE* out = output_open(output, staged, "wb");
  if (!out) {
    convert::output_error() = errno;
    output_abandon(header_staged);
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
    // Missing cells are replaced while the floats are still in native order; after the byte order
    // call below the comparison could no longer recognise them.
    for (float& v : row)
      if (v == MISSINGFLOAT) v = -9999.0f;
    SWR4NL(row.data(), cols);
    if (std::fwrite(row.data(), 4, static_cast<size_t>(cols), out) != static_cast<size_t>(cols)) {
      convert::output_error() = errno;
      status = -7;
      break;
    }
  }
  // The status so far goes in and the final one comes out, so a failure while finishing the file
  // also keeps the header from being committed.
  status = convert::finish_output_file(out, staged, status, -7);
  if (status == 0 && !output_commit(header_staged)) status = -11, convert::output_error() = errno;
  // Reached both when the cells failed and when the header could not take its name.
  if (status != 0) output_abandon(header_staged);
  CellLyrClose(layer);
  return status;
}

// Turns the character arguments, given with explicit lengths, into C strings for GridToFloat and
// hands its result back through status.
void gridfloatC(const char* input, int inlen, const char* output, int outlen, const double& cellsize,
                const double* window, const char* mask, int masklen, int& status) {
  std::string in = f772c(input, inlen), out = f772c(output, outlen), m = f772c(mask, masklen);
  status = GridToFloat(in.c_str(), out.c_str(), cellsize, window, m.c_str());
}

void GRIDFLOAT() {
  char input[128], output[128];
  convert::Environment env;
  convert::grid_to_file_arguments(input, output, env);
  MESIAM("GRIDFLOAT", 9);
  int status = 0;
  // The lengths passed must match the 128-character arrays declared above.
  gridfloatC(input, 128, output, 128, env.cellsize, env.window, env.mask, 128, status);
  // The entries marked true are those whose codes GridToFloat returns after saving errno: -11, -2
  // and -7.
  convert::report_status(status, {{-1, "Unable to open input grid %1%", input},
                                  {-11, "Unable to create header file for %1%", output, true},
                                  {-2, "Unable to create floating point file %1%", output, true},
                                  {-3, "Unable to read BND from grid %1%", input},
                                  {-4, "Unable to set analysis window", nullptr},
                                  {-5, "Unable to allocate memory", nullptr},
                                  {-6, "GRID read error", nullptr},
                                  {-7, "Output file write error", output, true}});
}
