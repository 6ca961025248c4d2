// Canvases: opening and closing canvas slots on display windows, selecting
// the current canvas, canvas boxes, the drawing loop over the class-1
// canvases and the display system's window callbacks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "display/driver/drawing_entries.h"
#include "display/driver/window_entries.h"
#include "fonts/font_interface.h"
#include "graphics/devices.h"
#include "graphics/igl.h"
#include "mapcomp/canvases.h"
#include "mapcomp/layout.h"
#include "mapcomp/slot_setup.h"
#include "mapcomp/transform.h"
#include "mapslots/records.h"
#include "host/say.h"
#include "plot/shared/plot_file.h"
#include "mapcomp/overposting.h"
#include "mapcomp/map_symbol_calls.h"
#include "vkbase/dev_queries.h"

namespace {
// Keeps a table of canvas slots, numbered from 1, that tie display windows to a class, and tracks
// which slot is current. A slot with class 0 is free. Opening claims a slot and binds its window;
// CANKUR then makes a slot current through the display system, while CANCUR changes only the
// library's side. Boxes are set, read and drawn for the current canvas, so the window callbacks
// first select their window's slot, then work out a box and redraw. CANLOP steps through the class
// 1 canvases, and a separate set of flags records which display windows need a query.
CanCmn& can() { return cancmn(); }

// 1..slot count; empty before the first ResetDisplayWindows.
std::vector<std::int16_t>& display_window_flags() {
  static std::vector<std::int16_t> flags;
  return flags;
}

// Kind 1 works in page coordinates and kind 2 in map coordinates; a class out of range gives 0.
int kind_of_class(int cls) { return cls >= 1 && cls <= kClasses ? can().kind[cls] : 0; }
int current_kind() {
  const int c = can().current;
  return c >= 1 && c <= kSlots ? kind_of_class(can().cls[c]) : 0;
}

int first_free() {
  for (int i = 1; i <= kSlots; ++i)
    if (can().cls[i] == 0) return i;
  return 0;
}

// The first open slot bound to the window (0 names the default window).
int slot_of_window(int window) {
  // Slots may share a window; the lowest numbered one wins.
  const int w = window == 0 ? kDefaultWindow : window;
  for (int i = 1; i <= kSlots; ++i)
    if (can().cls[i] != 0 && can().window[i] == w) return i;
  return 0;
}

// The first free slot for a canvas of the class; 0 with the message and
// status -1 (no slot free) or -2 (class outside 1..10).
int free_slot_for(int cls, int& status) {
  // The table is checked before the class, so with no slot free a bad class also reports -1.
  const int i = first_free();
  if (i == 0) {
    say(NONFTL, "Maximum number of windows opened");
    status = -1;
    return 0;
  }
  if (cls < 1 || cls > kClasses) {
    MESINT(kClasses);
    say(NONFTL, "CLASS must be between 1 & %1%");
    status = -2;
    return 0;
  }
  return i;
}

// Leaves the current slot number alone, so a caller that frees the current slot must choose
// another. Call it once per open slot, or the open count goes wrong.
void free_slot(int i) {
  can().cls[i] = 0;
  can().window[i] = 0;
  --can().open;
}

void redraw(int slot) {
  int window = can().window[slot];
  f77_REDRAWCANVAS(window);
}

// Make the slot bound to the window current for a callback; false when
// there is none or it cannot be selected.
bool select_window(int window) {
  const int i = slot_of_window(window);
  if (i == 0) return false;
  int status = 0;
  CANKUR(i, status);
  return status == 0;
}

void move_box(double* b, double dx, double dy) {
  b[0] += dx, b[2] += dx;
  b[1] += dy, b[3] += dy;
}

// With dynamic panning on, away from the default window, keep the middle
// third of the box.
void middle_third(int window, double* b) {
  int dynamic = 0;
  f77_GETDYNPAN(dynamic);
  if (dynamic != 1 || window == kDefaultWindow || window == 0) return;
  // Both thirds are measured before the box changes: 0 to 90 becomes 30 to 60.
  const double w = (b[2] - b[0]) / 3, h = (b[3] - b[1]) / 3;
  b[0] += w, b[2] -= w;
  b[1] += h, b[3] -= h;
}

// Acts on the current canvas, so the right one must be selected first.
void show_box(double* b) {
  CANSBX(b);
  redraw(can().current);
}

void centre_of_shown(double& cx, double& cy) {
  // CANGBX writes nothing when no slot is current; the zeros then give centre (0, 0).
  double b[4] = {0, 0, 0, 0};
  CANGBX(b);
  cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
}

// The canvas extent as a text: "Map extent: ..." or "Page extent: ...".
void push_extent(const double* box) {
  // Queues five values, the word and four numbers, which the callers' templates take as %1% to
  // %5%.
  const char* what = current_kind() == 2 ? "Map" : "Page";
  MESCHR(what, static_cast<int>(std::char_traits<char>::length(what)), 0);
  for (int k = 0; k < 4; ++k) MESDBL(box[k], 3);
}
}  // namespace

