// Script driver of the graphics kernel.
//
//   igl_run [--trace] [--capture OUT.GRA]
//           [--device screen:OUT.png|tek:OUT|tek4010:OUT|meta:KIND:OUT|plt:OUT.PLT|pltN:OUT.PLT] SCRIPT
//
// Runs one kernel call a line in the shared script language: the routine's
// name, then its arguments in order (numbers, "texts", [a, b] arrays, and
// `?` in the place of each output argument). After each call it prints
//   VAL x          the result of a function (VALOF, IERRNM ...)
//   OUT v ...      the output arguments, texts quoted
//   ERR n          when the call left the error word set (read and cleared
//                  with IERRNM(1)); the run then ends with exit status 3
// --trace prints every operation reaching the device dispatch as
//   C|G|O|S op count values...   (values %.6g: the count words of the
// operation's array as reals; integers for G 7 and O 1, 2, 7; G 1 and 2
// carry two reals), and --capture records the script into a graphics file.
// --device screen:OUT.png draws on the screen device's canvas and saves it
// as PNG at the end; --device tek:OUT (the 4014, 12-bit addresses) or
// tek4010:OUT writes the terminal line's codes to OUT; meta:KIND:OUT draws
// on the metafile device (1041) through the metafile layer's writer of KIND
// (ps, eps, cgm, wmf or emf) into OUT, a letter page; plt:OUT.PLT writes the plot file OUT.PLT through the
// plot-file device (1039, model 1; pltN: model N). Each file is written
// only when the script ran; the meta: and plt: files only when no call
// raised a kernel error.
//
// Harness lines beside the kernel's routines: "SET field v ..." stores
// words of the kernel state (driver, device_type, device_model, echo_on,
// buf_limit, buf_started, buf_prefix, dev_width, dev_height,
// dev_resolution, dev_height_cm, text_world, cur_x, cur_y, erase_mode,
// capture_on, capture_open, dev_polylines, dev_dashes, dev_clips, clip_on,
// dev_panels, dev_tiles, dev_polyparts, pen_quality, baud_rate, gin_mode,
// model_small, dev_eps, dev_groups, line_colour, buf_capacity, dev_x,
// dev_y, and the text fields text_quality, text_font, text_spacing,
// text_size, text_angle, text_slant, char_gap, line_gap, text_colour,
// text_dirty, txenv_mode, txenv_state, txenv_sent, hw_char_sizes,
// hw_char_default, hw_char_ratio, hw_char, hw_char_width, dev_text_caps,
// dev_text_cap3, dev_font_max, device_fonts, marker_font, marker_size,
// in_marker, replay_level, tile_on, edge: an array field takes all its
// words), "GET field" prints it as OUT, "FAKE n" puts a
// driver at number n that prints "FAKE n C|G|O|S op count", "CANVAS n"
// makes canvas n current. FNTGET, FNTOK, RDFONT and WTFONT work on stroke
// font files; font_select, font_set_resolution, font_set_outline_mode,
// font_set_raster and font_draw_text draw outline text. SYMBOLS loads a
// symbol set for the text-symbol lines (CTXSYM, CTXPOS, CTXALN, VALCTX, CTXENT);
// ANNCPL prints the outline of an annotation record of a coverage.
//
// The kernel is started (UIOINI) before the first line. Exit status 0 when
// every line ran, 1 with a message naming the line otherwise.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/bridge/display_calls.h"
#include "mapslots/records.h"
#include "display/canvas/canvas_lines.h"
#include "display/canvas/palette.h"
#include "win32/win32_testing.h"
#include "symbols/annotation_placement.h"
#include "symbols/pen.h"
#include "fonts/font_interface.h"
#include "graphics/stroke_fonts.h"
#include "graphics/devices.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "graphics/stored_plot.h"
#include "graphics/stroke_store.h"
#include "graphics/replay.h"
#include "graphics/text.h"
#include "graphics/typeset.h"
#include "host/graphics_files.h"
#include "mapcomp/canvases.h"
#include "mapcomp/layout.h"
#include "mapcomp/slot_setup.h"
#include "mapcomp/transform.h"
#include "plot/metafile/metafile.h"
#include "plot/shared/options.h"
#include "plot/shared/plot_file.h"
#include "support/script.h"
#include "support/symbol_sets.h"
#include "support/tool_usage.h"
#include "symbols/text_symbols.h"
#include "vkfeat/annotation_links.h"
#include "vkfeat/annotation_services.h"

namespace {

using script::Value;
using namespace display;

std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Arguments of one call, checked as they are taken.
class Args {
 public:
  explicit Args(const std::vector<Value>& v) : v_(v) {}
  const Value& at(size_t i) const {
    if (i >= v_.size()) throw script::Error("argument " + std::to_string(i + 1) + " missing");
    return v_[i];
  }
  size_t count_of() const { return v_.size(); }
  void count(size_t n) const {
    if (v_.size() != n)
      throw script::Error("expected " + std::to_string(n) + " arguments, got " + std::to_string(v_.size()));
  }
  double number(size_t i) const {
    const Value& a = at(i);
    if (a.kind != Value::Number) throw script::Error("argument " + std::to_string(i + 1) + " is not a number");
    return a.number;
  }
  int i(size_t k) const {
    const double d = number(k);
    if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
      throw script::Error("argument " + std::to_string(k + 1) + " is not an integer");
    return static_cast<int>(d);
  }
  float f(size_t k) const { return static_cast<float>(number(k)); }
  std::string text(size_t k) const {
    const Value& a = at(k);
    if (a.kind != Value::Text) throw script::Error("argument " + std::to_string(k + 1) + " is not a text");
    return a.text;
  }
  void out(size_t k) const {
    if (at(k).kind != Value::Output) throw script::Error("argument " + std::to_string(k + 1) + " must be '?'");
  }
  template <class T>
  std::vector<T> array(size_t k) const {
    const Value& a = at(k);
    if (a.kind != Value::Array) throw script::Error("argument " + std::to_string(k + 1) + " is not an array");
    std::vector<T> r;
    for (const Value& e : a.items) {
      if (e.kind != Value::Number) throw script::Error("array " + std::to_string(k + 1) + " holds a non-number");
      r.push_back(static_cast<T>(e.number));
    }
    return r;
  }

