// The drawing entries of the driver interface and their bindings.
#include "display/driver/drawing_entries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/canvas/canvas_ops.h"
#include "display/driver/capture_switch.h"
#include "display/canvas/color_services.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/input_loop.h"
#include "display/canvas/canvas_lines.h"
#include "display/canvas/palette.h"
#include "display/canvas/pointer.h"
#include "display/canvas/scroll_canvas.h"
#include "display/bridge/xlib.h"
#include "drawing/color_table.h"
#include "drawing/patterns.h"

namespace display {
namespace {

// Takes driver calls whose arguments mostly come by pointer, converts colours, widths and style
// codes to the forms the canvas layer uses, and passes them on. Attributes go to the canvases even
// while capture is active; lines, polylines and filled polygons are then recorded instead of
// drawn. The first primitive of a capture sends the pending attributes ahead of itself, and a
// refused command switches capture off. The tile routines share a small module state that
// remembers the last pattern request and its transparency. The f77_ bindings at the end forward
// reference arguments to these entries.
constexpr const char* kModule = "graphics/win32/driver/igl_for";
#define TRACE(name) trace_entry(name, kModule, __LINE__)

// The first three values are the last request to SETTILEPAT exactly as passed, before masking or
// limiting, so that a repeat can be recognised. The transparency flag is what TILEPOLYGON reads.
struct Module {
  int tile_pattern = 0, tile_height = 0, tile_width = 0;
  std::int32_t tile_transparent = 0;
};
Module& mod() {
  static Module m;
  return m;
}

// These values are the opcodes handed to the capture routines, so they must not shift. kLineWidth
// is 4 and kLine is set to 6, leaving 5 unused; kPolyline to kPolygon then run from 7 to 10.
enum Command { kLineColor = 1, kFillColor, kFillPattern, kLineWidth, kLine = 6, kPolyline,
               kLineCap, kLineJoin, kPolygon };

// The capture routines of the switch; one not handed over records nothing.
int record_simple(int opcode, int value) {
  const CaptureSwitch& c = capture_switch();
  return c.simple_command ? c.simple_command(opcode, value) : 0;
}
int record_two_points(int opcode, int x1, int y1, int x2, int y2) {
  const CaptureSwitch& c = capture_switch();
  return c.two_point_command ? c.two_point_command(opcode, x1, y1, x2, y2) : 0;
}
int record_points(int opcode, int n, const std::int32_t* points) {
  const CaptureSwitch& c = capture_switch();
  return c.multi_point_command ? c.multi_point_command(opcode, n, points) : 0;
}

// Records a one-value command while capturing; a refused one ends capturing.
void capture_simple(int opcode, int value) {
  if (capture_switch().active && !record_simple(opcode, value)) capture_switch().active = 0;
}

// The attributes recorded before the first primitive of a feature: false
// when capturing ended on the way.
bool capture_attributes(bool polygon) {
  if (!capture_switch().attrs_pending) return true;
  CanvasRecord* r = nullptr;
  // Without a current canvas there are no attributes to read. The primitive is still recorded and
  // the attributes stay pending, so the next primitive tries again.
  if (current_canvas(&r) != 1) return true;
  auto ok = [](int op, int v) { return record_simple(op, v) != 0; };
  // A polygon sends just its fill colour, under the fill pattern opcode. A line sends colour,
  // width, cap and join in that order, and the && chain stops at the first one refused.
  const bool done = polygon ? ok(kFillPattern, static_cast<int>(r->fill_color))
                            : ok(kLineColor, static_cast<int>(r->line_color)) &&
                                  ok(kLineWidth, r->line_width) && ok(kLineCap, r->line_cap) &&
                                  ok(kLineJoin, r->line_join);
  if (!done) {
    capture_switch().active = 0;
    return false;
  }
  capture_switch().attrs_pending = 0;
  return true;
}

// Records a polyline or polygon of n points, the polyline scaled to the
// capture size.
void capture_points(int opcode, int n, const float* xy) {
  if (!capture_attributes(opcode == kPolygon)) return;
  const CaptureSwitch& c = capture_switch();
  // Polyline coordinates are hundredths of the smaller capture side: at 400 by 300 the factor is
  // 3.0, so 50 is recorded as 150. Other opcodes keep their coordinates.
  const float s =
      opcode == kPolyline ? static_cast<float>(std::min(c.width, c.height)) / 100.0f : 1.0f;
  // A negative count gives an empty list instead of a huge allocation. The cast below drops the
  // fraction toward zero, so 12.7 is recorded as 12.
  std::vector<std::int32_t> points(static_cast<size_t>(std::max(0, n)) * 2);
  for (size_t i = 0; i < points.size(); ++i) points[i] = static_cast<std::int32_t>(xy[i] * s);
  if (!record_points(opcode, n, points.data())) capture_switch().active = 0;
}

std::uint32_t pixel_of(std::int32_t* record) { return color_record_pixel(record); }

// Keeps the low 16 bits and reads them as signed, so 5 stays 5 and 65535 becomes -1.
std::int16_t low16(int v) { return static_cast<std::int16_t>(v & 0xFFFF); }

}  // namespace

std::int32_t get_tile_transparent() { return mod().tile_transparent; }
void set_tile_transparent(std::int32_t on) { mod().tile_transparent = on; }

// ---- attributes ------------------------------------------------------------------

void SETLINECOLOR(std::int32_t* record) {
  TRACE("SETLINECOLOR");
  const std::uint32_t p = pixel_of(record);
  capture_simple(kLineColor, static_cast<int>(p));
  set_line_color_all(p);
}

void SETFILLCOLOR(std::int32_t* record) {
  TRACE("SETFILLCOLOR");
  const std::uint32_t p = pixel_of(record);
  capture_simple(kFillColor, static_cast<int>(p));
  // Remembered so that RESETFILLPIXEL can return to this colour after SETFILLPIXEL. SETFILLPAT and
  // SETFILLPIXEL change the fill without touching the saved value.
  set_saved_fill_pixel(p);
  set_fill_color_all(p);
}

void SETFILLPIXEL(std::uint32_t pixel) {
  TRACE("SETFILLPIXEL");
  set_fill_color_all(pixel);
}

void RESETFILLPIXEL() {
  TRACE("RESETFILLPIXEL");
  set_fill_color_all(get_saved_fill_pixel());
}

void SETFILLPAT(int* index) {
  TRACE("SETFILLPAT");
  // The index takes the place of the first half of a colour record and the other five halves stay
  // zero, so the ordinary colour decoder can turn it into a pixel value.
  const std::int16_t values[6] = {low16(*index), 0, 0, 0, 0, 0};
  const std::uint32_t p = decode_color_record(values);
  capture_simple(kFillPattern, static_cast<int>(p));
  set_fill_color_all(p);
}

void SETBRUSHCOLOR(std::int32_t* record) {
  TRACE("SETBRUSHCOLOR");
  set_brush_color(pixel_of(record));
}

void GETBWID(double* width, int* status) {
  TRACE("GETBWID");
  // The fraction is dropped, not rounded: a width of 3.9 is set as 3.
  set_brush_width(static_cast<std::int16_t>(static_cast<int>(std::trunc(*width))));
  *status = 0;
}

void SETLINEWIDTH(int* width) {
  TRACE("SETLINEWIDTH");
  // Capture receives the width as given, while on the canvas a width of 0 becomes 1.
  capture_simple(kLineWidth, *width);
  set_line_width(static_cast<std::int16_t>(*width == 0 ? 1 : *width));
}

void SETVKLINECAP(int* code) {
  TRACE("SETVKLINECAP");
  // Code 1 is round, 2 is square and anything else is flat. Capture gets the resulting GDI style,
  // not the caller's code, which matches what capture_attributes sends from the canvas record.
  const int style = *code == 1 ? PS_ENDCAP_ROUND : *code == 2 ? PS_ENDCAP_SQUARE : PS_ENDCAP_FLAT;
  capture_simple(kLineCap, style);
  set_line_cap(style);
}

void SETVKLINEJOIN(int* code) {
  TRACE("SETVKLINEJOIN");
  // Code 1 is round, 2 is bevel and anything else is a miter join; as with the caps, the GDI style
  // is what gets recorded.
  const int style = *code == 1 ? PS_JOIN_ROUND : *code == 2 ? PS_JOIN_BEVEL : PS_JOIN_MITER;
  capture_simple(kLineJoin, style);
  set_line_join(style);
}

void SETTILEFILLLCOLOR(std::int32_t* first, std::int32_t* second) {
  TRACE("SETTILEFILLLCOLOR");
  const std::uint32_t one = pixel_of(first), zero = pixel_of(second);
  set_tile_colors_all(one, zero);
}

int SETTILEPAT(int* pattern, int* height, int* width) {
  TRACE("SETTILEPAT");
  Module& m = mod();
  // Repeating the last request returns at once and keeps the present tile. GRACONTEXTRESET zeroes
  // the remembered values, so after it a request that is not all zeros is loaded again.
  if (*pattern == m.tile_pattern && *height == m.tile_height && *width == m.tile_width) return 0;
  m.tile_pattern = *pattern;
  m.tile_height = *height;
  m.tile_width = *width;
  // Only the low 16 bits count, and the size is limited to 256 each way. The sign of the number
  // asks for transparency, and numbers above 10000 are reduced by 10000: -10005 means pattern 5,
  // transparent.
  int number = low16(*pattern), h = std::min<int>(low16(*height), 256), w = std::min<int>(low16(*width), 256);
  const bool transparent = number < 0;
  if (number < 0) number = -number;
  if (number > 10000) number -= 10000;
  // Rows come 4-byte aligned; at its own size a pattern may be larger than
  // the tile, and is then asked for again scaled to 256.
  std::vector<unsigned char> bits(std::max<size_t>(PATTERN_FILE_MAX_BYTES, 256 * 32));
  // Must be noted before the lookup, which receives w and h by address and may replace the zeros
  // with the pattern's own size.
  const bool own_size = w == 0 && h == 0;
  int status = display_calls().pattab_get(number, 0, &w, &h, bits.data());
  // A pattern of 300 by 100 is asked for again as 256 by 100. After status 5 the reported size is
  // not used and 256 by 256 is requested.
  if (own_size && (status == 5 || (status == 0 && (w > 256 || h > 256)))) {
    // Too large for the tile (or the buffer): the pattern scaled to fit.
    w = status == 5 ? 256 : std::min(w, 256);
    h = status == 5 ? 256 : std::min(h, 256);
    status = display_calls().pattab_get(number, 0, &w, &h, bits.data());
  }
  if (status != 0) return status;
  if (w <= 0 || h <= 0) return 0;
  // Source rows are padded to 4 bytes, but CreateBitmap expects rows padded to 2, so each row is
  // copied to a new stride. A width of 33 needs 5 bytes, read at a stride of 8 and written at a
  // stride of 6.
  const int b = (w + 7) / 8, source = (b + 3) / 4 * 4, target = b + (b % 2);
  std::vector<unsigned char> rows(static_cast<size_t>(target) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y)
    std::copy_n(bits.begin() + static_cast<long>(y) * source, b,
                rows.begin() + static_cast<long>(y) * target);
  HBITMAP bitmap = CreateBitmap(w, h, 1, 1, rows.data());
  if (!bitmap) {
    report_api_error(kModule, __LINE__, "CreateBitmap", GetLastError());
    return 0;
  }
  // The bitmap belongs to this function and is deleted right after the call, so its handle must
  // not be used later.
  set_tile_pattern_all(bitmap);
  DeleteObject(bitmap);
  // Set only once a new tile is in place; the earlier returns leave the flag as it was, matching
  // the tile still in use.
  m.tile_transparent = transparent ? 1 : 0;
  return 0;
}

void GRACONTEXTRESET() {
  TRACE("GRACONTEXTRESET");
  mod().tile_pattern = mod().tile_height = mod().tile_width = 0;
}

void DRAGMODE(int* flag) {
  TRACE("DRAGMODE");
  set_xor_drawing(*flag);
}

void GETDRAGMODE(int* flag) {
  TRACE("GETDRAGMODE");
  *flag = get_xor_drawing();
}

void setxorline(int mode, int width) {
  TRACE("setxorline");
  set_xor_drawing(mode != 0 ? 1 : 0);
  // Only mode 2 also sets the width, with 0 raised to 1. Other nonzero modes just turn XOR drawing
  // on, and mode 0 turns it off without restoring an earlier width.
  if (mode == 2) set_line_width(static_cast<std::int16_t>(width == 0 ? 1 : width));
}

void SETCLIPEDGE(int* xmin, int* xmax, int* ymin, int* ymax) {
  TRACE("SETCLIPEDGE");
  // The arguments come as an x pair and a y pair, while RECT wants left, top, right, bottom; ymin
  // therefore goes second and xmax third.
  set_clip_rect(RECT{*xmin, *ymin, *xmax, *ymax});
}

void RESETCMAP(int* slot, std::int32_t* record) {
  TRACE("RESETCMAP");
  if (no_palette()) return;
  std::int32_t copy[3] = {record[0], record[1], record[2]};
  // The halves are swapped in a local copy, so the caller's record stays as it was.
  swap_color_halves(copy);
  std::int16_t v[6];
  // Splits the three 32-bit words into six 16-bit values, low half first: 0x00020001 gives 1 and
  // then 2.
  for (int i = 0; i < 3; ++i) {
    v[2 * i] = static_cast<std::int16_t>(copy[i] & 0xFFFF);
    v[2 * i + 1] = static_cast<std::int16_t>((copy[i] >> 16) & 0xFFFF);
  }
  // Only a record whose first value is negative goes on, with its CMYK parts in the next four
  // values. Other records leave the colour table and palette alone.
  if (v[0] >= 0) return;
  std::int16_t r = 0, g = 0, b = 0;
  color_cmyk_to_rgb(v[1], v[2], v[3], v[4], &r, &g, &b);
  // The palette entry follows the colour table: if the table refuses the slot, the palette is not
  // changed either.
  if (ctab_set_color(*slot, r, g, b) < 0) return;
  set_palette_entry(*slot, r, g, b);
}

// ---- primitives -------------------------------------------------------------------

void DRAWLINE(int* x1, int* y1, int* x2, int* y2) {
  TRACE("DRAWLINE");
  if (capture_switch().active) {
    // Attributes must reach the capture before the line that uses them. If either step fails
    // capture ends, and this line is not drawn on the canvas; drawing resumes with the next call.
    if (capture_attributes(false) && !record_two_points(kLine, *x1, *y1, *x2, *y2))
      capture_switch().active = 0;
    return;
  }
  const float xy[4] = {static_cast<float>(*x1), static_cast<float>(*y1), static_cast<float>(*x2),
                       static_cast<float>(*y2)};
  canvas_polyline(2, xy, 1);
}

void DRAWLINES(int* n, float* xy) {
  TRACE("DRAWLINES");
  if (*n > kMaxPolylinePoints) assert_failed(kModule, 100);
  // Should the assertion return, the count is still held within the limit, so extra points are
  // dropped; a negative count becomes 0.
  const int count = std::clamp(*n, 0, kMaxPolylinePoints);
  if (capture_switch().active) {
    capture_points(kPolyline, count, xy);
    return;
  }
  canvas_polyline(count, xy, 0);
}

void FILLPOLYGON(int* n, float* xy) {
  TRACE("FILLPOLYGON");
  if (*n > kMaxPolygonPoints) assert_failed(kModule, 119);
  const int count = std::clamp(*n, 0, kMaxPolygonPoints);
  if (capture_switch().active) {
    capture_points(kPolygon, count, xy);
    return;
  }
  canvas_fill_polygon(count, xy, 0);
}

void TILEPOLYGON(int* n, float* xy) {
  TRACE("TILEPOLYGON");
  if (*n > kMaxPolygonPoints) assert_failed(kModule, 140);
  const int count = std::clamp(*n, 0, kMaxPolygonPoints);
  // Mode 2 is the transparent tile and 1 the opaque one; FILLPOLYGON passes 0 for a plain fill.
  // Tiled polygons go to the canvas even while capture is active.
  canvas_fill_polygon(count, xy, mod().tile_transparent == 1 ? 2 : 1);
}

void DRAWBOX(int x1, int y1, int x2, int y2) {
  TRACE("DRAWBOX");
  RECT r{x1, y1, x2, y2};
  canvas_box(&r);
}

void DRAWDOT(int* x, int* y, int* size, std::int32_t* record) {
  TRACE("DRAWDOT");
  // The dot's colour becomes the current line colour and is not put back afterwards, so later
  // lines use it too.
  set_line_color_all(pixel_of(record));
  POINT p{*x, *y};
  canvas_dot(&p, *size);
}

void CLEARVIEW() {
  TRACE("CLEARVIEW");
  clear_canvas();
}

int rasdsp(const std::uint16_t* rows, int width_words, int height, const std::int16_t colour[6],
           int x, int y, int) {
  TRACE("rasdsp");
  draw_raster_bitmap(rows, width_words, height, x, y, decode_color_record(colour));
  return 1;
}

// ---- control and queries ------------------------------------------------------------

void MAPTRANS(double* m11, double* m12, double* m13, double* m21, double* m22, double* m23,
              double* i11, double* i12, double* i13, double* i21, double* i22, double* i23) {
  TRACE("MAPTRANS");
  // Each matrix is two rows of three, in the order the arguments arrive, with the third value of
  // each row following its two factors.
  const double forward[6] = {*m11, *m12, *m13, *m21, *m22, *m23};
  const double inverse[6] = {*i11, *i12, *i13, *i21, *i22, *i23};
  set_map_transform(forward, inverse);
}

void DRAWBATCHING(int* flag) {
  TRACE("DRAWBATCHING");
  if (*flag)
    begin_draw_batch();
  else
    end_draw_batch();
}

void MAKECURRENT() {
  TRACE("MAKECURRENT");
  // Waiting messages are handled first, so lines buffered while handling them are written out by
  // the flush as well.
  pump_messages();
  flush_line_buffer();
}

void PANMODE(int*) { TRACE("PANMODE"); }

int RASINI(int*) {
  TRACE("RASINI");
  return 1;
}

void WINDOWWAIT(int flag) {
  TRACE("WINDOWWAIT");
  enable_canvas_windows(flag != 0 ? TRUE : FALSE);
}

int GetXKeyStroke(int* key, int* flag) {
  TRACE("GetXKeyStroke");
  const std::int16_t k = take_last_key();
  // With no key waiting, key and flag are left untouched and the result is 0. Otherwise 48 is
  // added, so a stored 5 comes back as 53.
  if (k == 0) return 0;
  *key = k + 48;
  *flag = 0;
  return 1;
}

std::uint32_t background_pixel() { return get_dark_canvas() ? 0u : 0xFFFFFFu; }

}  // namespace display

