// The Tektronix 4010 and 4014 families and the terminal-definition device
// that wraps one of them with its own control sequences. Codes, one
// character code per integer, go to the device output buffer; the send
// entries hand the buffer to the terminal line.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/devices.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "drawing/colour.h"

namespace {
// GS puts the terminal into graph mode, US returns it to alpha mode, and SYN is the filler that
// tek_delay sends to use up time.
constexpr int ESC = 27, GS = 29, US = 31, SYN = 22;

// While the sink is null, output is dropped; while the source is null, reads return no codes.
TerminalSink sink = nullptr;
TerminalSource source = nullptr;

// The last address codes sent: high-y, low-y, high-x, low-x, extra.
struct TekCodes {
  int hy = -1, ly = -1, hx = -1, lx = -1, extra = -1;
};
// Shared by both families. open_family resets it to -1, a value no address code can have, so
// nothing counts as already sent after an opening.
TekCodes sent;

// The routine numbers go to igl_fail, so shared code reports errors under the entry of the family
// that ran it.
struct Family {
  bool is4014;
  int graphics_routine, output_routine, control_routine, input_routine;
};
constexpr Family kTek4010{false, 240, 242, 243, 241};
constexpr Family kTek4014{true, 270, 272, 273, 271};

void put(std::initializer_list<int> codes) {
  const std::vector<int> v(codes);
  ddbuff(static_cast<int>(v.size()), v.data(), 0);
}

// GDU are hundredths of the device resolution, rounded to the nearest unit: with 780 units, 50 GDU
// gives 390.
int device_units(float v) { return static_cast<int>(iglcmn().dev_resolution * v / 100.0f + 0.5f); }

// Vector to (x, y) GDU: dark (a move) or visible.
void vector_to(const Family& f, float gx, float gy, bool dark) {
  int x = std::clamp(device_units(gx), 0, f.is4014 ? 4095 : 1023);
  int y = std::clamp(device_units(gy), 0, f.is4014 ? 4095 : 1023);
  TekCodes c;
  if (f.is4014) {
    c.extra = (y % 4) * 4 + x % 4 + 96;
    x /= 4, y /= 4;
  }
  c.hy = y / 32 + 32, c.ly = y % 32 + 96, c.hx = x / 32 + 32, c.lx = x % 32 + 64;
  std::vector<int> codes;
  // A move sends the full address after GS, whatever was sent before, so it also restores a known
  // state after text.
  if (dark) {
    codes.push_back(GS);
    codes.push_back(c.hy);
    if (f.is4014) codes.push_back(c.extra);
    codes.insert(codes.end(), {c.ly, c.hx, c.lx});
  } else {
    // A visible vector leaves out the parts that have not changed. High-x and high-y use the same
    // code range, as do extra and low-y, so low-y must go along when high-x or extra changes for
    // the terminal to tell them apart. Low-x goes out even when unchanged, because it triggers the
    // drawing.
    if (c.hy != sent.hy) codes.push_back(c.hy);
    const bool extra_changed = f.is4014 && c.extra != sent.extra;
    if (extra_changed) codes.push_back(c.extra);
    if (!(c.ly == sent.ly && c.hx == sent.hx && !extra_changed)) codes.push_back(c.ly);
    if (c.hx != sent.hx) codes.push_back(c.hx);
    codes.push_back(c.lx);
  }
  sent = c;
  const int type = iglcmn().device_type;
  // The filler goes into the buffer ahead of the address codes, and the number of those codes is
  // deducted from it, so a longer address needs less padding.
  const float delay = f.is4014 ? 0.00325f : type == 4006 ? 0.0038f : type == 4010 ? 0.0035f : 0.0026f;
  tek_delay(delay, static_cast<int>(codes.size()));
  ddbuff(static_cast<int>(codes.size()), codes.data(), 0);
}

// Brings the terminal to alpha mode before text or control codes. A pending move is sent first so
// that text starts at the recorded position. Despite its name, tek_alpha is nonzero while the
// terminal is in graph mode.
void leave_graph_mode(const Family& f) {
  IglCmn& g = iglcmn();
  if (g.dev_pos_stale) {
    vector_to(f, g.dev_x, g.dev_y, true);
    g.dev_pos_stale = 0;
    g.tek_alpha = 1;
  }
  if (g.tek_alpha) {
    tek_delay(0.0035f, 0);
    put({US});
    g.tek_alpha = 0;
  }
}

// Patterns 1 to 4 select codes 97 to 100; other values fall back to 96.
void line_style() {
  const int p = iglcmn().dash_pattern[0];
  put({ESC, 96 + (p >= 1 && p <= 4 ? p : 0)});
}

float line_height() { return iglcmn().hw_char[2] + iglcmn().hw_char[0]; }

// Moves are recorded and draws are sent. Non-null data must hold two floats even for operations
// that ignore them; null data counts as the point (0, 0).
void family_graphics(const Family& f, int op, void* data) {
  IglCmn& g = iglcmn();
  float xy[2] = {};
  if (data) std::memcpy(xy, data, sizeof xy);
  if (op < 1 || op > 11) return igl_fail(1, f.graphics_routine, 1);
  if (op == 1) {
    // Nothing is sent yet. Several moves in a row collapse into the last one, which goes out when
    // a draw or text needs it.
    g.dev_x = xy[0], g.dev_y = xy[1], g.dev_pos_stale = 1;
  } else if (op == 2) {
    // A draw starts from the terminal's current beam position, so a dark vector must come first
    // when a move is pending or graph mode was left. In a continuing polyline neither holds, and
    // just the new end point is sent.
    if (!g.tek_alpha || g.dev_pos_stale) {
      if (f.is4014 && !g.tek_alpha) line_style();
      vector_to(f, g.dev_x, g.dev_y, true);
      g.dev_pos_stale = 0;
    }
    g.tek_alpha = 1;
    vector_to(f, xy[0], xy[1], false);
    g.dev_x = xy[0], g.dev_y = xy[1];
  } else if (f.is4014 && (op == 3 || op == 4)) {
    line_style();
  } else {
    igl_fail(1, f.graphics_routine, 11);
  }
}

void family_output(const Family& f, int op, int count, int* codes);

// Goes through operation 1, so the home position is just a pending move until the next draw or
// text.
void text_home(const Family& f) {
  IglCmn& g = iglcmn();
  float p[2] = {g.viewport[1], g.viewport[2] - (g.hw_char[2] + g.text_size[1])};
  family_graphics(f, 1, p);
  g.cur_x = p[0], g.cur_y = p[1];
  g.polar_valid = 0;
}

// n must equal the number of ratios: family_output accepts sizes 1 to n and reads the ratio at
// size - 1.
void set_sizes(int n, std::initializer_list<float> ratios) {
  IglCmn& g = iglcmn();
  g.hw_char_sizes = n;
  int k = 0;
  for (float r : ratios) g.hw_char_ratio[k++] = r;
}

// Resets the device state for a family. The order matters: the default character sizes must be set
// before size 1 is selected, and the first message line is worked out from the result.
void open_family(const Family& f) {
  IglCmn& g = iglcmn();
  const int type = g.device_type;
  g.buf_reserve = g.dev_ext ? 1 : 0;
  g.buf_limit = g.buf_capacity - g.buf_reserve;
  g.dev_height = g.dev_max_height = 100;
  if (!f.is4014) {
    // The width is the largest address in GDU: 1023 / 780 * 100 = 131.15.
    g.dev_width = g.dev_max_width = 131.15384f;
    g.dev_resolution = 780;
    const float d[4] = {1.4102564f, 1.7948718f, 0.384615f, 1.025641f};
    std::copy(d, d + 4, g.hw_char_default);
    if ((type >= 4006 && type <= 4013) || type == 4051 || type == 4052) g.dev_height_cm = 14.76f;
    else if (type == 4014 || type == 4015) g.dev_height_cm = 27.67f;
  } else {
    // Again the largest address in GDU: 4095 / 3120 * 100 = 131.25.
    g.dev_width = g.dev_max_width = 131.25f;
    g.dev_resolution = 3120;
    // One step of the 1024-point space in GDU, about 0.128. The character defaults are multiples
    // of it, and the 4010 figures above are the same multiples written out.
    const float u = 100.0f / (3120.0f / 4.0f);
    const float d[4] = {11 * u, 14 * u, 3 * u, 8 * u};
    std::copy(d, d + 4, g.hw_char_default);
    if (type == 4016) g.dev_height_cm = 33.528f;
    else if (type != 240) g.dev_height_cm = 27.67f;
  }
  g.hw_char_width = g.hw_char_default[0];
  g.hw_char[0] = g.hw_char_default[1], g.hw_char[1] = g.hw_char_default[2], g.hw_char[2] = g.hw_char_default[3];
  dumtrm();
  sent = TekCodes{};
  g.tek_alpha = 0;
  set_sizes(1, {1.0f});
  bool size_op = false;
  if (!f.is4014) {
    // The comma operator keeps both actions under the condition, so size_op is set just for types
    // that have a size to select.
    if (type == 4014 || type == 4015) set_sizes(4, {1.0f, 0.91f, 0.607f, 0.55f}), size_op = true;
    else if ((type == 4012 || type == 4013) && g.device_model == 2) set_sizes(2, {1.0f, 0.57f}), size_op = true;
    if (type == 4013 || type == 4015) g.dev_font_max = 1;
  } else {
    if (type == 4015) g.dev_font_max = 1;
    g.dev_dashes = 4;
    if (type == 4016 && g.device_model == 1) set_sizes(4, {1.0f, 0.91f, 0.55f, 0.413f});
    else set_sizes(4, {1.0f, 0.91f, 0.607f, 0.55f});
    size_op = true;
  }
  // Operation 5 does not read the codes, so a null pointer will do here.
  if (size_op) family_output(f, 5, 1, nullptr);
  // Despite its name, this is the height in GDU at which the next message line of output operation
  // 2 is written.
  g.tek_gin_scale = 100 - line_height();
  g.text_quality[1] = 1, g.text_quality[2] = 2, g.text_quality[3] = 3, g.text_quality[4] = 4;
  g.tek_input_ok = 1;
}

// Opening is handled before leave_graph_mode, since it resets the very state that call relies on.
// Operation 9 has no case of its own: leaving graph mode is its whole effect.
void family_control(const Family& f, int op) {
  IglCmn& g = iglcmn();
  const int r = f.control_routine;
  if (op < 1 || op > 17 || op == 11) return igl_fail(1, r, 1);
  if ((op >= 4 && op <= 8) || op == 10 || (op >= 12 && op <= 14)) return igl_fail(1, r, 11);
  if (op == 17) return open_family(f);
  leave_graph_mode(f);
  switch (op) {
    case 1:
      put({ESC, 12});
      // Erasing takes the terminal about a second. At a rate of 960 this adds 960 - 2 = 958 filler
      // codes, so that what follows is not lost.
      tek_delay(1.0f, 2);
      text_home(f);
      g.tek_gin_scale = 100 - line_height();
      break;
    case 2:
      put({ESC, 23});
      tek_delay(18.0f, 2);
      break;
    case 3:
      put({7});
      tek_delay(0.1f, 1);
      break;
    case 15: {
      int none[1] = {};
      ddbuff(0, none, 1);
      break;
    }
    case 16: text_home(f); break;
    default: break;
  }
}

// The meaning of count depends on op: the number of codes for 1 and 2, the size number for 5 and
// the font number for 6.
void family_output(const Family& f, int op, int count, int* codes) {
  IglCmn& g = iglcmn();
  const int r = f.output_routine;
  if (op < 1 || op > 7) return igl_fail(1, r, 1);
  if (count < 0) return igl_fail(1, r, 2);
  const int type = g.device_type;
  switch (op) {
    case 1:
      leave_graph_mode(f);
      if (count > 0) ddbuff(count, codes, 0);
      break;
    case 2: {
      const float x = g.dev_x, y = g.dev_y;
      vector_to(f, 0, g.tek_gin_scale, true);
      g.tek_alpha = 1;
      leave_graph_mode(f);
      if (count > 0) ddbuff(count, codes, 0);
      // Returns the beam to the position held before the message. The move leaves the terminal in
      // graph mode, hence the flag.
      vector_to(f, x, y, true);
      g.tek_alpha = 1;
      // Steps down one line and wraps to the top below zero. With the 4010's size 1 a line is
      // about 2.82 GDU, so 35 lines fit before the wrap.
      g.tek_gin_scale -= line_height();
      if (g.tek_gin_scale < 0) g.tek_gin_scale = 100 - line_height();
      break;
    }
    case 5: {
      if (count < 1 || count > g.hw_char_sizes) return igl_fail(1, r, 21);
      if (g.hw_char_sizes > 1) {
        // Sizes 1 to 4 give codes 56 to 59 on the 4014 types; on the others sizes 1 and 2 give 35
        // and 34.
        const int code = (f.is4014 || type == 4014 || type == 4015) ? count + 55 : 36 - count;
        put({ESC, code});
      }
      // Scales from the defaults and not from the current size, so repeated size changes do not
      // compound.
      const float k = g.hw_char_ratio[count - 1];
      g.hw_char_width = k * g.hw_char_default[0];
      g.hw_char[0] = k * g.hw_char_default[1];
      g.hw_char[1] = k * g.hw_char_default[2];
      g.hw_char[2] = k * g.hw_char_default[3];
      break;
    }
    case 6: {
      const bool fonts = f.is4014 ? type == 4015 : (type == 4013 || type == 4015);
      if (!fonts) return igl_fail(1, r, 22);
      if (count < 0 || count > g.dev_font_max) return igl_fail(1, r, 23);
      // Font 0 sends 15 and font 1 sends 14.
      put({ESC, 15 - count});
      break;
    }
    default: return igl_fail(1, r, 11);
  }
}

void send_family() {
  IglCmn& g = iglcmn();
  tek_line_out(g.buf_count, g.buffer);
  // Emptied even when no sink is set, so undelivered output does not pile up.
  g.buf_count = 0;
}

// Input: 1 and 2 read up to count codes of the terminal line into keys;
// 3 asks for a position report (US ESC ENQ: a status code and the address),
// 7 for the crosshair (US ESC SUB: the key struck and the address). A report
// gives keys[0] and the point in GDU, nout 1; no complete answer gives 0.
void family_input(const Family& f, int op, int count, int& nout, int* keys, float* xy) {
  IglCmn& g = iglcmn();
  nout = 0;
  const int r = f.input_routine;
  if (op < 1 || op > 7) return igl_fail(1, r, 1);
  if (op == 1 || op == 2) {
    if (count < 0) return igl_fail(1, r, 2);
    leave_graph_mode(f);
    // Buffered output, such as a prompt, must reach the terminal before the read begins.
    send_family();
    tek_line_in(count, keys, nout);
    return;
  }
  if (op != 3 && op != 7) return igl_fail(1, r, 11);
  if (!g.tek_input_ok) return;
  leave_graph_mode(f);
  put({US, ESC, op == 3 ? 5 : 26});
  send_family();
  int answer[5] = {}, got = 0;
  tek_line_in(5, answer, got);
  if (got < 5) return;
  // Address codes carry five bits each: high x, low x, high y, low y of a
  // 1024-point space (the 4014's 4096 points in steps of four).
  const int x = (answer[1] & 31) * 32 + (answer[2] & 31), y = (answer[3] & 31) * 32 + (answer[4] & 31);
  // On the 4014, address codes 40, 65, 36, 96 give x 257 and y 128, scaled to 1028 and 512, which
  // is 32.95 and 16.41 GDU.
  const float step = f.is4014 ? 4.0f : 1.0f;
  keys[0] = answer[0];
  xy[0] = x * step * 100.0f / g.dev_resolution;
  xy[1] = y * step * 100.0f / g.dev_resolution;
  nout = 1;
}

// Taking the family as a template argument gives each one plain functions with the signatures the
// driver table takes.
template <const Family& F>
void control_entry(const int& op, const int&, void*) { family_control(F, op); }
template <const Family& F>
void graphics_entry(const int& op, const int&, void* data) { family_graphics(F, op, data); }
template <const Family& F>
void output_entry(const int& op, const int& count, int* codes, void*) { family_output(F, op, count, codes); }
template <const Family& F>
void input_entry(const int& op, const int& count, int& nout, int* keys, float* xy, int&) {
  family_input(F, op, count, nout, keys, xy);
}

// --- The terminal-definition device ---------------------------------------
constexpr int kPenCodes = 12, kPenSequences = 115;
// Sequences 5 and 7 go out at opening, 8 and 6 at control operation 15, and 10 and 9 before and
// after messages and line input. Sequences 11 and 12 select erasing or drawing. Indexes 0 to 4
// stay empty.
struct Definition {
  int type = 0, model = 0, option = 0, no_fill = 0;
  float height_factor = 1;
  std::vector<int> seq[13];  // records 5..12 at indexes 5..12
  std::vector<std::vector<int>> pens;
};
Definition def;

// Free-format values of a definition file, one record from a new line.
class DefinitionReader {
 public:
  explicit DefinitionReader(int unit) : unit_(unit) {}
  // Start the next record on a new line.
  bool record() {
    // Drops values left over from the previous record, so extra text at the end of a line is
    // ignored.
    tokens_.clear();
    return line();
  }
  // Reads on when the current line is used up, so a record may span lines and blank lines are
  // skipped.
  bool value(std::string& out) {
    while (tokens_.empty())
      if (!line()) return false;
    out = tokens_.front();
    tokens_.erase(tokens_.begin());
    return true;
  }
  bool integer(int& v) {
    std::string t;
    if (!value(t)) return false;
    char* end = nullptr;
    const long l = std::strtol(t.c_str(), &end, 10);
    // The whole token must be a number: "12" is accepted, "12.0" and "12a" are refused.
    if (end == t.c_str() || *end != '\0' || l < -2147483647L || l > 2147483647L) return false;
    v = static_cast<int>(l);
    return true;
  }
  bool real(float& v) {
    std::string t;
    if (!value(t)) return false;
    char* end = nullptr;
    v = std::strtof(t.c_str(), &end);
    return end != t.c_str() && *end == '\0' && std::isfinite(v);
  }
  bool logical(int& v) {
    std::string t;
    if (!value(t)) return false;
    // Looks just at the first letter after an optional dot, so T, .TRUE. and true all give 1.
    const size_t k = t[0] == '.' ? 1 : 0;
    if (k >= t.size()) return false;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[k])));
    if (c != 'T' && c != 'F') return false;
    v = c == 'T';
    return true;
  }
  // A counted record of at most `capacity` codes.
  bool codes(int capacity, std::vector<int>& out) {
    int n = 0;
    // The count comes first, as in "3 27 12 7", which gives three codes.
    if (!record() || !integer(n) || n < 0 || n > capacity) return false;
    out.assign(static_cast<size_t>(n), 0);
    for (int& c : out)
      if (!integer(c)) return false;
    return true;
  }

 private:
  bool line() {
    char text[80];
    int eof = 0;
    UIORDF(unit_, 80, text, 80, eof);
    // error_word must be zero on entry, or the first line already counts as a failure.
    if (eof || iglcmn().error_word != 0) return false;
    std::string s(text, 80);
    std::replace(s.begin(), s.end(), ',', ' ');
    std::istringstream in(s);
    std::string t;
    while (in >> t) tokens_.push_back(t);
    return true;
  }
  int unit_;
  std::vector<std::string> tokens_;
};