 private:
  const std::vector<Value>& v_;
};

struct Out {
  std::vector<std::string> items;
  void n(double v) { items.push_back(num(v)); }
  void t(const std::string& s) {
    std::string c = s;
    while (!c.empty() && c.back() == ' ') c.pop_back();
    items.push_back("\"" + c + "\"");
  }
};

using Handler = std::function<void(const Args&, Out&, double*)>;

// A routine without arguments.
Handler none(void (*fn)()) {
  return [fn](const Args& a, Out&, double*) {
    a.count(0);
    fn();
  };
}

Handler four(void (*fn)(const float&, const float&, const float&, const float&)) {
  return [fn](const Args& a, Out&, double*) {
    a.count(4);
    fn(a.f(0), a.f(1), a.f(2), a.f(3));
  };
}

Handler two(void (*fn)(const float&, const float&)) {
  return [fn](const Args& a, Out&, double*) {
    a.count(2);
    fn(a.f(0), a.f(1));
  };
}

// A point in, a point out (TRAN2, REVTRN).
Handler point(void (*fn)(const float&, const float&, float&, float&)) {
  return [fn](const Args& a, Out& o, double*) {
    a.count(4);
    a.out(2);
    a.out(3);
    float x = 0, y = 0;
    fn(a.f(0), a.f(1), x, y);
    o.n(x), o.n(y);
  };
}

void trace_op(char kind, int op, int value, const void* data, const int* codes) {
  std::string line(1, kind);
  line += " " + std::to_string(op) + " " + std::to_string(value);
  const bool ints = (kind == 'G' && op == 7) || (kind == 'O' && (op == 1 || op == 2 || op == 7));
  int n = (kind == 'G' && (op == 1 || op == 2)) ? 2 : (kind == 'O' && op == 7) ? 3 : value;
  n = std::max(0, std::min(n, 10000));
  const void* words = kind == 'O' && ints ? static_cast<const void*>(codes) : data;
  if (kind != 'S' && words) {
    for (int k = 0; k < n; ++k) {
      int32_t w = 0;
      std::memcpy(&w, static_cast<const char*>(words) + 4 * k, 4);
      float f = 0;
      std::memcpy(&f, &w, 4);
      line += " " + (ints ? std::to_string(w) : num(f));
    }
  }
  std::cout << line << "\n";
}

// The fake drivers print what reaches them.
std::map<int, int> fake_numbers;
int current_fake() {
  const int d = iglcmn().driver;
  return d > IGL_DRIVER_MAX ? 100 : d;
}
void fake_line(char kind, int op, int count) {
  std::cout << "FAKE " << current_fake() << " " << kind << " " << op << " " << count << "\n";
}
void fake_control(const int& op, const int& value, void*) { fake_line('C', op, value); }
void fake_graphics(const int& op, const int& count, void*) { fake_line('G', op, count); }
void fake_output(const int& op, const int& value, int*, void*) { fake_line('O', op, value); }
void fake_send() { fake_line('S', 0, 0); }

// Kernel state words the harness may set and read.
std::map<std::string, std::pair<void*, bool>> fields() {  // address, is a real
  IglCmn& g = iglcmn();
  return {{"driver", {&g.driver, false}},
          {"device_type", {&g.device_type, false}},
          {"device_model", {&g.device_model, false}},
          {"echo_on", {&g.echo_on, false}},
          {"buf_limit", {&g.buf_limit, false}},
          {"buf_count", {&g.buf_count, false}},
          {"buf_started", {&g.buf_started, false}},
          {"buf_prefix", {g.buf_prefix, false}},
          {"dev_width", {&g.dev_width, true}},
          {"dev_height", {&g.dev_height, true}},
          {"dev_resolution", {&g.dev_resolution, true}},
          {"dev_height_cm", {&g.dev_height_cm, true}},
          {"text_world", {&g.text_world, false}},
          {"cur_x", {&g.cur_x, true}},
          {"cur_y", {&g.cur_y, true}},
          {"erase_mode", {&g.erase_mode, false}},
          {"pending_op", {&g.pending_op, false}},
          {"capture_on", {&g.capture_on, false}},
          {"capture_open", {&g.capture_open, false}},
          {"gdu_per_unit", {&g.gdu_per_unit, true}},
          {"baud_rate", {&g.baud_rate, false}},
          {"gin_mode", {&g.gin_mode, false}},
          {"model_small", {&g.model_small, false}},
          {"dev_eps", {&g.dev_eps, false}},
          {"dev_groups", {&g.dev_groups, false}},
          {"line_colour", {g.line_colour, false}},
          {"buf_capacity", {&g.buf_capacity, false}},
          {"dev_x", {&g.dev_x, true}},
          {"dev_y", {&g.dev_y, true}},
          {"dev_polylines", {&g.dev_polylines, false}},
          {"dev_dashes", {&g.dev_dashes, false}},
          {"dev_clips", {&g.dev_clips, false}},
          {"clip_on", {&g.clip_on, false}},
          {"dev_panels", {&g.dev_panels, false}},
          {"dev_tiles", {&g.dev_tiles, false}},
          {"dev_polyparts", {&g.dev_polyparts, false}},
          {"pen_quality", {&g.pen_quality, false}},
          {"angle_factor", {&g.angle_factor, true}},
          {"text_quality", {g.text_quality, false}},
          {"text_font", {&g.text_font, false}},
          {"text_spacing", {&g.text_spacing, false}},
          {"text_size", {g.text_size, true}},
          {"text_angle", {&g.text_angle, true}},
          {"text_slant", {&g.text_slant, true}},
          {"char_gap", {&g.char_gap, true}},
          {"line_gap", {&g.line_gap, true}},
          {"text_colour", {g.text_colour, false}},
          {"text_dirty", {&g.text_dirty, false}},
          {"txenv_mode", {&g.txenv_mode, false}},
          {"txenv_state", {g.txenv_state, false}},
          {"txenv_sent", {g.txenv_sent, true}},
          {"hw_char_sizes", {&g.hw_char_sizes, false}},
          {"hw_char_default", {g.hw_char_default, true}},
          {"hw_char_ratio", {g.hw_char_ratio, true}},
          {"hw_char", {g.hw_char, true}},
          {"hw_char_width", {&g.hw_char_width, true}},
          {"dev_text_caps", {g.dev_text_caps, false}},
          {"dev_text_cap3", {&g.dev_text_cap3, false}},
          {"dev_font_max", {&g.dev_font_max, false}},
          {"device_fonts", {g.device_fonts, false}},
          {"marker_font", {&g.marker_font, false}},
          {"marker_size", {g.marker_size, true}},
          {"in_marker", {&g.in_marker, false}},
          {"replay_level", {&g.replay_level, false}},
          {"tile_on", {&g.tile_on, false}},
          {"edge", {g.edge, true}}};
}

// Stroke font files and the font interface's outline text.
void font_routines(std::map<std::string, Handler>& r) {
  r["FNTGET"] = [](const Args& a, Out& o, double*) {
    a.count(3);
    int font = a.i(0);
    FNTGET(font, a.i(1));
    o.n(font);
  };
  r["FNTOK"] = [](const Args& a, Out& o, double*) {
    a.count(2);
    int ok = 0;
    FNTOK(a.i(0), ok);
    o.n(ok);
  };
  r["RDFONT"] = [](const Args& a, Out&, double*) {
    a.count(5);
    const std::string t = a.text(0);
    RDFONT(t.data(), static_cast<int>(t.size()), a.i(1), a.i(2), a.i(3), a.i(4));
  };
  r["WTFONT"] = [](const Args& a, Out&, double*) {
    a.count(4);
    const std::string t = a.text(0);
    WTFONT(t.data(), static_cast<int>(t.size()), a.i(1), a.i(2), a.i(3));
  };
  r["font_select"] = [](const Args& a, Out& o, double*) {
    a.count(2);
    int status = 0;
    font_select(a.i(0), status);
    o.n(status);
  };
  r["font_set_resolution"] = [](const Args& a, Out& o, double*) {
    a.count(3);
    int status = 0;
    font_set_resolution(a.i(0), a.i(1), status);
    o.n(status);
  };
  r["font_set_outline_mode"] = [](const Args& a, Out&, double*) {
    a.count(1);
    font_set_outline_mode(a.i(0));
  };
  // font_set_raster mode margin [mask colour] [shade colour] percent flip_height device_code
  r["font_set_raster"] = [](const Args& a, Out&, double*) {
    a.count(7);
    const std::vector<int32_t> mask = a.array<int32_t>(2), shade = a.array<int32_t>(3);
    if (mask.size() != 3 || shade.size() != 3) throw script::Error("a colour record has 3 words");
    font_set_raster(a.i(0), a.f(1), 0, 0, mask.data(), shade.data(), a.f(4), a.f(5), a.f(6));
  };
  // font_draw_text [codes] spacing height width angle slant gap x y percent ?
  r["font_draw_text"] = [](const Args& a, Out& o, double*) {
    a.count(11);
    const std::vector<int> codes = a.array<int>(0);
    int status = 0;
    font_draw_text(codes.data(), static_cast<int>(codes.size()), a.i(1), a.f(2), a.f(3), a.f(4), a.f(5), a.f(6),
                   a.f(7), a.f(8), a.f(9), status, kernel_glyph_output());
    o.n(status);
  };
}

// Words of the fields that hold more than one.
size_t field_words(const std::string& name) {
  static const std::map<std::string, size_t> words = {
      {"buf_prefix", 10}, {"text_quality", 5}, {"text_size", 2},       {"text_colour", 3},
      {"txenv_state", 3}, {"txenv_sent", 2},   {"hw_char_default", 4}, {"hw_char_ratio", 4},
      {"hw_char", 3},     {"dev_text_caps", 2}, {"device_fonts", 41},  {"marker_size", 2},
      {"edge", 4}};
  auto it = words.find(name);
  return it == words.end() ? 1 : it->second;
}

void add_text_routines(std::map<std::string, Handler>& r);

std::map<std::string, Handler> routines() {
  std::map<std::string, Handler> r;
  // State, inquiry and errors.
  r["VALOF"] = [](const Args& a, Out&, double* val) {
    a.count(1);
    *val = VALOF(a.i(0));
  };
  r["IERRNM"] = [](const Args& a, Out&, double* val) {
    a.count(1);
    *val = IERRNM(a.i(0));
  };
  r["IGLERR"] = [](const Args& a, Out&, double*) {
    a.count(2);
    IGLERR(a.i(0), a.i(1));
  };
  r["ERRCNV"] = [](const Args& a, Out&, double*) {
    a.count(2);
    ERRCNV(a.i(0), a.i(1));
  };
  r["REPORT"] = [](const Args& a, Out& o, double*) {
    a.count(2);
    a.out(1);
    char text[80];
    REPORT(a.i(0), text, 80);
    o.t(std::string(text, 80));
  };
  // Transformations.
  r["WINDOW"] = four(&WINDOW);
  r["VWPORT"] = four(&VWPORT);
  r["EDGE"] = four(&EDGE);
  r["PIVOT"] = two(&PIVOT);
  r["SCALE"] = two(&SCALE);
  r["TRANSL"] = two(&TRANSL);
  r["ROTATE"] = two(&ROTATE);
  r["MTRAN"] = [](const Args& a, Out&, double*) {
    a.count(2);
    std::vector<float> m = a.array<float>(0);
    if (m.size() != 6) throw script::Error("MTRAN takes a matrix of 6 reals");
    MTRAN(m.data(), a.i(1));
  };
  r["IGLPGU"] = [](const Args& a, Out&, double*) {
    a.count(1);
    IGLPGU(a.f(0));
  };
  r["TRIDNT"] = [](const Args& a, Out&, double*) {
    a.count(1);
    TRIDNT(a.i(0));
  };
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)()>>{
           {"MODELT", MODELT}, {"VIEWT", VIEWT}, {"VECABS", VECABS}, {"VECREL", VECREL}, {"GDUNIT", GDUNIT},
           {"IGL_RASTER", IGL_RASTER}, {"INCHES", INCHES}, {"MILLIM", MILLIM}, {"RADIAN", RADIAN},
           {"DEGREE", DEGREE}, {"PIRAD", PIRAD}, {"GRADS", GRADS}, {"HOSTVW", HOSTVW}, {"ASPECT", ASPECT},
           {"NEWTRN", NEWTRN}, {"CLRNUL", CLRNUL}, {"GFLUSH", GFLUSH}, {"DDSEND", DDSEND}, {"INIFNT", INIFNT},
           {"GARBC", GARBC}, {"UIOINI", UIOINI}})
    r[name] = none(fn);
  r["TRAN2"] = point(&TRAN2);
  r["REVTRN"] = point(&REVTRN);
  r["WHERE"] = [](const Args& a, Out& o, double*) {
    a.count(2);
    a.out(0);
    a.out(1);
    float x = 0, y = 0;
    WHERE(x, y);
    o.n(x), o.n(y);
  };
  r["DS2GDU"] = [](const Args& a, Out& o, double*) {
    a.count(2);
    a.out(1);
    float g = 0;
    DS2GDU(a.f(0), g);
    o.n(g);
  };
  r["GETTRR"] = [](const Args& a, Out& o, double*) {
    a.count(3);
    a.out(0), a.out(1), a.out(2);
    float t[6];
    int h = 0, box[4];
    GETTRR(t, h, box);
    for (float v : t) o.n(v);
    o.n(h);
    for (int v : box) o.n(v);
  };
  // Dispatch.
  r["DDCNTL"] = [](const Args& a, Out&, double*) {
    a.count(3);
    std::vector<float> d = a.array<float>(2);
    d.resize(std::max<size_t>(d.size(), 16));
    DDCNTL(a.i(0), a.i(1), d.data());
  };
  r["DDGRPH"] = [](const Args& a, Out&, double*) {
    a.count(3);
    std::vector<float> d = a.array<float>(2);
    d.resize(std::max<size_t>(d.size(), 16));
    DDGRPH(a.i(0), a.i(1), d.data());
  };
  r["ddbuff"] = [](const Args& a, Out&, double*) {
    a.count(2);
    std::vector<int> codes = a.array<int>(0);
    ddbuff(static_cast<int>(codes.size()), codes.data(), a.i(1));
  };
  r["PSCAP"] = [](const Args& a, Out&, double*) {
    a.count(3);
    std::vector<int32_t> ints = a.array<int32_t>(1);
    std::vector<float> reals = a.array<float>(2);
    PSCAP(a.i(0), static_cast<int>(ints.size()), ints.data(), static_cast<int>(reals.size()), reals.data());
  };
  // Lines, clipping and dashes.
  r["DRAW"] = two(&DRAW);
  r["MOVE"] = two(&MOVE);
  r["SKIP"] = none(&SKIP);
  r["CLIP"] = none(&CLIP);
  r["NOCLIP"] = none(&NOCLIP);
  r["DASHPT"] = [](const Args& a, Out&, double*) {
    a.count(1);
    DASHPT(a.i(0));
  };
  // LINE N [x...] [y...] ? and LINE2 N [x1, y1, ...] ?: OUT the count after.
  r["LINE"] = [](const Args& a, Out& o, double*) {
    a.count(4);
    a.out(3);
    int n = a.i(0);
    std::vector<float> x = a.array<float>(1), y = a.array<float>(2);
    if (n > 0 && (x.size() < static_cast<size_t>(std::min(n, IGL_LINE_POINTS)) || y.size() < x.size()))
      throw script::Error("LINE needs N x and N y values");
    LINE(n, x.data(), y.data());
    o.n(n);
  };
  r["LINE2"] = [](const Args& a, Out& o, double*) {
    a.count(3);
    a.out(2);
    int n = a.i(0);
    std::vector<float> xy = a.array<float>(1);
    if (n > 0 && xy.size() < 2 * static_cast<size_t>(std::min(n, IGL_LINE_POINTS)))
      throw script::Error("LINE2 needs N x, y pairs");
    LINE2(n, xy.data());
    o.n(n);
  };
  // Polygons and panels: POLY and PANEL take N [x...] [y...].
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)(const int&, const float*, const float*)>>{
           {"POLY", POLY}, {"PANEL", PANEL}})
    r[name] = [fn](const Args& a, Out&, double*) {
      a.count(3);
      const int n = a.i(0);
      std::vector<float> x = a.array<float>(1), y = a.array<float>(2);
      if (n > 0 && (x.size() < static_cast<size_t>(std::min(n, IGL_PANEL_POINTS)) || y.size() < x.size()))
        throw script::Error("N x and N y values needed");
      fn(n, x.data(), y.data());
    };
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)()>>{
           {"POLSTR", POLSTR}, {"POLCHK", POLCHK}, {"POLEND", POLEND}})
    r[name] = none(fn);
  r["POLEDG"] = two(&POLEDG);
  // FATLIN N [x...] [y...] NSTEP STEP PENTYPE
  r["FATLIN"] = [](const Args& a, Out&, double*) {
    a.count(6);
    const int n = a.i(0);
    std::vector<float> x = a.array<float>(1), y = a.array<float>(2);
    if (n > 0 && (x.size() < static_cast<size_t>(n) || y.size() < x.size()))
      throw script::Error("N x and N y values needed");
    FATLIN(n, x.data(), y.data(), a.i(3), a.f(4), a.i(5));
  };
  r["PATERN"] = [](const Args& a, Out&, double*) {
    a.count(3);
    PATERN(a.i(0), a.f(1), a.f(2));
  };
  // Arcs.
  r["ARC"] = [](const Args& a, Out&, double*) {
    a.count(3);
    ARC(a.f(0), a.f(1), a.f(2));
  };
  r["ARC3PT"] = four(&ARC3PT);
  r["DPOLAR"] = two(&DPOLAR);
  r["GRAIN"] = [](const Args& a, Out&, double*) {
    a.count(1);
    GRAIN(a.f(0));
  };
  r["EMARC"] = [](const Args& a, Out&, double*) {
    a.count(6);
    EMARC(a.f(0), a.f(1), a.f(2), a.f(3), a.f(4), a.f(5));
  };
  // Colours, pens, modes and panel attributes; colours as [w1, w2, w3].
  auto colour = [](const Args& a, size_t k) {
    std::vector<int32_t> c = a.array<int32_t>(k);
    if (c.size() != 3) throw script::Error("a colour record has 3 words");
    return c;
  };
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)(const int32_t*)>>{
           {"LINCLR", LINCLR}, {"MRKCLR", MRKCLR}, {"SHDCLR", SHDCLR}, {"TILBCL", TILBCL}})
    r[name] = [fn, colour](const Args& a, Out&, double*) {
      a.count(1);
      fn(colour(a, 0).data());
    };
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)(const int&)>>{
           {"BKGCLR", BKGCLR}, {"PENCAP", PENCAP}, {"PENLJN", PENLJN}, {"PNQUAL", PNQUAL}})
    r[name] = [fn](const Args& a, Out&, double*) {
      a.count(1);
      fn(a.i(0));
    };
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)(const int&, const int&)>>{
           {"FILPAN", FILPAN}, {"TILPAN", TILPAN}})
    r[name] = [fn](const Args& a, Out&, double*) {
      a.count(2);
      fn(a.i(0), a.i(1));
    };
  r["CLRMAP"] = [colour](const Args& a, Out&, double*) {
    a.count(2);
    CLRMAP(a.i(0), colour(a, 1).data());
  };
  r["PENTYP"] = [](const Args& a, Out&, double*) {
    a.count(2);
    PENTYP(a.i(0), a.f(1));
  };
  r["DRWDOT"] = [colour](const Args& a, Out&, double*) {
    a.count(4);
    DRWDOT(a.f(0), a.f(1), a.f(2), colour(a, 3).data());
  };
  r["PENSIZ"] = two(&PENSIZ);
  r["TILSIZ"] = two(&TILSIZ);
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)()>>{
           {"CLRNUL2", CLRNUL2}, {"APPEAR", APPEAR}, {"REMOVE", REMOVE}, {"GRANUL", GRANUL}})
    r[name] = none(fn);
  // File units and character codes.
  r["UIOOPN"] = [](const Args& a, Out&, double*) {
    a.count(5);
    const std::string name = a.text(1);
    UIOOPN(a.i(0), name.data(), static_cast<int>(name.size()), a.i(2), a.i(3), a.i(4));
  };
  r["UIOCLS"] = [](const Args& a, Out&, double*) {
    a.count(2);
    UIOCLS(a.i(0), a.i(1));
  };
  r["UIORDF"] = [](const Args& a, Out& o, double*) {
    a.count(4);
    a.out(2), a.out(3);
    char text[80];
    std::memset(text, ' ', sizeof text);
    int eof = 0;
    const int n = a.i(1);
    UIORDF(a.i(0), n, text, 80, eof);
    o.t(std::string(text, static_cast<size_t>(std::clamp(n, 0, 80))));
    o.n(eof);
  };
  r["UIOWRF"] = [](const Args& a, Out&, double*) {
    a.count(2);
    const std::string t = a.text(1);
    UIOWRF(a.i(0), static_cast<int>(t.size()), t.data(), static_cast<int>(t.size()));
  };
  r["UIORDR"] = [](const Args& a, Out& o, double*) {
    a.count(3);
    a.out(2);
    int32_t words[UIO_NAME] = {};
    UIORDR(a.i(0), a.i(1), words);
    const int n = std::clamp(uiocmn().fu_reclen[std::clamp(a.i(0), 1, UIO_UNITS)], 0, UIO_NAME);
    for (int k = 0; k < n; ++k) o.n(words[k]);
  };
  r["UIOWDR"] = [](const Args& a, Out&, double*) {
    a.count(3);
    std::vector<int32_t> w = a.array<int32_t>(2);
    w.resize(UIO_NAME);
    UIOWDR(a.i(0), a.i(1), w.data());
  };
  r["UIOINQ"] = [](const Args& a, Out& o, double*) {
    a.count(2);
    a.out(1);
    int state[12] = {};
    UIOINQ(a.i(0), state);
    for (int v : state) o.n(v);
  };
  r["ITOCHR"] = [](const Args& a, Out& o, double*) {
    a.count(3);
    a.out(2);
    const int w = std::clamp(std::abs(a.i(1)), 0, 80);
    std::vector<int> codes(static_cast<size_t>(w) + 1);
    ITOCHR(a.i(0), a.i(1) < 0 ? -w : w, codes.data());
    std::string t;
    for (int k = 0; k < w; ++k) t += static_cast<char>(codes[static_cast<size_t>(k)]);
    o.items.push_back("\"" + t + "\"");
  };
  r["CHRTOI"] = [](const Args& a, Out& o, double*) {
    a.count(3);
    a.out(1), a.out(2);
    const std::string t = a.text(0);
    std::vector<int> codes(t.size() + 1);
    CHRTIA(static_cast<int>(t.size()), t.data(), static_cast<int>(t.size()), codes.data());
    int value = 0, pos = 0;
    CHRTOI(static_cast<int>(t.size()), codes.data(), value, pos);
    o.n(value), o.n(pos);
  };
  // Stroke-character store.
  r["ADDFNT"] = [](const Args& a, Out&, double*) {
    a.count(8);
    ADDFNT(a.i(0), a.i(1), a.i(2), a.i(3), a.i(4), a.i(5), a.i(6), a.i(7));
  };
  r["AADDCH"] = [](const Args& a, Out&, double*) {
    a.count(3);
    std::vector<int32_t> w = a.array<int32_t>(2);
    AADDCH(a.i(0), a.i(1), static_cast<int>(w.size()), w.data());
  };
  r["ADDCHR"] = [](const Args& a, Out&, double*) {
    a.count(3);
    const std::string c = a.text(1);
    std::vector<int32_t> w = a.array<int32_t>(2);
    ADDCHR(a.i(0), c.data(), static_cast<int>(c.size()), static_cast<int>(w.size()), w.data());
  };
  r["ADELCH"] = [](const Args& a, Out&, double*) {
    a.count(2);
    ADELCH(a.i(0), a.i(1));
  };
  r["DELCHR"] = [](const Args& a, Out&, double*) {
    a.count(2);
    const std::string c = a.text(1);
    DELCHR(a.i(0), c.data(), static_cast<int>(c.size()));
  };
  r["DELFNT"] = [](const Args& a, Out&, double*) {
    a.count(1);
    DELFNT(a.i(0));
  };
  // TXTPAG prints the index and the definition's words.
  r["TXTPAG"] = [](const Args& a, Out& o, double*) {
    a.count(3);
    a.out(2);
    int index = 0;
    TXTPAG(a.i(0), a.i(1), index);
    o.n(index);
    const int32_t* s = chrcmn().chrsto;
    if (index > 0)
      for (int k = index + 1; k <= s[index] && k <= CHR_LAST; ++k) o.n(s[k]);
  };
  // Device selection and requests.
  r["NEWDEV"] = [](const Args& a, Out& o, double*) {
    a.count(3);
    a.out(2);
    int type = a.i(0);
    NEWDEV(type, a.i(1));
    o.n(type);
  };
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)()>>{{"NEWPAG", NEWPAG},
                                                                        {"HOME", HOME},
                                                                        {"BELL", BELL},
                                                                        {"HDCOPY", HDCOPY},
                                                                        {"GRPBEG", GRPBEG},
                                                                        {"GRPEND", GRPEND},
                                                                        {"EPSEND", EPSEND},
                                                                        {"clocap", clocap},
                                                                        {"dumtrm", dumtrm}})
    r[name] = none(fn);
  for (auto [name, fn] :
       std::vector<std::pair<const char*, void (*)(const int&)>>{{"SETGIN", SETGIN}, {"BAUDRT", BAUDRT}})
    r[name] = [fn](const Args& a, Out&, double*) {
      a.count(1);
      fn(a.i(0));
    };
  r["PASSGN"] = [](const Args& a, Out&, double*) {
    a.count(2);
    PASSGN(a.i(0), a.i(1));
  };
  r["DEVESC"] = [](const Args& a, Out&, double*) {
    a.count(2);
    const std::string t = a.text(1);
    DEVESC(a.i(0), t.data(), static_cast<int>(t.size()));
  };
  r["EPSSTR"] = [](const Args& a, Out&, double*) {
    a.count(4);
    std::vector<float> box = a.array<float>(3);
    if (box.size() != 4) throw script::Error("a box has 4 values");
    EPSSTR(a.f(0), a.f(1), a.f(2), box.data());
  };
  r["EPSDAT"] = [](const Args& a, Out&, double*) {
    a.count(1);
    std::vector<int32_t> w = a.array<int32_t>(0);
    EPSDAT(static_cast<int>(w.size()), w.data());
  };
  r["INIFIL"] = [](const Args& a, Out&, double*) {
    a.count(3);
    const std::string t = a.text(0);
    INIFIL(t.data(), static_cast<int>(t.size()), a.i(1), a.i(2));
  };
  r["CHGFIL"] = [](const Args& a, Out& o, double*) {
    a.count(2);
    const std::string t = a.text(1);
    CHGFIL(a.i(0), t.data(), static_cast<int>(t.size()));
    std::string name;
    for (int c : iglcmn().device_file) name += c ? static_cast<char>(c) : '.';
    o.items.push_back("\"" + name + "\"");
  };
  // FDWPLT "NAME" SCALE X Y FACTOR ?: OUT the status.
  r["FDWPLT"] = [](const Args& a, Out& o, double*) {
    a.count(6);
    a.out(5);
    const std::string name = a.text(0);
    int status = 0;
    FDWPLT(name.data(), static_cast<int>(name.size()), a.f(1), a.f(2), a.f(3), a.f(4), status);
    o.n(status);
  };
  // A driver's operation straight to its entry: DRIVER n kind op value [reals].
  r["DXXXX"] = [](const Args& a, Out&, double*) {
    a.count(3);
    std::vector<float> v = a.array<float>(2);
    v.resize(16);
    DXXXX(a.i(0), a.i(1), v.data());
  };
  // Harness lines.
  r["SET"] = [](const Args& a, Out&, double*) {
    const std::string name = a.at(0).kind == Value::Word ? a.at(0).text : a.text(0);
    auto f = fields();
    auto it = f.find(name);
    if (it == f.end()) throw script::Error("unknown field " + name);
    const size_t words = field_words(name);
    size_t n = 1;
    while (n <= words) {
      try {
        a.at(n);
      } catch (const script::Error&) {
        break;
      }
      ++n;
    }
    if (n == 1 || (words == 1 && n != 2)) a.count(words + 1);
    a.count(n);
    for (size_t k = 1; k < n; ++k) {
      if (it->second.second)
        static_cast<float*>(it->second.first)[k - 1] = a.f(k);
      else
        static_cast<int*>(it->second.first)[k - 1] = a.i(k);
    }
  };
  r["GET"] = [](const Args& a, Out& o, double*) {
    a.count(1);
    const std::string name = a.at(0).kind == Value::Word ? a.at(0).text : a.text(0);
    auto f = fields();
    auto it = f.find(name);
    if (it == f.end()) throw script::Error("unknown field " + name);
    for (size_t k = 0; k < (name == "buf_prefix" ? 1 : field_words(name)); ++k) {
      if (it->second.second)
        o.n(static_cast<float*>(it->second.first)[k]);
      else
        o.n(static_cast<int*>(it->second.first)[k]);
    }
  };
  r["FAKE"] = [](const Args& a, Out&, double*) {
    a.count(1);
    IglDriver d;
    d.control = fake_control;
    d.graphics = fake_graphics;
    d.output = fake_output;
    d.send = fake_send;
    igl_set_driver(a.i(0), d);
  };
  r["CANVAS"] = [](const Args& a, Out&, double*) {
    a.count(1);
    cancmn().current = a.i(0);
  };
  font_routines(r);
  add_text_routines(r);
  return r;
}

