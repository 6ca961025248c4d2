// The font interface's glyph outlets, filled at program start with the
// kernel's panels, lines and fill settings and the plot writers' glyph
// entries.
#include "fonts/font_interface.h"
#include "graphics/igl.h"
#include "plot/metafile/metafile.h"
#include "plot/postscript/ps_driver.h"
#include "plot/wmf/wmf_driver.h"

namespace {
GlyphOutput glyph_output() {
  GlyphOutput o;
  o.PANEL = PANEL;
  o.LINE = LINE;
  o.line_points = IGL_LINE_POINTS;
  o.FILPAN = FILPAN;
  o.SHDCLR = SHDCLR;
  o.UPDPGN = UPDPGN;
  o.PSTGOL = PSTGOL;
  o.PSTGBX = PSTGBX;
  o.PSTGBM = PSTGBM;
  o.WMFGBM = WMFGBM;
  return o;
}

// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (set_glyph_output(glyph_output()), true);
}  // namespace