// Records are read in a fixed order and the first bad one ends the reading, leaving d partly
// filled; the caller must then discard it.
bool read_definition(int unit, Definition& d) {
  DefinitionReader r(unit);
  if (!r.record() || !r.integer(d.type)) return false;
  if (!r.record() || !r.integer(d.model) || !r.integer(d.option)) return false;
  if (!r.record() || !r.logical(d.no_fill)) return false;
  if (!r.record() || !r.real(d.height_factor)) return false;
  const int capacity[13] = {0, 0, 0, 0, 0, 50, 50, 50, 50, 10, 10, 20, 20};
  for (int k = 5; k <= 12; ++k)
    if (!r.codes(capacity[k], d.seq[k])) return false;
  int m = 0;
  if (!r.record() || !r.integer(m) || m < 0 || m > kPenSequences) return false;
  d.pens.resize(static_cast<size_t>(m));
  for (auto& p : d.pens)
    if (!r.codes(kPenCodes, p)) return false;
  return true;
}

// Any model other than 4010 is treated as a 4014.
const Family& wrapped() { return def.model == 4010 ? kTek4010 : kTek4014; }

// Runs a family call with the emulated type and model.
template <class Fn>
void as_family(Fn fn) {
  IglCmn& g = iglcmn();
  const int baud = g.baud_rate;
  g.device_type = def.model, g.device_model = def.option;
  // A zero rate makes tek_delay compute no filler at all.
  if (def.no_fill) g.baud_rate = 0;
  fn(wrapped());
  g.device_type = def.type, g.device_model = 1;
  g.baud_rate = baud;
}

