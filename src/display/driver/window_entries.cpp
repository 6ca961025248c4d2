// The window half of the driver interface, its routine-style bindings and
// the library-side stubs through which the driver reaches the routine
// layer (all through the table of display_calls).
#include "display/driver/window_entries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/canvas/canvas_ops.h"
#include "display/canvas/canvas_windows.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/canvas_lines.h"
#include "display/mdi/mdi_frame.h"
#include "display/canvas/pointer.h"
#include "display/canvas/driver_settings.h"
#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"
#include "host/display_settings.h"
#include "vkbase/base_queries.h"
#include "vkbase/text.h"
#include "vkbase/translation.h"

namespace display {
namespace {

// Creates, selects, sizes and closes canvas windows for driver callers, and runs the interactive
// pointer modes on them. Many entries first translate driver window types, units and canvas
// numbers into the internal ones. VKWININIT prepares the frame and makes the default canvas; the
// pointer entries then move the pointer on that canvas and switch overlays on and off around it.
// The c_ stubs lead the other way, from the driver to the routine layer. The f77_ bindings at the
// end forward references and convert fixed-length text fields to terminated strings and back.
constexpr const char* kModule = "graphics/win32/driver/fordrv";
#define TRACE(name) trace_entry(name, kModule, __LINE__)

// The show state given to new canvas windows. It is read when a canvas is created, so changing it
// does not affect canvases already made here; pixmaps ignore it.
struct Module {
  int visible = 1;
};
Module& mod() {
  static Module m;
  return m;
}

DisplayCalls& calls() { return display_calls(); }

// The canvas window of a driver number (9999 translated).
CanvasWindowRecord* window_record(int driver_number) {
  // The result is null when no window has the number, so callers must test it before use.
  CanvasWindowRecord* r = nullptr;
  return find_canvas_window_by_number(driver_to_canvas_number(driver_number), &r) == 1 ? r : nullptr;
}

void move_default(double x, double y, int anchor) {
  // Pointer moves from these entries go to the default canvas, whichever canvas is selected.
  // Anchor 1 makes the point the new anchor, while 0 moves the pointer only.
  move_pointer_to(get_default_canvas(), x, y, anchor);
}

void create_canvas(const char* label, window_placement* placement, window_size* size, int* type,
                   int* units, RedrawCallback callback, int* canvas, int* status, bool pixmap) {
  const int internal = window_type_from_driver(*type);
  const int internal_units = units_from_driver(*units);
  int zoom = 0;
  // The routine layer is asked with the driver's type, not the translated one. A pixmap skips the
  // question and keeps zoom at 0.
  if (!pixmap) c_CANGZM(*type, &zoom);
  RECT rect{};
  initial_window_rect(size, placement, &rect);
  int number = -1;
  // A pixmap is created without a title. On failure only status is set, and the caller's canvas
  // number keeps its old value.
  if (create_canvas_window(pixmap ? nullptr : label, rect, internal, internal_units, zoom,
                           &number) != 1) {
    *status = -1;
    return;
  }
  // A pixmap stays hidden whatever the display flag says; other canvases follow the flag.
  show_canvas_window(number, pixmap ? 0 : mod().visible);
  if (callback) set_redraw_callback(number, callback);
  *canvas = number;
  *status = 0;
}

}  // namespace

// ---- internal operations ----------------------------------------------------------

int get_visible_display() { return mod().visible; }
void set_visible_display(int flag) { mod().visible = flag; }

void begin_window_mode(std::int32_t flags) {
  // The overlays are switched on first, then the pointer is put back on the stored anchor, so that
  // the rubber shape starts from there.
  activate_overlays(flags, 0);
  const WorldPoint a = get_anchor_point();
  move_default(a.x, a.y, 1);
}

// ---- library-side stubs -------------------------------------------------------------

void c_IGLRESIZE(int width, int height, int canvas) { calls().IGLRESIZE(width, height, canvas); }
void c_CMAP() { calls().CMAP(); }
void c_CANCLR(int window) { calls().CANCLR(window); }
void c_CANPN2(int window, double x, double y) { calls().CANPN2(window, x, y); }
void c_CANZM2(int window, int mode, double x1, double y1, double x2, double y2) {
  calls().CANZM2(window, mode, x1, y1, x2, y2);
}
void c_GTOBND(int cls, double* x1, double* y1, double* x2, double* y2) {
  calls().GTOBND(cls, x1, y1, x2, y2);
}
void c_CANS12(int window, int flag, double x, double y) { calls().CANS12(window, flag, x, y); }
// The zoom is passed on by reference, so the pointer must be valid and the answer arrives in the
// caller's variable.
void c_CANGZM(int cls, int* zoom) { calls().CANGZM(cls, *zoom); }
void c_CANGUI(int cls, int* units) { calls().CANGUI(cls, *units); }
// Calls the global routine directly instead of going through the table, as c_DVISIZ and c_DVIPOS
// also do.
void c_CNVFOC(int canvas) { ::CNVFOC(canvas); }
void c_CNVMOV(double x, double y) { calls().CNVMOV(x, y); }
void c_CNVDRG(int mode, double dx, double dy) { calls().CNVDRG(mode, dx, dy); }
void c_CNVPNT(int canvas, double dx, double dy, int status) { calls().CNVPNT(canvas, dx, dy, status); }
void c_DVISIZ(window_size* size, int* fourth) {
  // The size travels as three plain words. They start at zero, so if the routine sets nothing
  // VKWININIT sees a size of 0 and picks the default.
  std::int32_t words[3] = {0, 0, 0};
  ::DVISIZ(words, *fourth);
  *size = window_size{words[0], words[1], words[2]};
}
void c_DVIPOS(window_placement* placement) {
  // The first word starts at -99999 to mark a placement nobody has set; VKWININIT tests for
  // exactly this value.
  std::int32_t words[7] = {-99999, 0, 0, 0, 0, 0, 0};
  ::DVIPOS(words);
  *placement = window_placement{words[0], words[1], words[2], words[3], words[4], words[5], words[6]};
}
void c_SYMRDW(double x, double y, int canvas) { calls().SYMRDW(x, y, canvas); }

// ---- window system and canvases -------------------------------------------------------

void VKWININIT(int* size_code, int* status) {
  TRACE("VKWININIT");
  // Settings and the MDI frame are prepared on each call, even when no canvas is made below.
  // Status is then already 0, so the early returns count as success.
  read_driver_settings();
  create_mdi_frame();
  *status = 0;
  if (bAm_I_NMX() || *size_code == 0) return;
  // A value of -1 means there is no default canvas yet. If one exists it is kept and no second one
  // is made.
  if (get_default_canvas() != -1) return;
  int zoom = 0, class_units = 0;
  // The first canvas is of driver type 1, so its zoom and units come from the settings of that
  // class.
  c_CANGZM(1, &zoom);
  c_CANGUI(1, &class_units);
  const int type = window_type_from_driver(1);
  const int units = units_from_driver(class_units);
  window_size size{};
  int fourth = 0;
  c_DVISIZ(&size, &fourth);
  // If either side is missing or negative, the whole size is replaced by the default for the size
  // code.
  if (size.width <= 0 || size.height <= 0) default_window_size(*size_code, &size);
  window_placement placement{};
  c_DVIPOS(&placement);
  // The marker must be cleared before the rectangle is worked out, or -99999 would be taken as a
  // real placement code.
  if (placement.code == -99999) placement.code = placement.x = placement.y = 0;
  RECT rect{};
  initial_window_rect(&size, &placement, &rect);
  char who[129] = {};
  meswhoC(who, sizeof who);
  char title[129] = {};
  checked_copy(title, sizeof title, who);
  // Numbering restarts just before the window is created, so this canvas gets the first number.
  reset_canvas_window_numbers();
  int number = -1;
  if (create_canvas_window(title, rect, type, units, zoom, &number) != 1) {
    *status = -1;
    return;
  }
  // These steps need a window that exists. The default is set only here, after success; a failed
  // creation leaves it at -1, so a later VKWININIT can try again.
  show_canvas_window(number, mod().visible);
  raise_canvas_window(number);
  protect_first_canvas_window(number);
  set_default_canvas(number);
  select_canvas(number);
}

void VKWINCLOSE(int* flag) {
  TRACE("VKWINCLOSE");
  if (*flag == 0) return;
  // Back to -1, which lets a later VKWININIT create a first canvas again.
  set_default_canvas(-1);
  close_all_canvas_windows();
}

void CREATECANVAS(const char* label, int* unused, window_placement* placement, window_size* size,
                  int* type, int* units, RedrawCallback callback, int* canvas, int* status) {
  TRACE("CREATECANVAS");
  // Internal type 9 is the pixmap type, so such a request gets a hidden, untitled canvas even
  // through this entry.
  if (window_type_from_driver(*type) == 9) {
    CREATEPIXMAP(label, unused, placement, size, type, units, callback, canvas, status);
    return;
  }
  create_canvas(label, placement, size, type, units, callback, canvas, status, false);
}

void CREATEPIXMAP(const char* label, int*, window_placement* placement, window_size* size,
                  int* type, int* units, RedrawCallback callback, int* canvas, int* status) {
  TRACE("CREATEPIXMAP");
  create_canvas(label, placement, size, type, units, callback, canvas, status, true);
}

void DESTROYCANVAS(int* canvas, int* status) {
  TRACE("DESTROYCANVAS");
  const int number = driver_to_canvas_number(*canvas);
  // The default canvas cannot be destroyed here, since the pointer entries depend on it; the
  // status is then -1. An unknown number gives -2 and a failed close -3.
  if (number == get_default_canvas()) {
    *status = -1;
    return;
  }
  CanvasWindowRecord* r = nullptr;
  if (find_canvas_window_by_number(number, &r) != 1) {
    *status = -2;
    return;
  }
  *status = close_canvas_window(r->frame) == 1 ? 0 : -3;
}

void SELECTCANVAS(int* canvas, int* status) {
  TRACE("SELECTCANVAS");
  select_canvas(driver_to_canvas_number(*canvas));
  *status = 0;
}

void SETWINDOWHEIGHT(int* canvas, float* height) {
  TRACE("SETWINDOWHEIGHT");
  const int number = driver_to_canvas_number(*canvas);
  std::int16_t pixels = 0;
  // The height is converted to pixels for this particular canvas. If that fails, neither the
  // window nor the selection changes.
  if (canvas_height_pixels(number, *height, &pixels) != 1) return;
  set_drawing_window_height(number, pixels);
  // The resized canvas also becomes the selected one, so callers drawing elsewhere must select
  // their canvas again.
  select_canvas(number);
}

void SETCANVASHEIGHT(int* canvas, float* height) { SETWINDOWHEIGHT(canvas, height); }

int REDRAWCANVAS(int* canvas) {
  TRACE("REDRAWCANVAS");
  return redraw_canvas(driver_to_canvas_number(*canvas));
}

void SETCALLBACK(int* canvas, int*, RedrawCallback callback, int* status) {
  TRACE("SETCALLBACK");
  set_redraw_callback(driver_to_canvas_number(*canvas), callback);
  *status = 0;
}

int DISABLEZOOM(int* type, int* flag) {
  TRACE("DISABLEZOOM");
  // The flag is passed as an enabling switch: nonzero turns the popup on for windows of this type
  // and 0 turns it off.
  return enable_zoom_popup_by_type(window_type_from_driver(*type), *flag != 0);
}

int ZOOMMENU(int* type, int* flag) {
  TRACE("ZOOMMENU");
  return set_zoom_menu_by_type(window_type_from_driver(*type), *flag);
}

void VKWINSTATS(int*, int*) { TRACE("VKWINSTATS"); }

// ---- geometry and queries -----------------------------------------------------------------

void GETWINLABEL(int* canvas, char* label, int size) {
  TRACE("GETWINLABEL");
  CanvasWindowRecord* r = window_record(*canvas);
  // For an unknown canvas or an unusable buffer the text is left as it was; f77_GETWINLABEL relies
  // on this.
  if (!r || !label || size <= 0) return;
  GetWindowText(r->frame, label, size);
}

void GETFRAME4LABEL(const char* label, int*, int* canvas) {
  TRACE("GETFRAME4LABEL");
  // Receives an internal number, which is translated back for the driver; a label that is not
  // found gives -1.
  int number = -1;
  *canvas = find_canvas_by_label(label, &number) == 1 ? canvas_to_driver_number(number) : -1;
}

void GETXWINID(int* canvas, char* text, int size) {
  TRACE("GETXWINID");
  CanvasWindowRecord* r = window_record(*canvas);
  if (!r || !text || size <= 0) return;
  // Writes the drawing window's handle as hexadecimal text, for example 0x1a2b. Window handles
  // carry 32 significant bits, so the cast to unsigned loses nothing, and a short buffer gets cut
  // but terminated text.
  std::snprintf(text, static_cast<std::size_t>(size), "0x%x",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(r->drawing)));
}

