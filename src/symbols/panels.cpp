#include "symbols/panels.h"

#include "graphics/igl.h"
#include "symbols/kernel_stubs.h"

// The kernel's panel primitive does exactly this, with the same clipper.
void vk_panel(const int& n, const float* x, const float* y) { PANEL(n, x, y); }

void vk_clipan(int& n, float* a, float* b, const float& value, const int& keepbelow) {
  CLIPAN(n, a, b, value, keepbelow);
}
