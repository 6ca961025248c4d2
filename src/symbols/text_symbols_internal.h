// Shared by the text drawers: the canvas passes of a text routine that
// repeats its own drawing on every class-1 canvas while draw-through is on.
#pragma once

#include "graphics/igl.h"
#include "graphics/text.h"
#include "mapslots/units.h"
#include "mapslots/records.h"
#include "symbols/text_symbols.h"
#include "mapcomp/canvases.h"

// With the canvas-pass flag clear, more than one canvas open and
// draw-through on: draw-through is switched off, each(pass, canvas) runs on
// every canvas 1..20 that can be made current and is of class 1, and the
// entry's current canvas and draw-through flag come back. Otherwise nothing
// runs and the result is false (the caller makes a single pass).
template <class F>
bool text_canvas_passes(F&& each) {
  const int current = VALCAN(2), through = VALCAN(3);
  if (ctxcmn().canvas_pass != 0 || VALCAN(4) == 1 || through == 0) return false;
  CANDRW(0);
  int pass = 0;
  for (int c = 1; c <= VALCAN(1); ++c) {
    int st = 0;
    CANKUR(c, st);
    if (st != 0 || VALCAN(6) != 1) continue;
    each(++pass, c);
  }
  int st = 0;
  CANKUR(current, st);
  CANDRW(through);
  return true;
}