void GETWINSIZE(int* canvas, int* width, int* height) {
  TRACE("GETWINSIZE");
  get_window_size(*canvas, width, height);
}

void GETWINPOS(int* canvas, int* left, int* top) {
  TRACE("GETWINPOS");
  CanvasWindowRecord* r = window_record(*canvas);
  RECT w{};
  // Measures the outer frame in screen coordinates. On failure both results keep their earlier
  // values.
  if (!r || !GetWindowRect(r->frame, &w)) return;
  *left = w.left;
  *top = w.top;
}

void GETTITLEBAR(int* height) {
  TRACE("GETTITLEBAR");
  *height = get_caption_height();
}

void GETBORDERWIDTH(int* width) {
  TRACE("GETBORDERWIDTH");
  *width = get_dialog_frame_size().width;
}

void SCRSIZ(int* width, int* height) {
  TRACE("SCRSIZ");
  const Size16 s = get_screen_size();
  *width = s.width;
  *height = s.height;
}

void GETGFAC(float* factor) {
  TRACE("GETGFAC");
  get_pixel_factor(factor);
}

void GETZRAST(int* canvas, float* size) {
  TRACE("GETZRAST");
  HWND w = nullptr;
  if (canvas_window_of(driver_to_canvas_number(*canvas), &w) != 1) return;
  RECT c{};
  // The answer is the smaller side of the client area: a window of 800 by 600 gives 600.
  GetClientRect(w, &c);
  *size = static_cast<float>(std::min(c.right - c.left, c.bottom - c.top));
}

