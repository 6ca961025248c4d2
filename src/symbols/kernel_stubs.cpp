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

void CLIPAN(int& n, float*, float*, const float& limit, const int& side) {
  note("CLIPAN " + std::to_string(n) + " " + num(limit) + " " + std::to_string(side));
}

void EMPANL(const int& n, float*, float*, const int& limit, float*) {
  note("EMPANL " + std::to_string(n) + " " + std::to_string(iglcmn().fill_mode) + " " + std::to_string(limit));
}

void polydice_begin(int& status) {
  note("polydice_begin");
  status = 0;
}
void polydice_point(const float& x, const float& y, int& status) {
  note("polydice_point " + num(x) + " " + num(y));
  status = 0;
}
void polydice_close(int& status) {
  note("polydice_close");
  status = 0;
}
void polydice_end(const int& largest, int& status) {
  note("polydice_end " + std::to_string(largest));
  status = 0;
}
void polydice_hook() { note("polydice_hook"); }

void OVPRST(const int& option, const char*, int) { note("OVPRST " + std::to_string(option)); }