void send_seq(const std::vector<int>& s, int flush = 0) {
  int none[1] = {};
  // An empty sequence still calls ddbuff so that a flush request gets through; its data pointer
  // may be null, hence the one-element array.
  ddbuff(static_cast<int>(s.size()), s.empty() ? none : s.data(), flush);
}

void send_pen(int number) {
  const int m = static_cast<int>(def.pens.size());
  if (m == 0) return;
  // Numbers wrap round the defined pens: with 8 pens, 9 gives index 0 and 0 gives index 7. Adding
  // m is needed because the remainder of a negative number is negative.
  const int k = ((number - 1) % m + m) % m;
  send_seq(def.pens[static_cast<size_t>(k)]);
}

int pen_of(const int32_t* clr) {
  int n = 0, status = 0;
  CLRHDW(clr, n, status);
  return n;
}

void def_control(const int& op, const int&, void*) {
  IglCmn& g = iglcmn();
  // The terminal's own opening sequences must precede the codes the family sends when it opens.
  if (op == 17) {
    send_seq(def.seq[5]);
    if (g.model_small) send_seq(def.seq[7]);
  }
  as_family([&](const Family& f) { family_control(f, op); });
  if (op == 9 && g.buf_started) {
    send_seq(def.seq[10]);
    g.buf_started = 0;
  } else if (op == 15) {
    if (g.model_small) send_seq(def.seq[8]);
    // Sent last and with the flush flag, so the closing sequence follows all that the family has
    // buffered.
    send_seq(def.seq[6], 1);
  } else if (op == 17) {
    const auto& p = def.seq[9];
    // buf_prefix holds the length in word 0 and the codes from word 1, so it needs room for 11
    // words, as sequence 9 has at most 10 codes.
    g.buf_prefix[0] = static_cast<int>(p.size());
    std::copy(p.begin(), p.end(), g.buf_prefix + 1);
    // Must follow the family's opening, which sets the height: a 4010 with factor 2 gets 14.76 * 2
    // = 29.52.
    g.dev_height_cm *= def.height_factor;
  }
}