void cancre(const char* title, int title_length, const int& a1, void* a2, void* a3,
            const int& cls, void* callback, int& slot, int& status) {
  // Cleared first, so each failing path hands back slot 0.
  slot = 0;
  if (VALOF(1) != 9999.0f) {
    say(NONFTL, "DISPLAY not set to a workstation");
    status = -1;
    return;
  }
  const int i = free_slot_for(cls, status);
  if (i == 0) return;
  // The slot is claimed before the window exists; if creation fails, free_slot at the end undoes
  // both the class and the count.
  can().cls[i] = cls;
  ++can().open;
  // A null title or a negative length gives an empty label.
  std::string label(title ? title : "", title ? static_cast<size_t>(std::max(0, title_length)) : 0);
  int unused = a1, type = cls, kind = can().kind[cls], window = 0;
  status = 0;
  f77_CREATECANVAS(label.data(), unused, *static_cast<display::window_placement*>(a2),
                   *static_cast<display::window_size*>(a3), type, kind,
                   reinterpret_cast<display::RedrawCallback>(callback), window, status,
                   static_cast<int>(label.size()));
  if (status == 0) {
    can().window[i] = window;
    slot = i;
    TRNCLR(i);
    TRNCPY(i);
    return;
  }
  say(NONFTL, "Cannot create the window on the workstation");
  free_slot(i);
}

void CANSP2(const char* title, int title_length, const int& a1, void* a2, void* a3,
            const double& x1, const double& y1, const double& x2, const double& y2,
            const int& cls, void* callback, int* window) {
  *window = -1;
  // Refused only when both sides are zero; a box flat in one direction goes on. The caller then
  // sees window -1.
  if (x2 == x1 && y2 == y1) return;
  // The current units are kept here and put back at the end, even if the new canvas cannot be
  // selected.
  const int units = static_cast<int>(VALMAP(5));
  int slot = 0, status = 0;
  cancre(title, title_length, a1, a2, a3, cls, callback, slot, status);
  if (status != 0) return;
  CANKUR(slot, status);
  if (status == 0) {
    *window = can().window[slot];
    // Corners may come in either order; the box runs from low to high.
    const double box[4] = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    const int kind = kind_of_class(cls);
    if (kind == 2) MAPCLP(0);
    CANSBX(box);
    if (kind == 2) {
      MAPPOS(1, 0.0, 0.0, 1, 0.0f, 0.0f);
      MAPSCL(0.0);
    }
    int st = 0;
    CUNITS(kind == 1 ? 1 : 2, st);
    NEWPAG();
    redraw(slot);
  }
  int st = 0;
  CUNITS(units, st);
}

// Takes a slot for a window that already exists, so no window is created and only the redraw
// callback is installed.
void CANCIN(const int& window, const int& cls, void* callback, int* slot, int& status) {
  const int i = free_slot_for(cls, status);
  if (i == 0) return;
  *slot = i;
  can().cls[i] = cls;
  can().window[i] = window;
  ++can().open;
  TRNCLR(i);
  if (cls == 2) PGECPY();
  CANKUR(i, status);
  int w = window, c = cls, unused = 0, kind = can().kind[cls];
  f77_SETCALLBACK(w, unused, reinterpret_cast<display::RedrawCallback>(callback), status);
  f77_WINDOWUNITS(c, kind);
}

void CANCOT(const int& n, int& status) {
  if (n < 1 || n > kSlots || can().cls[n] == 0) {
    status = -1;
    return;
  }
  free_slot(n);
  if (n == can().current) {
    int st = 0;
    // If slot 1 itself was closed, its window is now 0, which CANCUR reads as the default window.
    CANCUR(can().window[1], st);
    if (st != 0) can().current = 1;
  }
  status = 0;
}

