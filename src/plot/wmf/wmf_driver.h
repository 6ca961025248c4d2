// The WMF and EMF driver behind device codes 7 (placeable Windows metafile)
// and 8 (enhanced metafile) of the metafile device layer.
#pragma once
#include <cstdint>
#include <string>

#include "plot/shared/plot_driver.h"

struct WmfDriver {
  int resolution = 500;
  int width = 0, height = 0;  // device size INI answers
  int fill_mode = 0;          // 0 solid, 1 opaque pattern, 2 transparent pattern
  int last_tile[3] = {0, 0, 0};
  bool have_tile = false;
  bool no_name = false;
  bool opened = false;  // the writer holds a metafile
  std::string output;   // file name or "stdout"
  std::string scratch;
};
WmfDriver& wmf_driver_state();
const UpdDriver& wmf_driver();

// Glyph bitmap from the font engine while its output mode is 2: rows of
// `words` 16-bit words, top row at y.
void WMFGBM(const std::uint16_t* bits, const int& words, const int& rows, const std::int32_t* colour, const int& x,
            const int& y);