void GEVTHN(int* canvas) {
  TRACE("GEVTHN");
  int number = 0;
  if (get_current_canvas_number(&number) == 1) *canvas = number;
}

// ---- interaction ------------------------------------------------------------------------

void STARTPOSITION(double* x, double* y) {
  TRACE("STARTPOSITION");
  pump_messages();
  set_cursor_mode(1);
  // Starting the crosshair puts the pointer on the old anchor, so the move to x and y has to come
  // after it. That move uses anchor 0 and leaves the stored anchor alone.
  begin_window_mode(kCrosshair);
  move_default(*x, *y, 0);
}

void UPDATEPOSITION(double* x, double* y) {
  TRACE("UPDATEPOSITION");
  pump_messages();
  move_default(*x, *y, 0);
}

void ENDPOSITION() {
  TRACE("ENDPOSITION");
  // The crosshair is removed before the pointer settles. The place where the pointer ended then
  // becomes the anchor, from which the next begin_window_mode starts.
  erase_overlays(kAllOverlays);
  set_cursor_mode(0);
  const WorldPoint p = get_pointer_position();
  move_default(p.x, p.y, 1);
}

void WINDOWBEGIN(double* x, double* y) {
  TRACE("WINDOWBEGIN");
  // Sets the anchor that WINDOWCIRCLE, WINDOWBOXES and WINDOWLINES start from, so it belongs
  // before them; WINDOWDONE then removes the shape.
  move_default(*x, *y, 1);
}