// The kind belongs to the class, so a change reaches each open canvas of that class. Other values
// are ignored without a status.
void CANUNI(const int& cls, const int& kind) {
  if (cls < 1 || cls > kClasses || (kind != 1 && kind != 2)) return;
  can().kind[cls] = kind;
  int c = cls, k = kind;
  f77_WINDOWUNITS(c, k);
}

void CANDRW(const int& flag) {
  if (flag == 0 || flag == 1) can().draw_through = flag;
}

void CANKUR(const int& n, int& status) {
  // The current slot returns at once, before the range and open checks and without a call to the
  // display system.
  if (n == can().current) {
    status = 0;
    return;
  }
  if (n < 1 || n > kSlots) {
    status = -1;
    return;
  }
  if (can().cls[n] == 0) {
    status = -2;
    return;
  }
  PLTSUS(1);
  double x = 0, y = 0;
  // The drawing position is read before the switch and restored by CMOVE afterwards, with both
  // inside the PLTSUS pair.
  CWHERE(x, y);
  int window = can().window[n];
  f77_SELECTCANVAS(window, status);
  // The display system calls back only for a window with a client area;
  // without that callback the change is completed here.
  if (can().current != n) {
    trnkur(n);
    can().current = n;
  }
  map_symbol_calls().CMOVE(x, y);
  PLTSUS(0);
}

void CANWIN(const int& window, int& status) {
  const int i = slot_of_window(window);
  if (i == 0) {
    status = -1;
    return;
  }
  CANKUR(i, status);
}

// Unlike CANKUR, neither selects the canvas in the display system nor restores the drawing
// position. It looks the slot up by window and switches the transformations and the current number
// together.
void CANCUR(const int& window, int& status) {
  const int w = window == 0 ? kDefaultWindow : window;
  for (int i = 1; i <= kSlots; ++i) {
    if (can().cls[i] != 0 && can().window[i] == w) {
      trnkur(i);
      can().current = i;
      status = 0;
      return;
    }
  }
  status = -1;
}

// Page boxes are narrowed to float, map boxes keep double precision. Any kind but 1 is treated as
// map.
void CANSBX(const double* box) {
  if (current_kind() == 1) PGEEXT(float(box[0]), float(box[1]), float(box[2]), float(box[3]));
  else MAPEXT(box[0], box[1], box[2], box[3]);
}

void CANRBX(double* box) {
  const bool page = current_kind() == 1;
  for (int k = 0; k < 4; ++k) box[k] = page ? VALPGE(9 + k) : VALMAP(9 + k);
}

// Gives the box really shown. For a map it turns the page extent back into map coordinates: page x
// 10 with origin 2 and 0.5 page units per map unit gives 16. With no current slot the box is left
// untouched, so callers preset it.
void CANGBX(double* box) {
  const int c = can().current;
  if (c < 1 || c > kSlots) return;
  const PageSlot& p = pgecmn().cur();
  if (current_kind() == 1) {
    for (int k = 0; k < 4; ++k) box[k] = p.extent[k];
    return;
  }
  const MapSlot& m = mapcmn().cur();
  for (int k = 0; k < 4; ++k) box[k] = (p.extent[k] - m.origin[k % 2]) / m.page_per_map;
}

void CANSBD(const int& cls, const double* bounds) {
  if (cls < 1 || cls > kClasses) return;
  std::copy(bounds, bounds + 4, can().bounds[cls]);
}

// A class out of range leaves the four outputs as they were.
void GTOBND(const int& cls, double* b1, double* b2, double* b3, double* b4) {
  if (cls < 1 || cls > kClasses) return;
  const double* b = can().bounds[cls];
  *b1 = b[0], *b2 = b[1], *b3 = b[2], *b4 = b[3];
}

void CANGZM(const int& cls, int& zoom) { zoom = cls >= 1 && cls <= kClasses ? can().zoom[cls] : 0; }
void CANGUI(const int& cls, int& kind) { kind = kind_of_class(cls); }

