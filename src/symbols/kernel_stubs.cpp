// STAND-INS until the shade tiles, the dot symbols, polygon clipping, hatch
// filling and the polygon store are built.
#include "symbols/kernel_stubs.h"

#include <cstdio>

#include "graphics/igl.h"

namespace {
void note(const std::string& line) { kernel_stub_log().push_back(line); }
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

std::vector<std::string>& kernel_stub_log() {
  static std::vector<std::string> log;
  return log;
}

void CSHTCL() { note("CSHTCL"); }

void GENDOT(const float& x, const float& y, float& size, const int& mode) {
  note("GENDOT " + num(x) + " " + num(y) + " " + num(size) + " " + std::to_string(mode));
}

void CSHDRW(const int& n, float*, float*, int32_t*, int& status) {
  note("CSHDRW " + std::to_string(n));
  status = 0;
}


namespace {
void note_points(const char* what, int n, const float* xy) {
  std::string line = std::string(what) + " " + std::to_string(n);
  for (int i = 0; i < 2 * n; ++i) line += " " + num(xy[i]);
  note(line);
}
void note_words(const char* what, const int32_t* w) {
  note(std::string(what) + " " + std::to_string(w[0]) + " " + std::to_string(w[1]) + " " + std::to_string(w[2]));
}
}  // namespace

void mrkrec_line(const int& n, const float* xy) { note_points("mrkrec_line", n, xy); }
void mrkrec_polygon(const int& n, const float* xy) { note_points("mrkrec_polygon", n, xy); }
void mrkrec_line_colour(const int32_t* clr) { note_words("mrkrec_line_colour", clr); }
void mrkrec_fill_colour(const int32_t* clr) { note_words("mrkrec_fill_colour", clr); }
void mrkrec_fill_pattern(const int& pattern) { note("mrkrec_fill_pattern " + std::to_string(pattern)); }
void mrkrec_put6(const float& v) { note("mrkrec_put6 " + num(v)); }
void mrkrec_put7(const float& v) { note("mrkrec_put7 " + num(v)); }
void mrkrec_put8(const int& v) { note("mrkrec_put8 " + std::to_string(v)); }
void mrkrec_put9(const int& v) { note("mrkrec_put9 " + std::to_string(v)); }

void TILDLD(const int& tile, const int& height, const int& width, const int& n, const int32_t*) {
  note("TILDLD " + std::to_string(tile) + " " + std::to_string(height) + " " + std::to_string(width) + " " +
       std::to_string(n));
}
