// Symbol-window slots and change notices.
#include "symbols/symbol_windows.h"
#include "mapcomp/canvases.h"

namespace {
symcmn_t slots;
}

symcmn_t& symcmn() { return slots; }

void SYMINI() {
  for (int i = 0; i < SYM_SLOTS; ++i) {
    // Static storage starts as zero, which would read as display window 0, so free slots need an
    // explicit -1.
    slots.window[i] = -1;
    slots.selected[i] = -1;
  }
  slots.busy = 0;
  // Symbol windows are page canvases of class 2.
  CANUNI(2, 1);
}

void SYMCHG(const int& kind, const int& n) {
  // Symbol 0 of a given kind stops here, while kind 0 passes with any n.
  if ((n < 1 || n > SYM_MAXNUM) && kind != 0 && n != -1) return;
  for (int i = 0; i < SYM_SLOTS; ++i) {
    if (kind == 0) {
      slots.redraw[i] = 1;
      continue;
    }
    if (slots.kind[i] != kind && slots.kind[i] != kind + 10) continue;
    // The -5 limit parts -10 (not listed) from -1 (listed but missing); n = -1 is tested first, so
    // it never indexes position.
    if (n == -1 || (n >= 0 && n <= SYM_MAXNUM && slots.position[i][n] > -5.0f)) slots.redraw[i] = 1;
  }
}
