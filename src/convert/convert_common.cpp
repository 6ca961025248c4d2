// Pieces shared by the grid conversion commands (see convert_common.h).
#include "convert/convert_common.h"

#include "convert/convert_util.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "host/run.h"
#include "vkbase/run_outputs.h"
#include "vkgridio/environment.h"

namespace convert {

// Gives the grid conversion commands their common start and finish. Arguments and environment are
// read, the input layer is opened, and at the end a single status decides whether the output is
// kept or removed. The finishing functions pass an earlier failure through unchanged and replace 0
// with the caller's `failed` code when closing goes wrong. The system's reason travels separately
// through output_error(), so it has to be recorded before report_status builds the message.
void read_environment(Environment& env) {
  GRDMSK(env.mask, 128);
  GRDCSZ(env.cellsize);
  GRDWND(env.window);
}

void grid_to_file_arguments(char* input, char* output, Environment& env) {
  ARGRRE();
  ARGRCH(input, 128);
  ARGRCH(output, 128);
  ARGRGR();
  ARGEND();
  read_environment(env);
}

int open_input_grid(const char* input, InputGrid& grid) {
  CellLyrDescription desc;
  grid.layer = CellLyrOpen(input, "VALUE", 1, 1, &grid.type, &desc, grid.cs);
  if (grid.layer < 0) return -1;
  grid.name.assign(std::string(input).size() + 1, '\0');
  if (CellLyrName(grid.layer, grid.name.data()) != 0 || BndCellRead(grid.name.c_str(), grid.box) != 0) {
    CellLyrClose(grid.layer);
    // Marks the layer as closed, so a caller testing for a negative layer does not close it twice.
    grid.layer = -1;
    return -3;
  }
  return 0;
}

int finish_output_grid(int layer, const char* name, int status, int failed) {
  if (status == 0) {
    if (CellLyrClose(layer) != 0) {
      status = failed;
      CellLyrDelete(name);
    }
  } else {
    CellLyrChannelClose(layer);
    CellLyrDelete(name);
  }
  return status;
}

int& output_error() {
  static int err = 0;
  return err;
}

int finish_output_file(std::FILE* f, const std::string& staged, int status, int failed) {
  // errno is taken before fclose, which may overwrite it.
  if (status == failed && errno != 0) output_error() = errno;  // the write that failed
  if (std::fclose(f) != 0 && status == 0) status = failed, output_error() = errno;
  // The commit waits for a successful close, since buffered data may only reach the disk there.
  if (status == 0 && !output_commit(staged)) status = failed, output_error() = errno;
  if (status != 0) output_abandon(staged);
  return status;
}

void write_grid_header(std::FILE* f, int cols, int rows, const double box[4], double cellsize) {
  std::fprintf(f, "ncols         %-d\n", cols);
  std::fprintf(f, "nrows         %-d\n", rows);
  std::fprintf(f, "xllcorner     %-.14g\n", box[0]);
  std::fprintf(f, "yllcorner     %-.14g\n", box[1]);
  std::fprintf(f, "cellsize      %-.14g\n", cellsize);
  std::fprintf(f, "NODATA_value  %-.14g\n", -9999.0);
}

void report_status(int status, std::initializer_list<StatusMessage> messages) {
  for (const StatusMessage& m : messages)
    if (m.status == status) {
      // The grid library's reason stands when the command met none itself
      // (its output is a grid).
      const int err = output_error() != 0 ? output_error() : CellLyrSystemError();
      // With field "out" and no %1% in the text, "Write error" becomes "Write error: %1%:
      // Permission denied".
      if (m.output && err != 0)
        report((std::string(m.message) + (m.field && !std::strstr(m.message, "%1%") ? ": %1%" : "") + ": " +
                std::strerror(err))
                   .c_str(),
               m.field);
      else
        report(m.message, m.field);
      return;
    }
}

}  // namespace convert
