// The page window.
#include "plot/shared/page_window.h"

#include <algorithm>
#include <utility>
#include "plot/shared/bridges.h"
#include "mapslots/slot_calls.h"

namespace {

struct Window {
  float x1, y1, x2, y2;
};

// The window from the options, its far corner divided by the units per
// inch, and put in order; false when any option is missing.
bool window(float f, Window& w) {
  int status = 0;
  rt_opt_get_real("PAGX1", 5, w.x1, status);
  if (status != 0) return false;
  rt_opt_get_real("PAGY1", 5, w.y1, status);
  if (status != 0) return false;
  rt_opt_get_real("PAGX2", 5, w.x2, status);
  if (status != 0) return false;
  rt_opt_get_real("PAGY2", 5, w.y2, status);
  if (status != 0) return false;
  w.x2 = w.x1 + (w.x2 - w.x1) / f;
  w.y2 = w.y1 + (w.y2 - w.y1) / f;
  if (w.x1 > w.x2) std::swap(w.x1, w.x2);
  if (w.y1 > w.y2) std::swap(w.y1, w.y2);
  return true;
}

// The window times the scale, when the scale is not 0.
void scaled(float scale, Window& w) {
  if (scale == 0.0f) return;
  w.x1 *= scale, w.y1 *= scale, w.x2 *= scale, w.y2 *= scale;
}

}  // namespace

void GRPPGS(const float& scale, float& width, float& height, const float& units_per_inch) {
  Window w{};
  if (!window(units_per_inch, w)) {
    width = height = 99999.0f;
    return;
  }
  scaled(scale, w);
  width = w.x2 - w.x1;
  height = w.y2 - w.y1;
}

void GRPPGC(float& x1, float& y1, float& x2, float& y2, const float& units_per_inch) {
  Window w{};
  if (!window(units_per_inch, w)) return;
  float a = std::max(w.x1, x1), b = std::max(w.y1, y1);
  float c = std::min(w.x2, x2), d = std::min(w.y2, y2);
  x1 = 0.0f;
  y1 = 0.0f;
  x2 = c - a;
  y2 = d - b;
}

void GRPPGW(const float& scale, float& x, float& y, const float& units_per_inch) {
  Window w{};
  if (!window(units_per_inch, w)) {
    x = y = 0.0f;
    return;
  }
  scaled(scale, w);
  slot_calls().PGELMT(x, y, x + w.x2 - w.x1, y + w.y2 - w.y1);
  x = -w.x1;
  y = -w.y1;
}
