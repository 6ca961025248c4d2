// Start of the drawing surfaces and the switch of the current slot, which
// also starts the canvases' symbol windows and overposting and loads the
// slot's window into the graphics kernel.
#include "mapcomp/slot_setup.h"

#include "graphics/igl.h"
#include "mapcomp/graphs.h"
#include "mapcomp/overposting.h"
#include "mapcomp/map_symbol_calls.h"
#include "mapcomp/transform.h"
#include "mapslots/records.h"
#include "plot/shared/plot_file.h"

void PGEINI() {
  CANINI();
  graini();
  ovpini();
  pgecmn().current = 1;
  for (int i = 1; i <= kSlots; ++i) pgecmn().slot[i] = PageSlot{};
}

void CANINI() {
  CanCmn& c = cancmn();
  for (int i = 1; i <= kSlots; ++i) c.cls[i] = 0, c.window[i] = 0;
  for (int k = 1; k <= kClasses; ++k) {
    c.kind[k] = 2;
    c.zoom[k] = 1;
    c.bounds[k][0] = c.bounds[k][1] = 0.0;
    c.bounds[k][2] = c.bounds[k][3] = 1.0;
  }
  c.cls[1] = 1;
  c.window[1] = kDefaultWindow;
  c.current = 1;
  c.draw_through = 1;
  c.open = 1;
  for (int& w : c.loop) w = -1;
  map_symbol_calls().SYMINI();
}

void trnkur(const int& n) {
  if (n < 1 || n > kSlots) return;
  trncmn().current = n;
  MAPKUR(n);
  grakur(n);
  pgekur(n);
  if (n > 1) PLTSUS(1);
  TRIDNT(1);
  MODELT();
  if (n > 1) PLTSUS(0);
  const double units = VALMAP(5);
  if (units <= 1.0) CMPPGE();
  else if (units == 4.0) CMPGRA();
  else CMPMAP();
}