void def_graphics(const int& op, const int& count, void* data) {
  IglCmn& g = iglcmn();
  as_family([&](const Family& f) { family_graphics(f, op, data); });
  if (op == 3) {
    if (g.erase_mode) {
      send_seq(def.seq[11]);
    } else {
      send_seq(def.seq[12]);
      send_pen(pen_of(g.line_colour));
    }
  } else if (op == 7) {
    // Here count carries a pen number, not a length.
    send_pen(count);
  }
}

void def_output(const int& op, const int& count, int* codes, void*) {
  IglCmn& g = iglcmn();
  // Text in the line colour needs no pen change, so the sequence is sent just when the first
  // colour words differ.
  if (op == 1 && !def.pens.empty() && g.text_colour[0] != g.line_colour[0]) send_pen(pen_of(g.text_colour));
  if (op == 2) {
    const float x = g.dev_x, y = g.dev_y;
    send_seq(def.seq[10]);
    if (count > 0) ddbuff(count, codes, 1);
    send_seq(def.seq[9]);
    float p[2] = {x, y};
    // Records the old position as a pending move, so the next draw sends a full address instead of
    // relying on where the message left the beam.
    as_family([&](const Family& f) { family_graphics(f, 1, p); });
    return;
  }
  as_family([&](const Family& f) { family_output(f, op, count, codes); });
}