void CANINF(const int& window, const char* name, int length) {
  // The window's canvas stays current afterwards.
  if (!select_window(window)) return;
  double b[4] = {0, 0, 0, 0};
  CANGBX(b);
  MESCHR(name, length, 0);
  say(INFORM, "/&%1%:");
  push_extent(b);
  say(INFORM, " %1% extent: %2% %3% %4% %5%");
  const bool map = current_kind() == 2;
  const char* what = map ? "Map" : "Page";
  MESCHR(what, static_cast<int>(std::char_traits<char>::length(what)), 0);
  MESDBL(map ? VALMAP(13) : VALPGE(5), 3);
  MESDBL(map ? VALMAP(4) : VALPGE(4), 3);
  MESDBL(b[2] - b[0], 3);
  MESDBL(b[3] - b[1], 3);
  say(INFORM, " %1% scale: %2%,  units: %3%,  size: %4%,%5%");
  if (VRXINT(1003) == 1) VRXDPR();
}

void CANINT(const int& window, const char*, int, char* out, int out_length) {
  // Window 0 means the current canvas here, not the default window as in select_window.
  if (window != 0 && !select_window(window)) return;
  double b[4] = {0, 0, 0, 0};
  CANGBX(b);
  push_extent(b);
  static const char templ[] = "%1% extent: %2% %3% %4% %5%";
  // The terminating null is left out of the template length.
  MESFUL(templ, sizeof templ - 1, out, out_length);
}

void CANLOP(const int& mode, int& more) {
  CanCmn& c = can();
  more = 0;
  if (QOVPST() != 0 || map_symbol_calls().VALOVF(7) == 0.0f) return;
  int* loop = c.loop;  // counter, saved draw-through, saved canvas, last slot
  if (mode == 1) {
    // A new loop starts only from -1, and only the end of the stepping below restores that value.
    // The caller therefore follows the opening call with stepping calls until more is 0.
    if (loop[0] == -1) {
      loop[1] = c.draw_through;
      loop[2] = c.current;
      loop[0] = 0;
      if (c.open == 1 || c.draw_through == 0) {
        loop[3] = 0;
      } else {
        loop[3] = kSlots;
        // Draw-through is off while the loop visits the canvases itself; the saved value returns
        // at the end.
        c.draw_through = 0;
        more = 1;
      }
    } else if (loop[0] > 1) {
      PLTSUS(1);
    }
    return;
  }
  if (loop[0] > 1) PLTSUS(0);
  for (;;) {
    ++loop[0];
    // A mode other than 2 ends the loop early, through the same restoring steps.
    if (loop[0] > loop[3] || mode != 2) break;
    int status = 0;
    CANKUR(loop[0], status);
    // Free slots fail to select and are passed over. With classes 1, 2, 1 in slots 1 to 3 the loop
    // stops at 1 and 3.
    if (status != 0) continue;
    if (c.cls[loop[0]] == 1) {
      more = 1;
      return;
    }
  }
  loop[0] = -1;
  if (loop[3] > 0) {
    c.draw_through = loop[1];
    int status = 0;
    CANKUR(loop[2], status);
  }
  more = 0;
}

void IGLRESIZE(const int& width, const int& height, const int& window) {
  float size[2] = {float(width), float(height)};
  DXXXX(35, 0, size);
  // Inches have to be in force before VALOF(6) is read, so that its reciprocal counts dots per
  // inch: 0.015625 gives 64.
  INCHES();
  TRIDNT(1);
  // The font engine rasterises screen text at the window's dots per inch,
  // in every environment.
  const int r = static_cast<int>(1.0f / VALOF(6));
  int fs = 0;
  font_set_resolution(r, r, fs);
  if (AM_I_NMX() != 0) map_symbol_calls().CSHTCL();
  int status = 0;
  CANCUR(window, status);
  if (VALMAP(5) == 2.0) MAPSET(status);
  else PGECHK(status);
}

void CANCLR(const int& window) {
  const int w = window == 0 ? kDefaultWindow : window;
  bool current = false;
  // Frees each slot bound to the window, not just the first. The replacement for the current slot
  // is looked up after the loop, so it cannot be one still waiting to be freed.
  for (int i = 1; i <= kSlots; ++i) {
    if (can().cls[i] == 0 || can().window[i] != w) continue;
    if (i == can().current) current = true;
    free_slot(i);
  }
  if (current) {
    int status = 0;
    CANCUR(can().window[1], status);
    if (status != 0) can().current = 1;
  }
}

