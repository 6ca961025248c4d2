// The plot inputs' picture, replay and graphic-file routines, filled at
// program start with the kernel's.
#include "graphics/pictures.h"
#include "graphics/replay.h"
#include "graphics/stored_plot.h"
#include "plot/shared/plot_inputs.h"

namespace {
PictureEntries picture_table() {
  PictureEntries p;
  p.PICEXI = PICEXI;
  p.PICNAM = PICNAM;
  p.PICPLT = PICPLT;
  p.PICENT = PICENT;
  p.GRAEXI = GRAEXI;
  p.FDWPLT = FDWPLT;
  p.REPLAY = REPLAY;
  p.graphic_file_exists = graphic_file_exists;
  p.eps_file_bbox = eps_file_bbox;
  p.cgm_file_draw = cgm_file_draw;
  p.cgm_file_extent = cgm_file_extent;
  return p;
}

// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (set_picture_entries(picture_table()), true);
}  // namespace