void def_input(const int& op, const int& count, int& nout, int* keys, float* xy, int&) {
  IglCmn& g = iglcmn();
  nout = 0;
  if (op == 1 || op == 2) {
    const float x = g.dev_x, y = g.dev_y;
    // Flushed so that the terminal has left graphics before the read starts.
    send_seq(def.seq[10], 1);
    tek_line_in(count, keys, nout);
    send_seq(def.seq[9]);
    float p[2] = {x, y};
    as_family([&](const Family& f) { family_graphics(f, 1, p); });
    return;
  }
  as_family([&](const Family& f) { family_input(f, op, count, nout, keys, xy); });
}

void def_send() {
  as_family([](const Family&) { send_family(); });
}
}  // namespace

void tek_delay(const float& seconds, const int& sent_codes) {
  if (seconds < 0) return igl_fail(1, 230, 1);
  if (sent_codes < 0) igl_fail(0, 230, 2);
  // The time is turned into a number of codes, less those already counted. At a rate of 960,
  // 0.0026 s is 2.496 codes; after one sent code 1.496 remain, which gives two fillers.
  float remaining = static_cast<float>(iglcmn().baud_rate) * seconds - static_cast<float>(sent_codes);
  const int syn[1] = {SYN};
  // Bounded by the longest delay a driver asks (18 s at the top baud rate).
  for (int k = 0; remaining > 0 && k < 1000000; ++k, remaining -= 1) ddbuff(1, syn, 0);
}