void CANPN2(const int& window, const double& x, const double& y) {
  if (!select_window(window)) return;
  double cx = 0, cy = 0;
  centre_of_shown(cx, cy);
  double b[4];
  CANRBX(b);
  // The requested box is shifted by the gap between the target and the centre shown: from centre
  // (50, 50) to target (60, 50) it moves 10 in x and keeps its size.
  move_box(b, x - cx, y - cy);
  middle_third(window, b);
  show_box(b);
}

void CANZM2(const int& window, const int& mode, const double& x1, const double& y1,
            const double& x2, const double& y2) {
  if (!select_window(window)) return;
  double b[4];
  // Mode 3 shows the given rectangle as it stands, without the dynamic panning cut.
  if (mode == 3) {
    b[0] = std::min(x1, x2), b[1] = std::min(y1, y2);
    b[2] = std::max(x1, x2), b[3] = std::max(y1, y2);
  } else {
    double cx = 0, cy = 0;
    centre_of_shown(cx, cy);
    CANRBX(b);
    // Modes 1 and 2 centre on the point first; mode 4 keeps the place.
    if (mode < 3) move_box(b, x1 - cx, y1 - cy);
    const double w = b[2] - b[0], h = b[3] - b[1];
    // Modes 1 and 4 halve the box and the others double it. For a width of 100, -25 pulls each
    // side in to leave 50, and 50 pushes each side out to make 200.
    const double fx = mode == 1 || mode == 4 ? -w / 4 : w / 2;
    const double fy = mode == 1 || mode == 4 ? -h / 4 : h / 2;
    b[0] -= fx, b[2] += fx;
    b[1] -= fy, b[3] += fy;
    middle_third(window, b);
  }
  show_box(b);
}

// Builds a box from page sizes divided by the unit factor, starting at the origin, then moves it
// to centre on the point, or on the centre shown when flag is not 0.
void CANS12(const int& window, const int& flag, const double& x, const double& y) {
  if (!select_window(window)) return;
  double b[4] = {0, 0, 0, 0};
  if (current_kind() == 1) {
    const double f = VALPGE(4);
    b[2] = VALPGE(7) / f, b[3] = VALPGE(8) / f;
  } else {
    const double f = VALMAP(4);
    b[2] = VALPGE(2) / f, b[3] = VALPGE(3) / f;
  }
  const double bx = (b[0] + b[2]) / 2, by = (b[1] + b[3]) / 2;
  double dx = x - bx, dy = y - by;
  if (flag != 0) {
    double cx = 0, cy = 0;
    centre_of_shown(cx, cy);
    dx = cx - bx, dy = cy - by;
  }
  move_box(b, dx, dy);
  show_box(b);
}

// A window without a flag (before the first reset, or beyond the slots the
// map library reported) is queried rather than read past the flags.
int display_window_needs_query(int n) {
  const std::vector<std::int16_t>& f = display_window_flags();
  // Index 0 is never a window; it exists only so that slot numbers can serve as indexes.
  if (n < 1 || n >= static_cast<int>(f.size())) return 1;
  return f[static_cast<std::size_t>(n)] ? 1 : 0;
}

void display_window_queried(int n) {
  std::vector<std::int16_t>& f = display_window_flags();
  if (n >= 1 && n < static_cast<int>(f.size())) f[static_cast<std::size_t>(n)] = 0;
}

void InvalidateDisplayWindows() {
  std::vector<std::int16_t>& flags = display_window_flags();
  if (flags.empty()) return;
  // Read before the visits, because these change the current canvas, which must be restored at the
  // end.
  const int slots = VALCAN(1), current = VALCAN(2), through = VALCAN(3), count = VALCAN(4);
  auto visit = [&](int canvas) {
    int status = 0;
    CANKUR(canvas, status);
    // VALCAN(6) is asked after the selection, so it answers for the canvas just made current.
    if (status == 0 && VALCAN(6) == 1 && canvas >= 1 && canvas < static_cast<int>(flags.size()))
      flags[static_cast<std::size_t>(canvas)] = 1;
  };
  if (count > 1 && through)
    for (int i = 1; i <= slots; ++i) visit(i);
  else
    visit(current);
  CANDRW(through);
  int status = 0;
  CANKUR(current, status);
}

void ResetDisplayWindows() {
  const int slots = std::max(0, VALCAN(1));
  // One more than the slot count, which also keeps the vector from being empty, the state in which
  // InvalidateDisplayWindows does nothing.
  display_window_flags().assign(static_cast<std::size_t>(slots) + 1, 0);
  InvalidateDisplayWindows();
}
