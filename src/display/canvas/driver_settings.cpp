// Environment settings of the display driver. Letters compare in any case;
// an unset variable takes the setting's default, an empty one counts as set.
#include "display/canvas/driver_settings.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/canvas/color_services.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/driver_state.h"
#include "display/mdi/mdi_frame.h"
#include "drawing/colour_file.h"
#include "vkbase/base_queries.h"
#include "vkbase/settings.h"

namespace display {
namespace {

std::int32_t canvas_preset = 1;

// Whether the value starts with `word`, letters in any case.
bool starts_with(const char* value, const char* word) {
  for (; *word; ++word, ++value)
    if (!*value || std::tolower(static_cast<unsigned char>(*value)) != *word) return false;
  return true;
}

// On only when the value starts with "on".
std::int32_t on_switch(const char* name) {
  const char* v = KEVO_getenv(name);
  return v && starts_with(v, "on") ? 1 : 0;
}

// Off only when the value starts with "off".
std::int32_t off_switch(const char* name) {
  const char* v = KEVO_getenv(name);
  return v && starts_with(v, "off") ? 0 : 1;
}

// The decimal integer at the start of the value; no digits give 0.
std::int32_t number(const char* name, std::int32_t fallback) {
  const char* v = KEVO_getenv(name);
  if (!v) return fallback;
  long n = std::strtol(v, nullptr, 10);
  return static_cast<std::int32_t>(n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : n);
}

}  // namespace

std::int32_t read_canvas_color() {
  if (bAm_I_NMX()) return canvas_preset;
  const char* v = KEVO_getenv("CANVASCOLOR");
  return v && starts_with(v, "white") ? 0 : 1;
}

void set_canvas_color_preset(std::int32_t dark) { canvas_preset = dark; }

std::int32_t read_use_backing_store() { return off_switch("USEBACKINGSTORE"); }
std::int32_t read_use_draw_buffer() { return off_switch("QORUSEDRAWBUFFER"); }
std::int32_t read_max_buf_points() { return number("QORMAXBUFPOINTS", 12000); }
std::int32_t read_max_buf_arcs() { return number("QORMAXBUFARCS", 1500); }
std::int32_t read_mdi_app() { return on_switch("QORMDIAPP"); }
std::int32_t read_geometric_pen() { return off_switch("VKPEN"); }
std::int32_t read_pan_zoom() { return off_switch("QORPANZOOM"); }
std::int32_t read_window_stats() { return off_switch("QORWINDOWSTATS"); }

std::int32_t read_dynamic_pan() {
  if (!on_switch("QORDYNAMICPAN")) return 0;
  char name[64] = {};
  meswhoC(name, sizeof name);
  return name[0] && std::strcmp(name, "CALDER") == 0 ? 1 : 0;
}

std::int32_t read_crosshair_color() {
  const char* v = KEVO_getenv("CROSSHAIRCOLOR");
  if (!v) return 0xFFFFFF;
  // A name the colour file does not hold, or no colour file: white.
  std::int32_t record[3] = {};
  std::string name = v;
  int tint = 0;
  if (hc_named_color(name.c_str(), tint, record) != 0) return 0xFFFFFF;
  return static_cast<std::int32_t>(color_record_pixel(record));
}

void read_driver_settings() {
  set_dark_canvas(read_canvas_color());
  set_use_backing_store(read_use_backing_store());
  set_use_draw_buffer(read_use_draw_buffer());
  set_max_buf_points(read_max_buf_points());
  set_max_buf_arcs(read_max_buf_arcs());
  set_mdi_app(read_mdi_app());
  set_geometric_pen(read_geometric_pen());
  set_dynamic_pan(read_dynamic_pan());
  set_crosshair_color(static_cast<std::uint32_t>(read_crosshair_color()));
}

}  // namespace display