// The kernel's text: save arrays, text attributes, extents, text and
// markers. SVEALL, SVEGRA, svetrn and svetxt take the array size, print the
// words written and keep them; RESTOR without arguments restores the kept
// array, RESTOR [words...] the array given. Codes are [c1, c2, ...].
std::vector<float> kept_save;

Handler saver(void (*fn)(const int&, float*)) {
  return [fn](const Args& a, Out& o, double*) {
    a.count(2);
    a.out(1);
    const int size = a.i(0);
    kept_save.assign(static_cast<size_t>(std::clamp(size, 0, 1000)) + 1, 0.0f);
    fn(size, kept_save.data());
    for (int k = 0; k < std::clamp(size, 0, 1000); ++k) o.n(kept_save[static_cast<size_t>(k)]);
  };
}

std::vector<int32_t> colour_of(const Args& a, size_t k) {
  std::vector<int32_t> c = a.array<int32_t>(k);
  if (c.size() != 3) throw script::Error("a colour record has 3 words");
  return c;
}

std::vector<int> codes_of(const Args& a, size_t k) {
  std::vector<int> c = a.array<int>(k);
  if (c.size() > 1000) throw script::Error("at most 1000 codes");
  return c;
}

void add_text_routines(std::map<std::string, Handler>& r) {
  r["SVEALL"] = saver(&SVEALL);
  r["SVEGRA"] = saver(&SVEGRA);
  r["svetrn"] = saver(&svetrn);
  r["svetxt"] = saver(&svetxt);
  r["RESTOR"] = [](const Args& a, Out&, double*) {
    if (a.count_of() == 0) return RESTOR(kept_save.data(), static_cast<int>(kept_save.size()));
    a.count(1);
    std::vector<float> w = a.array<float>(0);
    RESTOR(w.data(), static_cast<int>(w.size()));
  };
  r["TXSIZE"] = [](const Args& a, Out&, double*) {
    a.count(3);
    TXSIZE(a.i(0), a.f(1), a.f(2));
  };
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)(const float&)>>{
           {"TXANGL", TXANGL}, {"TXSLNT", TXSLNT}, {"MARGIN", MARGIN}, {"MRKANG", MRKANG}})
    r[name] = [fn](const Args& a, Out&, double*) {
      a.count(1);
      fn(a.f(0));
    };
  r["TXGAP"] = two(&TXGAP);
  r["MRKSIZ"] = two(&MRKSIZ);
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)(const int&)>>{{"TXFONT", TXFONT},
                                                                                  {"TXICUR", TXICUR},
                                                                                  {"TXFCUR", TXFCUR},
                                                                                  {"TXTDIR", TXTDIR},
                                                                                  {"TXQUAL", TXQUAL},
                                                                                  {"ATXESC", ATXESC},
                                                                                  {"MRKFNT", MRKFNT}})
    r[name] = [fn](const Args& a, Out&, double*) {
      a.count(1);
      fn(a.i(0));
    };
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)()>>{{"TXCONS", TXCONS},
                                                                        {"TXPROP", TXPROP},
                                                                        {"TXKRN1", TXKRN1},
                                                                        {"TXKRN2", TXKRN2},
                                                                        {"TXWORL", TXWORL},
                                                                        {"TXSCRN", TXSCRN},
                                                                        {"txenvt", txenvt},
                                                                        {"txleft", txleft},
                                                                        {"txrite", txrite},
                                                                        {"txcent", txcent},
                                                                        {"txboth", txboth}})
    r[name] = none(fn);
  r["TXTCLR"] = [](const Args& a, Out&, double*) {
    a.count(1);
    TXTCLR(colour_of(a, 0).data());
  };
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)(const int&, const float&, const int32_t*)>>{
           {"TXTMSK", TXTMSK}, {"MRKMSK", MRKMSK}})
    r[name] = [fn](const Args& a, Out&, double*) {
      a.count(3);
      fn(a.i(0), a.f(1), colour_of(a, 2).data());
    };
  r["TXESC"] = [](const Args& a, Out&, double*) {
    a.count(1);
    const std::string t = a.text(0);
    TXESC(t.data(), static_cast<int>(t.size()));
  };
  r["DEVFNT"] = [](const Args& a, Out&, double*) {
    a.count(2);
    DEVFNT(a.i(0), a.i(1));
  };
  // linsiz [codes] LIMIT ? ?: OUT count length.
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)(const int&, const int*, const float&, int&,
                                                                      float&)>>{{"linsiz", linsiz},
                                                                                {"linsiz2", linsiz2}})
    r[name] = [fn](const Args& a, Out& o, double*) {
      a.count(4);
      a.out(2), a.out(3);
      std::vector<int> c = codes_of(a, 0);
      int count = 0;
      float length = 0;
      fn(static_cast<int>(c.size()), c.data(), a.f(1), count, length);
      o.n(count), o.n(length);
    };
  // TXTENT2 N "text" MODE ? ? ? ?, txtent N "text" ? ? ? ?: OUT x1 y1 x2 y2.
  r["TXTENT2"] = [](const Args& a, Out& o, double*) {
    a.count(7);
    for (size_t k = 3; k < 7; ++k) a.out(k);
    const std::string t = a.text(1);
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    TXTENT2(a.i(0), t.data(), static_cast<int>(t.size()), a.i(2), x1, y1, x2, y2);
    o.n(x1), o.n(y1), o.n(x2), o.n(y2);
  };
  r["txtent"] = [](const Args& a, Out& o, double*) {
    a.count(6);
    for (size_t k = 2; k < 6; ++k) a.out(k);
    const std::string t = a.text(1);
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    txtent(a.i(0), t.data(), static_cast<int>(t.size()), x1, y1, x2, y2);
    o.n(x1), o.n(y1), o.n(x2), o.n(y2);
  };
  // TXBOX N "text" ? ? ?: OUT the box, then the four corners' x and y.
  r["TXBOX"] = [](const Args& a, Out& o, double*) {
    a.count(5);
    a.out(2), a.out(3), a.out(4);
    const std::string t = a.text(1);
    float box[4], xs[4], ys[4];
    TXBOX(a.i(0), t.data(), static_cast<int>(t.size()), box, xs, ys);
    for (float v : box) o.n(v);
    for (float v : xs) o.n(v);
    for (float v : ys) o.n(v);
  };
  // CVA2R [codes] ? ?: OUT value next; CVA2R "text" ? ? takes the text's codes.
  r["CVA2R"] = [](const Args& a, Out& o, double*) {
    a.count(3);
    a.out(1), a.out(2);
    std::vector<int> c;
    if (a.at(0).kind == Value::Text)
      for (char ch : a.text(0)) c.push_back(static_cast<unsigned char>(ch));
    else
      c = codes_of(a, 0);
    float value = 0;
    int next = 0;
    c.push_back(0);
    CVA2R(static_cast<int>(c.size()) - 1, c.data(), value, next);
    o.n(value), o.n(next);
  };
  // TEXT "text" (the whole text) or TEXT N "text".
  r["TEXT"] = [](const Args& a, Out&, double*) {
    const bool counted = a.count_of() == 2;
    if (!counted) a.count(1);
    const std::string t = a.text(counted ? 1 : 0);
    TEXT(counted ? a.i(0) : -1, t.data(), static_cast<int>(t.size()));
  };
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)(const int&, const int*)>>{{"ATEXT", ATEXT},
                                                                                            {"EMTEXT", EMTEXT}})
    r[name] = [fn](const Args& a, Out&, double*) {
      a.count(1);
      std::vector<int> c = codes_of(a, 0);
      c.push_back(0);
      fn(static_cast<int>(c.size()) - 1, c.data());
    };
  r["MARKER"] = [](const Args& a, Out&, double*) {
    a.count(3);
    MARKER(a.f(0), a.f(1), a.i(2));
  };
  r["MRKCPON"] = [](const Args& a, Out& o, double*) {
    a.count(2);
    a.out(0), a.out(1);
    int type = 0, driver = 0;
    MRKCPON(type, driver);
    o.n(type), o.n(driver);
  };
  r["MRKCPOF"] = [](const Args& a, Out&, double*) {
    a.count(2);
    MRKCPOF(a.i(0), a.i(1));
  };
  // Typesetting: TYPSET "text" (the whole text) or TYPSET N "text"; ATYPST
  // codes; TYPENT "text" ? ? ? ? (the box).
  r["TYPSET"] = [](const Args& a, Out&, double*) {
    const bool counted = a.count_of() == 2;
    if (!counted) a.count(1);
    const std::string t = a.text(counted ? 1 : 0);
    TYPSET(counted ? a.i(0) : -1, t.data(), static_cast<int>(t.size()));
  };
  r["ATYPST"] = [](const Args& a, Out&, double*) {
    a.count(1);
    std::vector<int> c = codes_of(a, 0);
    c.push_back(0);
    ATYPST(static_cast<int>(c.size()) - 1, c.data());
  };
  r["TYPENT"] = [](const Args& a, Out& o, double*) {
    a.count(5);
    for (int k = 1; k <= 4; ++k) a.out(k);
    const std::string t = a.text(0);
    float box[4] = {};
    TYPENT(-1, t.data(), static_cast<int>(t.size()), box[0], box[1], box[2], box[3]);
    for (float v : box) o.n(v);
  };
  // SYMBOLS "file" starts the built-in stroke font, the page and the map
  // of map composition and loads a symbol set; CTXSYM, CTXPOS, CTXALN,
  // VALCTX and CTXENT "text" ? ? ? ? use its text symbols.
  r["SYMBOLS"] = [](const Args& a, Out&, double*) {
    a.count(1);
    INIFNT();
    PGEINI();
    MAPINI();
    std::ifstream in(a.text(0));
    if (!in) throw script::Error("cannot read " + a.text(0));
    std::stringstream text;
    text << in.rdbuf();
    const std::string problem = load_symbol_set(text.str());
    if (!problem.empty()) throw script::Error(a.text(0) + ": " + problem);
  };
  r["CTXSYM"] = [](const Args& a, Out&, double*) {
    a.count(1);
    CTXSYM(a.i(0));
  };
  r["CTXPOS"] = [](const Args& a, Out&, double*) {
    a.count(1);
    CTXPOS(a.i(0));
  };
  r["CTXALN"] = [](const Args& a, Out&, double*) {
    a.count(1);
    CTXALN(a.i(0));
  };
  r["VALCTX"] = [](const Args& a, Out& o, double*) {
    a.count(2);
    a.out(1);
    o.n(VALCTX(a.i(0)));
  };
  r["CTXENT"] = [](const Args& a, Out& o, double*) {
    a.count(5);
    for (size_t k = 1; k <= 4; ++k) a.out(k);
    const std::string t = a.text(0);
    double box[4] = {};
    const int n = static_cast<int>(t.size());
    CTXIGL();
    CTXENT(n, t.data(), n, box);
    for (double v : box) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", v);
      o.items.push_back(buf);
    }
  };
  // CUNITS code, CMOVE x y, CTEXT "text" and TXTPLT "text" [x1 y1 ...]
  // draw with the current text symbol in map composition's units.
  r["CUNITS"] = [](const Args& a, Out& o, double*) {
    a.count(2);
    a.out(1);
    int status = 0;
    CUNITS(a.i(0), status);
    o.n(status);
  };
  r["CMOVE"] = [](const Args& a, Out&, double*) {
    a.count(2);
    CMOVE(a.f(0), a.f(1));
  };
  r["CTEXT"] = [](const Args& a, Out&, double*) {
    a.count(1);
    const std::string t = a.text(0);
    const int n = static_cast<int>(t.size());
    CTEXT(n, t.data(), n);
  };
  r["TXTPLT"] = [](const Args& a, Out&, double*) {
    a.count(2);
    const std::string t = a.text(0);
    const std::vector<double> xy = a.array<double>(1);
    const int n = static_cast<int>(xy.size() / 2);
    TXTPLT(t.data(), static_cast<int>(t.size()), n, xy.data());
  };
  // ANNCPL "cover" record level gap ["subclass"]: the outline of one
  // annotation record (of the cover's first annotation subclass when none is
  // named) as OUT n x1 y1 ... xn yn xmin ymin xmax ymax, at full precision.
  // Text is measured on the device: run it with --device and SYMBOLS.
  r["ANNCPL"] = [](const Args& a, Out& o, double*) {
    if (a.count_of() != 4) a.count(5);
    const std::string cover = a.text(0);
    std::string sub = a.count_of() == 5 ? a.text(4) : "";
    int st = 0;
    if (sub.empty()) {
      int listing = 0, cls = 0;
      COPEN(listing, cover.data(), static_cast<int>(cover.size()), 6, st);
      char name[64];
      if (st == 0) CENTRY(listing, cls, name, sizeof name, st);
      if (listing > 0) CCLOSE(listing);
      if (st != 0) throw script::Error("no annotation in " + cover);
      sub.assign(name, sizeof name);
      sub.erase(sub.find_last_not_of(' ') + 1);
    }
    int file = 0;
    ANNOPN(file, cover.data(), static_cast<int>(cover.size()), sub.data(), static_cast<int>(sub.size()), 1, 6, st);
    if (st != 0) throw script::Error("cannot open the annotation " + sub + " of " + cover);
    auto rec = std::make_unique<annrec>();
    ANNRDR(file, a.i(1), *rec, st);
    ANNCLS(file);
    if (st != 0) throw script::Error("cannot read annotation record " + std::to_string(a.i(1)));
    std::vector<double> points;
    double box[4] = {};
    int n = 0;
    ANNCPL(*rec, a.number(3), a.i(2), n, points, box);
    const auto full = [&](double v) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", v);
      o.items.push_back(buf);
    };
    o.items.push_back(std::to_string(n));
    for (int k = 0; k < 2 * n; ++k) full(points[static_cast<size_t>(k)]);
    for (double v : box) full(v);
  };
  // OPNCAP "file" ? starts recording mid-script (clocap ends it).
  r["OPNCAP"] = [](const Args& a, Out& o, double*) {
    a.count(2);
    a.out(1);
    const std::string t = a.text(0);
    int status = 0;
    OPNCAP(t.data(), static_cast<int>(t.size()), status);
    o.n(status);
  };
  // REPLAY "file" scale x-offset y-offset trace
  r["REPLAY"] = [](const Args& a, Out&, double*) {
    a.count(5);
    const std::string t = a.text(0);
    REPLAY(t.data(), static_cast<int>(t.size()), a.f(1), a.f(2), a.f(3), a.i(4));
  };
}