void tek_line_out(const int& n, const int* codes) {
  if (n < 0) return igl_fail(1, 203, 1);
  if (n == 0) return;
  // One call passes on at most 132 codes.
  const int count = std::min(n, 132);
  char text[132];
  IATCHR(count, codes, text, 132);
  if (sink) sink(text, count);
}

void igl_set_terminal_sink(TerminalSink s) { sink = s; }
void igl_set_terminal_source(TerminalSource s) { source = s; }

void tek_line_in(const int& n, int* codes, int& nread) {
  nread = 0;
  if (!uiocmn().term_open) return igl_fail(1, 202, 21);
  if (n < 0) return igl_fail(1, 202, 1);
  if (n == 0 || !source) return;
  char text[132] = {};
  // The source's result is clamped, so a negative count reads as nothing and a too large one
  // cannot run past the text. codes must have room for the smaller of n and 132.
  const int got = std::clamp(source(text, std::min(n, 132)), 0, std::min(n, 132));
  // Going through unsigned char keeps codes above 127 positive.
  for (int i = 0; i < got; ++i) codes[i] = static_cast<unsigned char>(text[i]);
  nread = got;
}

// Writes exactly six characters with no terminator. Adding 10000 keeps the leading zeros, and the
// first digit is then overwritten: 4014 becomes 14014 and then "T4014 ", 7 becomes "T0007 ".
// Numbers that do not fit five places give "T**** ".
void tek_terminal_file(int number, char* name) {
  char digits[16];
  const int v = number + 10000;
  if (v < -9999 || v > 99999) std::memcpy(digits, "*****", 6);
  else std::snprintf(digits, sizeof digits, "%5d", v);
  std::memcpy(name, digits, 5);
  name[0] = 'T';
  name[5] = ' ';
}