void WINDOWDONE() {
  TRACE("WINDOWDONE");
  erase_overlays(kAllOverlays);
}

void WINDOWCIRCLE() {
  TRACE("WINDOWCIRCLE");
  begin_window_mode(kRubberCircle);
}

void WINDOWBOXES() {
  TRACE("WINDOWBOXES");
  begin_window_mode(kRubberBox);
}

void WINDOWLINES() {
  TRACE("WINDOWLINES");
  begin_window_mode(kRubberLine);
}

namespace {
// Shared by the shapes that need two fixed points. The overlay is activated before the points are
// placed, and their order matters: the second is the last anchor set.
void two_anchors(std::int32_t flag, double x1, double y1, double x2, double y2) {
  activate_overlays(flag, 0);
  move_default(x1, y1, 1);
  move_default(x2, y2, 1);
}
}  // namespace

void WINDOWPOLY(double* x1, double* y1, double* x2, double* y2) {
  TRACE("WINDOWPOLY");
  two_anchors(kRubberPolygon, *x1, *y1, *x2, *y2);
}

void WINDOWPARA(double* x1, double* y1, double* x2, double* y2) {
  TRACE("WINDOWPARA");
  two_anchors(kParallelogram, *x1, *y1, *x2, *y2);
}

void WINDOWRATIO(double* x, double* y, double* ratio) {
  TRACE("WINDOWRATIO");
  // The ratio goes along with the overlay flag, where begin_window_mode passes 0; this is why the
  // entry makes both calls itself.
  activate_overlays(kRatioBox, *ratio);
  move_default(*x, *y, 1);
}