using namespace display;

void IGLTRANS(const float* forward, const float* inverse) {
  TRACE("IGLTRANS");
  set_kernel_transform(forward, inverse);
}

int GETDYNPAN() {
  TRACE("GETDYNPAN");
  return get_dynamic_pan();
}

// The bindings take references and pass their addresses on, so results land directly in the
// caller's variables.
void f77_IGLTRANS(float* forward, float* inverse) { IGLTRANS(forward, inverse); }
void f77_MAPTRANS(double& m11, double& m12, double& m13, double& m21, double& m22, double& m23,
                  double& i11, double& i12, double& i13, double& i21, double& i22, double& i23) {
  MAPTRANS(&m11, &m12, &m13, &m21, &m22, &m23, &i11, &i12, &i13, &i21, &i22, &i23);
}
void f77_SETFILLPAT(int& index) { SETFILLPAT(&index); }
void f77_SETLINEWIDTH(int& width) { SETLINEWIDTH(&width); }
void f77_SETVKLINECAP(int& code) { SETVKLINECAP(&code); }
void f77_SETVKLINEJOIN(int& code) { SETVKLINEJOIN(&code); }
void f77_DRAGMODE(int& flag) { DRAGMODE(&flag); }
void f77_GETDRAGMODE(int& flag) { GETDRAGMODE(&flag); }
void f77_DRAWBATCHING(int& flag) { DRAWBATCHING(&flag); }
// The entry returns its value, while this binding stores it in the argument.
void f77_GETDYNPAN(int& flag) { flag = GETDYNPAN(); }
int f77_SETTILEPAT(int& pattern, int& height, int& width) { return SETTILEPAT(&pattern, &height, &width); }
void f77_SETCLIPEDGE(int& xmin, int& xmax, int& ymin, int& ymax) { SETCLIPEDGE(&xmin, &xmax, &ymin, &ymax); }
void f77_RESETCMAP(int& slot, std::int32_t* record) { RESETCMAP(&slot, record); }
void f77_SETTILEFILLLCOLOR(std::int32_t* first, std::int32_t* second) { SETTILEFILLLCOLOR(first, second); }
void f77_SETBRUSHCOLOR(std::int32_t* record) { SETBRUSHCOLOR(record); }
void f77_GETBWID(double& width, int& status) { GETBWID(&width, &status); }
void f77_GRACONTEXTRESET() { GRACONTEXTRESET(); }
void f77_MAKECURRENT() { MAKECURRENT(); }
void f77_CLEARVIEW() { CLEARVIEW(); }
void f77_PANMODE(int& unused) { PANMODE(&unused); }
int f77_RASINI(int& unused) { return RASINI(&unused); }
void f77_SETLINECOLOR(std::int32_t* record) { SETLINECOLOR(record); }
void f77_SETFILLCOLOR(std::int32_t* record) { SETFILLCOLOR(record); }
void f77_SETFILLPIXEL(std::uint32_t& pixel) { SETFILLPIXEL(pixel); }
void f77_RESETFILLPIXEL() { RESETFILLPIXEL(); }
void f77_DRAWLINE(int& x1, int& y1, int& x2, int& y2) { DRAWLINE(&x1, &y1, &x2, &y2); }
void f77_DRAWLINES(int& n, float* xy) { DRAWLINES(&n, xy); }
void f77_FILLPOLYGON(int& n, float* xy) { FILLPOLYGON(&n, xy); }
void f77_TILEPOLYGON(int& n, float* xy) { TILEPOLYGON(&n, xy); }
void f77_DRAWBOX(int& x1, int& y1, int& x2, int& y2) { DRAWBOX(x1, y1, x2, y2); }
void f77_DRAWDOT(int& x, int& y, int& size, std::int32_t* record) { DRAWDOT(&x, &y, &size, record); }