void utdsys(const int& itype, const int& model, int& loaded) {
  (void)model;
  loaded = 0;
  IglCmn& g = iglcmn();
  UioCmn& u = uiocmn();
  int unit = 0;
  // Searches from the highest unit down and stops at the first free one.
  for (int i = UIO_UNITS; i >= 1 && unit == 0; --i)
    if (!u.fu_open[i]) unit = i;
  if (unit == 0) return igl_fail(1, 616, 21);
  char name[6];
  tek_terminal_file(itype, name);
  IERRNM(1);
  UIOOPN(unit, name, 5, 1, 0, 0);
  if (g.error_word != 0) {
    IERRNM(1);
    return;
  }
  Definition d;
  // The result is kept until the unit has been closed, so a bad file does not leave the unit in
  // use.
  const bool ok = read_definition(unit, d);
  IERRNM(1);
  UIOCLS(unit, 0);
  IERRNM(1);
  if (!ok) return;
  // Replaced just after a complete read, so a failed load leaves the previous definition working.
  def = std::move(d);
  loaded = 1;
}

void igl_install_terminal_drivers() {
  igl_set_driver(1, {control_entry<kTek4010>, input_entry<kTek4010>, graphics_entry<kTek4010>,
                     output_entry<kTek4010>, send_family});
  igl_set_driver(2, {control_entry<kTek4014>, input_entry<kTek4014>, graphics_entry<kTek4014>,
                     output_entry<kTek4014>, send_family});
  // These entries look up the definition at each call, so a later utdsys takes effect without
  // installing the driver again.
  igl_set_driver(101, {def_control, def_input, def_graphics, def_output, def_send});
}