void WINDOWLINE(double* x1, double* y1, double* x2, double* y2) {
  TRACE("WINDOWLINE");
  draw_rubber_line(*x1, *y1, *x2, *y2);
}

void CURSORCIRCLE(int* flag, double* radius) {
  TRACE("CURSORCIRCLE");
  // Only the value 1 shows the circle. Any other value removes the circle alone and leaves other
  // overlays in place.
  if (*flag == 1)
    activate_overlays(kCircleCursor, *radius);
  else
    erase_overlays(kCircleCursor);
}

void WINDOWUNITS(int* type, int* units) {
  TRACE("WINDOWUNITS");
  // The internal call takes units first and type second, the reverse of this entry.
  set_window_units(units_from_driver(*units), window_type_from_driver(*type));
}

void WINDOWCURSOR(int* shape) {
  TRACE("WINDOWCURSOR");
  // Maps shapes 1 to 8 to internal cursor modes by position: shape 2 gives mode 5 and shape 6
  // gives mode 13. Entry 0 only fills the first place, and shapes outside the range get mode 0.
  static constexpr std::int32_t kModes[] = {0, 1, 5, 2, 6, 7, 13, 3, 4};
  set_cursor_mode(*shape >= 1 && *shape <= 8 ? kModes[*shape] : 0);
  // Lines drawn by WINDOWLINE are cleared with each change of cursor.
  erase_all_rubber_lines();
}

void SETSYMBOLBOX(int* show, int* canvas, float* x1, float* y1, float* x2, float* y2) {
  TRACE("SETSYMBOLBOX");
  set_symbol_box(*canvas, *show > 0 ? 1 : 0, *x1, *y1, *x2, *y2);
}

void TRACKCD(int* flag) {
  TRACE("TRACKCD");
  // Only 1 turns tracking on. GETPICKLOCATION reads this setting to decide whether to show its own
  // crosshair.
  set_tracking(*flag == 1 ? 1 : 0);
}

void DRAGCD() {
  TRACE("DRAGCD");
  // If dragging is already on, nothing happens, so a cursor chosen since then is kept. PANCD and
  // SETBRUSH guard their modes in the same way.
  if (get_drag_mode()) return;
  set_drag_mode(1);
  set_cursor_mode(3);
}

void PANCD() {
  TRACE("PANCD");
  if (get_pan_mode()) return;
  set_pan_mode(1);
  set_cursor_mode(16);
}

void SETBRUSH() {
  TRACE("SETBRUSH");
  // This mode has to be on before DOBRUSH, which otherwise returns without waiting.
  if (get_brush_mode()) return;
  set_brush_mode(1);
  set_cursor_mode(1);
}

void DOBRUSH(int* capacity, int* count, double* xs, double* ys, int* key) {
  TRACE("DOBRUSH");
  if (!get_brush_mode()) return;
  // The capacity is passed on as a 16-bit value, so 40000 is limited to 32767 instead of wrapping
  // to a negative number, and a negative one becomes 0.
  const int cap = std::clamp(*capacity, 0, 32767);
  // The caller's count and arrays are handed over before the wait, so they must stay valid while
  // input is being collected.
  set_brush_buffer(static_cast<std::int16_t>(cap), count, xs, ys);
  std::int16_t canvas = 0, code = 0, x = 0, y = 0;
  // Only the code is returned to the caller; the canvas and position of the ending input are
  // dropped.
  wait_for_input(&canvas, &code, &x, &y);
  *key = code;
  set_cursor_mode(0);
}

void GETPICKLOCATION(int* key, float* x, float* y, int* canvas) {
  TRACE("GETPICKLOCATION");
  const bool tracking = get_tracking() != 0;
  // Buffered lines are written out before the wait, so the user picks on a complete drawing.
  flush_line_buffer();
  set_cursor_mode(1);
  // With tracking on, the overlays already shown stay in use for the pick; otherwise a crosshair
  // is started at the anchor.
  if (!tracking) begin_window_mode(kCrosshair);
  std::int16_t c = 0, k = 0, px = 0, py = 0;
  wait_for_input(&c, &k, &px, &py);
  set_cursor_mode(0);
  // Overlays are cleared after the pick even in tracking mode, so a caller that wants its shape
  // back must start it again.
  erase_overlays(kAllOverlays);
  *key = k;
  *x = px;
  *y = py;
  *canvas = canvas_to_driver_number(c);
}