// The screen device on a canvas of the in-memory window system; the
// canvas's size reaches the driver as a resize.
void screen_resize(const int& width, const int& height, const int&) {
  float size[2] = {static_cast<float>(width), static_cast<float>(height)};
  DXXXX(35, 0, size);
}

bool open_screen() {
  set_up_palette(CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  display_calls() = default_display_calls();
  display_calls().IGLRESIZE = screen_resize;
  igl_install_drivers();
  int type = 9999;
  NEWDEV(type, 1);
  if (IERRNM(1) != 0) return false;
  HWND w = nullptr;
  canvas_window_of(0, &w);
  RECT c{};
  GetClientRect(w, &c);
  screen_resize(c.right - c.left, c.bottom - c.top, 1);
  return true;
}

bool save_screen(const std::string& path) {
  flush_line_buffer();
  HWND w = nullptr;
  canvas_window_of(0, &w);
  if (!w || !win32_save_client(w, path)) {
    std::cerr << "igl_run: cannot save the canvas to " << path << "\n";
    return false;
  }
  return true;
}

// The terminal line's codes go to a file, written whole at the end.
std::string terminal_path, terminal_codes;
void terminal_sink(const char* text, int length) { terminal_codes.append(text, static_cast<size_t>(length)); }

bool open_terminal(const std::string& path, int type, int model) {
  terminal_path = path;
  igl_install_drivers();
  igl_set_terminal_sink(terminal_sink);
  NEWDEV(type, model);
  if (IERRNM(1) != 0) {
    std::cerr << "igl_run: cannot open the terminal device\n";
    return false;
  }
  return true;
}

bool close_terminal() {
  if (terminal_path.empty()) return true;
  int none[3] = {};
  DDCNTL(15, 0, none);
  const std::string tmp = terminal_path + ".part";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f && std::fwrite(terminal_codes.data(), 1, terminal_codes.size(), f) == terminal_codes.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok || std::rename(tmp.c_str(), terminal_path.c_str()) != 0) {
    std::remove(tmp.c_str());
    std::cerr << "igl_run: cannot write " << terminal_path << "\n";
    return false;
  }
  return true;
}

