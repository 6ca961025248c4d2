// The built-in drivers of the metafile device layer, one line a driver
// kind: a new plot driver adds its folder and a line here.
#include "plot/cgm/cgm_driver.h"
#include "plot/postscript/ps_driver.h"
#include "plot/shared/plot_driver.h"
#include "plot/wmf/wmf_driver.h"

const UpdDriver* upd_builtin_driver(UpdKind kind) {
  switch (kind) {
    case UpdKind::kPostScript: return &postscript_driver();
    case UpdKind::kCgm: return &cgm_driver();
    case UpdKind::kWmf: return &wmf_driver();
  }
  return nullptr;
}
