// The WMF and EMF driver: sizing the picture (from the page or from a plot
// input), and the layer's entries as writer operations.
#include "plot/wmf/wmf_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/bridge/xlib.h"
#include "fonts/code_set.h"
#include "fonts/font_interface.h"
#include "mapslots/records.h"
#include "plot/shared/hardcopy_colours.h"
#include "plot/shared/image_resolution.h"
#include "plot/shared/options.h"
#include "plot/shared/page_window.h"
#include "plot/shared/plot_inputs.h"
#include "plot/wmf/wmf_writer.h"
#include "drawing/patterns.h"
#include "vkbase/base_queries.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/text.h"
#include "drawing/kernel_entries.h"

namespace {

// Turns the plotting layer's device calls into metafile writer calls, with one shared state record
// between them. Opening resets that record, sizes the picture from the page or from a measured
// plot input, and opens the writer. The initialising call then reports the size and resolution
// settled there, so it has to come after the open. Drawing calls reach the writer while the open
// flag stands, and closing drops the flag and finishes the file. Glyph bitmaps arrive by a
// separate function, which also needs the font output mode that initialising sets and closing
// resets.
constexpr const char* kModule = "wmf/wmfdrv";
constexpr int kMetafileLimit = 32767;  // device 7's 16-bit coordinates

COLORREF rgb_of(const std::int32_t* record) {
  // The swap works in place, so it is done on a copy and the caller's record stays as it was. The
  // mask clears the top byte, leaving a plain red, green and blue COLORREF.
  std::int32_t r[3] = {record[0], record[1], record[2]};
  hc_swap_record(r);
  return hc_record_rgb(r) & 0x00FFFFFF;
}

// An empty string counts as blank too, since the search finds nothing in it.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

void say(const char* text, const std::string& name) {
  if (!name.empty()) MESCHR(name.data(), static_cast<int>(name.size()), 0);
  NONFTL(text, static_cast<int>(std::strlen(text)), 0);
}

// Cuts towards zero, so -2.7 becomes -2 and not -3.
int truncated(double v) { return static_cast<int>(std::trunc(v)); }

// Sizes the picture at resolution r; a metafile's coordinates are 16-bit,
// so on device 7 the resolution comes down until the picture fits.
template <class Size>
void fit(int code, int& r, const int& x2, const int& y2, Size size) {
  // size must rewrite the variables that x2 and y2 refer to; the loop reads the new size through
  // them.
  size(r);
  while (code == 7 && r > 1 && std::max(x2, y2) > kMetafileLimit) {
    // A page 100 inches wide at 500 is 50000 units, so r becomes 500 * 32767 / 50000 = 327 and the
    // width 32700. The product is formed in 64 bits so that a high resolution cannot overflow it.
    r = std::max(1, static_cast<int>(static_cast<long long>(r) * kMetafileLimit / std::max(x2, y2)));
    size(r);
    if (std::max(x2, y2) > kMetafileLimit) size(--r);
  }
}

// A plot input, when given, decides the size even for a named output; otherwise the page does. The
// early returns leave opened false, which turns the later drawing entries into no-ops.
void open_entry(const int& code, const char* name, int length, float& scale, int&, char* input, int input_length) {
  WmfDriver& d = wmf_driver_state();
  // Every open starts afresh: fill mode and the last tile included.
  d = WmfDriver{};
  std::string input_option;
  const bool has_input = opt_get_text("INPUT", input_option) == 0 && !blank(input_option);
  scale = 1.0f;
  const std::string file = f772c(name, length);
  const bool named = !blank(file);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int r = 500;
  if (!named || has_input) {
    // Without a name the picture is recorded in a scratch file and goes to standard output at the
    // close.
    d.no_name = !named;
    if (!has_input) {
      say("No INPUT option for the WMF/EMF output: nothing is written.", "");
      return;
    }
    char full[256];
    anameC(input_option.substr(0, 128).c_str(), full, -35);
    // The caller gets the expanded input name back, as well as the scale.
    c2f77(full, input, input_length);
    float s = 0.0f;
    opt_get_real("SCALE", s);
    scale = s;
    int option = 0;
    if (opt_get_int("RESOLUTION", option) == 0) r = option;
    if (r == 0) r = 500;
    if (code == 7 && r > 500) r = 500;
    float e[4] = {0, 0, 0, 0}, units[2] = {1, 1};
    int status = 0;
    graext(full, static_cast<int>(std::strlen(full)), e[0], e[1], e[2], e[3], units, status);
    if (status != 0) return;  // graext has said why; no picture to size
    // Input units per inch, 72 for an EPS file; the test keeps a zero from being divided by.
    const float u = units[1] != 0.0f ? units[1] : 1.0f;
    GRPPGC(e[0], e[1], e[2], e[3], u);
    // A zero scale sizes the picture as 1 would, while the caller still receives the value as
    // read.
    const double sc = s != 0.0f ? s : 1.0;
    // For an input 612 points wide, 612 / 72 * 500 is 4250, and the added 1 makes x2 4251. The
    // scale enters the corners but not the device width and height.
    auto size = [&](int res) {
      x1 = truncated(e[0] / u * res * sc);
      y1 = truncated(e[1] / u * res * sc);
      x2 = truncated(e[2] / u * res * sc + 1);
      y2 = truncated(e[3] / u * res * sc + 1);
      d.width = truncated(e[2] / u * res) + 1;
      d.height = truncated(e[3] / u * res) + 1;
    };
    fit(code, r, x2, y2, size);
  } else {
    int option = 0;
    if (opt_get_int("RESOLUTION", option) == 0 && option > 0) r = option;
    if (code == 7 && r > 500) r = 500;
    float v[4] = {VALPGE(9), VALPGE(10), VALPGE(11), VALPGE(12)};
    const float u = VALPGE(4) != 0.0f ? VALPGE(4) : 1.0f;
    // Put as a negated test so that a NaN also falls back to the page window.
    if (!(v[2] > 0.0f && v[3] > 0.0f) || v[2] > 100.0f || v[3] > 100.0f) {
      // No page yet: the page the output was opened on (its page window, in
      // inches), as the PostScript page is; without one, 100 inches square.
      float w = 0.0f, h = 0.0f;
      GRPPGS(0.0f, w, h, 1.0f);
      // The window comes in inches and is turned into page units here, because size divides by u
      // again.
      const bool window = w > 0.0f && h > 0.0f && w * u <= 100.0f && h * u <= 100.0f;
      v[0] = v[1] = 0.0f;
      v[2] = window ? w * u : 100.0f;
      v[3] = window ? h * u : 100.0f;
    }
    // The page keeps its fractions (8.5 inches at 500 is 4250 units).
    auto size = [&](int res) {
      x1 = truncated(v[0] / u * res);
      y1 = truncated(v[1] / u * res);
      x2 = truncated(v[2] / u * res);
      y2 = truncated(v[3] / u * res);
      // The device surface is 100 inches square whatever the page measures: 50000 units at 500.
      // That may exceed the 16-bit range on device 7, where wmf_set_extent holds it at the limit.
      d.width = d.height = res * 100;
    };
    fit(code, r, x2, y2, size);
  }
  // Taken after fit, which may have lowered r; ini_entry must report the resolution the file
  // really has.
  d.resolution = r;
  d.output = named ? file : "stdout";
  // Device 7 records to a scratch file because its header, which holds the final page size, is
  // written in front of the records at the close.
  const bool scratch = code == 7 || d.no_name;
  if (scratch) {
    char tmp[256];
    scrnamC(tmp, sizeof tmp);
    d.scratch = tmp;
  }
  d.opened = wmf_open(scratch ? d.scratch.c_str() : d.output.c_str(), code, r, x1, y1, x2, y2) == 1;
  if (!d.opened) say("Error opening %1%.", d.output);
}

void ini_entry(int& p1, int& p2, float& p3, int& p4, int& p5, int& p6, int& p7, int& p8, int& p9, int& p10,
               int& p11, int& p12, int& p13, int& p14, int& p15, int& p16, int& p17) {
  const WmfDriver& d = wmf_driver_state();
  p1 = d.width;
  p2 = d.height;
  p3 = static_cast<float>(d.resolution);
  p4 = 0;
  p5 = 1;
  p6 = 0;
  p7 = p8 = p9 = 1;
  p10 = 0;
  p11 = 1;
  p12 = p13 = p14 = p15 = 0;
  p16 = 4000;
  p17 = 1;
  int imgres = 0;
  if (opt_get_int("IMGRES", imgres) == 0 && imgres > 0) {
    // A whole-number ratio: 500 over an image resolution of 150 gives 3. A ratio of 1 or less
    // leaves the setting alone.
    const int f = d.resolution / imgres;
    if (f > 1) get_imgres(f);
  }
  // WMFGBM accepts glyphs while this mode is 2; cls_entry sets it back to 0.
  font_set_output(2);
}

void cls_entry() {
  WmfDriver& d = wmf_driver_state();
  if (d.opened) {
    // Cleared before the writer closes, so a failed close is not tried again by a second call.
    d.opened = false;
    if (wmf_close(d.output.c_str(), d.scratch.c_str(), d.no_name ? 1 : 0) != 1)
      say("Error writing %1%.", d.output);
  }
  // Done even when nothing was opened, because ini_entry sets the mode without checking.
  font_set_output(0);
}

bool live() { return wmf_driver_state().opened; }

void pln_entry(const int& n, const std::int32_t* points) {
  if (live()) wmf_polyline(n, points);
}

void slc_entry(ClrRec colour) {
  display::trace_entry("SETLINECOLOR", kModule, __LINE__);
  if (live()) wmf_pen_color(rgb_of(colour));
}

void slw_entry(const int& width) {
  display::trace_entry("SETLINEWIDTH", kModule, __LINE__);
  // Zero means the thinnest line, 1. Clamping comes before the narrowing, so 40000 is held at
  // 32767 and does not turn negative.
  if (live()) wmf_pen_width(static_cast<std::int16_t>(width == 0 ? 1 : std::clamp(width, -32768, 32767)));
}

void cap_entry(const int& cap) {
  display::trace_entry("SETVKLINECAP", kModule, __LINE__);
  if (live()) wmf_pen_cap(cap == 1 ? PS_ENDCAP_ROUND : cap == 2 ? PS_ENDCAP_SQUARE : PS_ENDCAP_FLAT);
}

void jon_entry(const int& join) {
  display::trace_entry("SETVKLINEJOIN", kModule, __LINE__);
  if (live()) wmf_pen_join(join == 1 ? PS_JOIN_ROUND : join == 2 ? PS_JOIN_BEVEL : PS_JOIN_MITER);
}

void pgn_entry(const int& n, const std::int32_t* points) {
  // The final 0 asks for no outline, so the fill alone is drawn.
  if (live()) wmf_polygon(n, points, wmf_driver_state().fill_mode, 0);
}

void sfc_entry(ClrRec colour) {
  display::trace_entry("SETFILLCOLOR", kModule, __LINE__);
  if (!live()) return;
  wmf_fill_color(rgb_of(colour));
  // A plain colour ends pattern filling, but the writer keeps its pattern brush, so selecting the
  // same tile again needs no new bitmap.
  wmf_driver_state().fill_mode = 0;
}

void sfp_entry(const int&) { display::trace_entry("WMFSFP", kModule, __LINE__); }

void ltl_entry(const int& tile, const int& width, const int& height, const std::int32_t* bits) {
  display::trace_entry("WMFLTL", kModule, __LINE__);
  if (width <= 0 || height <= 0 || !bits) return;
  // Tiles are stored whether or not a metafile is open; stl_entry fetches them by number.
  pattab_set(tile, width, height, reinterpret_cast<const std::uint8_t*>(bits));
}

void stl_entry(const int& n, const int& a, const int& b, ClrRec foreground, ClrRec background) {
  display::trace_entry("WMFSTL", kModule, __LINE__);
  WmfDriver& d = wmf_driver_state();
  if (!live()) return;
  // The brush is rebuilt when the tile number or its size changes. The colours are set on each
  // call, since they are not part of the bitmap.
  if (!(d.have_tile && d.last_tile[0] == n && d.last_tile[1] == a && d.last_tile[2] == b)) {
    d.have_tile = true;
    d.last_tile[0] = n;
    d.last_tile[1] = a;
    d.last_tile[2] = b;
    // At most 256 by 256 pixels, which is 32 bytes a row and 8192 bytes in all, well within the
    // rows buffer.
    int w = std::min(a, 256), h = std::min(b, 256);
    // The table's number is n without its sign or its 10000 offset: -7 and 10007 both fetch tile
    // 7.
    int m = std::abs(n);
    if (n > 10000) m -= 10000;
    std::vector<std::uint8_t> rows(8192 + 256 * 32);
    if (w > 0 && h > 0 && pattab_get(m, 0, w, h, std::span<std::uint8_t>(rows)) == 0) {
      // Rows come 4-byte aligned; a bitmap takes them 2-byte aligned.
      const int bytes = (w + 7) / 8, from = (bytes + 3) / 4 * 4, to = (bytes + 1) / 2 * 2;
      std::vector<std::uint8_t> packed(static_cast<size_t>(to) * static_cast<size_t>(h), 0);
      for (int r = 0; r < h; ++r)
        std::memcpy(packed.data() + static_cast<size_t>(r) * to, rows.data() + static_cast<size_t>(r) * from,
                    static_cast<size_t>(bytes));
      HBITMAP bitmap = CreateBitmap(w, h, 1, 1, packed.data());
      if (!bitmap) {
        display::report_api_error(kModule, __LINE__, "CreateBitmap", GetLastError());
      } else {
        wmf_pattern_bitmap(bitmap);
        // The brush holds its own copy of the pattern, so the bitmap can go at once.
        DeleteObject(bitmap);
      }
    }
  }
  // Set pattern bits take the foreground colour.
  wmf_pattern_colors(rgb_of(background), rgb_of(foreground));
  // So 10007 fills solid with the current fill colour, -7 paints just the pattern's set bits, and
  // 7 paints both colours.
  d.fill_mode = n > 10000 ? 0 : n < 0 ? 2 : 1;
}

void dot_entry(const int& x, const int& y, const int& size, ClrRec colour) {
  display::trace_entry("DRAWDOT", kModule, __LINE__);
  if (!live()) return;
  // The pen keeps this colour after the dot; a later line in another colour needs its own
  // slc_entry call.
  wmf_pen_color(rgb_of(colour));
  const std::int32_t point[2] = {x, y};
  wmf_dot(point, size);
}

void clp_entry(const int&, const int&, const int& x2, const int& y2) {
  // No clip region is set: the upper corner becomes the metafile's window extent, and with it the
  // height that y is flipped against.
  if (live()) wmf_set_extent(x2, y2);
}

void fnt_entry(const int&, int& answer) { answer = -1; }

void txt_entry(const char* text, int length, const int& n, const int&, const float&, const float&, const float&,
               const float&, const float&, ClrRec, const int&, const int&) {
  if (!live() || n <= 0 || !text) return;
  // The smaller of the two counts keeps the loop inside the text that was passed.
  const int count = std::min(n, length);
  if (codeset_text_codes(count, reinterpret_cast<const std::uint8_t*>(text)).empty()) return;
  std::vector<int> codes(static_cast<size_t>(count));
  // Bytes above 127 become negative codes: 0xE9 is passed on as -23.
  for (int i = 0; i < count; ++i) codes[static_cast<size_t>(i)] = static_cast<signed char>(text[i]);
  kernel_emulated_text(count, codes.data());
}

void imr_entry(const int& x, const int& y, const int& width, const int& height, const int& columns, const int& rows,
               const std::int32_t* pixels) {
  if (live()) wmf_image(x, y, width, height, columns, rows, pixels);
}

UpdDriver make_driver() {
  UpdDriver d;
  d.open = open_entry;
  d.ini = ini_entry;
  d.cls = cls_entry;
  d.pln = pln_entry;
  d.slc = slc_entry;
  d.slw = slw_entry;
  d.cap = cap_entry;
  d.jon = jon_entry;
  d.pgn = pgn_entry;
  d.sfc = sfc_entry;
  d.sfp = sfp_entry;
  d.ltl = ltl_entry;
  d.stl = stl_entry;
  d.dot = dot_entry;
  d.clp = clp_entry;
  d.fnt = fnt_entry;
  d.txt = txt_entry;
  d.imr = imr_entry;
  return d;
}

}  // namespace

WmfDriver& wmf_driver_state() {
  // One record serves the whole program, so one metafile can be open at a time.
  static WmfDriver d;
  return d;
}

const UpdDriver& wmf_driver() {
  static const UpdDriver driver = make_driver();
  return driver;
}

void WMFGBM(const std::uint16_t* bits, const int& words, const int& rows, const std::int32_t* colour, const int& x,
            const int& y) {
  // Glyphs arriving before ini_entry or after cls_entry are dropped here.
  if (!live() || font_get_output() != 2) return;
  wmf_glyph(bits, words, rows, x, y, rgb_of(colour));
}