// The hardcopy devices: the output is closed by the device's close at the
// end, and removed when the script failed.
std::string hardcopy_path;

// The metafile layer's code of "meta:KIND:OUT" (ps, eps, cgm, wmf, emf), 0
// for another form.
int metafile_code(const std::string& device) {
  const size_t colon = device.find(':', 5);
  if (colon == std::string::npos || colon + 1 >= device.size()) return 0;
  const std::string kind = device.substr(5, colon - 5);
  return kind == "ps" ? 2 : kind == "eps" ? 3 : kind == "cgm" ? 6 : kind == "wmf" ? 7 : kind == "emf" ? 8 : 0;
}

bool open_hardcopy(const std::string& path, int type, int model, int code = 2) {
  hardcopy_path = path;
  igl_install_drivers();
  int status = 0;
  if (type == 1041) {
    // A letter page, 8.5 by 11 inches.
    opt_reset();
    for (const char* line : {"PAGX1 0", "PAGY1 0", "PAGX2 8.5", "PAGY2 11"}) opt_add_line(line);
    PGEEXT(0.0f, 0.0f, 8.5f, 11.0f);
    UPDMETA(code, path.data(), static_cast<int>(path.size()), status);
  } else {
    PLTOPN(path.data(), static_cast<int>(path.size()), status);
  }
  if (status != 0) {
    std::cerr << "igl_run: cannot create " << path << "\n";
    return false;
  }
  NEWDEV(type, model);
  if (IERRNM(1) != 0 || iglcmn().device_type != type) {
    std::cerr << "igl_run: cannot open the device for " << path << "\n";
    std::remove(path.c_str());
    return false;
  }
  return true;
}