void FLUSHPOINTSBUFFER() {
  TRACE("FLUSHPOINTSBUFFER");
  flush_mouse_messages();
}

void DISPLAYSYNC() {
  TRACE("DISPLAYSYNC");
  pump_messages();
}

void run_alarm_timer() {
  TRACE("run_alarm_timer");
  almtimer();
  // Messages are handled after the alarm routine, so those it posts to this thread are dealt with
  // in the same call.
  pump_messages();
}

void SCROLLFIRSTDRAW(int* canvas) {
  TRACE("SCROLLFIRSTDRAW");
  HWND w = nullptr;
  // An unknown canvas, or one whose pixels cannot be converted, is skipped without any report.
  if (canvas_window_of(*canvas, &w) != 1) return;
  double x = 0, y = 0;
  // The redraw routine expects world coordinates, so the window's pixel origin is converted first.
  if (pixels_to_world(w, 0, 0, &x, &y) != 1) return;
  c_SYMRDW(x, y, *canvas);
}

}  // namespace display

// ---- routine-style bindings -----------------------------------------------------------------

using namespace display;

namespace {
// A blank-padded field as a terminated string (copied, so that a full field
// is never written past its end).
std::string field(const char* text, int length) {
  // A negative length is treated as an empty field.
  return f772c(text, std::max(0, length));
}
}  // namespace

