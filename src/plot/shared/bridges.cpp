// Routine-style bridges to the options table and the colour-file services.
#include "plot/shared/bridges.h"

#include <algorithm>
#include <string>

#include "plot/shared/hardcopy_colours.h"
#include "plot/shared/options.h"
#include "plot/shared/pens.h"
#include "vkbase/text.h"

namespace {

// A text argument as the service sees it: at most size - 1 characters,
// trailing blanks cut or kept.
std::string text_in(const char* text, int length, int size, bool trim) {
  // A null text gives an empty string and a negative length counts as zero.
  std::string s(text ? text : "", text ? static_cast<size_t>(std::max(length, 0)) : 0);
  if (trim) s = f772c(text, length);
  // The size counts the terminating zero, so 24 lets 23 characters through. Blanks are trimmed
  // before this cut, so trailing ones do not use up the limit.
  if (s.size() > static_cast<size_t>(size - 1)) s.resize(static_cast<size_t>(size - 1));
  return s;
}

// A text result copied back into the caller's field, cut to the buffer
// the service writes into.
void text_out(const std::string& s, char* text, int length, int size) {
  // Applies the same size - 1 limit on the way out, before the caller's own field length comes
  // into play.
  c2f77(std::string_view(s).substr(0, static_cast<size_t>(size - 1)), text, length);
}

}  // namespace

void rt_cmykb_read(const char* name, int length, int& status) {
  // File names are passed untrimmed, so the caller's length must leave out any blank padding. The
  // temporary string lives until the call returns, which keeps the pointer valid.
  status = cmykb_read(text_in(name, length, 128, false).c_str());
}

void rt_cmykb_apply(const float& c, const float& m, const float& y, const float& k, float& c_out,
                    float& m_out, float& y_out, float& k_out) {
  // Inputs are copied first and results stored only after the call, so a caller may pass the same
  // variables for input and output.
  float in[4] = {c, m, y, k}, out[4];
  cmykb_apply(in, out);
  c_out = out[0], m_out = out[1], y_out = out[2], k_out = out[3];
}

void rt_cmykb_curve(const float* curve, const int& count, const float& value, float& result) {
  result = cmykb_curve(curve, count, value);
}

void rt_opt_read_stdin(int& status) { status = opt_read_stdin(); }

void rt_opt_read_file(const char* name, int length, int& status) {
  status = opt_read_file(text_in(name, length, 128, false).c_str());
}

void rt_opt_reset() { opt_reset(); }

void rt_opt_add_line(const char* line, int length, int& status) {
  // Padding blanks of a fixed-length line are cut, then at most 127 characters are passed on.
  status = opt_add_line(text_in(line, length, 128, true).c_str());
}

void rt_opt_get_value(const char* keyword, int keyword_length, int& line, int& value, int& type,
                      char* text, int text_length, int& int_value, float& real_value,
                      int& status) {
  // Both conditions are taken before the call because the service is handed the caller's own line,
  // value and type, and the test afterwards must go by what was asked.
  bool indexes_given = line >= 0 && value >= 0;
  bool text_wanted = type == kOptText;
  std::string t;
  status = opt_get_value(text_in(keyword, keyword_length, 128, true).c_str(), line, value, type,
                         t, int_value, real_value);
  // The text field is written only on status 0, with both indexes non-negative and the text type
  // requested on entry; otherwise it keeps its old contents.
  if (status == 0 && indexes_given && text_wanted) text_out(t, text, text_length, 128);
}

void rt_opt_get_text(const char* keyword, int keyword_length, char* text, int text_length,
                     int& status) {
  std::string t;
  // Keywords are cut to 23 characters here and in the integer and real lookups, but to 127 in
  // rt_opt_get_value.
  status = opt_get_text(text_in(keyword, keyword_length, 24, true).c_str(), t);
  if (status == 0) text_out(t, text, text_length, 128);
}

void rt_opt_get_int(const char* keyword, int keyword_length, int& value, int& status) {
  status = opt_get_int(text_in(keyword, keyword_length, 24, true).c_str(), value);
}

void rt_opt_get_real(const char* keyword, int keyword_length, float& value, int& status) {
  status = opt_get_real(text_in(keyword, keyword_length, 24, true).c_str(), value);
}

void rt_opt_get_pen(int& pen, int& c, int& m, int& y, int& k, float& width, char* name,
                    int name_length, int& status) {
  std::string n;
  status = opt_get_pen(pen, c, m, y, k, width, n);
  // On a non-zero status the name field is left untouched; otherwise it receives at most 23
  // characters of the pen's name.
  if (status == 0) text_out(n, name, name_length, 24);
}

void rt_opt_get_passes(int& pass, char* name, int name_length, float* angles, char* includes) {
  std::string custom, files[8];
  opt_get_passes(pass, custom, angles, files);
  text_out(custom, name, name_length, 80);
  // The caller's includes must hold 8 fields of 128 characters, 1024 in all, laid end to end: file
  // 2 starts at offset 256. With no status to test, all eight are written on each call.
  for (int i = 0; i < 8; ++i) text_out(files[i], includes + 128 * i, 128, 128);
}

void rt_opt_font_kind(const int& font, int& kind) { kind = opt_font_kind(font); }
void rt_opt_read_number(int& number) { number = opt_read_number(); }

void rt_hc_named_color(const char* name, int length, const float& tint, std::int32_t* record,
                       int& status) {
  // The tint loses its fraction, so 49.9 is looked up as 49.
  status = hc_named_color(text_in(name, length, 256, true).c_str(), static_cast<int>(tint),
                          record);
}

void rt_hc_color_name(const std::int32_t* record, char* name, int length, float& tint,
                      int& status) {
  std::string n;
  hc_color_name(record, n, tint);
  // The service's outcome is not passed on, so callers see status 0 here, as in the two
  // record-to-text bridges below.
  status = 0;
  text_out(n, name, length, 256);
}

void rt_hc_color_spec(const std::int32_t* record, char* text, int length, int& status) {
  std::string t;
  hc_color_spec(record, t);
  status = 0;
  text_out(t, text, length, 256);
}

void rt_hc_color_text(const std::int32_t* record, char* text, int length, int& status) {
  std::string t;
  hc_color_text(record, t);
  status = 0;
  text_out(t, text, length, 256);
}

void rt_hc_squeeze_name(const char* name, int length, char* squeezed, int squeezed_length) {
  std::string s;
  // The result is built in a separate string before it is copied out, so name and squeezed may be
  // the same field.
  hc_squeeze_name(text_in(name, length, 256, true).c_str(), s);
  text_out(s, squeezed, squeezed_length, 256);
}

void rt_hc_check_colorfile(int& status) { status = hc_check_colorfile(); }