void close_hardcopy(bool keep) {
  if (hardcopy_path.empty()) return;
  int none[3] = {};
  DDCNTL(15, 0, none);
  if (!keep) std::remove(hardcopy_path.c_str());
}

const char kUsage[] =
    "usage: igl_run [--trace] [--capture OUT.GRA] "
    "[--device screen:OUT.png|tek:OUT|tek4010:OUT|meta:KIND:OUT|plt:OUT.PLT|pltN:OUT.PLT] SCRIPT\n";

int usage() {
  std::cerr << kUsage;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  tool_usage::help(argc, argv, kUsage);
  bool trace = false;
  std::string capture, device, path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--trace") {
      trace = true;
    } else if (a == "--capture" && i + 1 < argc) {
      capture = argv[++i];
    } else if (a == "--device" && i + 1 < argc) {
      device = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (path.empty()) {
      path = a;
    } else {
      return usage();
    }
  }
  if (path.empty()) return usage();
  std::vector<script::Call> calls;
  try {
    calls = script::read_script(path);
  } catch (const script::Error& e) {
    std::cerr << "igl_run: " << e.what() << "\n";
    return 1;
  }
  UIOINI();
  std::string screen_png;
  if (!device.empty()) {
    if (device.rfind("screen:", 0) == 0 && device.size() > 7) {
      screen_png = device.substr(7);
      if (!open_screen()) {
        std::cerr << "igl_run: cannot open the screen device\n";
        return 1;
      }
    } else if (device.rfind("tek:", 0) == 0 && device.size() > 4) {
      if (!open_terminal(device.substr(4), 4014, 2)) return 1;
    } else if (device.rfind("tek4010:", 0) == 0 && device.size() > 8) {
      if (!open_terminal(device.substr(8), 4010, 1)) return 1;
    } else if (device.rfind("meta:", 0) == 0 && metafile_code(device) != 0) {
      if (!open_hardcopy(device.substr(device.find(':', 5) + 1), 1041, 1, metafile_code(device))) return 1;
    } else if (device.rfind("plt", 0) == 0 && device.find(':') != std::string::npos &&
               device.find(':') + 1 < device.size()) {
      const size_t colon = device.find(':');
      const std::string model = device.substr(3, colon - 3);
      if (model != "" && model != "1" && model != "2" && model != "5" && model != "6") return usage();
      if (!open_hardcopy(device.substr(colon + 1), 1039, model.empty() ? 1 : std::stoi(model))) return 1;
    } else {
      std::cerr << "igl_run: unknown device " << device
                << " (screen:OUT.png, tek:OUT, tek4010:OUT, meta:KIND:OUT, plt:OUT.PLT, pltN:OUT.PLT)\n";
      return 1;
    }
  }
  if (!capture.empty()) {
    int status = 0;
    OPNCAP(capture.data(), static_cast<int>(capture.size()), status);
    if (status != 0) {
      std::cerr << "igl_run: cannot create " << capture << " (status " << status << ")\n";
      close_hardcopy(false);
      return 1;
    }
  }
  // Ends the recording: the graphics file is closed (and removed when the
  // script failed, so that no partial capture stays behind).
  auto end_capture = [&](bool keep) {
    if (capture.empty() || !iglcmn().capture_open) return;
    CPCLOS(0);
    iglcmn().capture_on = iglcmn().capture_open = 0;
    if (!keep) std::remove(capture.c_str());
  };
  if (trace) igl_set_dispatch_observer(trace_op);
  const auto table = routines();
  int raised = 0;  // calls that left the error word set
  for (const script::Call& call : calls) {
    auto it = table.find(call.name);
    try {
      if (it == table.end()) throw script::Error("unknown routine " + call.name);
      Out out;
      double val = 0;
      bool function = call.name == "VALOF" || call.name == "IERRNM";
      it->second(Args(call.args), out, &val);
      if (function) std::cout << "VAL " << num(val) << "\n";
      if (!out.items.empty()) {
        std::cout << "OUT";
        for (const std::string& s : out.items) std::cout << " " << s;
        std::cout << "\n";
      }
      if (const int err = IERRNM(1)) {
        std::cout << "ERR " << err << "\n";
        ++raised;
      }
    } catch (const script::Error& e) {
      std::cout.flush();
      std::cerr << "igl_run: " << path << ":" << call.line << ": " << call.name << ": " << e.what() << "\n";
      end_capture(false);
      close_hardcopy(false);
      return 1;
    }
  }
  // A run in which a call raised a kernel error ends with status 3; its
  // hardcopy file (a page that may lack what the failing calls drew) is
  // removed as after a script error. The capture, the screen picture and the
  // terminal codes stay: they record what the calls did.
  end_capture(true);
  close_hardcopy(raised == 0);
  std::cout.flush();
  if (!screen_png.empty() && !save_screen(screen_png)) return 1;
  if (!close_terminal()) return 1;
  if (raised > 0) {
    std::cerr << "igl_run: " << path << ": " << raised << (raised == 1 ? " call" : " calls")
              << " raised a kernel error\n";
    return 3;
  }
  return 0;
}