void f77_VKWININIT(int& size_code, int& status) { VKWININIT(&size_code, &status); }
void f77_VKWINCLOSE(int& flag) { VKWINCLOSE(&flag); }
void f77_CREATECANVAS(char* label, int& unused, window_placement& placement, window_size& size,
                      int& type, int& units, RedrawCallback callback, int& canvas, int& status,
                      int label_length) {
  // The copy is a named local so that the pointer passed on stays valid until the call returns.
  // CREATEPIXMAP and GETFRAME4LABEL are served the same way.
  const std::string l = field(label, label_length);
  CREATECANVAS(l.c_str(), &unused, &placement, &size, &type, &units, callback, &canvas, &status);
}
void f77_CREATEPIXMAP(char* label, int& unused, window_placement& placement, window_size& size,
                      int& type, int& units, RedrawCallback callback, int& canvas, int& status,
                      int label_length) {
  const std::string l = field(label, label_length);
  CREATEPIXMAP(l.c_str(), &unused, &placement, &size, &type, &units, callback, &canvas, &status);
}
void f77_DESTROYCANVAS(int& canvas, int& status) { DESTROYCANVAS(&canvas, &status); }
void f77_SELECTCANVAS(int& canvas, int& status) { SELECTCANVAS(&canvas, &status); }
void f77_SETWINDOWHEIGHT(int& canvas, float& height) { SETWINDOWHEIGHT(&canvas, &height); }
void f77_SETCANVASHEIGHT(int& canvas, float& height) { SETCANVASHEIGHT(&canvas, &height); }
int f77_REDRAWCANVAS(int& canvas) { return REDRAWCANVAS(&canvas); }
void f77_SETCALLBACK(int& canvas, int& unused, RedrawCallback callback, int& status) {
  SETCALLBACK(&canvas, &unused, callback, &status);
}
int f77_DISABLEZOOM(int& type, int& flag) { return DISABLEZOOM(&type, &flag); }
int f77_ZOOMMENU(int& type, int& flag) { return ZOOMMENU(&type, &flag); }
void f77_set_visible_display(int& flag) { set_visible_display(flag); }
void f77_VKWINSTATS(int& a, int& b) { VKWINSTATS(&a, &b); }
void f77_GETWINLABEL(int& canvas, char* label, int label_length) {
  if (label_length <= 0) return;
  std::string out(static_cast<std::size_t>(label_length), '\0');
  // The buffer starts with the field's present text, so if GETWINLABEL finds no window, that same
  // text is written back and the caller's label survives.
  std::string before = field(label, label_length);
  std::copy(before.begin(), before.end(), out.begin());
  // GetWindowText counts the terminator in its size, so a field of 10 characters receives at most
  // 9 from the title.
  GETWINLABEL(&canvas, out.data(), label_length);
  cee2f77(out.c_str(), label, label_length);
}
void f77_GETFRAME4LABEL(char* label, int& unused, int& canvas, int label_length) {
  const std::string l = field(label, label_length);
  GETFRAME4LABEL(l.c_str(), &unused, &canvas);
}
void f77_GETXWINID(int& canvas, char* text, int text_length) {
  if (text_length <= 0) return;
  std::string out = field(text, text_length);
  // One byte more than the field leaves room for the terminator, so a field of 8 can be filled
  // with 8 characters. The old text is kept here too, in case no window is found.
  out.resize(static_cast<std::size_t>(text_length) + 1, '\0');
  GETXWINID(&canvas, out.data(), text_length + 1);
  cee2f77(out.c_str(), text, text_length);
}
void f77_GETWINSIZE(int& canvas, int& width, int& height) { GETWINSIZE(&canvas, &width, &height); }
void f77_GETWINPOS(int& canvas, int& left, int& top) { GETWINPOS(&canvas, &left, &top); }
void f77_GETTITLEBAR(int& height) { GETTITLEBAR(&height); }
void f77_GETBORDERWIDTH(int& width) { GETBORDERWIDTH(&width); }
void f77_SCRSIZ(int& width, int& height) { SCRSIZ(&width, &height); }
void f77_GETGFAC(float& factor) { GETGFAC(&factor); }
void f77_GETZRAST(int& canvas, float& size) { GETZRAST(&canvas, &size); }
void f77_GEVTHN(int& canvas) { GEVTHN(&canvas); }
void f77_STARTPOSITION(double& x, double& y) { STARTPOSITION(&x, &y); }
void f77_UPDATEPOSITION(double& x, double& y) { UPDATEPOSITION(&x, &y); }
void f77_ENDPOSITION() { ENDPOSITION(); }
void f77_WINDOWBEGIN(double& x, double& y) { WINDOWBEGIN(&x, &y); }
void f77_WINDOWDONE() { WINDOWDONE(); }
void f77_WINDOWCIRCLE() { WINDOWCIRCLE(); }
void f77_WINDOWBOXES() { WINDOWBOXES(); }
void f77_WINDOWLINES() { WINDOWLINES(); }
void f77_WINDOWPOLY(double& x1, double& y1, double& x2, double& y2) { WINDOWPOLY(&x1, &y1, &x2, &y2); }
void f77_WINDOWPARA(double& x1, double& y1, double& x2, double& y2) { WINDOWPARA(&x1, &y1, &x2, &y2); }
void f77_WINDOWRATIO(double& x, double& y, double& ratio) { WINDOWRATIO(&x, &y, &ratio); }
void f77_WINDOWLINE(double& x1, double& y1, double& x2, double& y2) { WINDOWLINE(&x1, &y1, &x2, &y2); }
void f77_CURSORCIRCLE(int& flag, double& radius) { CURSORCIRCLE(&flag, &radius); }
void f77_WINDOWUNITS(int& type, int& units) { WINDOWUNITS(&type, &units); }
void f77_WINDOWCURSOR(int& shape) { WINDOWCURSOR(&shape); }
void f77_SETSYMBOLBOX(int& show, int& canvas, float& x1, float& y1, float& x2, float& y2) {
  SETSYMBOLBOX(&show, &canvas, &x1, &y1, &x2, &y2);
}
void f77_TRACKCD(int& flag) { TRACKCD(&flag); }
void f77_DRAGCD() { DRAGCD(); }
void f77_PANCD() { PANCD(); }
void f77_SETBRUSH() { SETBRUSH(); }
void f77_DOBRUSH(int& capacity, int& count, double* xs, double* ys, int& key) {
  DOBRUSH(&capacity, &count, xs, ys, &key);
}
void f77_GETPICKLOCATION(int& key, float& x, float& y, int& canvas) {
  GETPICKLOCATION(&key, &x, &y, &canvas);
}
void f77_FLUSHPOINTSBUFFER() { FLUSHPOINTSBUFFER(); }
void f77_DISPLAYSYNC() { DISPLAYSYNC(); }
void f77_SCROLLFIRSTDRAW(int& canvas) { SCROLLFIRSTDRAW(&canvas); }
void f77_set_next_canvas_on_top(int& flag) { set_next_canvas_on_top(flag); }
